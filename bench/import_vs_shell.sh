#!/usr/bin/env bash
# Import of a generated transfer log, side by side in one run:
#  (a) the sqlite3 shell importing the log's transfer lines into a table with
#      the same two unique keys and two further indexes;
#  (b) the whole program, started under tmux in a fresh directory, from its
#      start until the main menu shows, with its peak memory;
# and then the start-up with the stored transfers, with no log and with a
# 1,000-line log (the daily case).
#
#   bench/import_vs_shell.sh [BUILD_DIR]    (LINES=1000000 SEED=42 by default)
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
lines=${LINES:-1000000}
seed=${SEED:-42}
for tool in sqlite3 tmux; do
  command -v "$tool" >/dev/null || { echo "import_vs_shell: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
sock="tally-bench-$$"
cleanup() {
  tmux -L "$sock" kill-session -t bench 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

now_ns() { date +%s%N; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.2f", ns / 1e9 }'; }
per_second() { awk -v n="$1" -v ns="$2" 'BEGIN { printf "%d", n / (ns / 1e9) }'; }

"$build/gen_log" --lines "$lines" --seed "$seed" > "$work/TRANSFER.LOG"
grep -a -i '^[ud],' "$work/TRANSFER.LOG" | tr -d '\r' > "$work/transfers.csv"
transfers=$(wc -l < "$work/transfers.csv")

# (a) The sqlite3 shell. Upper case and the cut widths as the program stores
# them, so that the same lines come out as duplicates.
mkdir "$work/shell"
cat > "$work/shell/import.sql" <<'SQL'
CREATE TABLE raw(type, bbs, date, time, fname, size, duration, cps, errors, protocol);
CREATE TABLE xfer(id INTEGER PRIMARY KEY, bbs TEXT, fname TEXT, size INT, type TEXT,
                  date TEXT, time TEXT, duration TEXT, cps INT, errors INT,
                  protocol TEXT, conf TEXT, rectype INT, tag INT);
CREATE UNIQUE INDEX kbbsact ON xfer(bbs, fname, type, date, time);
CREATE UNIQUE INDEX kfilactivity ON xfer(fname, type, bbs, date, time);
CREATE INDEX kbatch ON xfer(date);
CREATE INDEX ktagged ON xfer(tag);
.mode csv
.import ../transfers.csv raw
BEGIN;
INSERT OR IGNORE INTO xfer(bbs, fname, size, type, date, time, duration, cps, errors,
                           protocol, conf, rectype, tag)
  SELECT upper(substr(bbs, 1, 15)), upper(substr(fname, 1, 12)), size, upper(type),
         date, time, duration, cps, errors, upper(substr(protocol, 1, 15)), ' ', 1, 0
  FROM raw;
COMMIT;
SELECT count(*) FROM xfer;
SQL
t0=$(now_ns)
stored=$(cd "$work/shell" && sqlite3 xfer.db < import.sql)
shell_ns=$(( $(now_ns) - t0 ))

# (b) The program under tmux. The pane writes the moment it starts the
# program, so that the tmux server's own start is not counted.
mkdir "$work/tally"
touch "$work/tally/TALLY.CFG"
mv "$work/TRANSFER.LOG" "$work/tally/TRANSFER.LOG"

# Starts the program in the tally directory and waits for the main menu;
# sets menu_ns (start to menu) and peak_kib (VmHWM at that moment).
run_to_menu() {
  local poll=$1 limit_s=$2
  rm -f "$work/started"
  tmux -L "$sock" new-session -d -x 80 -y 25 -s bench -c "$work/tally" \
    "date +%s%N > '$work/started'; exec '$build/tally'"
  local pid
  pid=$(tmux -L "$sock" display-message -p -t bench '#{pane_pid}')
  local deadline=$(( $(now_ns) + limit_s * 1000000000 ))
  until tmux -L "$sock" capture-pane -p -t bench 2>/dev/null | grep -q 'Main Menu'; do
    if ! tmux -L "$sock" has-session -t bench 2>/dev/null || (( $(now_ns) > deadline )); then
      echo "import_vs_shell: the main menu did not appear" >&2
      tmux -L "$sock" capture-pane -p -t bench 2>/dev/null >&2 || true
      exit 1
    fi
    sleep "$poll"
  done
  local t1
  t1=$(now_ns)
  menu_ns=$(( t1 - $(cat "$work/started") ))
  peak_kib=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
}

# Quit Program is the fifth item of the main menu.
quit_program() {
  tmux -L "$sock" send-keys -t bench Down Down Down Down Enter
  local i
  for i in $(seq 100); do
    tmux -L "$sock" has-session -t bench 2>/dev/null || return 0
    sleep 0.05
  done
  echo "import_vs_shell: the program did not end" >&2
  exit 1
}

run_to_menu 0.02 600
import_ns=$menu_ns
import_peak=$peak_kib
quit_program
if [[ -e "$work/tally/TRANSFER.LOG" ]]; then
  echo "import_vs_shell: TRANSFER.LOG was not deleted by the import" >&2
  exit 1
fi
bytes=$(stat -c %s "$work/tally/XferFile.DAT")

run_to_menu 0.005 60
startup_ns=$menu_ns
quit_program

# The daily case: a start with a 1,000-line log beside the stored transfers.
"$build/gen_log" --lines 1000 --seed "$(( seed + 1 ))" > "$work/tally/TRANSFER.LOG"
run_to_menu 0.005 60
daily_ns=$menu_ns
quit_program

printf 'Import of a %d-line log (%d transfer lines, %d distinct transfers)\n' \
  "$lines" "$transfers" "$stored"
printf '  sqlite3 shell: %6s s  %10s log lines/s  (%s transfer lines/s; grep not counted)\n' \
  "$(seconds "$shell_ns")" "$(per_second "$lines" "$shell_ns")" \
  "$(per_second "$transfers" "$shell_ns")"
printf '  tally        : %6s s  %10s log lines/s  peak memory %d MiB\n' \
  "$(seconds "$import_ns")" "$(per_second "$lines" "$import_ns")" "$(( import_peak / 1024 ))"
awk -v s="$shell_ns" -v t="$import_ns" 'BEGIN { printf "  tally is %.2f times as fast as the shell\n", s / t }'
printf 'XferFile.DAT: %d bytes, %d bytes per stored transfer (shell table with its indexes: %d)\n' \
  "$bytes" "$(( bytes / stored ))" "$(( $(stat -c %s "$work/shell/xfer.db") / stored ))"
printf 'Start-up with %d stored transfers and no log: %d ms to the main menu\n' \
  "$stored" "$(( startup_ns / 1000000 ))"
printf 'Start-up with %d stored transfers and a 1,000-line log: %d ms to the main menu\n' \
  "$stored" "$(( daily_ns / 1000000 ))"
