#!/usr/bin/env bash
# Drives the real program's window by keyboard on a private X server with a window manager and a
# temporary HOME: a Timer-page slider moved by the arrow and paging keys saves its new length, the
# Options page scrolls to its end on End and stays put while Tab goes through the title bar, and
# the Activity page scrolls on Page Down. The pages are opened with the pointer, which is then put
# aside.
#   keyboard_window_e2e.sh QUILLBLOOM_BINARY [PIXELS_PER_POINT]
# Exits 77 (skipped) when Xvfb, openbox, xdotool or ImageMagick's import is missing.
set -euo pipefail

app=$1
scale=${2:-1}
. "$(dirname "$0")/window_common.sh"
begin_window_test "Xvfb openbox xdotool xwininfo import" "$0" "$@"
data="$HOME/Library/Application Support/brenvik"
mkdir -p "$data"
printf '{"theme": "Milk Foam"}' >"$data/config.json"
QUILL_GUI_SCALE=$scale SDL_VIDEODRIVER=x11 "$app" >"$work/out.log" 2>"$work/err.log" &
pids+=($!)
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quillbloom$' | head -n1) || true
[ -n "$wid" ] || fail "no window named Quillbloom"
xdotool windowactivate --sync "$wid" 2>/dev/null || true
xdotool windowfocus "$wid"

keys() {
  for k in "$@"; do
    xdotool key --window "$wid" "$k"
    sleep 0.1
  done
}
# The page between the title bar and the tabs, as a hash.
page_shot() { region_shot 316 380 22 42; }
page_differs() { [ "$(page_shot)" != "$1" ]; }
page_equals() { [ "$(page_shot)" = "$1" ]; }
saved() { grep -q "$1" "$data/config.json"; }
# Opens a page with the pointer, then moves it off the page.
open_tab() {
  click_at "$1" 457
  xdotool mousemove --window "$wid" 0 0
  sleep 0.3
}

# The title bar's account button opens a page; the tabs below it open the others.
title=$(title_shot)
click_at 28 20
title_becomes "$title" || fail "the Account page did not open"

# Timer page: Back, minimise and close, then the Focus slider; 25 + 1 + 1 + 5.
open_tab 26
keys Tab Tab Tab Tab Right Right Prior
wait_for 15 saved '"focus_min": 32' || fail "the Focus slider did not save 32 by keys"

# Options: End scrolls to the bottom with nothing focused; Tab onto the title bar's buttons
# leaves the page where it is.
open_tab 77
keys Escape
before=$(page_shot)
keys End
wait_for 15 page_differs "$before" || fail "End did not scroll the Options page"
sleep 0.3
bottom=$(page_shot)
for stop in Back minimise close; do
  keys Tab
  sleep 0.3
  page_equals "$bottom" || fail "Tab onto the title bar's $stop moved the Options page"
done

# Activity: Page Down with nothing focused.
open_tab 180
keys Escape
sleep 0.3
before=$(page_shot)
keys Next
wait_for 15 page_differs "$before" || fail "Page Down did not scroll the Activity page"
echo "ok"
