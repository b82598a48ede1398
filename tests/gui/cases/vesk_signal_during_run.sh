#!/usr/bin/env bash
# SIGTERM two seconds into a GUI run of 10^8 trials acts as closing the main
# window: the run is stopped, its end saved, and the program ends within ten
# seconds with status 143 (128 + SIGTERM) and a clean stderr.
source "$(dirname "$0")/../gui-test-lib.sh"

gui_use_scripted_dialogs
gui_answer ok
gui_start "$VESK" -i "$MARVANE_EXAMPLES/powder/example.xml"
gui_start_long_example_run
sleep 2
kill -TERM "$GUI_PID"
start=$(date +%s%N)
gui_expect_clean_end 10 143
milliseconds=$((($(date +%s%N) - start) / 1000000))
gui_wait_trace '^Vesk interrupted by SIGTERM: closing the main window$' >/dev/null
gui_wait_trace 'status: Stopping the optimization before closing\.\.\.$' >/dev/null
gui_wait_trace 'Exiting refinement thread $' >/dev/null
[ -s Vesk-LastOptimizationStop.xml ] || fail "the stopped run was not saved"
tail -c 10 Vesk-LastOptimizationStop.xml | grep -q '</Marvane>$' || fail "the saved run is not whole"
echo "closed in $milliseconds ms"
echo PASS
