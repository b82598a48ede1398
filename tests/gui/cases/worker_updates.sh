#!/usr/bin/env bash
# A worker thread moves the gallery object and updates its panel 10,000
# times (disabling it meanwhile); once the GUI thread has caught up, every
# control shows the object's values, the panel is enabled again and no
# control was touched off the GUI thread.
source "$(dirname "$0")/../gui-test-lib.sh"

field() { grep -E "^field: Gallery/$1 = " trace.txt | tail -n 1 | sed -E "s/^field: Gallery\/$1 = ([^ ]*).*/\1/"; }
value() { grep '^values: ' trace.txt | tail -n 1 | sed -E "s/.* $1=([^ ]*).*/\1/;s/^values: $1=([^ ]*).*/\1/"; }

gui_start "$GUI_GALLERY"
gui_command worker-updates 10000
gui_wait_trace '^worker-done: 10000$'
gui_command dump Gallery
gui_command values
gui_command enabled
gui_command problems

gui_expect_equal "$(field Length)" "$(value Length)" "Length"
gui_expect_equal "$(field Plain:)" "$(value Plain)" "Plain"
gui_expect_equal "$(field Count:)" "$(value Count)" "Count"
gui_expect_equal "$(field Count:)" "10000" "the last count"
gui_expect_equal "$(field Colour)" "Green" "the last colour (10000 mod 3 = 1)"
# The field shows the float product value x scale: compare to 1e-4.
awk -v shown="$(field Angle)" -v radians="$(value Angle)" \
  'BEGIN { d = shown - radians * 57.29578; exit !(d < 1e-4 && d > -1e-4) }' ||
  fail "Angle shown $(field Angle), stored $(value Angle) radians"
gui_wait_trace '^enabled: 1$'
gui_wait_trace '^problems: asserts=0 refused=0 commands=0 answers=0$'
gui_finish
