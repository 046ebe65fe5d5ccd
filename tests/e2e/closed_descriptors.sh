#!/usr/bin/env bash
# Started with standard error closed (as by a daemon), the full screen runs
# with /dev/null there, so that no file it opens takes that descriptor.
source "$(dirname "$0")/lib.bash"

dir="$WORK/robocomm"
mkdir -p "$dir"
touch "$dir/TALLY.CFG"
"$BUILD/gen_log" --lines 50 --seed 5 > "$dir/TRANSFER.LOG"
tmx kill-session -t "$SESSION" 2>/dev/null || true
tmx new-session -d -s "$SESSION" -x 80 -y 25 "cd '$dir' && exec '$TALLY' 2>&-"
wait_for "Main Menu"
pid=$(tmx display-message -p -t "$SESSION" '#{pane_pid}')
[ "$(readlink "/proc/$pid/fd/2")" = /dev/null ] || fail "standard error is $(readlink "/proc/$pid/fd/2"), not /dev/null"
[ ! -e "$dir/TRANSFER.LOG" ] || fail "the log was not imported"
tmx kill-session -t "$SESSION"
echo "1 passed, 0 failed"
