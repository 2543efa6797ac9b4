#!/usr/bin/env bash
# Drives the real program on a private X server with a window manager, a tray host and a
# temporary HOME: checks that the window has the program's icon, clicks play and checks through
# window screenshots that the time shown changes, presses Space and checks that it stands still,
# goes by keyboard alone (Tab rings the first button, Space stays the timer's, bursts of keys
# edit the goal in order, Enter keeps the goal's keyboard), opens the Leaderboard with the
# pointer resting on the trophy and goes back, flips a switch at the right edge of the Options
# page, closes with Alt+F4 to the tray
# (close to tray is on), then stops the tray host and closes the window with the title bar's
# close button, and checks that the program ended with status 0 and saved no history.
#   window_e2e.sh QUILLBLOOM_BINARY [PIXELS_PER_POINT]
# Exits 77 (skipped) when Xvfb, openbox, xdotool or ImageMagick's import is missing.
set -euo pipefail

app=$1
scale=${2:-1}
for tool in Xvfb openbox xdotool xprop xwininfo import status-notifier-watcher dbus-send; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

# Run outside scripts/desktop-env (by hand): inside it, so nothing reaches the user's desktop.
if [ -z "${QUILL_DESKTOP_ROOT:-}" ]; then
  exec "$(dirname "$0")/../../scripts/desktop-env" "$0" "$@"
fi

. "$(dirname "$0")/../../scripts/x-display.sh"
. "$(dirname "$0")/window_common.sh"
app_pid=

start_window_desktop

# The pixels of the time text (the figures stand in fixed slots around (180, 208)), as a hash.
time_shot() { region_shot 160 64 100 176; }
shown() { xwininfo -id "$wid" 2>/dev/null | grep -q 'Map State: IsViewable'; }
# The items the tray host lists (empty until the program's icon is on the tray).
tray_items() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:RegisteredStatusNotifierItems 2>/dev/null | grep -c 'string "' || true
}
bus_has() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q "boolean true"
}

# How many colours the time text region shows (1 while nothing has been drawn yet).
time_colours() {
  import -silent -window "$wid" -crop "$(geometry 160 64 100 176)" +repage png:- 2>/dev/null |
    identify -format '%k' - 2>/dev/null || echo 0
}

data="$HOME/Library/Application Support/brenvik"
mkdir -p "$data"
printf '{"close_to_tray": true}' >"$data/config.json"
# A tray host: the program puts its icon there at start-up.
status-notifier-watcher >"$work/watcher.log" 2>&1 &
watcher_pid=$!
pids+=("$watcher_pid")
for _ in $(seq 1 100); do bus_has org.kde.StatusNotifierWatcher && break; sleep 0.1; done
bus_has org.kde.StatusNotifierWatcher || fail "the tray host did not start"
QUILL_GUI_SCALE=$scale SDL_VIDEODRIVER=x11 "$app" >"$work/out.log" 2>"$work/err.log" &
app_pid=$!
pids+=("$app_pid")

wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quillbloom$' | head -n1) || true
[ -n "$wid" ] || fail "no window named Quillbloom"
size=$(xwininfo -id "$wid" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
[ "$size" = "$(at 360 480 | tr ' ' x)" ] || fail "the window is $size"
# The window manager found the program's 512 x 512 icon when it mapped the window and left it
# (a window without one then gets openbox's 48 x 48 stand-in).
icon=$(xprop -id "$wid" -notype 32c _NET_WM_ICON | awk 'NR == 1 { print substr($0, 1, 40) }')
case "$icon" in "_NET_WM_ICON = 512, 512, "*) ;; *) fail "the window's icon is: ${icon:-none}" ;; esac

# The first frame: the time text has been drawn.
drawn=0
for _ in $(seq 1 100); do
  [ "$(time_colours)" -gt 1 ] && { drawn=1; break; }
  sleep 0.1
done
[ "$drawn" -eq 1 ] || fail "the window shows no time text"

# Before play the time stands still.
before=$(time_shot)
sleep 1.2
[ "$(time_shot)" = "$before" ] || fail "the time changed before play was clicked"

# Play: within a little over a second the shown time moves on from 25:00, and keeps moving.
click_at 180 378
changed=0
for _ in $(seq 1 30); do
  sleep 0.1
  [ "$(time_shot)" != "$before" ] && { changed=1; break; }
done
[ "$changed" -eq 1 ] || fail "the time did not change after play was clicked"
running=$(time_shot)
sleep 1.2
[ "$(time_shot)" != "$running" ] || fail "the time stopped changing while running"

# Space pauses: two screenshots 1.2 s apart show the same time (a running timer would have
# changed a figure in that time). Tried a few times in case the key arrives late.
xdotool key space
stopped=0
for _ in 1 2 3; do
  sleep 0.3
  a=$(time_shot)
  sleep 1.2
  [ "$(time_shot)" = "$a" ] && { stopped=1; break; }
done
[ "$stopped" -eq 1 ] || fail "Space did not stop the timer"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended early"

# Waits up to about 3 s for a region (W H X Y in points) to differ from a hash, or with "same"
# first, to equal it.
region_becomes() {
  local same=
  [ "$1" = same ] && { same=1; shift; }
  local hash=$1
  shift
  for _ in $(seq 1 30); do
    local now
    now=$(region_shot "$@")
    if [ -n "$same" ]; then [ "$now" = "$hash" ] && return 0; else [ "$now" != "$hash" ] && return 0; fi
    sleep 0.1
  done
  return 1
}
# Waits up to about 3 s for the shown time to move on.
time_moves() {
  local a
  a=$(time_shot)
  for _ in $(seq 1 30); do
    sleep 0.1
    [ "$(time_shot)" != "$a" ] && return 0
  done
  return 1
}
# Two screenshots 1.2 s apart show the same time (tried a few times in case the key arrives late).
time_stands_still() {
  local a
  for _ in 1 2 3; do
    sleep 0.3
    a=$(time_shot)
    sleep 1.2
    [ "$(time_shot)" = "$a" ] && return 0
  done
  return 1
}

# The keyboard alone. The first Tab rings the sign-in button (the title bar's drag area is no
# stop on the way); Space then still starts the timer, and pauses it again.
# shellcheck disable=SC2046
xdotool mousemove --window "$wid" $(at 180 300)
sleep 0.3
sign_in=$(region_shot 42 42 7 0)
goal_hint=$(region_shot 310 28 25 57)
xdotool key Tab
region_becomes "$sign_in" 42 42 7 0 || fail "the first Tab showed nowhere"
xdotool key space
time_moves || fail "Space did not start the timer after a Tab"
xdotool key space
time_stands_still || fail "Space did not pause the timer after a Tab"
# On through trophy, minimise and close to the goal field; a goal typed there is emptied and let
# go by one burst of keys (xdotool sends them 12 ms apart, so they share a frame): the field shows
# its hint again, unringed.
xdotool key Tab Tab Tab Tab
region_becomes same "$sign_in" 42 42 7 0 || fail "the ring stayed on the sign-in button"
region_becomes "$goal_hint" 310 28 25 57 || fail "the goal field showed no focus"
xdotool type "Write the intro"
sleep 0.3
xdotool key ctrl+a BackSpace Escape
region_becomes same "$goal_hint" 310 28 25 57 ||
  fail "select all, erase and Escape in one burst did not empty the goal"
# A goal, Enter and Space in one burst: the field keeps the keyboard after Enter, so Space is
# typed into it and the timer stands still; Escape then Space, in one burst, starts it.
click_at 180 71
xdotool type "Draft"
sleep 0.3
xdotool key Return space
time_stands_still || fail "Space right after Enter in the goal field left the field"
xdotool key Escape space
time_moves || fail "Space right after Escape in the goal field did not start the timer"
xdotool key space
time_stands_still || fail "Space did not pause the timer after the goal was entered"

# The pointer rests on the trophy until its hover text shows, then clicks: the title changes at
# once, with no further input (widgets drawn before the click must be drawn again).
home_title=$(title_shot)
# shellcheck disable=SC2046
xdotool mousemove --window "$wid" $(at 62 20)
sleep 1.5
xdotool click 1
title_becomes "$home_title" || fail "the title did not change after the trophy was clicked"
click_at 28 20
title_becomes "$home_title" same || fail "Back did not bring the timer screen's title back"

# The Options page is taller than its view, so it shows a scroll bar beside its right edge: the
# knob of the switched-on "Auto-start Break Timer" (third row) takes a click at its right end.
click_at 62 20
click_at 77 457
click_at 335 149
flipped=0
for _ in $(seq 1 30); do
  grep -q '"auto_start_break": false' "$data/config.json" && { flipped=1; break; }
  sleep 0.1
done
[ "$flipped" -eq 1 ] || fail "a click on the right end of a switch did not flip it"
click_at 28 20
title_becomes "$home_title" same || fail "Back did not close the Options page"

# Alt+F4 asks the window manager to close the window: with close to tray on and the tray shown,
# the window hides and the program goes on.
for _ in $(seq 1 100); do [ "$(tray_items)" -gt 0 ] && break; sleep 0.1; done
[ "$(tray_items)" -gt 0 ] || fail "the program's icon is not on the tray"
xdotool mousemove --window "$wid" $(at 180 300)
xdotool windowactivate --sync "$wid" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
for _ in $(seq 1 30); do shown || break; sleep 0.1; done
shown && fail "Alt+F4 did not hide the window to the tray"
sleep 0.5
kill -0 "$app_pid" 2>/dev/null || fail "Alt+F4 ended the program although it closes to the tray"
xdotool windowmap --sync "$wid" 2>/dev/null || fail "the hidden window is gone"
for _ in $(seq 1 30); do shown && break; sleep 0.1; done
shown || fail "the window did not come back"

# The tray host goes away: a hidden window would have no way back, so close really closes.
kill "$watcher_pid"
for _ in $(seq 1 50); do bus_has org.kde.StatusNotifierWatcher || break; sleep 0.1; done
# The program hears of it through the bus a moment later (longer on a loaded machine).
sleep 2

# The title bar's close button ends the program with status 0; a run of a few seconds credits
# no whole minute, so no history is written.
click_at 332 20
for _ in $(seq 1 150); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program is still running after close"
status=0
wait "$app_pid" || status=$?
[ "$status" -eq 0 ] || fail "the program exited with status $status"
[ ! -e "$data/history.json" ] || fail "history.json was written: $(cat "$data/history.json")"
[ ! -e "$data/goals.json" ] || fail "goals.json was written"
echo "window e2e passed (scale $scale)"
