#!/usr/bin/env bash
# The menu bar's buttons stand in the order of their menus; a real click on
# the second opens its menu on the screen, and the item chosen from it
# reaches the panel that owns the bar (its handler writes the status bar).
source "$(dirname "$0")/../gui-test-lib.sh"

gui_start "$GUI_GALLERY"
read -r x1 y1 w1 h1 <<<"$(gui_where button One)"
read -r x2 y2 w2 h2 <<<"$(gui_where button Two)"
read -r x3 y3 w3 h3 <<<"$(gui_where button Three)"
read -r x4 y4 w4 h4 <<<"$(gui_where button Parameters)"
[ "$x1" -lt "$x2" ] && [ "$x2" -lt "$x3" ] && [ "$x3" -lt "$x4" ] || fail "buttons out of order: $x1 $x2 $x3 $x4"
[ "$y1" -eq "$y2" ] && [ "$y2" -eq "$y3" ] || fail "buttons not in one row: $y1 $y2 $y3"

# The area where the menu opens: from the second button's corner down.
gui_screenshot closed.png "$x2" "$y2" 200 120
gui_click button Two
gui_screenshot open.png "$x2" "$y2" 200 120
changed=$(gui_pixel_difference closed.png open.png)
[ "${changed%.*}" -gt 1000 ] || fail "no menu showed at the second button ($changed pixels changed)"

gui_key Down Down Down Return  # past the title entry GTK shows, the second item
gui_wait_trace '^status: menu item reached the panel: Second of Two$'
gui_screenshot closed-again.png "$x2" "$y2" 200 120
again=$(gui_pixel_difference closed.png closed-again.png)
[ "${again%.*}" -lt 200 ] || fail "the menu did not close ($again pixels still differ)"

gui_command menu Gallery "First of One"
gui_wait_trace '^status: menu item reached the panel: First of One$'
gui_finish
