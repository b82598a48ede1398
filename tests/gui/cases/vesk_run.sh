#!/usr/bin/env bash
# Runs of the bundled example from the GUI: 20,000 trials on the worker
# ("Entering refinement thread ", "Exiting refinement thread ", the count at
# 0, "Vesk-LastOptimizationStop.xml" written, and it loads back); a long run
# whose count goes down, a second "Run Optimization" refused, "Stop
# Optimization" ending it early; a negative count asking for a goal cost.
source "$(dirname "$0")/../gui-test-lib.sh"

panel='"Example optimisation"'
field='"Example optimisation/Number of trials to go:"'
trials() { grep -E 'field: Example optimisation/Number of trials to go: = ' trace.txt | tail -n 1 | sed 's/.* = //'; }

gui_use_scripted_dialogs
gui_answer ok  # the about box
gui_start "$VESK" -i "$MARVANE_EXAMPLES/powder/example.xml"
gui_command type "$field" 20000
gui_command menu "$panel" Run Optimization
gui_wait_trace 'status: Optimization Example optimisation ended: everything saved to Vesk-LastOptimizationStop.xml$'
[ "$(grep -c '^Entering refinement thread $' trace.txt)" -eq 1 ] || fail "one worker entered"
[ "$(grep -c '^Exiting refinement thread $' trace.txt)" -eq 1 ] || fail "one worker left"
gui_command dump "$panel"
gui_expect_equal "$(trials)" 0 "the trials to go after a whole run"
[ -s Vesk-LastOptimizationStop.xml ] || fail "the end of the run saved nothing"
"$VESK" --nogui -i Vesk-LastOptimizationStop.xml -n 0 -o loaded-back.xml >loaded-back.txt 2>&1 ||
  fail "the saved file does not load back: $(tail -n 3 loaded-back.txt)"
grep -q 'Name="Example optimisation"' loaded-back.xml || fail "the optimiser is not in the file loaded back"

# A long run: the count goes down, a second run is refused, Stop ends it.
gui_command type "$field" 100000000
gui_command menu "$panel" Run Optimization
gui_answer ok  # "Huh ?"
gui_command menu "$panel" Run Optimization
gui_wait_trace 'message: Huh \?: The optimization is already running !$'
gui_command runs
gui_wait_trace 'runs: 1$'
first=
for _ in $(seq 1 "$(gui_seconds 100)"); do
  gui_command dump "$panel"
  now=$(trials)
  if [ -z "$first" ]; then first=$now; elif [ "$now" -lt "$first" ]; then break; fi
  sleep 0.1
done
[ "$now" -lt "$first" ] || fail "the count did not go down ($first, $now)"
[ "$first" -le 100000000 ] || fail "the count started above the trials asked for"
gui_command menu "$panel" Stop Optimization
gui_wait_trace 'Exiting refinement thread $' 2
gui_wait_trace 'status: Optimization Example optimisation ended' 2
gui_command dump "$panel"
left=$(trials)
[ "$left" -gt 0 ] && [ "$left" -lt 100000000 ] || fail "Stop left $left trials to go"
[ "$(grep -c '^Entering refinement thread $' trace.txt)" -eq 2 ] || fail "the refused run started a worker"

# A negative count: that many trials, and a goal cost asked for.
gui_command type "$field" -5000
gui_answer ok  # the goal cost as offered
gui_command menu "$panel" Run Optimization
gui_wait_trace 'dialog: Goal Cost$'
gui_wait_trace 'status: Optimization Example optimisation ended' 3
gui_command dump "$panel"
left=$(trials)
[ "$left" -ge 0 ] && [ "$left" -le 5000 ] || fail "a run of -5000 trials left $left"
gui_finish
