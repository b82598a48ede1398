# Functions for the shell GUI tests in cases/; sourced by each case, which
# run-with-xvfb has started on a private X server, in a fresh work directory.
#
#   gui_start PROGRAM [ARGS]      starts the program with the trace on, the test
#                                 commands read from commands.txt and (after
#                                 gui_use_scripted_dialogs) the dialog answers
#                                 from answers.txt; stdout goes to trace.txt,
#                                 stderr to stderr.txt
#   gui_command LINE              appends a test command and waits for its
#                                 "ok:" (a "failed:" fails the test)
#   gui_command_nowait LINE       appends a command without waiting (one that
#                                 opens a real modal dialog)
#   gui_answer LINE               appends a scripted dialog answer
#   gui_wait_trace REGEX [N]      waits until the trace holds N (default 1) lines
#                                 matching REGEX; prints the last of them
#   gui_expect_no_trace REGEX     fails when a trace line matches
#   gui_where KIND TARGET         "x y w h" of a widget (see the "where" command)
#   gui_click KIND TARGET [BUTTON] [DX DY]
#                                 clicks the middle of that widget (or DX, DY
#                                 from its top-left corner) with a real mouse
#   gui_key KEY..., gui_type TEXT real keys (xdotool)
#   gui_wait_window TITLE         waits for a visible window with that title,
#                                 gives it the keyboard focus, prints its id
#   gui_screenshot FILE [X Y W H] takes a screenshot of the screen (or of a part)
#   gui_colour_fraction FILE COLOUR
#                                 the fraction of pixels near COLOUR (fuzz 10%)
#   gui_pixel_difference A B      the number of pixels that differ (fuzz 10%)
#   gui_close_window ID           closes a window as a user does (WM_DELETE_WINDOW)
#   gui_expect_clean_end SECONDS [STATUS]
#                                 waits for the program to end by itself; fails
#                                 as gui_finish does (with STATUS, default 0,
#                                 as the status expected)
#   gui_finish                    quits the program and fails the test unless it
#                                 ends with status 0 and stderr holds no toolkit
#                                 assertion, refused control access, failed
#                                 command, scripted-dialog error, GTK warning or critical,
#                                 sanitizer report
#   gui_seconds N                 N seconds scaled by MARVANE_TEST_TIME_FACTOR
#   fail MESSAGE                  ends the test as failed, showing the trace
#
# Every wait for something to happen gives up after a time scaled by
# MARVANE_TEST_TIME_FACTOR (default 1; scripts/test raises it), so that a
# loaded machine makes a case slower, never failed: gui_poll, the waits
# built on it (GUI_TIMEOUT seconds, 20 on a quiet machine) and
# gui_expect_clean_end scale their seconds.
set -uo pipefail

GUI_TIME_FACTOR=${MARVANE_TEST_TIME_FACTOR:-1}
gui_seconds() { awk -v s="$1" -v f="$GUI_TIME_FACTOR" 'BEGIN { if (f < 1) f = 1; printf "%d", s * f + 0.999 }'; }
GUI_TIMEOUT=${GUI_TIMEOUT:-20}
GUI_PID=
GUI_ANSWERS_ON=0
: >commands.txt
: >answers.txt
: >trace.txt
: >stderr.txt

fail() {
  echo "FAIL: $*" >&2
  echo "---- trace (last 40 lines)" >&2
  tail -n 40 trace.txt >&2 2>/dev/null
  echo "---- stderr (last 20 lines)" >&2
  tail -n 20 stderr.txt >&2 2>/dev/null
  [ -n "$GUI_PID" ] && kill "$GUI_PID" 2>/dev/null
  exit 1
}

gui_use_scripted_dialogs() { GUI_ANSWERS_ON=1; }

gui_start() {
  local answers=
  [ "$GUI_ANSWERS_ON" = 1 ] && answers=$PWD/answers.txt
  MARVANE_GUI_TRACE=1 MARVANE_GUI_COMMANDS=$PWD/commands.txt MARVANE_GUI_ANSWERS=$answers \
    "$@" >trace.txt 2>stderr.txt &
  GUI_PID=$!
  gui_command "echo started"
}

# Starts a run of 10^8 trials of the bundled example's optimiser (far longer
# than any test) and waits until its worker has begun.
gui_start_long_example_run() {
  gui_command type '"Example optimisation/Number of trials to go:"' 100000000
  gui_command menu '"Example optimisation"' Run Optimization
  gui_wait_trace '^Entering refinement thread $' >/dev/null
}

# Polls until the command succeeds; $1 = seconds on a quiet machine.
gui_poll() {
  local seconds
  seconds=$(gui_seconds "$1")
  shift
  local tries=$((seconds * 20))
  while [ "$tries" -gt 0 ]; do
    if "$@"; then return 0; fi
    if [ -n "$GUI_PID" ] && ! kill -0 "$GUI_PID" 2>/dev/null; then
      "$@" && return 0
      fail "the program ended while waiting for: $*"
    fi
    sleep 0.05
    tries=$((tries - 1))
  done
  return 1
}

# Lines that end with the text: a line of the trace is written whole, but it
# may follow the unfinished line of an optimisation printing its progress.
gui_count_lines() {
  awk -v t="$1" 'BEGIN { n = 0 } { l = length($0); k = length(t); if (l >= k && substr($0, l - k + 1) == t) n++ }
                 END { print n }' trace.txt 2>/dev/null || echo 0
}

gui_command_nowait() { printf '%s\n' "$*" >>commands.txt; }

gui_command() {
  local line="$*" ok_before failed_before
  ok_before=$(gui_count_lines "ok: $line")
  failed_before=$(gui_count_lines "failed: $line")
  gui_command_nowait "$line"
  gui_poll "$GUI_TIMEOUT" gui_command_done "$line" "$ok_before" "$failed_before" ||
    fail "no answer to the command: $line"
  [ "$(gui_count_lines "failed: $line")" -gt "$failed_before" ] && fail "the command failed: $line"
  return 0
}
gui_command_done() {
  [ "$(gui_count_lines "ok: $1")" -gt "$2" ] || [ "$(gui_count_lines "failed: $1")" -gt "$3" ]
}

gui_answer() { printf '%s\n' "$*" >>answers.txt; }

gui_trace_matches() {
  local count
  count=$(grep -c -E -- "$1" trace.txt 2>/dev/null)
  [ "${count:-0}" -ge "$2" ]
}

gui_wait_trace() {
  local regex=$1 count=${2:-1}
  gui_poll "$GUI_TIMEOUT" gui_trace_matches "$regex" "$count" || fail "the trace never showed: $regex"
  grep -E -- "$regex" trace.txt | tail -n 1
}

gui_expect_no_trace() {
  if grep -q -E -- "$1" trace.txt; then fail "unexpected in the trace: $(grep -E -- "$1" trace.txt | head -1)"; fi
}

gui_where() {
  local kind=$1
  shift
  gui_command "where $kind $*"
  grep -F -- "where $kind $*: " trace.txt | tail -n 1 | sed 's/.*: //'
}

gui_click() {
  local kind=$1 target=$2 button=${3:-1} dx=${4:-} dy=${5:-} x y w h
  read -r x y w h <<<"$(gui_where "$kind" "$target")"
  [ -n "$h" ] || fail "no place for $kind $target"
  if [ -n "$dx" ]; then x=$((x + dx)); y=$((y + dy)); else x=$((x + w / 2)); y=$((y + h / 2)); fi
  xdotool mousemove "$x" "$y" sleep 0.1 click "$button"
  sleep 0.2
}

gui_key() { xdotool key --delay 60 "$@"; sleep 0.2; }
gui_type() { xdotool type --delay 60 "$1"; sleep 0.2; }

gui_visible_window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 | grep -q .; }

gui_wait_window() {
  gui_poll "$GUI_TIMEOUT" gui_visible_window "$1" || fail "no window titled $1"
  local id
  id=$(xdotool search --onlyvisible --name "^$1\$" | head -n 1)
  xdotool windowfocus --sync "$id" 2>/dev/null
  sleep 0.3
  echo "$id"
}

gui_screenshot() {
  local file=$1
  if [ $# -ge 5 ]; then
    import -window root -crop "$4x$5+$2+$3" +repage "$file"
  else
    import -window root "$file"
  fi
}

gui_colour_fraction() {
  convert "$1" -fuzz 10% -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:mean]' info:
}

gui_pixel_difference() {
  compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1 | sed 's/[^0-9.].*//'
}

gui_close_window() {
  /usr/bin/python3 - "$1" <<'PYTHON'
import sys
from Xlib import X, display, protocol
d = display.Display()
w = d.create_resource_object('window', int(sys.argv[1]))
message = protocol.event.ClientMessage(window=w, client_type=d.intern_atom('WM_PROTOCOLS'),
                                       data=(32, [d.intern_atom('WM_DELETE_WINDOW'), X.CurrentTime, 0, 0, 0]))
w.send_event(message, event_mask=X.NoEventMask)
d.flush()
PYTHON
}

# Closes the window titled $2 (id $1) as a user does and waits until it is
# gone. On a loaded machine GTK now and then drops a close request that
# arrives while a pop-up menu is still letting go of its grab; a user would
# click again, and so does this, every few seconds up to the timeout.
gui_close_and_wait_gone() {
  local id=$1 title=$2 attempt
  for attempt in 1 2 3 4 5; do
    gui_close_window "$id"
    gui_poll 4 sh -c "! xdotool search --onlyvisible --name '^$title\$' >/dev/null" && return 0
  done
  return 1
}

# Numbers compared as printed by the program ("%f").
gui_expect_equal() { [ "$1" = "$2" ] || fail "expected \"$2\", got \"$1\" ($3)"; }

# Waits up to $1 seconds (scaled) for the program to end (failing when it
# does not), then fails unless it ended with status $2 (default 0) and a
# clean stderr.
gui_expect_clean_end() {
  local expected=${2:-0}
  local tries=$(($(gui_seconds "$1") * 20))
  while kill -0 "$GUI_PID" 2>/dev/null && [ "$tries" -gt 0 ]; do
    sleep 0.05
    tries=$((tries - 1))
  done
  kill -0 "$GUI_PID" 2>/dev/null && fail "the program did not end within $1 s"
  wait "$GUI_PID"
  local status=$?
  GUI_PID=
  local problems
  problems=$(grep -E "GUI assertion failed|off the GUI thread refused|command failed|scripted dialog error|Gtk-CRITICAL|Gtk-WARNING|ERROR: AddressSanitizer|runtime error:" stderr.txt)
  [ -z "$problems" ] || fail "problems on stderr: $problems"
  [ "$status" -eq "$expected" ] || fail "the program ended with status $status, not $expected"
}

gui_finish() {
  [ -n "$GUI_PID" ] || return 0
  kill -0 "$GUI_PID" 2>/dev/null && gui_command_nowait quit
  gui_expect_clean_end "$GUI_TIMEOUT"
  echo "PASS"
}
