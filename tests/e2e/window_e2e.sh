#!/usr/bin/env bash
# Drives the real program on a private X server with a window manager, a tray host and a
# temporary HOME: checks that the window has the program's icon, clicks play and checks through
# window screenshots that the time shown changes, presses Space and checks that it stands still,
# goes by keyboard alone (Tab rings the first button, Space stays the timer's, bursts of keys
# edit the goal in order), opens the Leaderboard with the pointer resting on the trophy and goes
# back, flips a switch at the right edge of the Options page, closes with Alt+F4 to the tray
# (close to tray is on), then stops the tray host and closes the window with the title bar's
# close button, and checks that the program ended with status 0 and saved no history.
#   window_e2e.sh QUILLBLOOM_BINARY [PIXELS_PER_POINT]
# Exits 77 (skipped) when Xvfb, openbox, xdotool or ImageMagick's import is missing.
set -euo pipefail

app=$1
scale=${2:-1}
. "$(dirname "$0")/window_common.sh"
begin_window_test "Xvfb openbox xdotool xprop xwininfo import status-notifier-watcher dbus-send" \
  "$0" "$@"
app_pid=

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
drawn() { [ "$(time_colours)" -gt 1 ]; }
wait_for 30 drawn || fail "the window shows no time text"

# Waits for the shown time to move on from a hash.
time_moves_from() { wait_for 10 shot_differs "$1" time_shot; }
# Waits for the shown time to move on.
time_moves() { time_moves_from "$(time_shot)"; }
# Two screenshots 1.2 s apart show the same time (a running timer changes a figure in that time);
# tried a few times in case the key that stops it arrives late.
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
# Waits, with no input, for a region (W H X Y in points) to differ from a hash, or with "same"
# first, to equal it.
region_becomes() {
  if [ "$1" = same ]; then
    wait_for 10 shot_equals "$2" region_shot "${@:3}"
  else
    wait_for 10 shot_differs "$1" region_shot "${@:2}"
  fi
}

# Before play the time stands still.
before=$(time_shot)
sleep 1.2
[ "$(time_shot)" = "$before" ] || fail "the time changed before play was clicked"

# Play: the shown time moves on from 25:00, and keeps moving.
click_at 180 378
time_moves_from "$before" || fail "the time did not change after play was clicked"
time_moves || fail "the time stopped changing while running"

# Space pauses.
xdotool key space
time_stands_still || fail "Space did not stop the timer"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended early"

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
# A goal and Enter: the field keeps the keyboard, so a Space right after Enter goes into the goal
# and the timer stands still. Escape lets the field go, so Space in the same burst starts it.
click_at 180 71
xdotool type "Draft"
sleep 0.3
xdotool key Return space
time_stands_still || fail "Space right after Enter in the goal field started the timer"
xdotool key Escape space
time_moves || fail "Space right after Escape in the goal field did not start the timer"
xdotool key space
time_stands_still || fail "Space did not pause the timer after the goal was entered"

# The pointer rests on the trophy until its hover text shows below it, then clicks: the title
# changes at once, with no further input (widgets drawn before the click must be drawn again).
home_title=$(title_shot)
hover_text_band=(50 12 66 44)
no_hover_text=$(region_shot "${hover_text_band[@]}")
# shellcheck disable=SC2046
xdotool mousemove --window "$wid" $(at 62 20)
region_becomes "$no_hover_text" "${hover_text_band[@]}" || fail "the trophy showed no hover text"
xdotool click 1
title_becomes "$home_title" || fail "the title did not change after the trophy was clicked"
click_at 28 20
title_becomes "$home_title" same || fail "Back did not bring the timer screen's title back"

# The Options page is taller than its view, so it shows a scroll bar beside its right edge: the
# knob of the switched-on "Auto-start Break Timer" (third row) takes a click at its right end.
click_at 62 20
title_becomes "$home_title" || fail "the trophy did not open the Leaderboard"
board_title=$(title_shot)
click_at 77 457
title_becomes "$board_title" || fail "the tab did not open the Options page"
click_at 335 149
switched_off() { grep -q '"auto_start_break": false' "$data/config.json"; }
wait_for 10 switched_off || fail "a click on the right end of a switch did not flip it"
click_at 28 20
title_becomes "$home_title" same || fail "Back did not close the Options page"

# Alt+F4 asks the window manager to close the window: with close to tray on and the tray shown,
# the window hides and the program goes on.
on_tray() { [ "$(tray_items)" -gt 0 ]; }
wait_for 20 on_tray || fail "the program's icon is not on the tray"
hidden() { ! shown; }
# shellcheck disable=SC2046
xdotool mousemove --window "$wid" $(at 180 300)
# On a busy machine the key can reach the window before it has the keyboard: press it again
# until the window hides (a second close of a window going to the tray only hides it again).
alt_f4_hides() {
  xdotool windowactivate --sync "$wid" 2>/dev/null || true
  xdotool key --clearmodifiers alt+F4
  wait_for 3 hidden
}
wait_for 30 alt_f4_hides || fail "Alt+F4 did not hide the window to the tray"
sleep 0.5
kill -0 "$app_pid" 2>/dev/null || fail "Alt+F4 ended the program although it closes to the tray"
timeout 20 xdotool windowmap --sync "$wid" 2>/dev/null || fail "the hidden window is gone"
wait_for 10 shown || fail "the window did not come back"

# The tray host goes away: a hidden window would have no way back, so close really closes.
kill "$watcher_pid"
host_gone() { ! bus_has org.kde.StatusNotifierWatcher; }
wait_for 10 host_gone || fail "the tray host did not leave the bus"

# The title bar's close button ends the program with status 0; a run of a few seconds credits
# no whole minute, so no history is written. The program hears that the host went through the
# bus a moment later (longer on a loaded machine), and until then close still hides the window to
# the tray: it is then shown again and closed again.
ended() { ! kill -0 "$app_pid" 2>/dev/null; }
unmapped() { xwininfo -id "$wid" 2>/dev/null | grep -q 'Map State: IsUnMapped'; }
ended_or_unmapped() { ended || unmapped; }
close_ends_program() {
  ended && return 0
  if ! shown; then
    timeout 10 xdotool windowmap --sync "$wid" >/dev/null 2>&1
    wait_for 10 shown || return 1
  fi
  click_at 332 20
  wait_for 15 ended_or_unmapped
  ended
}
wait_for 60 close_ends_program || fail "the program is still running after close"
status=0
wait "$app_pid" || status=$?
[ "$status" -eq 0 ] || fail "the program exited with status $status"
[ ! -e "$data/history.json" ] || fail "history.json was written: $(cat "$data/history.json")"
[ ! -e "$data/goals.json" ] || fail "goals.json was written"
echo "window e2e passed (scale $scale)"
