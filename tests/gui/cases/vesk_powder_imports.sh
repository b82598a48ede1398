#!/usr/bin/env bash
# The nine powder-data imports of vesk: each, given a file that does not
# exist, says so with the file's name and leaves the pattern as it was (the
# saved table is the same before and after); each, given a small file of its
# format (the core tests' fixtures), reports the import in the status bar.
# The background's import and the save of an unreachable file say why too.
source "$(dirname "$0")/../gui-test-lib.sh"

title='VESK: Crystal Structures from Diffraction Data 1.0'
panel='"Change Me!"'
data=$(cd "$(dirname "$0")/../../data/powder" && pwd)
# The 2theta-obs-sigma command skips no header line: the fixture's comment lines go.
grep -v '^#' "$data/xyz.dat" >xyz-without-header.dat

gui_use_scripted_dialogs
gui_answer ok  # the about box
gui_start "$VESK"
gui_command page Powder Diffraction
gui_command menu "\"$title\"" New PowderPattern
gui_answer ok; gui_answer ok; gui_answer ok
gui_command menu "$panel" 'Simulation mode (no obs. spectrum)'

saved=0
save_table() {
  saved=$((saved + 1))
  gui_answer "file $PWD/table-$saved.txt"
  gui_command menu "$panel" 'Save spectrum (text)'
  [ -s "table-$saved.txt" ] || fail "Save spectrum wrote nothing"
}

missing="$PWD/no-such-folder/pattern.dat"
imported=0
while IFS='|' read -r item file; do
  save_table
  gui_answer "file $missing"
  gui_answer ok  # the error
  gui_command menu "$panel" "$item"
  gui_wait_trace "^message: Error: .*$missing\$" "$((imported + 1))" >/dev/null
  save_table
  cmp -s "table-$((saved - 1)).txt" "table-$saved.txt" || fail "$item: the failed import changed the pattern"

  gui_answer "file $file"
  gui_command menu "$panel" "$item"
  imported=$((imported + 1))
  gui_wait_trace '^status: Imported powder pattern: [0-9]+ points, 2theta= *[0-9.]+ -> *[0-9.]+, step= *[0-9.]+$' "$imported"
done <<LIST
Import Fullprof Pattern|$data/fullprof.dat
Import PSI(DMC) Pattern|$data/psi_dmc.dat
Import ILL(D1A-D1B) Pattern (D1A5)|$data/ill_d1a.dat
Import Xdd Pattern|$data/pattern.xdd
Import Sietronics CPI Pattern|$data/pattern.cpi
Import FullProf format #4|$data/fullprof4.dat
Import Multi-Detector Format (LLB G42)|$data/llb_g42.dat
Import 2Theta-Obs-Sigma Pattern|$PWD/xyz-without-header.dat
Import 2Theta-Obs Pattern|$data/xy.dat
LIST

unreachable="$PWD/no-such-folder/table.txt"
gui_answer "file $unreachable"
gui_answer ok
gui_command menu "$panel" 'Save spectrum (text)'
gui_wait_trace "^message: Error: .*Error opening file for output:$unreachable\$" >/dev/null

gui_command menu "$panel" Add Interpolated Background
gui_answer "file $missing"
gui_answer ok
gui_command menu "\"\"" Import  # the new background has no name yet
gui_wait_trace "^message: Error: .*$missing\$" "$((imported + 1))" >/dev/null
gui_finish
