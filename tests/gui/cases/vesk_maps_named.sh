#!/usr/bin/env bash
# Fourier maps named on the command line: the main window opens without its
# about box (no dialog answer is given: one shown would fail the case), and,
# with no 3-D view in this build, each map is listed, GRD maps first.
source "$(dirname "$0")/../gui-test-lib.sh"

gui_use_scripted_dialogs
gui_start "$VESK" --loadfourierdsn6 first.dsn6 --loadfouriergrd second.grd --loadfouriergrd third.grd
gui_wait_trace '^status: Welcome to Marvane!$'
gui_expect_no_trace '^message: About Vesk'
gui_expect_no_trace '^dialog: '
shown=$(grep '^Fourier map not shown' trace.txt | sed 's/.*: //' | tr '\n' ' ')
[ "$shown" = "second.grd third.grd first.dsn6 " ] || fail "the maps listed: $shown"
gui_finish
