#!/usr/bin/env bash
# The real program, signed in, opens a Leaderboard of six rows whose players all have the same
# picture (any bytes: the stand-in server serves them as they are), on a private X server. From
# the click on the trophy on, the resident memory of the program and all its children together
# and their processor time are sampled every 20 ms for MEASURE_SECONDS (default 8). Prints the
# peak, the moment the board's first row was drawn, and the last 20 ms in which the processes
# used a core's worth of processor time (every picture settled by then: shown, or initials).
#   board_pictures_window.sh PICTURE_FILE [QUILLBLOOM_BINARY] [TEST_SERVER_BINARY]
# bench/picture_kinds write <folder> makes the costly kinds as files.
set -euo pipefail
picture=$(realpath "$1")
app=$(realpath "${2:-build/release/quillbloom}")
server=$(realpath "${3:-build/release/tests/support/quill_test_server}")
seconds=${MEASURE_SECONDS:-8}
scale=1
root=$(cd "$(dirname "$0")/.." && pwd)

if [ -z "${QUILL_DESKTOP_ROOT:-}" ]; then
  exec "$root/scripts/desktop-env" "$0" "$picture" "$app" "$server"
fi

. "$root/scripts/x-display.sh"
. "$root/tests/e2e/window_common.sh"

start_window_desktop

players=(ada bo cy di ed fy)
args=()
minutes=90
for p in "${players[@]}"; do
  args+=(--account "$p@example.com:$p-password:${p^}" --focus "$p@example.com:desk:$minutes"
    --avatar "$p@example.com:$picture")
  minutes=$((minutes - 10))
done
"$server" --no-stdin --log "$work/requests.log" "${args[@]}" --session ada@example.com \
  >"$work/server.out" 2>"$work/server.err" &
pids+=($!)
lines=$((${#players[@]} + 2))
for _ in $(seq 1 100); do [ "$(wc -l <"$work/server.out")" -ge "$lines" ] && break; sleep 0.1; done
[ "$(wc -l <"$work/server.out")" -ge "$lines" ] || fail "the test server did not start: $(cat "$work/server.err")"
base_url=$(sed -n 1p "$work/server.out")
token=$(sed -n "${lines}p" "$work/server.out")

printf '%s' "$token" | secret-tool store --label="Quillbloom session token" \
  xdg:schema org.quillbloom.Session service quillbloom || fail "secret-tool could not store"
data="$HOME/Library/Application Support/brenvik"
mkdir -p "$data"
cat >"$data/config.json" <<JSON
{"account": {"server": "$base_url", "token": "", "display_name": "Ada", "avatar": null,
  "bio": "", "email": "ada@example.com", "provider": "email", "show_on_leaderboard": true,
  "last_sync": null, "sync_goals": false}}
JSON

VANT_SERVER=$base_url SDL_VIDEODRIVER=x11 "$app" >"$work/out.log" 2>"$work/err.log" &
app_pid=$!
pids+=("$app_pid")
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quillbloom$' | head -n1) || true
[ -n "$wid" ] || fail "no window named Quillbloom"
sleep 2 # the home screen settles

# Samples the program's process tree: resident KiB summed, processor ticks of the live processes
# and of the children already waited for.
python3 - "$app_pid" "$seconds" >"$work/samples.txt" <<'PY' &
import os, sys, time
root, seconds = sys.argv[1], float(sys.argv[2])
tick = os.sysconf("SC_CLK_TCK")
def children(pid):
    out = []
    try:
        for t in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{t}/children") as f:
                out += f.read().split()
    except OSError:
        pass
    return out
def tree(pid):
    rss, cpu = 0, 0
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    rss = int(line.split()[1])
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        cpu = sum(int(x) for x in fields[11:15])  # utime stime cutime cstime
    except OSError:
        pass
    for c in children(pid):
        r, u = tree(c)
        rss, cpu = rss + r, cpu + u
    return rss, cpu
start = time.monotonic()
while time.monotonic() - start < seconds:
    rss, cpu = tree(root)
    print(f"{time.monotonic() - start:.3f} {rss} {cpu / tick:.3f} {len(children(root))}", flush=True)
    time.sleep(0.02)
PY
sampler=$!
click_at 62 20
clicked=$(date +%s.%N)

has_flame() {
  import -silent -window "$wid" -crop "$(geometry "$@")" +repage -depth 8 txt:- 2>/dev/null |
    awk -F'[(),]' 'NR > 1 && $3 + 0 >= 220 && $4 + 0 >= 60 && $4 + 0 <= 200 && $5 + 0 <= 50 \
      { found = 1 } END { exit !found }'
}
drawn=none
for _ in $(seq 1 100); do
  if has_flame 18 18 29 115; then
    drawn=$(awk -v a="$clicked" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f s", b - a }')
    break
  fi
  sleep 0.05
done
wait "$sampler"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
pictures=$(grep -c '^GET /pictures/' "$work/requests.log" || true)
awk -v drawn="$drawn" -v pictures="$pictures" '
  NR == 1 { base = $2; cpu0 = $3 }
  { if ($2 > peak) { peak = $2; at = $1 } if ($3 - last_cpu >= 0.02) busy = $1
    last_cpu = $3; if ($4 > kids) kids = $4 }
  END {
    printf "pictures asked for: %d\n", pictures
    printf "peak resident, program and children: %d KiB at %.2f s (%d KiB before the click)\n", peak, at, base
    printf "most children at once: %d\n", kids
    printf "processor time after the click: %.2f s; last used at %.2f s (all settled)\n", last_cpu - cpu0, busy
    printf "board first drawn after the click: %s\n", drawn
  }' "$work/samples.txt"
