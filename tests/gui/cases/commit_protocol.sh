#!/usr/bin/env bash
# Real keys: typing in field A and then one key in field B commits A at that
# keystroke; Enter in a field that was not edited commits nothing; texts
# written by refreshes (a command, a worker's updates) never make a field
# pending.
source "$(dirname "$0")/../gui-test-lib.sh"

commits() { grep -c '^commit: ' trace.txt; }

gui_start "$GUI_GALLERY"

gui_click control Plain:
gui_key ctrl+a
gui_type 3
gui_command pending
gui_wait_trace '^pending: Gallery/Plain:$'
gui_expect_no_trace '^commit: '

gui_click control Count:
gui_key End
gui_type 7  # one key in B
gui_wait_trace '^commit: Plain:$'
gui_command values
gui_wait_trace '^values: .* Plain=3\.000000 .* Count=-100000 '
gui_command pending
gui_wait_trace '^pending: Gallery/Count:$'
gui_key Return
gui_wait_trace '^commit: Count:$'
gui_command values
gui_wait_trace '^values: .* Count=-1000007 '

before=$(commits)
gui_click control Degrees:
gui_key Return
gui_click control Weight
gui_key Return
gui_command pending
gui_wait_trace '^pending: none$' 1
[ "$(commits)" -eq "$before" ] || fail "Enter in unedited fields committed something"

gui_command menu Gallery "Randomize Configuration"
gui_command worker-updates 200
gui_wait_trace '^worker-done: 200$'
gui_command pending
gui_wait_trace '^pending: none$' 2
[ "$(commits)" -eq "$before" ] || fail "a refresh committed something"
gui_finish
