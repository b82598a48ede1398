#!/usr/bin/env bash
# The crystal registry's panel follows the registry: add, remove and add
# again keep the order on the screen; a widget the panel does not show is
# not removed; the real chooser returns nothing on Cancel and on OK with an
# empty list, and the crystal picked otherwise.
source "$(dirname "$0")/../gui-test-lib.sh"

pick_with_keys() {
  gui_command_nowait pick-crystal
  gui_wait_trace '^dialog: Choose$' "$1" >/dev/null
  gui_wait_window Choose >/dev/null
  shift
  gui_key "$@"
}

gui_start "$GUI_GALLERY"
for name in A B C; do gui_command add-crystal "$name"; done
gui_command registry-order
gui_wait_trace '^registry-order: A B C$'
gui_command remove-crystal B
gui_command registry-order
gui_wait_trace '^registry-order: A C$'
gui_command readd-crystal B
gui_command registry-order
gui_wait_trace '^registry-order: A C B$'
gui_command remove-foreign-widget
gui_wait_trace 'WXRegistry::RemoveWidget\(\): List of all Crystals does not show this widget'
gui_command registry-order
gui_wait_trace '^registry-order: A C B$' 2

pick_with_keys 1 Escape
gui_wait_trace '^picked: none index=-7$'
gui_wait_trace '^items: Crystal:A \| Crystal:C \| Crystal:B$'
pick_with_keys 2 Down Return
gui_wait_trace '^picked: C index=1$'

for name in A B C; do gui_command delete-crystal "$name"; done
gui_command registry-order
gui_wait_trace '^registry-order: $'
pick_with_keys 3 Return
gui_wait_trace '^picked: none index=-7$' 2
gui_finish
