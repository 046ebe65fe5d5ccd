#!/usr/bin/env bash
# File Activity: the locator, a view, a delete, Esc back to the menu; the
# export then holds every transfer but the deleted one.
source "$(dirname "$0")/lib.bash"

dir="$WORK/robocomm"
mkdir -p "$dir"
touch "$dir/TALLY.CFG"
for i in $(seq -w 10 39); do
  printf 'U,GOLDENCITY10,12/20/96,07:54:%s,FILE%s.ZIP,12345,00:01:10,1750,0,ZMODEM\r\n' "$i" "$i"
done > "$dir/TRANSFER.LOG"
start "$dir"
wait_for "Main Menu"
keys Enter
wait_for "File Name Locator:"
screen_text | grep -qF "30 Transfers" || fail "the count"
screen_text | grep -qF "FILE10.ZIP" || fail "the first page"
keys F I L E 2 5
wait_for "Locator: FILE25"
wait_for "FILE38.ZIP"
# FILE25 stands on the third line of the list (screen row 9).
[ "$(screen_text | sed -n 9p | grep -o 'FILE[0-9]*\.ZIP')" = FILE25.ZIP ] || fail "FILE25 not on the third line"
keys Enter
wait_for "Press [Enter] to Continue"
screen_text | grep -qF "FILE25.ZIP" || fail "the view shows another transfer"
keys Enter
wait_gone "Press [Enter] to Continue"
keys Delete
wait_for "Press Enter to Delete"
keys Enter
wait_gone "Press Enter to Delete"
wait_for "29 Transfers"
screen_text | grep -qF "FILE25.ZIP" && fail "FILE25 still listed"
keys Escape
wait_gone "File Name Locator:"
wait_for "Main Menu"
keys Down Down Enter
wait_for "W A R N I N G"
export_yes
keys Down Down Enter
expect_exit "$dir" 0
[ "$(wc -l < "$dir/TRANSFER.LOG")" = 29 ] || fail "the export wrote $(wc -l < "$dir/TRANSFER.LOG") lines"
grep -q FILE25 "$dir/TRANSFER.LOG" && fail "the deleted transfer was exported"
echo "1 passed, 0 failed"
