#!/usr/bin/env bash
# A library error thrown by a command is shown to the user and the program
# lives on: from a menu item chosen with the real mouse and keys, and from a
# test command. The dialogs are scripted here.
source "$(dirname "$0")/../gui-test-lib.sh"

gui_use_scripted_dialogs
gui_answer ok
gui_answer ok
gui_start "$GUI_GALLERY"

gui_click button Three
gui_key Down Down Return  # past the menu's title entry
gui_wait_trace '^message: Error: WXGalleryObject::OnThrow\(\): the gallery.s error, on request$'
gui_command echo alive after the menu
gui_command_nowait 'throw "from a command"'
gui_wait_trace '^threw: throw "from a command"$'
gui_wait_trace '^message: Error: from a command$'
gui_command echo alive after the command
gui_finish
