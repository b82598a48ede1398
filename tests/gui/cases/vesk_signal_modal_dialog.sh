#!/usr/bin/env bash
# SIGTERM while a real modal dialog is open: the about box at start-up, the
# "Goal Cost" prompt of a run with a negative count, the "Huh ?" box of a
# second "Run Optimization" during a run. The dialog ends as its Cancel
# would (the prompt starts no run), then the main window closes as on any
# signal (a run going is stopped and saved): status 143 and a clean stderr.
source "$(dirname "$0")/../gui-test-lib.sh"

panel='"Example optimisation"'
field='"Example optimisation/Number of trials to go:"'

start_vesk_past_the_about_box() {
  : >commands.txt
  : >trace.txt
  MARVANE_GUI_TRACE=1 MARVANE_GUI_COMMANDS=$PWD/commands.txt "$VESK" -i "$MARVANE_EXAMPLES/powder/example.xml" \
    >trace.txt 2>stderr.txt &
  GUI_PID=$!
  gui_wait_window "About Vesk" >/dev/null
  [ "${1:-}" = keep-about-box ] && return 0
  gui_key Return
  gui_command "echo started"
}

expect_closed_on_sigterm() {
  kill -TERM "$GUI_PID"
  gui_expect_clean_end 10 143
  grep -q '^Vesk interrupted by SIGTERM: closing the main window$' trace.txt || fail "$1: no line for the signal"
  echo "$1: closed with status 143"
}

# The about box, shown while the main window is being built.
start_vesk_past_the_about_box keep-about-box
expect_closed_on_sigterm "about box"

# The goal-cost prompt: its end is a Cancel, which starts no run.
start_vesk_past_the_about_box
gui_command type "$field" -600
gui_command_nowait menu "$panel" Run Optimization
gui_wait_window "Goal Cost" >/dev/null
expect_closed_on_sigterm "goal-cost prompt"
gui_expect_no_trace 'Entering refinement thread'

# A message box during a run: the box ends, then the run is stopped and saved.
rm -f Vesk-LastOptimizationStop.xml
start_vesk_past_the_about_box
gui_start_long_example_run
gui_command_nowait menu "$panel" Run Optimization
gui_wait_window "Huh \\?" >/dev/null  # a regular expression
expect_closed_on_sigterm "message box during a run"
gui_wait_trace 'Exiting refinement thread $' >/dev/null
tail -c 10 Vesk-LastOptimizationStop.xml | grep -q '</Marvane>$' || fail "the stopped run was not saved whole"
echo PASS
