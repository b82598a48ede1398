#!/usr/bin/env bash
# The gallery's fields show their values in the classic "%f" format, its
# title and first status text are traced, the object's name label is red on
# the screen, and closing the window as a user does ends the program cleanly.
source "$(dirname "$0")/../gui-test-lib.sh"

gui_start "$GUI_GALLERY"
gui_wait_trace '^title: Marvane widget gallery$'
gui_wait_trace '^status: Gallery ready$'
gui_command dump Gallery
gui_wait_trace '^field: Gallery/Plain: = 2\.500000$'
gui_wait_trace '^field: Gallery/Degrees: = 57\.295780$'
gui_wait_trace '^field: Gallery/Length = 2\.500000 refine=1 limit=1$'
gui_wait_trace '^field: Gallery/Angle = 57\.295780 refine=1 limit=0$'
gui_wait_trace '^field: Gallery/Count: = -100000$'
gui_wait_trace '^field: Gallery/Note: = hello$'
gui_wait_trace '^field: Gallery/Colour = Red$'
gui_wait_trace '^field: Part/name: = Part$'

read -r x y w h <<<"$(gui_where label GalleryObject)"
gui_screenshot name-label.png "$x" "$y" "$w" "$h"
read -r x y w h <<<"$(gui_where label Plain:)"
gui_screenshot plain-label.png "$x" "$y" "$w" "$h"
red=$(gui_colour_fraction name-label.png red)
plain_red=$(gui_colour_fraction plain-label.png red)
awk "BEGIN { exit !($red > 0.03 && $plain_red < 0.005) }" ||
  fail "red pixels: name label $red (expected > 0.03), plain label $plain_red (expected none)"

window=$(gui_wait_window "Marvane widget gallery")
gui_close_window "$window"
gui_finish
