#!/usr/bin/env bash
# Real keys: "90" and Return in an angle field store 90 degrees in radians,
# in a plain number field and in a parameter field. A key that cannot be part
# of a number (letters other than e and E) is refused as it is typed and
# leaves the text and its selection as they were, also when it is typed over
# a selected number (GTK replaces the selection before the field sees the
# key). A committed text that is not wholly a number ("12,5e", "2e3" in a
# count) is refused with a message naming it, and the field shows its value
# again.
source "$(dirname "$0")/../gui-test-lib.sh"

# Selects the field's text with a click and ctrl+a, then types text and Return.
type_into() {
  gui_click control "$1"
  gui_key ctrl+a
  gui_type "$2"
  gui_key Return
}

gui_use_scripted_dialogs
gui_start "$GUI_GALLERY"

type_into Degrees: 90
gui_command values
gui_wait_trace '^values: .* Degrees=1\.570796 '

type_into Angle 90
gui_command values
gui_wait_trace '^values: .*Angle=1\.570796 '

# A letter over the selected number: refused, the number and its selection stay.
for field in Plain: Length; do
  gui_click control "$field"
  gui_key ctrl+a
  gui_type x
  gui_command dump Gallery
  gui_wait_trace "^field: Gallery/$field = 2\\.500000( |\$)"
  gui_type 7  # replaces the selection that is still there
  gui_command dump Gallery
  gui_wait_trace "^field: Gallery/$field = 7( |\$)"
  gui_key Return
done
gui_command values
gui_wait_trace '^values: Length=7\.000000 .* Plain=7\.000000 '

# The filter keeps "12,5e" of "1a2,5e"; that is no number: refused.
gui_answer ok
type_into Plain: "1a2,5e"
gui_wait_trace '^message: Whooops: The text "12,5e" is not a number \(written like 1\.5 or 2e-3\): "Plain:" keeps 7\.000000$'
gui_command dump Gallery
gui_wait_trace '^field: Gallery/Plain: = 7\.000000$'
gui_command values
gui_wait_trace '^values: .* Plain=7\.000000 .* Count=-100000 '

# A count takes a whole number only.
gui_answer ok
type_into Count: 2e3
gui_wait_trace '^message: Whooops: The text "2e3" is not a whole number: "Count:" keeps -100000$'
type_into Count: 2000
gui_command values
gui_wait_trace '^values: .* Count=2000 '

gui_wait_trace '^commit: Degrees:$'
gui_wait_trace '^commit: Angle$'
gui_wait_trace '^commit: Plain:$'
gui_finish
