#!/usr/bin/env bash
# A data file that cannot be opened: the error window, a key, exit code 1,
# and the terminal given back as it was.
source "$(dirname "$0")/lib.bash"

dir="$WORK/robocomm"
mkdir -p "$dir/XferBBS.DAT"
touch "$dir/TALLY.CFG"
start "$dir"
wait_for "An unexpected error has occurred."
screen_text | grep -qF "ACCESS DENIED" || fail "no error text"
keys x
expect_exit "$dir" 1
echo "1 passed, 0 failed"
