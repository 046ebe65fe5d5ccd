#!/usr/bin/env bash
# kill -9 in the middle of a large import, several times, then a run to the
# end: the stored transfers and BBS statistics equal those of one clean
# import of the same log, and the archive holds every line at least once.
source "$(dirname "$0")/lib.bash"

lines=${CRASH_TEST_LINES:-150000}
clean="$WORK/clean"
crashed="$WORK/crashed"
mkdir -p "$clean" "$crashed"
touch "$clean/TALLY.CFG" "$crashed/TALLY.CFG"
"$BUILD/gen_log" --lines "$lines" --seed 3 > "$WORK/TRANSFER.LOG"
cp "$WORK/TRANSFER.LOG" "$clean/"
cp "$WORK/TRANSFER.LOG" "$crashed/"

# The process id of the program started in $1, once it runs; empty if it
# has already ended.
tally_pid() {
  local dir=$1 pane pid i
  pane=$(tmx display -p -t "$SESSION" '#{pane_pid}')
  for ((i = 0; i < 400; i++)); do
    pid=$(pgrep -P "$pane" -f "$TALLY" | head -n 1 || true)
    [ -n "$pid" ] && break
    [ -f "$dir/.exit" ] && return 0
    sleep 0.05
  done
  [ -n "$pid" ] || fail "the program did not start"
  echo "$pid"
}

start "$clean"
wait_for "Main Menu" 120
keys Down Down Down Down Enter
expect_exit "$clean" 0

# Kill moments: each delay counts from the moment the program runs.
for delay in 0.05 0.3 0.15 0.6 0.4; do
  [ -e "$crashed/TRANSFER.LOG" ] || [ -e "$crashed/TRANSFER.LOG.importing" ] || break
  start "$crashed"
  pid=$(tally_pid "$crashed")
  sleep "$delay"
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  ended "$crashed" || fail "the killed program did not end"
done
start "$crashed"
wait_for "Main Menu" 120
keys Down Down Down Down Enter
expect_exit "$crashed" 0

transfers='SELECT SBBS_ID,S12FNAME,S1XFERTYPE,ILXFERDATE,ILXFERTIME,ILFSIZE,ILXDURATION,ILXFERCPS,ILXFERERRORS,SPROTOCOL FROM XferFile ORDER BY 1,2,3,4,5'
bbss='SELECT SBBS_ID,ILLASTDATE,ILLASTTIME,ILNBRUL,ILNBRDL,ILBYTESUL,ILBYTESDL,ILERRORSUL,ILERRORSDL,CPS_UL,CPS_DL,TOTXFERDAYSU,TOTXFERDAYSD,TOTXFERTIMEU,TOTXFERTIMED FROM XferBBS ORDER BY 1'
same() {
  local file=$1 query=$2
  sqlite3 "$clean/$file" "$query" > "$WORK/a"
  sqlite3 "$crashed/$file" "$query" > "$WORK/b"
  [ -s "$WORK/a" ] || fail "nothing stored in $file"
  cmp -s "$WORK/a" "$WORK/b" || fail "$file differs after the crashes"
}
same XferFile.DAT "$transfers"
same XferBBS.DAT "$bbss"
missing=$(LC_ALL=C comm -23 <(tr -d "\r" < "$WORK/TRANSFER.LOG" | LC_ALL=C sort -u) <(tr -d "\r" < "$crashed/TRANSFER.001" | LC_ALL=C sort -u) | wc -l)
[ "$missing" = 0 ] || fail "$missing lines missing from the archive"
echo "1 passed, 0 failed"
