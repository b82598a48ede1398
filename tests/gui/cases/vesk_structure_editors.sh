#!/usr/bin/env bash
# The structure editors in vesk, on the "Crystals" page: a "New Crystal"
# shows its lattice in degrees and its space group, which "P 21/c" and
# Return change and "xyz" does not (the status bar says why); scattering
# powers made and set from their panels; the polyhedron, atom, duplicate,
# relative-limit and Fenske-Hall commands through scripted dialogs; a power
# in use is not removed; the model saved by "Save" holds the results.
source "$(dirname "$0")/../gui-test-lib.sh"

title='VESK: Crystal Structures from Diffraction Data 1.0'
data="$MARVANE_EXAMPLES/../tests/data"
gui_use_scripted_dialogs
gui_answer ok  # the about box
gui_start "$VESK"
gui_command menu "\"$title\"" New Crystal
gui_command type '"Change Me!/name:"' Quartz
gui_command enter '"Change Me!/name:"'
gui_command dump Quartz
gui_wait_trace '^field: Quartz/a: = 10\.000000 '
gui_wait_trace '^field: Quartz/alpha: = 95\.7295[0-9]+ '  # pi/2 + 0.1 rad
gui_wait_trace '^field: Quartz/SpaceGroup: = P1$'

gui_command type Quartz/SpaceGroup: "P 21/c"
gui_command enter Quartz/SpaceGroup:
gui_command dump Quartz
gui_wait_trace '^field: Quartz/SpaceGroup: = P 21/c$'
gui_command type Quartz/SpaceGroup: xyz
gui_command enter Quartz/SpaceGroup:
gui_wait_trace '^status: Could not understand spacegroup symbol: xyz$'
gui_command dump Quartz
gui_wait_trace '^field: Quartz/SpaceGroup: = P 21/c$' 2

# Three element powers, named and set from their panels.
for element in Si O Zr; do
  gui_command menu Quartz Add Atomic Scattering Power
  gui_command type '"Change me/Symbol:"' "$element"
  gui_command enter '"Change me/Symbol:"'
  gui_command type '"Change me/name:"' "$element"
  gui_command enter '"Change me/name:"'
  gui_command dump "$element"
  gui_wait_trace "^field: $element/Symbol: = $element\$"
done

gui_answer choice 0  # central Si
gui_answer choice 1  # corners O
gui_answer text 1
gui_command menu Quartz Add Tetrahedron
gui_command dump SiO4
gui_answer choice 2  # central Zr
gui_answer choice 1
gui_answer ok        # the bond length offered, 1
gui_command menu Quartz Add Icosahedron
gui_command dump ZrO12
gui_answer choice 0
gui_answer choice 1
gui_answer text 0
gui_answer ok        # the refusal
gui_command menu Quartz Add Octahedron
gui_wait_trace '^message: Whooops: The bond length must be > 0 \(Angstroems\): no polyhedron is added$'

gui_answer choice 1  # an atom of O
gui_command menu Quartz Add Atom
gui_command type '"Change Me!/name:"' O1
gui_command enter '"Change Me!/name:"'
gui_command type O1/x: 0.25
gui_command enter O1/x:
gui_answer choice 2  # SiO4, ZrO12, O1
gui_command menu Quartz Duplicate Scatterer
gui_command dump '"O1(copy)"'
gui_wait_trace '^field: O1\(copy\)/x: = 0\.250000 '
gui_answer text -0.5
gui_command menu Quartz Set Relative Limits On All XYZ Parameters

gui_answer "file $data/zmatrix/ethanol.fhz"
gui_command menu Quartz Import Molecule from Fenske-Hall Z-Matrix
gui_command dump ethanol.fhz

gui_answer choice 1  # O, which the atoms use
gui_answer ok
gui_command menu Quartz Remove Scattering Power
gui_wait_trace '^message: Whooops: The scattering power O is still used by .*Atom O1.*: it is not removed$'

# A loaded Z-matrix converted into a molecule: the command returns before
# the Z-matrix and its panel go.
cat >chain.xml <<'XML'
<Marvane>
  <Crystal Name="Chains" SpaceGroup="P1">
    <Par Refined="0" Limited="1" Min="1" Max="100" Name="a">8</Par>
    <Par Refined="0" Limited="1" Min="1" Max="100" Name="b">9</Par>
    <Par Refined="0" Limited="1" Min="1" Max="100" Name="c">10</Par>
    <ScatteringPowerAtom Name="C" Symbol="C">
      <Par Refined="0" Limited="1" Min="0.1" Max="5" Name="Biso">1</Par>
    </ScatteringPowerAtom>
    <ScatteringPowerAtom Name="O" Symbol="O">
      <Par Refined="0" Limited="1" Min="0.1" Max="5" Name="Biso">1</Par>
    </ScatteringPowerAtom>
    <ZScatterer Name="Ethanol">
      <Par Refined="1" Limited="0" Min="0" Max="1" Name="x">0.5</Par>
      <Par Refined="1" Limited="0" Min="0" Max="1" Name="y">0.5</Par>
      <Par Refined="1" Limited="0" Min="0" Max="1" Name="z">0.5</Par>
      <ZAtom Name="C1" ScattPow="C" BondAtom="C1" AngleAtom="C1" DihedAtom="C1"/>
      <ZAtom Name="C2" ScattPow="C" BondAtom="C1" AngleAtom="C1" DihedAtom="C1">
        <Par Refined="0" Limited="1" Min="1" Max="5" Name="BondLength">1.54</Par>
      </ZAtom>
      <ZAtom Name="O3" ScattPow="O" BondAtom="C2" AngleAtom="C1" DihedAtom="C1">
        <Par Refined="0" Limited="1" Min="1" Max="5" Name="BondLength">1.43</Par>
        <Par Refined="0" Limited="0" Min="0" Max="360" Name="Angle">109.5</Par>
      </ZAtom>
      <PivotAtom Name="C1"/>
    </ZScatterer>
  </Crystal>
</Marvane>
XML
gui_answer "file chain.xml"
gui_command menu "\"$title\"" Load
gui_command dump Ethanol
gui_wait_trace '^field: List of ZAtoms/Bond\(w/C2\) = 1\.430000 '
gui_command menu Ethanol Convert to Molecule
gui_command echo converted

gui_answer "file saved.xml"
gui_command menu "\"$title\"" Save
gui_poll 10 test -s saved.xml || fail "Save wrote nothing"
count() { grep -c "$1" saved.xml; }
[ "$(count '<Molecule Name="SiO4"')" -eq 1 ] || fail "no SiO4 in the file"
[ "$(count '<Molecule Name="ZrO12"')" -eq 1 ] || fail "no ZrO12 in the file"
[ "$(count '<Molecule Name="ethanol.fhz"')" -eq 1 ] || fail "no ethanol.fhz in the file"
[ "$(count '<Atom Name="O1(copy)"')" -eq 1 ] || fail "no O1(copy) in the file"
[ "$(count '<Molecule Name="Ethanol"')" -eq 1 ] || fail "the Z-matrix was not converted"
[ "$(count '<ZScatterer')" -eq 0 ] || fail "the Z-matrix is still in the file"
atoms=$(awk '/<Molecule Name="ZrO12"/{m=1} m&&/<Atom /{n++} m&&/<\/Molecule>/{print n; exit}' saved.xml)
[ "$atoms" = 13 ] || fail "ZrO12 has $atoms atoms"
# x of O1 (a = 10 A) limited to 0.25 -+ 0.05.
line=$(awk '/<Atom Name="O1" ScattPow="O">$/{a=1} a&&/Name="x"/{print; exit}' saved.xml)
echo "$line" | grep -q 'Limited="1" Min="0.2" Max="0.3"' || fail "x of O1: $line"
gui_finish
