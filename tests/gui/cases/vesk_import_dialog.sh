#!/usr/bin/env bash
# A powder-data import through the real file dialog, with the real keyboard:
# the about box, then "Import Xdd Pattern" with the fixture's path typed in
# the file chooser; the import is reported in the status bar.
source "$(dirname "$0")/../gui-test-lib.sh"

title='VESK: Crystal Structures from Diffraction Data 1.0'
file=$(cd "$(dirname "$0")/../../data/powder" && pwd)/pattern.xdd
MARVANE_GUI_TRACE=1 MARVANE_GUI_COMMANDS=$PWD/commands.txt "$VESK" >trace.txt 2>stderr.txt &
GUI_PID=$!
gui_wait_window "About Vesk" >/dev/null
gui_key Return
gui_command "echo started"
gui_command page Powder Diffraction
gui_command menu "\"$title\"" New PowderPattern
gui_command_nowait menu '"Change Me!"' Import Xdd Pattern
gui_wait_trace '^dialog: Choose a file$' >/dev/null
gui_wait_window "Choose a file" >/dev/null
gui_key ctrl+l
gui_type "$file"
gui_key Return
gui_wait_trace '^status: Imported powder pattern: 5 points, 2theta= 10\.000 ->  12\.000, step= 0\.500$'
gui_finish
