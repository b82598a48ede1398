#!/usr/bin/env bash
# The crystal's 3-D view with a Fourier map named on the command line, driven
# with the real mouse and keys: the 400 x 400 view titled with the crystal's
# name opens without the about box; the screenshot shows the structure and
# the red contour surface; the status bar shows the centre and the map's
# density there; wireframe/filled, "Hide Crystal", the zoom key and the
# three drags change what is drawn; the bounding-box dialog refuses an empty
# box and stays open; "Create POVRay file" writes a scene POV-Ray can read.
source "$(dirname "$0")/../gui-test-lib.sh"

# The example's crystal, its oxygen drawn blue, so that red is the map alone.
sed -n '1,/<\/Crystal>/p' "$MARVANE_EXAMPLES/powder/example.xml" |
  sed 's|<RGBColour>1 0 0</RGBColour>|<RGBColour>0 0.5 1</RGBColour>|' >crystal.xml
echo '</Marvane>' >>crystal.xml
# A density blob of height 10 at the cell's centre on a 24^3 grid.
awk 'BEGIN {
  print "blob"; print " 5.6 7.1 8.3 90 104 90"; print "24 24 24"
  for (i = 0; i < 24; ++i) for (j = 0; j < 24; ++j) for (k = 0; k < 24; ++k) {
    dx = (i / 24 - 0.5) * 5.6; dy = (j / 24 - 0.5) * 7.1; dz = (k / 24 - 0.5) * 8.3
    printf "%.5f\n", 10 * exp(-(dx * dx + dy * dy + dz * dz) / 2)
  }
}' >test.grd

# Fractions of the view's pixels: the red of the contour (no green, no blue)
# and the colours of the structure (white Br, yellow S, blue O, labels).
red_fraction() { convert "$1" -fx '(r>0.15&&g<0.06&&b<0.06)?1:0' -format '%[fx:mean]' info:; }
structure_fraction() { convert "$1" -fx '(g>0.15||b>0.15)?1:0' -format '%[fx:mean]' info:; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
# The view without the frame's status bar.
shot() { sleep 0.5; import -window "$view" "$1" && mogrify -gravity South -chop 0x30 +repage "$1"; }
view_line() { gui_command view Example; grep '^view: Example ' trace.txt | tail -n 1; }

gui_use_scripted_dialogs
gui_start "$VESK" -i crystal.xml --loadfouriergrd test.grd
# The view is looked for once the map is in it: while the start-up builds it
# the toolkit may still replace the window first found under its title.
gui_wait_trace '^Reading Fourier file:test.grd$'
gui_wait_trace '^status: Center@\(0\.500,0\.500,0\.500\), map\(test\.grd\)= *[0-9]+\.[0-9]{2}e$' >/dev/null
view=$(gui_wait_window Example)
gui_expect_no_trace '^message: About'
read -r width height <<<"$(xdotool getwindowgeometry "$view" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')"
[ "$width" = 400 ] && [ "$height" = 400 ] || fail "the view is ${width}x${height}, not 400x400"
gui_wait_trace '^status: Center@\(0\.500,0\.500,0\.500\), map\(test\.grd\)= *[0-9]+\.[0-9]{2}e$'
view_line | grep -q ' surfaces=1 wireframe=1 ' || fail "the map has no wireframe surface"
gui_command view-items Example
gui_wait_trace '^view-items: &Update=1 \| Change display &Limits=1 \| Hide Crystal=1 \| Hide Atom Labels=1 \| Show Cursor=1 \| Set view cntr and cursor pos\.=1 \| Create POVRay file=1 \| Load GRD Fourier Map=1 \| Load DSN6 Fourier Map=1 \| Change Contour Value=1 \| Add Contour Value=1 \| Hide Fourier Map=1 \| Change Fourier Color=1 \| Toggle WireFrame/Filled=1 \| Unload Fourier Map\(s\)=1 \| Change Fourier Limits=1$'

shot start.png
red=$(red_fraction start.png)
structure=$(structure_fraction start.png)
echo "measured: red (contour) $red, structure $structure of the view's pixels"
above "$red" 0.001 || fail "no red contour pixels ($red)"
above "$structure" 0.005 || fail "no structure pixels ($structure)"

gui_command view-menu Example Toggle WireFrame/Filled
view_line | grep -q ' wireframe=0 ' || fail "the surface is still a wireframe"
shot filled.png
filled=$(red_fraction filled.png)
echo "measured: red wireframe $red, filled $filled"
above "$filled" "$red" || fail "the filled surface has no more red than the wireframe ($filled, $red)"

gui_command view-menu Example Hide Crystal
gui_command view-items Example
gui_wait_trace '^view-items: .* \| Show Crystal=1 \| Hide Atom Labels=1 \|'
shot hidden.png
hidden=$(structure_fraction hidden.png)
echo "measured: structure pixels with the crystal hidden $hidden"
above "$hidden" 0.0005 && fail "the hidden crystal still shows ($hidden)"
above "$(red_fraction hidden.png)" 0.001 || fail "hiding the crystal hid the map"
gui_command view-menu Example Show Crystal

# The zoom key: 60 A x 0.95, planes 1 and 57 + 100.
xdotool mousemove --window "$view" 200 200 click 1
sleep 0.3
gui_key plus
view_line | grep -q ' distance=57 angle=15 near=1 far=157 ' || fail "the zoom key: $(view_line)"

# Drags: rotate (left), pan (shift + left), zoom (middle).
drag() {  # button, then the keys held
  local button=$1
  shift
  shot before.png
  [ $# -gt 0 ] && xdotool keydown "$@"
  xdotool mousemove --window "$view" 150 150 mousedown "$button"
  for x in 170 190 210 230 250; do xdotool mousemove --window "$view" "$x" $((x - 20)); sleep 0.05; done
  xdotool mouseup "$button"
  [ $# -gt 0 ] && xdotool keyup "$@"
  shot after.png
  gui_pixel_difference before.png after.png
}
turned=$(drag 1)
panned=$(drag 1 shift)
zoomed=$(drag 2)
echo "measured: pixels changed by the drags: rotate $turned, pan $panned, zoom $zoomed"
for changed in "$turned" "$panned" "$zoomed"; do above "$changed" 200 || fail "a drag changed too little: $changed"; done
view_line | grep -q ' distance=57 ' && fail "the middle drag did not zoom"

# The bounding box dialog, real: ymin = ymax is refused and the dialog stays.
gui_answer show
gui_answer ok  # the message box
gui_command_nowait view-menu Example Change display Limits
dialog=$(gui_wait_window 'Set bounding box')
gui_key Tab Tab ctrl+a
gui_type 0.5
gui_key Tab ctrl+a
gui_type 0.5
gui_key Tab Tab Tab space
gui_wait_trace '^message: Zero bounding volume: Sorry, Ymin must be less than Ymax!$'
sleep 0.5
gui_visible_window 'Set bounding box' || fail "the dialog closed on an empty box"
gui_key Escape
gui_wait_trace '^ok: view-menu Example Change display Limits$'

# The scene file, read by POV-Ray when it is installed.
gui_answer file "$PWD/scene.pov"
gui_command view-menu Example Create POVRay file
head -n 1 scene.pov | grep -q '^// This File was created by VESK/Marvane ' || fail "no scene written"
grep -q '^// Description of Crystal :Example$' scene.pov || fail "the scene lacks the crystal"
grep -q 'MarvaneMeshTriangle(' scene.pov || fail "the scene lacks the map surface"
if command -v povray >/dev/null; then
  povray -D +Iscene.pov +Oscene.png +W64 +H48 >povray.txt 2>&1 || fail "POV-Ray cannot read the scene: $(tail -n 5 povray.txt)"
  echo "POV-Ray read the scene"
fi
gui_finish
