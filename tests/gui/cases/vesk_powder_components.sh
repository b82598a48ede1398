#!/usr/bin/env bash
# The components of the example's powder pattern in vesk: "Add Phase" of the
# phase's texture gives a row of fraction 0, March coefficient 1 and
# direction (1, 0, 0); "Add Crystalline Phase" with the example's crystal
# adds a phase naming it on its "Crystal:" button; a tube figure typed in
# the radiation row and Enter changes the statistics shown.
source "$(dirname "$0")/../gui-test-lib.sh"

gui_use_scripted_dialogs
gui_answer ok  # the about box
gui_start "$VESK" -i "$MARVANE_EXAMPLES/powder/example.xml"
gui_command page Powder Diffraction

gui_command menu TextureMarchDollase Add Phase
gui_command dump '"Example pattern"'
for expected in 'fraction = 0\.000000' 'March Coeff\. = 1\.000000' 'H = 1\.000000' 'K = 0\.000000' 'L = 0\.000000'; do
  gui_wait_trace "^field: [^/]*/$expected( |\$)" >/dev/null
done

gui_answer 'choice 0'
gui_command menu '"Example pattern"' Add Crystalline Phase
gui_command dump '"Example pattern"'
# The new phase has no name yet: its fields stand in a panel without title.
gui_wait_trace '^field: /Crystal: = Example$' >/dev/null

chi2() { grep '^field: Example pattern/Chi^2 = ' trace.txt | tail -n 1 | sed 's/.* = //'; }
gui_command menu '"Example pattern"' X-Ray Tube Cu Ka12
gui_command dump '"Example pattern"'
before=$(chi2)
gui_command type '"Example pattern/Tube-DeltaLambda:"' 0.05
gui_command enter '"Example pattern/Tube-DeltaLambda:"'
gui_command dump '"Example pattern"'
gui_wait_trace '^field: Example pattern/Tube-DeltaLambda: = 0\.050000$' >/dev/null
[ "$(chi2)" != "$before" ] || fail "the statistics did not follow the tube's line separation ($before)"
gui_finish
