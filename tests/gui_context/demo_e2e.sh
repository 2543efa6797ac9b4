#!/usr/bin/env bash
# Drives the toolkit's example window on a private X server with a window manager: clicks,
# types, scrolls, drags the window by its title bar, takes a screenshot and closes it, checking
# what the program reports on standard output.
#   demo_e2e.sh DEMO_BINARY [PIXELS_PER_POINT]
# Exits 77 (skipped) when Xvfb, openbox or xdotool is missing.
set -euo pipefail

demo=$1
scale=${2:-1}
for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

. "$(dirname "$0")/../../scripts/x-display.sh"

fail() {
  echo "FAIL: $*" >&2
  echo "--- demo output" >&2; cat "$work/out.log" >&2 || true
  echo "--- demo errors" >&2; tail -n 40 "$work/err.log" >&2 || true
  exit 1
}

# Waits until the demo has printed a line matching the pattern (an extended regex).
wait_for_line() {
  for _ in $(seq 1 300); do
    grep -Eq "$1" "$work/out.log" 2>/dev/null && return 0
    kill -0 "$demo_pid" 2>/dev/null || fail "the demo ended while waiting for '$1'"
    sleep 0.1
  done
  fail "no line '$1'"
}

start_x_display 1600x1200 || fail "Xvfb did not start"

# A layout with "é" on a key of its own: xdotool then presses that key instead of remapping one
# for a moment (which the window may see too late).
setxkbmap fr 2>/dev/null || true

QUILL_GUI_SCALE=$scale SDL_VIDEODRIVER=x11 "$demo" "$work/shot.png" >"$work/out.log" 2>"$work/err.log" &
demo_pid=$!
pids+=("$demo_pid")
wait_for_line '^ready$'
wid=$(timeout 20 xdotool search --sync --name '^Quill GUI demo$' | head -n1)
[ -n "$wid" ] || fail "no window"

# Positions in points, as the demo lays them out, turned into window pixels.
at() { awk -v x="$1" -v y="$2" -v s="$scale" 'BEGIN { printf "%d %d", x * s, y * s }'; }
click_at() {
  # shellcheck disable=SC2046
  xdotool mousemove --window "$wid" $(at "$1" "$2")
  sleep 0.2
  xdotool click 1
}

size=$(xwininfo -id "$wid" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
[ "$size" = "$(at 360 480 | tr ' ' x)" ] || fail "window is $size"

# An idle window draws nothing and uses (almost) no processor time.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$demo_pid/stat"; }
sleep 0.5
t0=$(cpu_ticks)
sleep 1
t1=$(cpu_ticks)
[ $((t1 - t0)) -le 5 ] || fail "idle window used $((t1 - t0)) clock ticks in a second"

click_at 72 69
wait_for_line '^clicked 1$'
click_at 72 69
wait_for_line '^clicked 2$'

# The text field below the button: typing (with a character outside ASCII), then Enter.
click_at 180 104
xdotool type --delay 40 'héllo'
wait_for_line '^text: héllo$'
xdotool key Return
wait_for_line '^submitted: héllo$'

# The wheel over the list scrolls it.
xdotool mousemove --window "$wid" $(at 180 300)
sleep 0.2
xdotool click 5 click 5 click 5
wait_for_line '^scrolled [1-9][0-9]*$'

# A screenshot of the next frame comes back as an input event; the button is painted on it.
xdotool key F2
wait_for_line '^screenshot saved$'
grep -Eq "^screenshot $(at 360 480 | tr ' ' x) button " "$work/out.log" || fail "screenshot size"
button=$(sed -n 's/^screenshot [0-9x]* button //p' "$work/out.log" | tail -n1)
[ "$button" != "27,27,27" ] || fail "the button is missing from the screenshot"
head -c 8 "$work/shot.png" | od -An -c | grep -q 'P   N   G' || fail "no PNG written"

# Dragging the title bar moves the window.
before=$(xdotool getwindowgeometry "$wid" | awk '/Position/ { print $2 }')
xdotool mousemove --window "$wid" $(at 120 20)
sleep 0.2
xdotool mousedown 1
for step in 10 20 30 40 50 60; do
  xdotool mousemove_relative -- 10 8
  sleep 0.05
done
xdotool mouseup 1
wait_for_line '^window-drag$'
sleep 0.5
after=$(xdotool getwindowgeometry "$wid" | awk '/Position/ { print $2 }')
[ "$before" != "$after" ] || fail "the window did not move ($before)"
bx=${before%,*} by=${before#*,} ax=${after%,*} ay=${after#*,}
[ $((ax - bx)) -ge 40 ] && [ $((ay - by)) -ge 30 ] || fail "moved from $before to $after"

# The close button ends the program normally.
click_at 332 20
wait_for_line '^closing$'
status=0
for _ in $(seq 1 100); do kill -0 "$demo_pid" 2>/dev/null || break; sleep 0.1; done
wait "$demo_pid" || status=$?
[ "$status" -eq 0 ] || fail "the demo exited with status $status"
echo "demo e2e passed (scale $scale)"
