#!/usr/bin/env bash
# The graph and the 3-D view of vesk's example: each opens inside the screen
# and, when it has been left behind the main window, comes back in front of
# it when "Show Graph" or "3D Display" asks for it again (no new frame).
source "$(dirname "$0")/../gui-test-lib.sh"

title='VESK: Crystal Structures from Diffraction Data 1.0'
# The titles of the root's children, the topmost first (as xwininfo lists them).
stacking() { xwininfo -root -children | sed -n 's/^ *0x[0-9a-f]* "\(.*\)": (.*/\1/p'; }
line_of() { stacking | grep -n -x -F -- "$1" | head -n 1 | cut -d: -f1; }
above() {
  local a b
  a=$(line_of "$1")
  b=$(line_of "$2")
  [ -n "$a" ] && [ -n "$b" ] && [ "$a" -lt "$b" ]
}
on_screen() {
  local x y w h
  eval "$(xdotool getwindowgeometry --shell "$1")"
  x=$X y=$Y w=$WIDTH h=$HEIGHT
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1280 ] && [ $((y + h)) -le 1024 ] ||
    fail "window $1 ($2) lies at ${w}x${h}+${x}+${y}, not inside the 1280x1024 screen"
}

gui_use_scripted_dialogs
gui_answer ok  # the about box
gui_start "$VESK" -i "$MARVANE_EXAMPLES/powder/example.xml"
main=$(gui_wait_window "$title")
on_screen "$main" "the main window"

gui_command menu '"Example pattern"' Show Graph
graph=$(gui_wait_window "Example pattern")
gui_command menu Example "3D Display"
view=$(gui_wait_window "Example")
on_screen "$graph" "the graph"
on_screen "$view" "the 3-D view"

for frame in "Example pattern" "Example"; do
  xdotool windowraise "$main"
  gui_poll 5 above "$title" "$frame" || fail "the main window was not raised above $frame: $(stacking | tr '\n' '|')"
  if [ "$frame" = "Example" ]; then gui_command menu Example "3D Display"; else gui_command menu '"Example pattern"' Show Graph; fi
  gui_poll 5 above "$frame" "$title" || fail "$frame was left behind the main window: $(stacking | tr '\n' '|')"
  [ "$(xdotool search --onlyvisible --name "^$frame\$" | wc -l)" -eq 1 ] || fail "a second frame $frame opened"
done
gui_finish
