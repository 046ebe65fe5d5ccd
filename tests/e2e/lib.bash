# Shared steps of the end-to-end journeys: run the real binary in a tmux pane
# of 80x25, type keys, read the screen, and check the exit code and the
# terminal settings afterwards.
#
# Each journey has a tmux server of its own (its own socket in the work
# directory, no configuration file), so journeys running side by side, and
# the user's own tmux sessions, never see each other. The server and the
# work directory go when the journey ends, is interrupted or is killed.
set -euo pipefail

TALLY=${1:?usage: script path/to/tally build-dir}
BUILD=${2:?usage: script path/to/tally build-dir}
WORK=$(mktemp -d /tmp/tally-e2e-XXXXXX)
SOCKET="$WORK/tmux.socket"
SESSION=journey
export TERM=${TERM:-xterm-256color}
[ "$TERM" = dumb ] && export TERM=xterm-256color
unset TMUX

tmx() { tmux -S "$SOCKET" -f /dev/null "$@"; }

cleanup() {
  tmx kill-server 2>/dev/null || true
  if [ -n "${WATCHDOG:-}" ]; then kill "$WATCHDOG" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# A journey killed outright runs no trap: a watchdog outside its process
# group then ends the server and removes the work directory.
setsid bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 1; done
  tmux -S "$2/tmux.socket" -f /dev/null kill-server 2>/dev/null; rm -rf "$2"' watchdog $$ "$WORK" \
  </dev/null >/dev/null 2>&1 &
WATCHDOG=$!
# The server stays up between the journey's runs: one that ended with its
# last session could still be going away when the next run starts.
tmx start-server \; set -s exit-empty off

fail() {
  echo "FAIL: $*" >&2
  echo "--- screen ---" >&2
  screen_text >&2 || true
  exit 1
}

# Starts tally in directory $1 in a fresh pane, through the command $2 when
# given (such as "prlimit --fsize=65536"); the pane keeps the terminal
# settings from before and after the run, and the exit code.
start() {
  local dir=$1 through=${2:-}
  rm -f "$dir/.exit" "$dir/.stty-before" "$dir/.stty-after"
  tmx kill-session -t "$SESSION" 2>/dev/null || true
  tmx new-session -d -s "$SESSION" -x 80 -y 25 \
    "cd '$dir' && stty -g > .stty-before && $through '$TALLY'; echo \$? > .exit.tmp; stty -g > .stty-after; mv .exit.tmp .exit; sleep 600"
}

screen_text() { tmx capture-pane -p -t "$SESSION"; }

# Waits until the screen shows $1 (a fixed string), at most $2 seconds.
wait_for() {
  local text=$1 limit=${2:-20} i
  for ((i = 0; i < limit * 20; i++)); do
    screen_text | grep -qF -- "$text" && return 0
    sleep 0.05
  done
  fail "waited for '$text'"
}

# Waits until the screen no longer shows $1, at most $2 seconds.
wait_gone() {
  local text=$1 limit=${2:-20} i
  for ((i = 0; i < limit * 20; i++)); do
    screen_text | grep -qF -- "$text" || return 0
    sleep 0.05
  done
  fail "'$text' stayed on the screen"
}

# Types keys one at a time, as a person would: keys sent in one burst could
# merge (two Esc within 50 ms are Ctrl-Esc).
keys() {
  local k
  for k in "$@"; do
    tmx send-keys -t "$SESSION" "$k"
    sleep 0.1
  done
}

# Waits until the program started in $1 has ended (the pane has written its
# exit code), at most 20 seconds; false if it has not.
ended() {
  local dir=$1 i
  for ((i = 0; i < 400; i++)); do
    [ -f "$dir/.exit" ] && return 0
    sleep 0.05
  done
  return 1
}

# Waits for the program to end; checks its exit code and that the terminal
# settings are as they were before it started.
expect_exit() {
  local dir=$1 code=$2
  ended "$dir" || fail "the program did not end"
  [ "$(cat "$dir/.exit")" = "$code" ] || fail "exit code $(cat "$dir/.exit"), expected $code"
  cmp -s "$dir/.stty-before" "$dir/.stty-after" || fail "terminal settings not restored"
}

# In the export's warning window: YES, the export runs to its end, and a key
# closes it.
export_yes() {
  keys Right Enter
  wait_for "Export Complete"
  keys x
  wait_gone "W A R N I N G"
}
