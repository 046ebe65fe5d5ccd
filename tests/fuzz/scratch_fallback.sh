#!/usr/bin/env bash
# The text-file fuzz target where /dev/shm exists but cannot be written (as
# for a user who is not root in a container): it runs in the temporary
# directory; where that cannot be written either, it ends with a message
# naming each directory it tried and why it failed.
# Usage: scratch_fallback.sh FUZZ-TARGET CORPUS-DIR
set -u
target=$1 corpus=$2
# A mount namespace of its own, in which read-only bind mounts stand for
# directories this user may not write.
unshare -rm true 2>/dev/null || { echo "no mount namespace here"; exit 77; }
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp" "$work/closed"
# A copy of the corpus: libFuzzer adds the inputs it finds to its first
# corpus directory, which must never be the tree's.
cp -r "$corpus" "$work/corpus" || exit 2
corpus=$work/corpus

unshare -rm bash -s "$target" "$corpus" "$work" <<'INSIDE'
target=$1 corpus=$2 work=$3
mount --bind -o ro /dev/shm /dev/shm && mount --bind -o ro "$work/closed" "$work/closed" || exit 77
status=0
if ! TMPDIR=$work/tmp "$target" -runs=50 -seed=1 "$corpus" >"$work/out" 2>&1; then
  echo "FAIL: with /dev/shm closed the run did not use the temporary directory:"; cat "$work/out"; status=1
fi
if [ -n "$(ls -A "$work/tmp")" ]; then
  echo "FAIL: the run left behind: $(ls -A "$work/tmp")"; status=1
fi
if TMPDIR=$work/closed "$target" -runs=50 -seed=1 "$corpus" >"$work/out" 2>&1; then
  echo "FAIL: with nowhere to write the run passed"; status=1
fi
for said in "/dev/shm/tally-fuzz-" "$work/closed/tally-fuzz-" "Read-only file system"; do
  grep -qF "$said" "$work/out" || { echo "FAIL: the message does not say \"$said\":"; cat "$work/out"; status=1; }
done
exit $status
INSIDE
