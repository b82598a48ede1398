#!/usr/bin/env bash
# SIGINT and SIGHUP close the main window when no run goes: the program ends
# at once with 128 + the signal (130, 129) and a clean stderr.
source "$(dirname "$0")/../gui-test-lib.sh"

gui_use_scripted_dialogs
for case in "INT 130" "HUP 129"; do
  read -r name status <<<"$case"
  : >commands.txt
  : >answers.txt
  gui_answer ok  # the about box
  gui_start "$VESK" -i "$MARVANE_EXAMPLES/powder/example.xml"
  kill -"$name" "$GUI_PID"
  gui_expect_clean_end 10 "$status"
  grep -q "^Vesk interrupted by SIG$name: closing the main window\$" trace.txt || fail "no line for SIG$name"
  echo "SIG$name: status $status"
done
echo PASS
