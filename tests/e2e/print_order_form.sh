#!/usr/bin/env bash
# The order form: fill it in, print it to the file TALLY_PRINTER names, and
# find the page there with the entries and the computed total.
source "$(dirname "$0")/lib.bash"

dir="$WORK/robocomm"
mkdir -p "$dir"
touch "$dir/TALLY.CFG"
printer="$WORK/printer.txt"
# The program with the printer setting in its environment.
cat > "$WORK/tally-with-printer" <<SCRIPT
#!/bin/sh
TALLY_PRINTER='$printer' exec '$TALLY'
SCRIPT
chmod +x "$WORK/tally-with-printer"
TALLY="$WORK/tally-with-printer"

# Types text as it is (a leading "-" too), then Enter.
entry() {
  tmx send-keys -t "$SESSION" -l -- "$1"
  keys Enter
}

start "$dir"
wait_for "Main Menu"
keys Down Down Down Enter
wait_for "O R D E R    F O R M"
entry "Pat Example"
entry "12 Sample Street"
entry "-n Apartment 4"
entry "Exampleton"
entry "hs"
entry "00000"
entry "555-0100"
keys Enter Right Right Enter Enter   # today's date, CPU 386, disk 3.5"
entry "3"
wait_for "Print Order Form?"
screen_text | grep -qF '$51.11' || fail "the total for 3 copies in the home state"
keys Right Enter
wait_gone "O R D E R    F O R M"
wait_for "Main Menu"
keys Down Enter
expect_exit "$dir" 0

[ -f "$printer" ] || fail "nothing was printed"
page=$(tr -d '\r' < "$printer")
for text in "Name: Pat Example" "Address Line 2: -n Apartment 4" "ST/Country: hs" \
            "Your CPU: 386" 'Please Send Disk Size: 3.5"' "TOTAL ENCLOSED:     \$51.11" \
            "Order Date: $(date +%_m/%d/%y)"; do
  grep -qF -- "$text" <<< "$page" || fail "the page lacks '$text'"
done
[ "$(tr -cd '\r' < "$printer" | wc -c)" = "$(wc -l < "$printer")" ] || fail "lines do not end in LF CR"
echo "1 passed, 0 failed"
