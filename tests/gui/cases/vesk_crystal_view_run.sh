#!/usr/bin/env bash
# The crystal's 3-D view during optimisation runs:
# the worker's display updates are served by the GUI thread, which compiles
# the view's lists again; the view's commands that read the crystal are
# refused while the run moves it; closing the view during a long run lets
# the run go on, and "Stop Optimization" ends it (run in the sanitizer
# build: no report).
source "$(dirname "$0")/../gui-test-lib.sh"

panel='"Example optimisation"'
field='"Example optimisation/Number of trials to go:"'
trials() { grep -E 'field: Example optimisation/Number of trials to go: = ' trace.txt | tail -n 1 | sed 's/.* = //'; }
compiled() { grep -E '^display-lists: Example ' trace.txt | tail -n 1 | sed 's/.*compiled=\([0-9]*\).*/\1/'; }

gui_use_scripted_dialogs
gui_answer ok  # the about box
gui_start "$VESK" -i "$MARVANE_EXAMPLES/powder/example.xml"
gui_command menu Example 3D Display
view=$(gui_wait_window Example)
gui_command display-lists Example
gui_wait_trace '^display-lists: Example compiled=1 view=1$'

# The crystal too is optimised, so each new best configuration updates its display.
gui_answer choice 0
gui_command menu "$panel" Add object to optimize
gui_wait_trace '^items: Crystal:Example \| '
gui_command type "$field" 20000
gui_command menu "$panel" Run Optimization
gui_wait_trace 'status: Optimization Example optimisation ended'
gui_command display-lists Example
[ "$(compiled)" -gt 3 ] || fail "the run's new configurations did not reach the view ($(compiled) compilations)"
gui_expect_no_trace 'was not redrawn in time'

gui_command type "$field" 100000000
gui_command menu "$panel" Run Optimization
gui_wait_trace '^Entering refinement thread $' 2
refused='message: Whooops: The crystal Example is being optimized \(Example optimisation\): '
gui_answer ok
gui_command view-menu Example Update
gui_wait_trace "${refused}update the 3D view once the optimization has ended\$"
gui_answer ok
gui_command view-menu Example Change display Limits
gui_wait_trace "${refused}change the display limits once the optimization has ended\$"
gui_answer ok
gui_command view-menu Example Create POVRay file
gui_wait_trace "${refused}write the POV-Ray file once the optimization has ended\$"
gui_expect_no_trace '^dialog: Set bounding box'
sleep 1
gui_close_and_wait_gone "$view" Example || fail "the view did not close"
gui_command display-lists Example
gui_wait_trace 'display-lists: Example compiled=[0-9]+ view=0$'
gui_command dump "$panel"
before=$(trials)
# The count shown falls while the run goes on (a loaded machine may show the
# next progress report late: asked again each second, up to the timeout).
for wait in $(seq 1 "$(gui_seconds "$GUI_TIMEOUT")"); do
  sleep 1
  gui_command dump "$panel"
  [ "$(trials)" -lt "$before" ] && break
done
[ "$(trials)" -lt "$before" ] || fail "the run stopped with the view ($before, $(trials))"
gui_command menu "$panel" Stop Optimization
gui_wait_trace '^Exiting refinement thread $' 2
gui_wait_trace 'status: Optimization Example optimisation ended' 2
gui_expect_no_trace 'was not redrawn in time'
gui_finish
