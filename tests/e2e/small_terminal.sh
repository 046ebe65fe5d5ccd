#!/usr/bin/env bash
# A terminal made smaller than 80x25 while the main menu shows: the program
# asks for a larger one, and the keys typed meanwhile (which would have
# quit the program blind) are dropped; made large again, the menu is there
# as it was, and it still ends as ever.
source "$(dirname "$0")/lib.bash"

dir="$WORK/robocomm"
mkdir -p "$dir"
touch "$dir/TALLY.CFG"

# The screen above the status line (whose clock runs), once it has settled.
settled_screen() {
  local now last i
  last=$(screen_text | head -n 24)
  for ((i = 0; i < 200; i++)); do
    sleep 0.1
    now=$(screen_text | head -n 24)
    [ "$now" = "$last" ] && { echo "$now"; return 0; }
    last=$now
  done
  fail "the screen never settled"
}

start "$dir"
wait_for "Main Menu"
settled_screen > "$WORK/before"
tmx resize-window -t "$SESSION" -x 60 -y 20
wait_for "Please make the terminal at least 80 x 25"
keys Escape Down Enter Escape Enter Escape
# The pane cleared, then Ctrl-L: the message painted again shows that the
# keys before it were read.
tmx send-keys -R -t "$SESSION"
wait_gone "(it is 60 x 20)"
keys C-l
wait_for "(it is 60 x 20)"
tmx resize-window -t "$SESSION" -x 80 -y 25
wait_for "Main Menu"
[ ! -f "$dir/.exit" ] || fail "a key typed while the terminal was too small ended the program"
settled_screen | cmp -s - "$WORK/before" || fail "a key typed while the terminal was too small acted"
keys Down Down Down Down Enter
expect_exit "$dir" 0
echo "1 passed, 0 failed"
