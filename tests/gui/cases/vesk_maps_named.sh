#!/usr/bin/env bash
# Fourier maps named on the command line: they are read GRD maps first, each
# kind in command-line order, into the first crystal's 3-D view, which opens
# once, and the main window opens without its about box (no dialog answer is
# given: one shown would fail the case). Without a crystal the GUI starts
# without the view after saying why; a map that cannot be read ends the
# program (status 1) once the maps before it were read.
source "$(dirname "$0")/../gui-test-lib.sh"

sed -n '1,/<\/Crystal>/p' "$MARVANE_EXAMPLES/powder/example.xml" >crystal.xml
echo '</Marvane>' >>crystal.xml
for name in second third; do
  awk 'BEGIN { print "map"; print " 5.6 7.1 8.3 90 104 90"; print "8 8 8"
               for (i = 0; i < 512; ++i) printf "%d\n", (i * 7) % 11 }' >$name.grd
done
# A DSN6 brick map: a header of 256 little-endian 16-bit words, one brick of 8^3 bytes.
/usr/bin/python3 - <<'PYTHON'
import struct
words = [0] * 256
words[3:9] = [8, 8, 8, 8, 8, 8]                     # extent, sampling rate
words[9:15] = [448, 568, 664, 7200, 8320, 7200]    # the cell, times word 17
words[15], words[16], words[17], words[18] = 250, 10, 80, 100
with open("first.DN6", "wb") as out:
    out.write(struct.pack("<256h", *words))
    out.write(bytes((x + 3 * y + 7 * z) % 256 for z in range(8) for y in range(8) for x in range(8)))
PYTHON

restart() { : >commands.txt; : >answers.txt; }

# No crystal: said so, and the program goes on without a view.
gui_use_scripted_dialogs
gui_answer ok
gui_start "$VESK" --loadfouriergrd second.grd
gui_wait_trace '^message: Fourier maps: The Fourier maps named on the command line are not shown: no crystal is loaded'
gui_wait_trace '^status: Welcome to Marvane!$'
gui_expect_no_trace '^message: About'
gui_expect_no_trace '^Reading Fourier file:'
gui_finish

# Three maps into the first crystal's one view.
restart
gui_start "$VESK" -i crystal.xml --loadfourierdsn6 first.DN6 --loadfouriergrd second.grd --loadfouriergrd third.grd
gui_wait_window Example >/dev/null
gui_expect_no_trace '^message: '
gui_expect_no_trace '^dialog: '
read_order=$(grep '^Reading Fourier file:' trace.txt | sed 's/.*://' | tr '\n' ' ')
[ "$read_order" = "second.grd third.grd first.DN6 " ] || fail "the maps were read as: $read_order"
gui_command view Example
gui_wait_trace '^view: Example .* surfaces=3 '
[ "$(xdotool search --onlyvisible --name '^Example$' | wc -l)" = 1 ] || fail "not one view"
gui_wait_trace '^status: Center@\(0\.500,0\.500,0\.500\), map\(second\.grd\)= *-?[0-9.]+e, map\(third\.grd\)= *-?[0-9.]+e, map\(first\.DN6\)= *-?[0-9.]+e$'
gui_finish

# A map that cannot be read after one that can: the start-up ends there.
restart
MARVANE_GUI_TRACE=1 timeout "$(gui_seconds 60)" "$VESK" -i crystal.xml --loadfouriergrd second.grd --loadfouriergrd missing.grd \
  --loadfouriergrd third.grd >trace.txt 2>stderr.txt
status=$?
[ "$status" = 1 ] || fail "the program ended with status $status"
gui_wait_trace '^Error reading Fourier file:missing\.grd$'
read_order=$(grep '^Reading Fourier file:' trace.txt | sed 's/.*://' | tr '\n' ' ')
[ "$read_order" = "second.grd missing.grd " ] || fail "the maps were read as: $read_order"
grep -E "GUI assertion failed|Gtk-CRITICAL|Gtk-WARNING|ERROR: AddressSanitizer|runtime error:" stderr.txt && fail "problems on stderr"
echo PASS
