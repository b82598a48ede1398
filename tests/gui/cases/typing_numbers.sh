#!/usr/bin/env bash
# Real keys: "90" and Return in an angle field store 90 degrees in radians,
# in a plain number field and in a parameter field; the numeric filter
# refuses letters other than e and E as they are typed, and a comma ends the
# number when it is read.
source "$(dirname "$0")/../gui-test-lib.sh"

# Selects the field's text with a click and ctrl+a, then types text and Return.
type_into() {
  gui_click control "$1"
  gui_key ctrl+a
  gui_type "$2"
  gui_key Return
}

gui_start "$GUI_GALLERY"

type_into Degrees: 90
gui_command values
gui_wait_trace '^values: .* Degrees=1\.570796 '

type_into Angle 90
gui_command values
gui_wait_trace '^values: .*Angle=1\.570796 '

type_into Plain: "1a2,5e"
gui_command dump Gallery
gui_wait_trace '^field: Gallery/Plain: = 12,5e$'
gui_command values
gui_wait_trace '^values: .* Plain=12\.000000 '

gui_wait_trace '^commit: Degrees:$'
gui_wait_trace '^commit: Angle$'
gui_wait_trace '^commit: Plain:$'
gui_finish
