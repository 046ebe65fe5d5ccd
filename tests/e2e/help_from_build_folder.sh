#!/usr/bin/env bash
# The program run from a build folder that lies outside the source tree and
# was never installed finds its help file there: F1 in the main menu shows
# the main menu's help, not a word that the help file was not found.
source "$(dirname "$0")/lib.bash"

# The build folder again, away from the source tree: a copy of the program
# (which looks for its help file from where it lies) beside links to
# everything else the build made.
folder="$WORK/elsewhere/build"
mkdir -p "$folder"
for entry in "$BUILD"/* "$BUILD"/.[!.]*; do
  [ -e "$entry" ] || continue
  [ "$(basename "$entry")" = "$(basename "$TALLY")" ] || ln -s "$entry" "$folder/"
done
cp "$TALLY" "$folder/"
TALLY="$folder/$(basename "$TALLY")"

dir="$WORK/robocomm"
mkdir -p "$dir"
touch "$dir/TALLY.CFG"
start "$dir"
wait_for "Main Menu"
keys F1
wait_for "The main menu is where every part of Tally starts."
keys Escape
wait_gone "The main menu is where every part of Tally starts."
keys Down Down Down Down Enter
expect_exit "$dir" 0
echo "1 passed, 0 failed"
