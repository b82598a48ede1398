#!/usr/bin/env bash
# vesk without --nogui opens its main window: the title, the welcome text in
# the status bar, the about box at start, the four pages (shown, clicked with
# the real mouse, and on a screenshot); the four "New ..." commands make
# panels called "Change Me!" ("New Single Crystal Diffraction" makes nothing
# without a crystal); the tooltips switch; a library message sent from a
# worker thread reaches the status bar; a malformed file given to Load is
# reported and the program goes on.
source "$(dirname "$0")/../gui-test-lib.sh"

title='VESK: Crystal Structures from Diffraction Data 1.0'
gui_use_scripted_dialogs
gui_answer ok  # the about box
gui_start "$VESK"
gui_wait_trace "^title: $title\$"
gui_wait_trace '^status: Welcome to Marvane!$'
gui_wait_trace '^message: About Vesk: Vesk 1\.0 - '
[ "$(grep -c '^message: About Vesk' trace.txt)" -eq 1 ] || fail "the about box is shown once"
gui_command pages
gui_wait_trace '^pages: Crystals \| Powder Diffraction \| Single Crystal Diffraction \| Global Optimization selected=0$'

# Wide enough for the four tabs, then each is clicked with the mouse.
window=$(gui_wait_window "$title")
xdotool windowsize "$window" 900 500
sleep 0.5
gui_command tabs
[ "$(grep -c '^tab: ' trace.txt)" -eq 4 ] || fail "four tabs on the screen: $(grep '^tab: ' trace.txt)"
read -r _ _ sx sy _ _ <<<"$(grep '^tab: 0 ' trace.txt)"
gui_screenshot tabs-first.png "$sx" "$sy" 880 40
for index in 3 2 1 0; do
  read -r _ _ x y w h <<<"$(grep "^tab: $index " trace.txt)"
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) sleep 0.1 click 1
  sleep 0.3
  gui_command pages
  gui_wait_trace "selected=$index\$" >/dev/null
  [ "$(grep '^pages: ' trace.txt | tail -n 1 | sed 's/.*selected=//')" = "$index" ] || fail "tab $index chosen"
  [ "$index" = 3 ] && gui_screenshot tabs-last.png "$sx" "$sy" 880 40
done
difference=$(gui_pixel_difference tabs-first.png tabs-last.png)
[ "${difference%.*}" -gt 50 ] || fail "the tab strip looks the same with another tab chosen ($difference pixels)"

# No crystal yet: the chooser is empty, OK makes nothing.
gui_answer ok
gui_command menu "\"$title\"" New Single Crystal Diffraction
gui_wait_trace '^dialog: Choose$'
gui_wait_trace '^items: $'
gui_command dump
[ "$(grep -c '^field: Change Me!/name: = Change Me!$' trace.txt)" -eq 0 ] || fail "nothing was made"

gui_answer 'choice 0'
for item in "New Crystal" "New PowderPattern" "New Single Crystal Diffraction" "New Monte-Carlo Object"; do
  gui_command menu "\"$title\"" "$item"
done
gui_wait_trace '^items: Crystal:Change Me!$'
gui_command dump
[ "$(grep -c '^field: Change Me!/name: = Change Me!$' trace.txt)" -eq 4 ] ||
  fail "four panels called Change Me!: $(grep -c '^field: Change Me!/name: ' trace.txt)"
gui_wait_trace '^field: Change Me!/Number of trials to go: = 100000000$'

gui_command menu "\"$title\"" Toggle Tooltip
gui_command menu "\"$title\"" Toggle Tooltip
gui_command tooltips
gui_wait_trace '^tooltips: 1$'

gui_command worker-message "sent from a worker thread"
gui_wait_trace '^status: sent from a worker thread$'
gui_command status
gui_wait_trace '^status-bar: sent from a worker thread$'

printf '<Marvane>\n  <Crystal Name="Broken" SpaceGroup="P 1">\n    <Par Name=' >broken.xml
gui_answer "file $PWD/broken.xml"
gui_answer ok  # the error message
gui_command_nowait menu "\"$title\"" Load
gui_wait_trace '^dialog: Choose File :$'
gui_wait_trace '^message: Error: '
gui_command echo still running after the malformed file
gui_finish
