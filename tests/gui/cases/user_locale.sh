#!/usr/bin/env bash
# With a decimal-comma locale in force (as a later toolkit call could set it)
# the fields still print "%f" with a point and read typed text in the
# classic way.
source "$(dirname "$0")/../gui-test-lib.sh"

gui_start "$GUI_GALLERY"
gui_command numeric-locale de_DE.UTF-8
gui_wait_trace '^numeric-locale: de_DE.UTF-8 printf=2,500000$'
gui_command worker-updates 3  # Plain becomes 1.5
gui_wait_trace '^worker-done: 3$'
gui_command dump Gallery
gui_wait_trace '^field: Gallery/Plain: = 1\.500000$'
gui_click control Plain:
gui_key ctrl+a
gui_type 2.75
gui_key Return
gui_command values
gui_wait_trace '^values: .* Plain=2\.750000 '
gui_finish
