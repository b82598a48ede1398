#!/usr/bin/env bash
# The single-crystal data editor in vesk: data made on the example's crystal
# name it on their "Crystal:" button; the tube items set the copper tube
# (both lines) and its alpha1 line; a typed wavelength of 0.7 shows as
# 0.700000; a unique simulation to 30 degrees keeps the reflections the
# library reports, and the saved file holds that many; an import of a file
# that does not exist says so with its name, and a count below 1 is refused.
source "$(dirname "$0")/../gui-test-lib.sh"

title='VESK: Crystal Structures from Diffraction Data 1.0'
panel='"Change Me!"'
shown() {
  grep -E "^field: Change Me!/$1 = " trace.txt | tail -n 1 | sed -E "s/^field: Change Me!\/$1 = ([^ ]*).*/\1/"
}

gui_use_scripted_dialogs
gui_answer ok  # the about box
gui_start "$VESK" -i "$MARVANE_EXAMPLES/powder/example.xml"
gui_command page Single Crystal Diffraction
gui_answer 'choice 0'
gui_command menu "\"$title\"" New Single Crystal Diffraction
gui_wait_trace '^items: Crystal:Example$' >/dev/null
gui_command dump '"Change Me!"'
gui_expect_equal "$(shown Crystal:)" "Example" "the crystal's name on its button"

gui_command menu "$panel" X-Ray Tube Cu Ka12
gui_command dump '"Change Me!"'
gui_expect_equal "$(shown Spectrum)" "X-Ray" "X-Ray Tube"
grep -q '^field: Change Me!/Spectrum = X-Ray Tube' trace.txt || fail "Cu Ka12 is the tube with both lines"
tube=$(shown Wavelength:)
gui_command menu "$panel" X-Ray Tube Cu Ka1
gui_command dump '"Change Me!"'
gui_expect_equal "$(shown Spectrum)" "Monochromatic" "Cu Ka1 is one line"
[ "$(shown Wavelength:)" != "$tube" ] || fail "the alpha1 line has the tube's mean wavelength"
gui_answer 'text 0.7'
gui_command menu "$panel" Monochromatic Wavelength
gui_wait_trace '^dialog: Enter new Wavelength \(Angstroems\)$' >/dev/null
gui_command dump '"Change Me!"'
gui_expect_equal "$(shown Wavelength:)" "0.700000" "the typed wavelength"

gui_answer 'text 30'
gui_answer 'choice 1'  # only unique reflections
gui_command menu "$panel" 'Simulation mode (generate HKL list)'
kept=$(gui_wait_trace '^status: Generating Full HKL list\.\.\.Done \(kept [0-9]+ reflections\)$' |
  sed -E 's/.*kept ([0-9]+) reflections.*/\1/')
[ "$kept" -gt 0 ] || fail "no reflection generated"
gui_answer "file $PWD/saved.xml"
gui_command menu "\"$title\"" Save
listed=$(awk '/<DiffractionDataSingleCrystal Name="Change Me!"/ { inside = 1 }
  inside && /<HKLIobsSigmaWeightList>/ { counting = 1; next }
  counting && /<\/HKLIobsSigmaWeightList>/ { print n; exit }
  counting { n++ }' saved.xml)
gui_expect_equal "$listed" "$kept" "reflections in the saved file"

missing="$PWD/no-such-folder/reflections.txt"
gui_answer "file $missing"; gui_answer 'text 5'; gui_answer ok
gui_command menu "$panel" Import HKL Iobs
gui_wait_trace "^message: Error: .*$missing\$" >/dev/null
gui_answer "file $PWD/saved.xml"; gui_answer 'text 0'; gui_answer ok
gui_command menu "$panel" Import HKL Iobs Sigma
gui_wait_trace '^message: Whooops: The number of reflections to import must be at least 1' >/dev/null
gui_finish
