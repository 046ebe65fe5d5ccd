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
# The keys after the Esc still reach the menu, its highlight where it was.
keys Down Down Enter
wait_for "W A R N I N G"
screen_text | grep -qF "»fwMainMenu»mExport" || fail "the export did not start from the menu"
export_yes
keys Down Down Enter
expect_exit "$dir" 0
stored=$(sqlite3 "$dir/XferFile.DAT" 'SELECT count(*) FROM XferFile')
[ "$(wc -l < "$dir/TRANSFER.LOG")" = "$stored" ] || fail "export wrote $(wc -l < "$dir/TRANSFER.LOG") lines for $stored transfers"
echo "1 passed, 0 failed"
