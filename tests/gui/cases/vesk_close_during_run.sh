#!/usr/bin/env bash
# Closing the main window two seconds into a run of 10^8 trials: the run is
# stopped, its end saved, and the program ends with status 0 within ten
# seconds, with a clean stderr (run in the sanitizer build, no report).
source "$(dirname "$0")/../gui-test-lib.sh"

title='VESK: Crystal Structures from Diffraction Data 1.0'
gui_use_scripted_dialogs
gui_answer ok
gui_start "$VESK" -i "$MARVANE_EXAMPLES/powder/example.xml"
gui_start_long_example_run
sleep 2
window=$(gui_wait_window "$title")
gui_close_window "$window"
start=$(date +%s%N)
gui_expect_clean_end 10
milliseconds=$((($(date +%s%N) - start) / 1000000))
gui_wait_trace 'status: Stopping the optimization before closing\.\.\.$' >/dev/null
gui_wait_trace 'Exiting refinement thread $' >/dev/null
[ -s Vesk-LastOptimizationStop.xml ] || fail "the stopped run was not saved"
echo "closed in $milliseconds ms"
echo PASS
