#!/usr/bin/env bash
# Closing the main window two seconds into a run of 10^8 trials: the run is
# stopped, its end saved, and the program ends with status 0 within ten
# seconds, with a clean stderr (run in the sanitizer build, no report).
source "$(dirname "$0")/../gui-test-lib.sh"

title='VESK: Crystal Structures from Diffraction Data 1.0'
gui_use_scripted_dialogs
gui_answer ok
gui_start "$VESK" -i "$MARVANE_EXAMPLES/powder/example.xml"
gui_command type '"Example optimisation/Number of trials to go:"' 100000000
gui_command menu '"Example optimisation"' Run Optimization
gui_wait_trace '^Entering refinement thread $' >/dev/null
sleep 2
window=$(gui_wait_window "$title")
gui_close_window "$window"
start=$(date +%s.%N)
pid=$GUI_PID
tries=200
while kill -0 "$pid" 2>/dev/null && [ "$tries" -gt 0 ]; do
  sleep 0.05
  tries=$((tries - 1))
done
kill -0 "$pid" 2>/dev/null && fail "vesk still runs ten seconds after its window was closed"
wait "$pid"
status=$?
GUI_PID=
seconds=$(echo "$(date +%s.%N) - $start" | bc)
[ "$status" -eq 0 ] || fail "vesk ended with status $status"
gui_wait_trace 'status: Stopping the optimization before closing\.\.\.$' >/dev/null
gui_wait_trace 'Exiting refinement thread $' >/dev/null
[ -s Vesk-LastOptimizationStop.xml ] || fail "the stopped run was not saved"
problems=$(grep -E "ERROR: AddressSanitizer|runtime error:|GUI assertion failed|off the GUI thread refused|Gtk-CRITICAL|Gtk-WARNING" stderr.txt)
[ -z "$problems" ] || fail "problems on stderr: $problems"
echo "closed in $seconds s"
echo PASS
