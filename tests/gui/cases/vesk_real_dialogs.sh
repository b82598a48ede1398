#!/usr/bin/env bash
# The real dialogs of vesk, with the real keyboard: the about box at start,
# then the goal-cost dialog of a run with a negative count, where a text
# that is not a number is refused in a message box and the dialog comes
# back, and then accepted.
source "$(dirname "$0")/../gui-test-lib.sh"

panel='"Example optimisation"'
field='"Example optimisation/Number of trials to go:"'
MARVANE_GUI_TRACE=1 MARVANE_GUI_COMMANDS=$PWD/commands.txt "$VESK" -i "$MARVANE_EXAMPLES/powder/example.xml" \
  >trace.txt 2>stderr.txt &
GUI_PID=$!
gui_wait_window "About Vesk" >/dev/null
gui_key Return
gui_command "echo started"
gui_command type "$field" -600
gui_command_nowait menu "$panel" Run Optimization
gui_wait_window "Goal Cost" >/dev/null
gui_key ctrl+a
gui_type 0.3abc
gui_key Return
gui_wait_window "Whooops" >/dev/null
gui_wait_trace '^message: Whooops: The text "0\.3abc" is not a number' >/dev/null
gui_expect_no_trace 'Entering refinement thread'
gui_key Return
gui_wait_window "Goal Cost" >/dev/null
gui_key ctrl+a
gui_type .20
gui_key Return
gui_wait_trace 'status: Optimization Example optimisation ended'
gui_command dump "$panel"
gui_wait_trace '^field: Example optimisation/Number of trials to go: = 0$'
gui_finish
