#!/usr/bin/env bash
# The powder-pattern graph in vesk, with the real mouse and keyboard: "Show
# Graph" refuses a pattern without data; the default simulation is reported
# in the status bar; the graph of the example pattern opens one 500 x 300
# window titled with its name (a second "Show Graph" opens none) whose
# screenshot has cyan (observed) and red (calculated) pixels; a double
# click, "+", the wheel both ways, "-" and a left drag give the views the
# graph's rules give; "Hide Labels" in the pop-up toggles; the window closes
# and opens again; during an optimisation that feeds it, the graph is
# closed and opened again twenty times, and the program ends cleanly (run
# in the sanitizer build too).
source "$(dirname "$0")/../gui-test-lib.sh"

title='VESK: Crystal Structures from Diffraction Data 1.0'
pattern='"Example pattern"'
# The last view traced by the graph: "first last 2thetaMin 2thetaMax Imin Imax labels".
view() {
  grep '^graph: ' trace.txt | tail -n 1 |
    sed -E 's/^graph: first=([0-9]+) last=([0-9]+) 2theta=([-0-9.]+)->([-0-9.]+) I=([-0-9.]+)->([-0-9.]+) labels=(on|off)$/\1 \2 \3 \4 \5 \6 \7/'
}
views() { grep -c '^graph: ' trace.txt; }
# Waits for the next traced view after n views.
next_view() { gui_wait_trace '^graph: ' $(($1 + 1)) >/dev/null; view; }
visible_graphs() { xdotool search --onlyvisible --name '^Example pattern$' 2>/dev/null | wc -l; }

gui_use_scripted_dialogs
gui_answer ok  # the about box
gui_start "$VESK" -i "$MARVANE_EXAMPLES/powder/example.xml"
gui_command page Powder Diffraction

# A new pattern has no data: refused. The default simulation is reported.
gui_command menu "\"$title\"" New PowderPattern
gui_answer ok
gui_command menu '"Change Me!"' Show Graph
gui_wait_trace '^message: No observed pattern !: Import a powder pattern or use simulation$'
gui_answer ok; gui_answer ok; gui_answer ok
gui_command menu '"Change Me!"' 'Simulation mode (no obs. spectrum)'
gui_wait_trace '^status: Changed powder pattern: 1000 points, 2theta=  0\.000 -> 100\.000, step= 0\.100$'

# One window of 500 x 300, titled with the pattern's name; a second Show Graph opens none.
gui_command menu "$pattern" Show Graph
gui_wait_trace '^title: Example pattern$'
graph=$(gui_wait_window 'Example pattern')
xdotool getwindowgeometry "$graph" | grep -q 'Geometry: 500x300' || fail "the graph's window: $(xdotool getwindowgeometry "$graph")"
gui_command menu "$pattern" Show Graph
sleep 0.5
[ "$(visible_graphs)" -eq 1 ] || fail "a second Show Graph opened a window"
[ "$(grep -c '^title: Example pattern$' trace.txt)" -eq 1 ] || fail "a second Show Graph made a graph"

# Away from the main window, then measured on a screenshot.
xdotool windowmove "$graph" 700 60
sleep 0.5
read -r gx gy gw gh <<<"$(gui_where window Example pattern)"
gui_screenshot graph.png "$gx" "$gy" "$gw" "$gh"
cyan=$(gui_colour_fraction graph.png cyan)
red=$(gui_colour_fraction graph.png red)
echo "cyan fraction $cyan, red fraction $red"
awk -v c="$cyan" -v r="$red" 'BEGIN { exit !(c > 0.002 && r > 0.002) }' || fail "cyan $cyan, red $red"

# A double click shows the whole pattern.
n=$(views)
xdotool mousemove $((gx + 200)) $((gy + 100)) click --repeat 2 --delay 80 1
read -r first last tmin tmax imin imax labels <<<"$(next_view "$n")"
[ "$first" -eq 0 ] && [ "$last" -gt 100 ] || fail "the whole pattern: $first $last"
whole=$last
full_imax=$imax
gui_wait_trace '^status: 2Theta= *[0-9.]+    ,I= *[-0-9.]+\.   pixel=#[0-9]+$' >/dev/null

# "+" narrows the view round its centre by 0.8 (a point either way for the float rounding).
n=$(views)
xdotool key plus
read -r f l _ <<<"$(next_view "$n")"
c=$(((first + last) / 2)); h=$(((last - first) / 2))
awk -v f="$f" -v l="$l" -v c="$c" -v h="$h" 'BEGIN { e = c - 0.8 * h; g = c + 0.8 * h;
  exit !(f >= e - 1 && f <= e + 1 && l >= g - 1 && l <= g + 1) }' || fail "+ gave $f $l from $first $last"
first=$f; last=$l

# One wheel notch forward moves the view by an eighth of its width, and back again.
n=$(views)
xdotool click 4
read -r f l _ <<<"$(next_view "$n")"
w=$((last - first)); el=$((last + w / 8)); [ "$el" -gt "$whole" ] && el=$whole
[ "$l" -eq "$el" ] && [ "$f" -eq $((el - w)) ] || fail "the wheel forward gave $f $l from $first $last"
first=$f; last=$l
n=$(views)
xdotool click 5
read -r f l _ <<<"$(next_view "$n")"
w=$((last - first)); ef=$((first - w / 8)); [ "$ef" -lt 0 ] && ef=0
[ "$f" -eq "$ef" ] && [ "$l" -eq $((ef + w)) ] || fail "the wheel back gave $f $l from $first $last"
first=$f; last=$l

# "-" widens it by 1.25, within the pattern.
n=$(views)
xdotool key minus
read -r f l _ <<<"$(next_view "$n")"
c=$(((first + last) / 2)); h=$(((last - first) / 2))
ef=$((c - (5 * h) / 4)); el=$((c + (5 * h + 3) / 4))
[ "$ef" -lt 0 ] && ef=0
[ "$el" -gt "$whole" ] && el=$whole
[ "$f" -eq "$ef" ] && [ "$l" -eq "$el" ] || fail "- gave $f $l from $first $last (expected $ef $el)"

# A left drag (moved step by step, as a hand does) zooms on the rectangle.
n=$(views)
xdotool mousemove $((gx + 120)) $((gy + 60))
sleep 0.2
xdotool mousedown 1
sleep 0.2
for step in 1 2 3 4 5 6; do
  xdotool mousemove $((gx + 120 + 30 * step)) $((gy + 60 + 20 * step))
  sleep 0.1
done
xdotool mouseup 1
read -r f l tmin2 tmax2 imin2 imax2 _ <<<"$(next_view "$n")"
[ "$f" -gt 0 ] && [ "$l" -lt "$whole" ] && [ "$f" -lt "$l" ] || fail "the drag gave points $f $l"
awk -v a="$imax2" -v b="$full_imax" -v lo="$imin2" 'BEGIN { exit !(a < b && lo < a) }' || fail "the drag gave I $imin2 $imax2"

# The pop-up's third entry (its title comes first) hides the labels, and shows them again.
for expected in off on; do
  n=$(views)
  xdotool mousemove $((gx + 250)) $((gy + 100)) click 3
  sleep 0.5
  xdotool key Down Down Down Return
  read -r _ _ _ _ _ _ labels <<<"$(next_view "$n")"
  [ "$labels" = "$expected" ] || fail "the labels item left the labels $labels"
done

# Closed as a user does, the graph opens again.
gui_close_and_wait_gone "$graph" 'Example pattern' || fail "the graph stayed open"
gui_command menu "$pattern" Show Graph
gui_wait_window 'Example pattern' >/dev/null

# During a run that feeds it: closed and opened twenty times.
gui_start_long_example_run
for round in $(seq 1 20); do
  graph=$(gui_wait_window 'Example pattern')
  sleep 0.2
  gui_close_and_wait_gone "$graph" 'Example pattern' || fail "round $round: the graph stayed open"
  gui_command menu "$pattern" Show Graph
done
gui_wait_window 'Example pattern' >/dev/null
gui_command runs
gui_wait_trace 'runs: 1$' >/dev/null  # during a run: no "^" (README)
gui_command menu '"Example optimisation"' Stop Optimization
gui_wait_trace '^Exiting refinement thread $' >/dev/null
gui_finish
