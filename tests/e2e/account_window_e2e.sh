#!/usr/bin/env bash
# Drives the real program's Account page against the stand-in server on a private X server, as a
# user would: signs in with an e-mail and password (the settings file then names the account
# with no token in it, and the token is in the private keyring), syncs by hand, changes the
# leaderboard name and the bio, picks a sideways-stored phone photo through the real zenity file
# dialog (the server gets it upright as a 128 x 128 PNG) and signs out. Then signs in through the
# browser: "Continue with Google" hands the sign-in page to the desktop's URL opener (a recording
# handler here), the server lets the sign-in finish, and the window shows the signed-in page.
#   account_window_e2e.sh QUILLBLOOM_BINARY TEST_SERVER_BINARY [PIXELS_PER_POINT]
# Exits 77 (skipped) when a tool it drives the desktop with is missing.
set -euo pipefail

app=$1
server=$2
scale=${3:-1}
. "$(dirname "$0")/window_common.sh"
begin_window_test "Xvfb openbox xdotool xprop xwininfo import identify convert secret-tool zenity \
  xdg-open xdg-mime" "$0" "$@"

# The URL opener's handler for web addresses records what it was asked to open.
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
cat >"$work/record-url" <<SH
#!/bin/sh
printf '%s\n' "\$1" >>"$work/opened-urls"
SH
chmod +x "$work/record-url"
cat >"$XDG_DATA_HOME/applications/quill-record-url.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Record URL
Exec=$work/record-url %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
NoDisplay=true
DESKTOP
cat >"$XDG_CONFIG_HOME/mimeapps.list" <<LIST
[Default Applications]
x-scheme-handler/http=quill-record-url.desktop
x-scheme-handler/https=quill-record-url.desktop
LIST
# Without a known desktop, xdg-open asks xdg-mime for the handler; never a real browser.
unset BROWSER

# The picture the user picks: a phone photo, wider than high as shown (so the upload shows it
# was made square), orange above and blue below. The phone stored it a quarter turn anticlockwise
# and recorded in its Exif block (orientation 6) that it is shown turned a quarter clockwise.
picture="$work/pictures/holiday.jpg"
mkdir -p "$work/pictures"
convert -size 300x100 xc:orange -size 300x100 xc:blue -append -rotate -90 -strip \
  "$work/stored.jpg" || fail "could not make the picture"
exif='\xff\xe1\x00\x22Exif\x00\x00MM\x00\x2a\x00\x00\x00\x08\x00\x01'
exif+='\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00\x00\x00\x00\x00'
{ head -c 2 "$work/stored.jpg"; printf "$exif"; tail -c +3 "$work/stored.jpg"; } >"$picture"
[ "$(identify -format '%wx%h %[orientation]' "$picture")" = "200x300 RightTop" ] ||
  fail "the photo is not stored turned: $(identify -format '%wx%h %[orientation]' "$picture")"

# The stand-in server knows Ada's e-mail account; a browser sign-in finishes, once the program
# has asked after it, as Gus (an account the browser makes). Its stdin stays open on a pipe that
# carries commands (focus synced by another computer).
mkfifo "$work/server.in"
"$server" --log "$work/requests.log" --log-bodies --save-avatar "$work/avatar.png" \
  --ready-ticket-for gus@example.com --account ada@example.com:ada-password:Ada \
  <"$work/server.in" >"$work/server.out" 2>"$work/server.err" &
pids+=($!)
exec 4>"$work/server.in"
for _ in $(seq 1 100); do [ "$(wc -l <"$work/server.out")" -ge 2 ] && break; sleep 0.1; done
[ "$(wc -l <"$work/server.out")" -ge 2 ] || fail "the test server did not start: $(cat "$work/server.err")"
base_url=$(sed -n 1p "$work/server.out")
data="$HOME/Library/Application Support/brenvik"

# Waits up to about 10 s for a line (fixed text, matched whole) in the server's log; with a
# second argument, for such a line whose body line holds that text.
logged() {
  for _ in $(seq 1 100); do
    if [ $# -eq 1 ]; then
      grep -qxF "$1" "$work/requests.log" 2>/dev/null && return 0
    else
      grep -A1 -xF "$1" "$work/requests.log" 2>/dev/null | grep '^  ' | grep -qF "$2" && return 0
    fi
    sleep 0.1
  done
  return 1
}
# How many times a line stands in the server's log.
count_logged() { grep -cxF "$1" "$work/requests.log" 2>/dev/null || true; }
server_log() { cat "$work/requests.log" 2>/dev/null || true; }
# Waits up to about 5 s for a region (W H X Y in points) to differ from a hash.
region_becomes() {
  local hash=$1
  shift
  for _ in $(seq 1 50); do
    [ "$(region_shot "$@")" != "$hash" ] && return 0
    sleep 0.1
  done
  return 1
}
# Debugging aid: QUILL_E2E_SHOTS=DIR keeps a screenshot of each step there.
shot() {
  [ -n "${QUILL_E2E_SHOTS:-}" ] && import -silent -window "$wid" "$QUILL_E2E_SHOTS/$1.png"
  return 0
}
# Scrolls the page to its end, 4 (up) or 5 (down), with more wheel steps than it has.
scroll_to_end() {
  # shellcheck disable=SC2046
  xdotool mousemove --window "$wid" $(at 180 300)
  for _ in $(seq 1 20); do xdotool click "$1"; done
  sleep 0.3
}
# Clicks a field and types into it.
type_into() {
  click_at "$1" "$2"
  xdotool type --delay 15 "$3"
}

VANT_SERVER=$base_url QUILL_GUI_SCALE=$scale SDL_VIDEODRIVER=x11 "$app" >"$work/out.log" \
  2>"$work/err.log" &
app_pid=$!
pids+=("$app_pid")

wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quillbloom$' | head -n1) || true
[ -n "$wid" ] || fail "no window named Quillbloom"

# The home screen is drawn (its title region is no longer blank); the person at the title bar's
# left opens the Account page, which asks the server which sign-in methods it offers.
home_title=
for _ in $(seq 1 100); do
  shot=$(title_shot)
  blank=$(import -silent -window "$wid" -crop "$(geometry 160 30 100 5)" +repage png:- 2>/dev/null |
    identify -format '%k' - 2>/dev/null || echo 0)
  [ "$blank" -gt 1 ] && { home_title=$shot; break; }
  sleep 0.1
done
[ -n "$home_title" ] || fail "the window shows no title"
click_at 28 20
title_becomes "$home_title" || fail "the title did not change after the person was clicked"
logged "GET /v1/auth/providers" || fail "the page did not ask for the sign-in methods"
shot signed-out

# The signed-out page, in points: the page starts 12 points below the 40-point title bar; under
# the 12.5-point invitation (52 to 67) come the two 34-point browser buttons (85 to 119, 131 to
# 165) and "or", then the e-mail form: each caption, then its field 24 high (231 to 255, 289
# to 313) and the "Sign In" button (329 to 363). Everything is centred on x = 180.
google_y=102
email_y=243
password_y=301
# A band across the Facebook button, which the signed-in page fills with other things.
form_band=(316 30 22 150)
signed_out_band=$(region_shot "${form_band[@]}")

type_into 180 "$email_y" ada@example.com
type_into 180 "$password_y" ada-password
xdotool key Return
logged "POST /v1/auth/email/login" '{"email":"ada@example.com","password":"ada-password"}' ||
  fail "Enter did not send the sign-in; the server got:
$(server_log)"
region_becomes "$signed_out_band" "${form_band[@]}" || fail "the signed-in page did not show"
shot signed-in

# The settings file names the account with an empty token; the token itself is in the keyring
# under the program's credential attributes, and is the one the program then uses.
grep -q '"email": "ada@example.com"' "$data/config.json" ||
  fail "config.json does not hold the account: $(cat "$data/config.json")"
grep -q '"token": ""' "$data/config.json" ||
  fail "config.json holds the token: $(cat "$data/config.json")"
token=$(secret-tool lookup xdg:schema org.quillbloom.Session service quillbloom) ||
  fail "the keyring holds no session token"
[ -n "$token" ] || fail "the keyring's session token is empty"
logged "GET /v1/me Bearer $token" || fail "the page did not refresh the account with the token
in the keyring ($token); the server got:
$(server_log)"

# The signed-in page, in points, as it opens: scrolled to its first item, which puts the page's
# top 12 points above the title bar's edge (40). The 84-point avatar row (40 to 124, the disc
# centred at y = 82), "Add a Picture" under it (145), "Signed in as Ada" and the e-mail, then
# "Sync Now" (223 to 257) with the sync's answer under it (about 274); "Leaderboard Name" with
# its "Edit" at the right edge (y = 355), "Bio" with "Add" (y = 416). Scrolled back to the very
# top, everything is 12 points lower.
sync_y=240
status_band=(316 18 22 265)
name_edit=(321 355)
bio_add=(321 416)
add_picture_y=$((145 + 12))

# Signing in synced once; another computer then syncs a focus round, and "Sync Now" brings it:
# the server gets a second sync and the answer under the button changes.
logged "POST /v1/sync Bearer $token" || fail "signing in did not sync; the server got:
$(server_log)"
echo "focus ada@example.com:desk:25" >&4
status_before=$(region_shot "${status_band[@]}")
click_at 180 "$sync_y"
for _ in $(seq 1 100); do
  [ "$(count_logged "POST /v1/sync Bearer $token")" -ge 2 ] && break
  sleep 0.1
done
[ "$(count_logged "POST /v1/sync Bearer $token")" -ge 2 ] || fail "\"Sync Now\" did not sync; the server got:
$(server_log)"
region_becomes "$status_before" "${status_band[@]}" || fail "the sync's answer did not change"
shot synced

# "Edit" opens the name's field (379) with "Save" and "Cancel" under it; the new name, sent
# with Enter, reaches the server and the page.
name_band=(316 16 22 372)
name_before=$(region_shot "${name_band[@]}")
click_at "${name_edit[@]}"
region_becomes "$name_before" "${name_band[@]}" || fail "\"Edit\" did not open the name's field"
shot name-editor
click_at 180 379
xdotool key ctrl+a
xdotool type --delay 15 "Ada Lovelace"
xdotool key Return
logged "PATCH /v1/me Bearer $token" '"display_name":"Ada Lovelace"' ||
  fail "the new leaderboard name did not reach the server; it got:
$(server_log)"
shot name-saved

# "Add" opens the bio's editor below the window's edge: scrolled to the end of the page, the
# editor's field ends at y = 60 and its "Save" (the left half of the row) is at y = 103, with
# "Sign Out" at y = 373.
bio_band=(316 30 22 401)
bio_before=$(region_shot "${bio_band[@]}")
click_at "${bio_add[@]}"
region_becomes "$bio_before" "${bio_band[@]}" || fail "\"Add\" did not open the bio's editor"
scroll_to_end 5
shot bio-editor
bio="Writing my thesis, one round at a time."
type_into 180 45 "$bio"
click_at 99 103
logged "PATCH /v1/me Bearer $token" "\"bio\":\"$bio\"" ||
  fail "the new bio did not reach the server; it got:
$(server_log)"
shot bio-saved

# The picture: back at the top, "Add a Picture" opens the file dialog; the user types the
# picture's path into it. The server then gets the picture made square, 128 x 128.
scroll_to_end 4
click_at 180 "$add_picture_y"
dialog=$(timeout 10 xdotool search --sync --onlyvisible --name '^Choose a profile picture$' |
  head -n1) || true
[ -n "$dialog" ] || fail "\"Add a Picture\" opened no file dialog"
xdotool windowfocus --sync "$dialog"
xdotool key ctrl+l
xdotool type --delay 15 "$picture"
# A Return that comes while the location field is still completing the path is taken by the
# completion: pressed again until the dialog is gone (a bounded number of times).
for _ in $(seq 1 10); do
  xdotool key Return
  for _ in $(seq 1 10); do
    xwininfo -id "$dialog" >/dev/null 2>&1 || break 2
    sleep 0.1
  done
done
logged "PUT /v1/me/avatar Bearer $token" || fail "the picture did not reach the server; it got:
$(server_log)"
for _ in $(seq 1 50); do [ -s "$work/avatar.png" ] && break; sleep 0.1; done
size=$(identify -format '%m %wx%h' "$work/avatar.png" 2>/dev/null) || size="unreadable"
[ "$size" = "PNG 128x128" ] || fail "the server got a picture that is $size, not a 128 x 128 PNG"
# Upright: orange across the top, blue across the bottom (1 for each row that holds).
top='%[fx:p{16,16}.r>0.8&&p{16,16}.b<0.2&&p{111,16}.r>0.8&&p{111,16}.b<0.2]'
bottom='%[fx:p{16,111}.r<0.2&&p{16,111}.b>0.8&&p{111,111}.r<0.2&&p{111,111}.b>0.8]'
rows=$(convert "$work/avatar.png" -format "$top$bottom" info:)
[ "$rows" = "11" ] || fail "the uploaded picture is not upright (top, bottom: $rows)"
shot picture

# "Sign Out", at the end of the page, tells the server and brings the form back.
signed_in_band=$(region_shot "${form_band[@]}")
scroll_to_end 5
click_at 180 373
logged "POST /v1/auth/signout Bearer $token" || fail "\"Sign Out\" did not reach the server; it got:
$(server_log)"
region_becomes "$signed_in_band" "${form_band[@]}" || fail "the form did not come back"
shot signed-out-again

# Signing in through the browser: "Continue with Google" hands the server's sign-in page to the
# desktop's URL opener while the page waits (its panel replaces the form); the server lets the
# sign-in finish once the program has asked after it, and the signed-in page follows within a
# few seconds.
signed_out_band=$(region_shot "${form_band[@]}")
click_at 180 "$google_y"
logged "POST /v1/auth/oauth/start" '"provider":"google"' ||
  fail "\"Continue with Google\" did not start a sign-in; the server got:
$(server_log)"
for _ in $(seq 1 100); do [ -s "$work/opened-urls" ] && break; sleep 0.1; done
grep -qE "^$base_url/signin/ticket-" "$work/opened-urls" 2>/dev/null ||
  fail "the URL opener was not given the sign-in page; it got: $(cat "$work/opened-urls" 2>/dev/null)"
# The first poll, which comes after the URL opener was called, is answered "pending": the
# waiting panel is up until the next one.
waiting_band=$(region_shot "${form_band[@]}")
[ "$waiting_band" != "$signed_out_band" ] || fail "the page shows no waiting panel"
shot waiting
logged "POST /v1/auth/oauth/poll" || fail "the program did not ask after the sign-in"
shown=0
for _ in $(seq 1 100); do
  [ "$(region_shot "${form_band[@]}")" != "$waiting_band" ] &&
    grep -q '"provider": "google"' "$data/config.json" 2>/dev/null && { shown=1; break; }
  sleep 0.1
done
[ "$shown" -eq 1 ] || fail "the browser sign-in did not finish in the window; the server got:
$(server_log)"
shot browser-signed-in
kill -0 "$app_pid" 2>/dev/null || fail "the program ended early"
echo "account window e2e passed (scale $scale)"
