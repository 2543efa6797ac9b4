# Sourced first by the scripts that drive the program's window, which then call begin_window_test.
# They set $scale (pixels per point) and, once the window is up, $wid; the program's error output
# goes to $work/err.log.

# begin_window_test "TOOL..." SCRIPT ARGS...: exits 77 (skipped) when a tool is missing; run by
# hand, runs the script again inside scripts/desktop-env, so that nothing reaches the user's
# desktop and a token goes to a throw-away keyring; then starts the private display and HOME.
begin_window_test() {
  local tool
  for tool in $1; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
  done
  shift
  local root
  root="$(dirname "${BASH_SOURCE[0]}")/../.."
  if [ -z "${QUILL_DESKTOP_ROOT:-}" ]; then
    exec "$root/scripts/desktop-env" "$@"
  fi
  . "$root/scripts/x-display.sh"
  start_window_desktop
}

# The private X display, and a temporary HOME with its XDG folders, for one run.
start_window_desktop() {
  start_x_display 1280x1024 || fail "Xvfb did not start"
  mkdir -p "$work/home" "$work/runtime"
  chmod 700 "$work/runtime"
  export HOME="$work/home"
  export XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
  export XDG_CACHE_HOME="$work/home/.cache"
  export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work/runtime}
}

fail() {
  echo "FAIL: $*" >&2
  echo "--- program errors" >&2
  tail -n 40 "$work/err.log" >&2 || true
  exit 1
}

# Positions in points, as the program lays them out, turned into window pixels.
at() { awk -v x="$1" -v y="$2" -v s="$scale" 'BEGIN { printf "%d %d", x * s, y * s }'; }
geometry() { awk -v w="$1" -v h="$2" -v x="$3" -v y="$4" -v s="$scale" \
  'BEGIN { printf "%dx%d+%d+%d", w * s, h * s, x * s, y * s }'; }
click_at() {
  # shellcheck disable=SC2046
  xdotool mousemove --window "$wid" $(at "$1" "$2")
  sleep 0.1
  xdotool click 1
}

# The pixels of a region given in points (W H X Y), as a hash.
region_shot() {
  import -silent -window "$wid" -crop "$(geometry "$@")" +repage rgb:- 2>/dev/null |
    md5sum | cut -d' ' -f1
}
# The pixels of the title text (centred at (180, 20)), as a hash.
title_shot() { region_shot 160 30 100 5; }
# Runs a command every 0.1 s until it succeeds, for at most SECONDS of wall time however long
# each try takes (a loaded machine slows the screenshots as much as the program); returns
# whether it succeeded.
wait_for() {
  local limit=$1 start=$EPOCHSECONDS
  shift
  until "$@"; do
    ((EPOCHSECONDS - start < limit)) || return 1
    sleep 0.1
  done
}
# Whether what a screenshot command (and its arguments) gives now differs from, or equals, a hash.
shot_differs() { [ "$("${@:2}")" != "$1" ]; }
shot_equals() { [ "$("${@:2}")" = "$1" ]; }
# Waits, with no input, for the title to differ from (or, with "same", to equal) a hash.
title_becomes() {
  if [ "${2:-}" = same ]; then wait_for 15 shot_equals "$1" title_shot; else wait_for 15 shot_differs "$1" title_shot; fi
}

# Ada signed in to the server at BASE_URL: the session TOKEN where the program's credential store
# keeps it, and a settings file that names the account and the server with an empty token, as the
# program writes it. Sets `data`, the program's data folder.
#   sign_in_as_ada BASE_URL TOKEN
sign_in_as_ada() {
  printf '%s' "$2" | secret-tool store --label="Quillbloom session token" \
    xdg:schema org.quillbloom.Session service quillbloom || fail "secret-tool could not store"
  data="$HOME/Library/Application Support/brenvik"
  mkdir -p "$data"
  cat >"$data/config.json" <<JSON
{"account": {"server": "$1", "token": "", "display_name": "Ada", "avatar": null,
  "bio": "", "email": "ada@example.com", "provider": "email", "show_on_leaderboard": true,
  "last_sync": null, "sync_goals": false}}
JSON
}
