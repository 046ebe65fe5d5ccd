#!/usr/bin/env bash
# BBS Activity: Enter on a BBS shows its transfers beside the list, Del of
# one, Esc back, Alt-U shows the statistics, paging, Esc back to the menu.
source "$(dirname "$0")/lib.bash"

dir="$WORK/robocomm"
mkdir -p "$dir"
touch "$dir/TALLY.CFG"
{
  for b in ALPHA BRAVO CHARLIE; do
    for i in 10 11 12; do
      printf 'D,%s,01/05/91,09:05:%s,%s%s.ARJ,5000,00:00:10,500,0,ZMODEM\r\n' "$b" "$i" "$b" "$i"
    done
  done
} > "$dir/TRANSFER.LOG"
start "$dir"
wait_for "Main Menu"
keys Down Enter
wait_for "BBS List"
screen_text | grep -qF "3 BBS's" || fail "the count of BBSs"
keys Down Enter
wait_for "File Locator:"
screen_text | grep -qF "BBS: BRAVO" || screen_text | grep -qF "BBS:═BRAVO" || fail "the BBS in the title"
screen_text | grep -qF "3 Transfers" || fail "the transfer count"
screen_text | grep -qF "ALPHA10.ARJ" && fail "another BBS's transfer"
keys Down Delete
wait_for "Press Enter to Delete"
keys Enter
wait_for "2 Transfers"
screen_text | grep -qF "BRAVO11.ARJ" && fail "the deleted transfer is still listed"
keys Escape
wait_gone "File Locator:"
keys M-u
wait_for "BBS Statistics"
screen_text | grep -qF "BBS   1 of   3" || fail "the statistics open on the first BBS"
keys Down
wait_for "BBS   2 of   3"
keys M-NPage
wait_for "BBS   3 of   3"
screen_text | grep -qF "CHARLIE" || fail "the last BBS"
keys Escape
wait_gone "BBS Statistics"
keys Escape
wait_gone "BBS List"
wait_for "Main Menu"
keys Down Down Down Enter
expect_exit "$dir" 0
[ "$(sqlite3 "$dir/XferFile.DAT" "SELECT count(*) FROM XferFile WHERE SBBS_ID = 'BRAVO'")" = 2 ] ||
  fail "the delete did not reach the file"
echo "1 passed, 0 failed"
