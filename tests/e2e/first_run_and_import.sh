#!/usr/bin/env bash
# First run in an empty directory: the question, YES, the completion window,
# exit 0; then a start with a log: the import, the main menu, Quit, exit 0.
source "$(dirname "$0")/lib.bash"

dir="$WORK/robocomm"
mkdir -p "$dir"

# Esc on the first run creates nothing.
start "$dir"
wait_for "F I R S T   T I M E"
keys Escape
expect_exit "$dir" 0
[ ! -e "$dir/TALLY.CFG" ] || fail "Esc created TALLY.CFG"

start "$dir"
wait_for "F I R S T   T I M E"
keys Right Enter
wait_for "C O N F I G U R A T I O N   C O M P L E T E"
keys x
expect_exit "$dir" 0
[ -f "$dir/TALLY.CFG" ] && [ ! -s "$dir/TALLY.CFG" ] || fail "no empty TALLY.CFG"
[ ! -e "$dir/XferFile.DAT" ] || fail "the first run opened the data files"

"$BUILD/gen_log" --lines 300 --seed 7 > "$dir/TRANSFER.LOG"
lines=$(wc -l < "$dir/TRANSFER.LOG")
start "$dir"
wait_for "Main Menu"
screen_text | grep -qF "Transfer Log Processor" || fail "no splash window"
screen_text | grep -qF "»fwMainMenu" || fail "no status trail"
[ ! -e "$dir/TRANSFER.LOG" ] || fail "the log was not deleted"
[ "$(wc -l < "$dir/TRANSFER.001")" = "$lines" ] || fail "the archive does not hold every line"
keys Down Down Down Down Enter
expect_exit "$dir" 0
echo "1 passed, 0 failed"
