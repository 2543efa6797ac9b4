#!/usr/bin/env bash
# Measures the real window on a private X server (Xvfb + openbox, inside scripts/desktop-env),
# beside two baselines of the same size: the floor, a bare SDL2 window painted once with Cairo
# (bench/bare_window.cpp), and the toolkit's example window:
#   - time from start to the window being mapped and to its first frame on screen,
#   - resident memory (VmRSS) a second after the first frame, and after the running period,
#   - resident memory again with a tray host: a status-notifier watcher on the private bus, so
#     that the program puts its icon in the tray,
#   - resident memory now and at its peak (VmRSS, VmHWM), as ratios to the floor's (goal: at
#     most 2) and to the example window's,
#   - processor time (user + system, all threads) over a paused period, which must draw no
#     frames, and over a period with the timer running (play clicked), in a 25-minute round and
#     in a 5-minute one (whose dial moves five times as fast).
# Usage: bench/measure_window.sh [QUILLBLOOM] [GUI_DEMO] [BARE_WINDOW]   (default: the release
# build)
# MEASURE_SECONDS sets the length of each period (default 20), START_RUNS the number of starts
# timed (default 5), MEASURE_THEME the program's theme by name (default: its own default),
# MEASURE_SCALE the pixels per point of both windows (default 1). With MEASURE_MID_ROUND=1 it
# also measures the running timer half-way through a round (a 2-minute round, from 60 s on),
# where the progress line is half as long as at the start.
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$self")/.."

app=$(realpath "${1:-build/release/quillbloom}")
demo=${2:-build/release/quill_gui_demo}
[ -e "$demo" ] && demo=$(realpath "$demo") || demo=
bare=${3:-build/release/bare_window}
[ -e "$bare" ] && bare=$(realpath "$bare") || bare=
seconds=${MEASURE_SECONDS:-20}
for tool in Xvfb openbox xdotool xprop import identify status-notifier-watcher dbus-send; do
  command -v "$tool" >/dev/null || { echo "measure_window: $tool is not installed" >&2; exit 1; }
done

# In a private throw-away desktop (temporary HOME, private D-Bus session, unlocked keyring).
if [ -z "${QUILL_DESKTOP_ROOT:-}" ]; then
  exec scripts/desktop-env "$self" "$app" "$demo" "$bare"
fi

. scripts/x-display.sh

start_x_display 1280x1024 || { echo "measure_window: Xvfb did not start" >&2; exit 1; }
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config"
export XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache"
export QUILL_GUI_SCALE=${MEASURE_SCALE:-1} SDL_VIDEODRIVER=x11

now() { date +%s.%N; }
ms_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.0f", (b - a) * 1000 }'; }
# Processor time in nanoseconds from the scheduler's own count (the tick counts of
# /proc/PID/stat move in 10 ms steps, too coarse for a period of 1 % of a core): every thread.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'; }
# The main thread alone: the one that builds and draws the frames.
gui_ns() { awk '{ print $1 }' "/proc/$1/task/$1/schedstat"; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
peak_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }
# Processor time over the period, in milliseconds and as a share of one core; the main (GUI)
# thread's part in brackets.
cpu_over() {
  local pid=$1 t0 t1 g0 g1
  t0=$(cpu_ns "$pid")
  g0=$(gui_ns "$pid")
  sleep "$seconds"
  t1=$(cpu_ns "$pid")
  g1=$(gui_ns "$pid")
  awk -v d=$((t1 - t0)) -v g=$((g1 - g0)) -v s="$seconds" \
    'BEGIN { printf "%.0f ms (%.2f %% of a core; GUI thread %.0f ms)", d / 1e6, d / 1e7 / s,
             g / 1e6 }'
}

# Starts a program and waits for its window and its first frame; sets pid, wid, mapped_ms and
# frame_ms.
launch() {
  local name=$1
  shift
  local t0
  t0=$(now)
  "$@" >/dev/null 2>"$work/err.log" &
  pid=$!
  pids+=("$pid")
  wid=
  for _ in $(seq 1 1000); do
    wid=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -n1) || true
    [ -n "$wid" ] && break
    sleep 0.01
  done
  [ -n "$wid" ] || { echo "no window $name" >&2; cat "$work/err.log" >&2; exit 1; }
  mapped_ms=$(ms_since "$t0")
  # The first frame: the window shows more than one colour.
  for _ in $(seq 1 1000); do
    colours=$(import -silent -window "$wid" png:- 2>/dev/null |
      identify -format '%k' - 2>/dev/null) || colours=0
    [ "${colours:-0}" -gt 1 ] && break
    sleep 0.01
  done
  frame_ms=$(ms_since "$t0")
}

# A new, empty HOME; with MEASURE_THEME, settings that choose that theme; with an argument,
# settings for focus rounds of that many minutes.
fresh_home() {
  rm -rf "$HOME" && mkdir -p "$HOME"
  local fields=()
  [ -n "${MEASURE_THEME:-}" ] && fields+=("\"theme\": \"$MEASURE_THEME\"")
  [ -n "${1:-}" ] && fields+=("\"focus_min\": $1")
  if [ ${#fields[@]} -gt 0 ]; then
    local data="$HOME/Library/Application Support/brenvik"
    mkdir -p "$data"
    (IFS=,; printf '{%s}' "${fields[*]}") >"$data/config.json"
  fi
}

median() { tr ' ' '\n' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Start-up times over a few fresh starts (a new HOME each time): the median and all of them.
start_times() {
  local name=$1 runs=${START_RUNS:-5} maps=() frames=()
  shift
  for _ in $(seq 1 "$runs"); do
    fresh_home
    launch "$name" "$@"
    maps+=("$mapped_ms")
    frames+=("$frame_ms")
    close_window
  done
  echo "  start to window mapped:   $(echo "${maps[*]}" | median) ms (runs: ${maps[*]})"
  echo "  start to first frame:     $(echo "${frames[*]}" | median) ms (runs: ${frames[*]})"
}

close_window() {
  xdotool mousemove --window "$wid" $((332 * QUILL_GUI_SCALE)) $((20 * QUILL_GUI_SCALE)) click 1
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

echo "quillbloom ($app), ${seconds} s periods, theme ${MEASURE_THEME:-default}, scale ${QUILL_GUI_SCALE}"
start_times Quillbloom "$app"
fresh_home
launch Quillbloom "$app"
sleep 2
rss_plain=$(rss_kib "$pid")
echo "  resident memory:          $rss_plain KiB (no tray host)"
echo "  CPU paused:               $(cpu_over "$pid")"
xdotool mousemove --window "$wid" $((180 * QUILL_GUI_SCALE)) $((378 * QUILL_GUI_SCALE)) click 1
sleep 0.5
echo "  CPU running:              $(cpu_over "$pid")"
echo "  resident memory after:    $(rss_kib "$pid") KiB"
peak_plain=$(peak_kib "$pid")
echo "  peak resident memory:     $peak_plain KiB"
close_window

fresh_home 5
launch Quillbloom "$app"
sleep 2
xdotool mousemove --window "$wid" $((180 * QUILL_GUI_SCALE)) $((378 * QUILL_GUI_SCALE)) click 1
sleep 0.5
echo "  CPU running, 5-min round: $(cpu_over "$pid")"
close_window

if [ "${MEASURE_MID_ROUND:-0}" = 1 ]; then
  fresh_home 2
  launch Quillbloom "$app"
  sleep 2
  xdotool mousemove --window "$wid" $((180 * QUILL_GUI_SCALE)) $((378 * QUILL_GUI_SCALE)) click 1
  sleep 60
  echo "  CPU running mid-round:    $(cpu_over "$pid")"
  close_window
fi

# The same start with a tray host on the bus: the icon goes into the tray.
watcher_items() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:RegisteredStatusNotifierItems 2>/dev/null | grep -c 'string "' || true
}
status-notifier-watcher >/dev/null 2>&1 &
watcher=$!
pids+=("$watcher")
for _ in $(seq 1 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher 2>/dev/null |
    grep -q "boolean true" && break
  sleep 0.1
done
fresh_home
launch Quillbloom "$app"
tray=no
for _ in $(seq 1 50); do
  [ "$(watcher_items)" -gt 0 ] && { tray=yes; break; }
  sleep 0.1
done
sleep 2
rss_tray=$(rss_kib "$pid")
peak_tray=$(peak_kib "$pid")
echo "with a tray host (status-notifier watcher on the private bus; icon in the tray: $tray)"
echo "  resident memory:          $rss_tray KiB (peak $peak_tray KiB)"
close_window
kill "$watcher" 2>/dev/null || true

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }
# A baseline window of the same size: started, shown, then idle; the program's memory beside its.
baseline() {
  local title=$1 name=$2 binary=$3 rss peak
  echo "$title ($binary)"
  start_times "$name" "$binary"
  launch "$name" "$binary"
  sleep 2
  rss=$(rss_kib "$pid")
  peak=$(peak_kib "$pid")
  echo "  resident memory:          $rss KiB (peak $peak KiB)"
  echo "  CPU idle:                 $(cpu_over "$pid")"
  close_window
  echo "resident memory beside it (goal beside the floor: at most 2x)"
  echo "  without a tray host:      $(ratio "$rss_plain" "$rss") ($rss_plain / $rss KiB); peak $(ratio "$peak_plain" "$peak")"
  echo "  with a tray host:         $(ratio "$rss_tray" "$rss") ($rss_tray / $rss KiB); peak $(ratio "$peak_tray" "$peak")"
}
# The floor: a bare SDL2 window painted once with Cairo.
[ -n "$bare" ] && baseline "floor: a bare SDL2 window painted once with Cairo, same size" \
  "Bare window" "$bare"
[ -n "$demo" ] && baseline "baseline: the toolkit's example window, same shell and size" \
  "Quill GUI demo" "$demo"
exit 0
