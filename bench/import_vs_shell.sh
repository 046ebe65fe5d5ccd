#!/usr/bin/env bash
# Import of generated transfer logs, side by side in one run, for each size:
#  (a) the sqlite3 shell importing the log's transfer lines into a table with
#      the same two unique keys and two further indexes;
#  (b) the whole program, started under tmux in a fresh directory, from its
#      start until the main menu shows, with its peak memory;
# then how the time grows with the log, and the start-up beside the stored
# transfers of each import of 1,000,000 lines or more, with no log and with
# a 1,000-line log (the daily case), each the median of five starts; the
# daily case also as `tally --import`, without the full screen, whose end
# sound holds the final counts 0.28 s; and a further 2,000,000-line log
# imported beside the 1,000,000-line one's transfers, with its peak memory.
#
#   bench/import_vs_shell.sh [BUILD_DIR]
#   (SIZES="100000 1000000 3000000" and SEED=1 by default)
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
sizes=${SIZES:-100000 1000000 3000000}
seed=${SEED:-1}
for tool in sqlite3 tmux; do
  command -v "$tool" >/dev/null || { echo "import_vs_shell: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
sock="tally-bench-$$"
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

now_ns() { date +%s%N; }
seconds() { awk -v ns="$1" 'BEGIN { printf "%.2f", ns / 1e9 }'; }
per_second() { awk -v n="$1" -v ns="$2" 'BEGIN { printf "%d", n / (ns / 1e9) }'; }
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The sqlite3 shell's work. Upper case and the cut widths as the program
# stores them, so that the same lines come out as duplicates.
cat > "$work/import.sql" <<'SQL'
CREATE TABLE raw(type, bbs, date, time, fname, size, duration, cps, errors, protocol);
CREATE TABLE xfer(id INTEGER PRIMARY KEY, bbs TEXT, fname TEXT, size INT, type TEXT,
                  date TEXT, time TEXT, duration TEXT, cps INT, errors INT,
                  protocol TEXT, conf TEXT, rectype INT, tag INT);
CREATE UNIQUE INDEX kbbsact ON xfer(bbs, fname, type, date, time);
CREATE UNIQUE INDEX kfilactivity ON xfer(fname, type, bbs, date, time);
CREATE INDEX kbatch ON xfer(date);
CREATE INDEX ktagged ON xfer(tag);
.mode csv
.import transfers.csv raw
BEGIN;
INSERT OR IGNORE INTO xfer(bbs, fname, size, type, date, time, duration, cps, errors,
                           protocol, conf, rectype, tag)
  SELECT upper(substr(bbs, 1, 15)), upper(substr(fname, 1, 12)), size, upper(type),
         date, time, duration, cps, errors, upper(substr(protocol, 1, 15)), ' ', 1, 0
  FROM raw;
COMMIT;
SELECT count(*) FROM xfer;
SQL

# Starts the program in directory $1 and waits for the main menu; sets
# menu_ns (start to menu) and peak_kib (VmHWM at that moment). The pane
# writes the moment it starts the program, so that the tmux server's own
# start is not counted.
run_to_menu() {
  local dir=$1 poll=$2 limit_s=$3
  rm -f "$work/started"
  tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 -s bench -c "$dir" \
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

# The start-ups beside the transfers stored in directory $1.
startups() {
  local dir=$1 stored=$2 i t0
  local -a bare=() daily=() plain=()
  sync
  for i in 1 2 3 4 5; do
    run_to_menu "$dir" 0.005 60
    bare+=("$menu_ns")
    quit_program
  done
  for i in 1 2 3 4 5; do
    "$build/gen_log" --lines 1000 --seed "$(( seed + 100 + i ))" > "$dir/TRANSFER.LOG"
    run_to_menu "$dir" 0.005 60
    daily+=("$menu_ns")
    quit_program
    "$build/gen_log" --lines 1000 --seed "$(( seed + 200 + i ))" > "$dir/TRANSFER.LOG"
    t0=$(now_ns)
    (cd "$dir" && "$build/tally" --import > /dev/null)
    plain+=("$(( $(now_ns) - t0 ))")
  done
  printf '  Start-up beside %d stored transfers, no log: %d ms to the main menu\n' \
    "$stored" "$(( $(median "${bare[@]}") / 1000000 ))"
  printf '  Start-up beside %d stored transfers, a 1,000-line log: %d ms to the main menu' \
    "$stored" "$(( $(median "${daily[@]}") / 1000000 ))"
  printf ' (280 ms of it the end sound); tally --import: %d ms\n' \
    "$(( $(median "${plain[@]}") / 1000000 ))"
}

declare -A tally_ns
for lines in $sizes; do
  run="$work/$lines"
  mkdir -p "$run/shell" "$run/tally"
  "$build/gen_log" --lines "$lines" --seed "$seed" > "$run/tally/TRANSFER.LOG"
  grep -a -i '^[ud],' "$run/tally/TRANSFER.LOG" | tr -d '\r' > "$run/shell/transfers.csv"
  transfers=$(wc -l < "$run/shell/transfers.csv")
  touch "$run/tally/TALLY.CFG"

  # Each timed run starts with nothing left to write back from the one
  # before it, which would otherwise share the disk with it.
  sync
  t0=$(now_ns)
  stored=$(cd "$run/shell" && sqlite3 xfer.db < "$work/import.sql")
  shell_ns=$(( $(now_ns) - t0 ))
  # The shell's table and its indexes, without the staging table of the
  # raw lines, which a user would drop once the import is done.
  shell_bytes=$(sqlite3 "$run/shell/xfer.db" \
    "SELECT sum(pgsize) FROM dbstat WHERE name = 'xfer' OR name LIKE 'k%'")
  rm -rf "$run/shell"
  sync

  run_to_menu "$run/tally" 0.02 900
  import_ns=$menu_ns
  import_peak=$peak_kib
  quit_program
  if [[ -e "$run/tally/TRANSFER.LOG" ]]; then
    echo "import_vs_shell: TRANSFER.LOG was not deleted by the import" >&2
    exit 1
  fi
  tally_ns[$lines]=$import_ns
  bytes=$(stat -c %s "$run/tally/XferFile.DAT")

  printf 'Import of a %d-line log (%d transfer lines, %d distinct transfers)\n' \
    "$lines" "$transfers" "$stored"
  printf '  sqlite3 shell: %6s s  %10s log lines/s  (%s transfer lines/s; grep not counted)\n' \
    "$(seconds "$shell_ns")" "$(per_second "$lines" "$shell_ns")" \
    "$(per_second "$transfers" "$shell_ns")"
  printf '  tally        : %6s s  %10s log lines/s  peak memory %d MiB\n' \
    "$(seconds "$import_ns")" "$(per_second "$lines" "$import_ns")" "$(( import_peak / 1024 ))"
  awk -v s="$shell_ns" -v t="$import_ns" 'BEGIN { printf "  tally is %.2f times as fast as the shell\n", s / t }'
  printf '  XferFile.DAT: %d bytes, %d bytes per stored transfer (shell table with its indexes: %d)\n' \
    "$bytes" "$(( bytes / stored ))" "$(( shell_bytes / stored ))"
  if (( lines >= 1000000 )); then startups "$run/tally" "$stored"; fi
  if (( lines == 1000000 )); then
    # The most memory: a log larger than the stored transfers, which sets
    # the keys aside with the stored transfers' hashes to fill.
    "$build/gen_log" --lines 2000000 --seed "$(( seed + 7 ))" > "$run/tally/TRANSFER.LOG"
    sync
    run_to_menu "$run/tally" 0.02 900
    quit_program
    printf '  A further 2000000-line log into them: %s s, peak memory %d MiB\n' \
      "$(seconds "$menu_ns")" "$(( peak_kib / 1024 ))"
  fi
  rm -rf "$run"
done

# Growth against the 1,000,000-line import (n log n: 3.3 times for 3,000,000).
if [[ -n ${tally_ns[1000000]:-} ]]; then
  for lines in $sizes; do
    (( lines > 1000000 )) || continue
    awk -v n="$lines" -v a="${tally_ns[$lines]}" -v b="${tally_ns[1000000]}" \
      'BEGIN { printf "The %d-line import takes %.2f times as long as the 1000000-line one\n", n, a / b }'
  done
fi
