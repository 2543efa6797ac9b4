#!/usr/bin/env bash
# Drives the real program, signed in, against the stand-in server on a private X server: three
# players have focus minutes today and the user's session token is in the private keyring. Opens
# the Leaderboard and checks that the server was asked for today's board with the user's token
# and that the board shows (the flame of first place), then clicks the first player's heart
# (the server gets a heart), the first player's avatar (the server is asked for the profile and
# the title changes) and Back (the board's title comes back).
#   board_window_e2e.sh QUILLBLOOM_BINARY TEST_SERVER_BINARY [PIXELS_PER_POINT]
# Exits 77 (skipped) when Xvfb, openbox, xdotool, ImageMagick's import or secret-tool is missing.
set -euo pipefail

app=$1
server=$2
scale=${3:-1}
. "$(dirname "$0")/window_common.sh"
begin_window_test "Xvfb openbox xdotool xprop xwininfo import secret-tool" "$0" "$@"

# The stand-in server: Bo leads, the user (Ada) is second, Cy third.
"$server" --no-stdin --log "$work/requests.log" \
  --account ada@example.com:ada-password:Ada \
  --account bo@example.com:bo-password:Bo \
  --account cy@example.com:cy-password:Cy \
  --focus bo@example.com:desk:90 --focus ada@example.com:laptop:45 --focus cy@example.com:desk:20 \
  --session ada@example.com >"$work/server.out" 2>"$work/server.err" &
pids+=($!)
for _ in $(seq 1 100); do [ "$(wc -l <"$work/server.out")" -ge 5 ] && break; sleep 0.1; done
[ "$(wc -l <"$work/server.out")" -ge 5 ] || fail "the test server did not start: $(cat "$work/server.err")"
base_url=$(sed -n 1p "$work/server.out")
bo_id=$(sed -n 3p "$work/server.out")
token=$(sed -n 5p "$work/server.out")
today=$(date +%F)

sign_in_as_ada "$base_url" "$token"

# Waits up to about 10 s for a request line (fixed text, matched whole) in the server's log.
logged() {
  for _ in $(seq 1 100); do
    grep -qxF "$1" "$work/requests.log" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
server_log() { cat "$work/requests.log" 2>/dev/null || true; }

# Whether a region (W H X Y in points) shows a flame-coloured pixel: full red, some green,
# almost no blue, which neither the default theme nor the avatars' colours come near.
has_flame() {
  import -silent -window "$wid" -crop "$(geometry "$@")" +repage -depth 8 txt:- 2>/dev/null |
    awk -F'[(),]' 'NR > 1 && $3 + 0 >= 220 && $4 + 0 >= 60 && $4 + 0 <= 200 && $5 + 0 <= 50 \
      { found = 1 } END { exit !found }'
}

VANT_SERVER=$base_url QUILL_GUI_SCALE=$scale SDL_VIDEODRIVER=x11 "$app" >"$work/out.log" \
  2>"$work/err.log" &
app_pid=$!
pids+=("$app_pid")

wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quillbloom$' | head -n1) || true
[ -n "$wid" ] || fail "no window named Quillbloom"

# The page layout, in points. The page body starts below the 40-point title bar, 22 points in
# from each side, with 12 points of space; "Focus time" (15-point text, 18 high) and the date
# line (12-point text, 15 high) follow with 6 points between items and 2 and 6 of added space, so
# the board's first row, 38 points high, spans 105 to 143. In it the rank (or flame) is centred
# 16 points in, the avatar 39 points in, and the heart column (26 wide) follows the name, which
# starts 60 points in: "Bo" is about 18 points wide.
row_y=124
flame_x=38
face_x=61
heart_x=$(awk 'BEGIN { print 22 + 60 + 18 + 2 + 13 }')

# The home screen is drawn (its title region is no longer blank), then the trophy opens the
# Leaderboard.
home_title=
for _ in $(seq 1 100); do
  shot=$(title_shot)
  blank=$(import -silent -window "$wid" -crop "$(geometry 160 30 100 5)" +repage png:- 2>/dev/null |
    identify -format '%k' - 2>/dev/null || echo 0)
  [ "$blank" -gt 1 ] && { home_title=$shot; break; }
  sleep 0.1
done
[ -n "$home_title" ] || fail "the window shows no title"
click_at 62 20
title_becomes "$home_title" || fail "the title did not change after the trophy was clicked"
board_title=$(title_shot)

logged "GET /v1/leaderboard?day=$today Bearer $token" ||
  fail "the server was not asked for today's board with the session token; it got:
$(server_log)"
shown=0
for _ in $(seq 1 100); do
  has_flame 18 18 $((flame_x - 9)) $((row_y - 9)) && { shown=1; break; }
  sleep 0.1
done
[ "$shown" -eq 1 ] || fail "the board's first row shows no flame"

click_at "$heart_x" "$row_y"
logged "POST /v1/hearts Bearer $token" || fail "the heart did not reach the server; it got:
$(server_log)"

click_at "$face_x" "$row_y"
logged "GET /v1/players/$bo_id Bearer $token" ||
  fail "the server was not asked for the first player's profile; it got:
$(server_log)"
title_becomes "$board_title" || fail "the title did not change when the profile opened"

click_at 28 20
title_becomes "$board_title" same || fail "Back did not bring the board's title back"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended early"
echo "board window e2e passed (scale $scale)"
