#!/usr/bin/env bash
# Signals and a file-size limit in the full screen: each ends the program
# with the terminal given back as it was (modes, normal screen), and a limit
# reached while the import writes is a disk error with its message.
source "$(dirname "$0")/lib.bash"

dir="$WORK/robocomm"
mkdir -p "$dir"
touch "$dir/TALLY.CFG"

# The screen the pane shows: 1 while the program's alternate screen is on.
alternate_on() { tmx display -p -t "$SESSION" '#{alternate_on}'; }

# Signals that end the program from outside, by name and number.
for signal in USR1:10 USR2:12 ALRM:14 PIPE:13 TERM:15; do
  start "$dir"
  wait_for "Main Menu"
  [ "$(alternate_on)" = 1 ] || fail "the program's screen is not the alternate one"
  pid=$(pgrep -P "$(tmx display -p -t "$SESSION" '#{pane_pid}')" -x tally) || fail "no program running"
  kill -"${signal%:*}" "$pid"
  expect_exit "$dir" $((128 + ${signal#*:}))
  [ "$(alternate_on)" = 0 ] || fail "SIG${signal%:*} left the alternate screen on"
done

# A log larger than the file-size limit: appending it to the archive fails.
for ((i = 0; i < 3000; i++)); do
  printf 'U,MYBBS,01/05/91,09:05:03,FILE%04d.ZIP,12345,00:01:10,1750,0,ZMODEM\r\n' "$i"
done > "$dir/TRANSFER.LOG"
cp "$dir/TRANSFER.LOG" "$WORK/log"
start "$dir" "prlimit --fsize=65536"
wait_for "ERROR() 91 DISK ERROR"
keys Escape
expect_exit "$dir" 1
cmp -s "$dir/TRANSFER.LOG" "$WORK/log" || fail "the log was not kept"
echo "1 passed, 0 failed"
