#!/usr/bin/env bash
# Real mouse and keys: a right-click on a parameter's label offers "Change
# Limits"; the minimum and maximum dialogs take 5 and 5, which is refused
# with "max <= min !!!" titled "Whooops" and changes nothing; 1 and 2 are
# taken as the new limits.
source "$(dirname "$0")/../gui-test-lib.sh"

answer_dialog() {
  gui_wait_trace "^dialog: $1\$" "$3" >/dev/null
  gui_wait_window "$1" >/dev/null
  gui_key ctrl+a
  gui_type "$2"
  gui_key Return
}

change_limits() {
  gui_click label Length 3
  gui_key Down Return
  answer_dialog Minimum "$1" "$3"
  answer_dialog Maximum "$2" "$3"
}

gui_start "$GUI_GALLERY"
change_limits 5 5 1
gui_wait_trace '^message: Whooops: max <= min !!!$'
gui_wait_window Whooops >/dev/null
gui_key Return
gui_command values
gui_wait_trace '^parameters: Length fixed=0 limited=1 min=0\.000000 max=10\.000000 '

change_limits 1 2 2
gui_command values
gui_wait_trace '^parameters: Length fixed=0 limited=1 min=1\.000000 max=2\.000000 '
[ "$(grep -c '^message: Whooops' trace.txt)" -eq 1 ] || fail "a second refusal"
gui_finish
