#!/usr/bin/env bash
# The crystal editor with real keys: the cell fields show the lattice with
# angles in degrees; "P 21/c" and Return in "SpaceGroup:" changes the group,
# a symbol the space-group kit cannot read is reported in the status bar and
# the old symbol comes back; "3D Display" opens the view, whose frame a user
# can close and open again.
source "$(dirname "$0")/../gui-test-lib.sh"

gui_start "$GUI_GALLERY"
gui_command add-crystal Quartz
gui_command dump Quartz
# The new crystal's angles are pi/2 + 0.1, 0.2 and 0.3 radians.
gui_wait_trace '^field: Quartz/alpha: = 95\.7295[0-9]+ '
gui_wait_trace '^field: Quartz/gamma: = 107\.1887[0-9]+ '
gui_wait_trace '^field: Quartz/SpaceGroup: = P1$'

gui_click control Quartz/SpaceGroup:
gui_key ctrl+a
gui_type 'P 21/c'
gui_key Return
gui_wait_trace '^commit: SpaceGroup:$'
gui_command dump Quartz
gui_wait_trace '^field: Quartz/SpaceGroup: = P 21/c$'
gui_wait_trace '^field: Quartz/alpha: = 90\.000000 .*hidden'

gui_click control Quartz/SpaceGroup:
gui_key ctrl+a
gui_type xyz
gui_key Return
gui_wait_trace '^status: Could not understand spacegroup symbol: xyz$'
gui_command dump Quartz
gui_wait_trace '^field: Quartz/SpaceGroup: = P 21/c$' 2

gui_command menu Quartz "3D Display"
view=$(gui_wait_window Quartz)
read -r x y w h <<<"$(gui_where window Quartz)"
[ "$w" -ge 300 ] && [ "$h" -ge 300 ] || fail "the view is $w x $h"
sleep 0.5
# The canvas above the status bar: a black background with the white cell edges.
gui_screenshot view.png "$x" "$y" "$w" $((h - 40))
white=$(gui_colour_fraction view.png white)
awk -v f="$white" 'BEGIN { exit !(f > 0.002 && f < 0.2) }' || fail "the view shows no cell ($white white)"
gui_close_and_wait_gone "$view" Quartz || fail "the view did not close"
gui_command menu Quartz "3D Display"
gui_wait_window Quartz >/dev/null
gui_finish
