#!/usr/bin/env bash
# The main menu: Esc stays, the export writes TRANSFER.LOG, Quit ends with 0.
source "$(dirname "$0")/lib.bash"

dir="$WORK/robocomm"
mkdir -p "$dir"
touch "$dir/TALLY.CFG"
"$BUILD/gen_log" --lines 200 --seed 11 > "$dir/TRANSFER.LOG"
start "$dir"
wait_for "Main Menu"
keys Escape Escape Escape
sleep 0.2
screen_text | grep -qF "Main Menu" || fail "Esc left the menu"
keys Down Down Enter
wait_for "W A R N I N G"
keys Right Enter
wait_for "Export Complete"
keys x
wait_gone "W A R N I N G"
keys Down Down Enter
expect_exit "$dir" 0
stored=$(sqlite3 "$dir/XferFile.DAT" 'SELECT count(*) FROM XferFile')
[ "$(wc -l < "$dir/TRANSFER.LOG")" = "$stored" ] || fail "export wrote $(wc -l < "$dir/TRANSFER.LOG") lines for $stored transfers"
echo "1 passed, 0 failed"
