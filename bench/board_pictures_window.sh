#!/usr/bin/env bash
# The real program, signed in, opens a Leaderboard of six rows whose players all have the same
# picture (any bytes: the stand-in server serves them as they are), on a private X server. From
# the program's start on, the resident memory of the program and all its children together and
# their processor time are sampled every 20 ms for MEASURE_SECONDS (default 8); the board's
# pictures are asked for as soon as it has been fetched, before the page is opened. Prints the
# peak, the moment the board's first row was drawn, and the moment the last picture settled
# (shown, or initials): its request thread had ended and no child was left.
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

# The user (Ada, last) has no picture, so that nothing is decoded before the board opens.
players=(bo cy di ed fy gu ada)
args=()
minutes=90
for p in "${players[@]}"; do
  args+=(--account "$p@example.com:$p-password:${p^}" --focus "$p@example.com:desk:$minutes")
  [ "$p" = ada ] || args+=(--avatar "$p@example.com:$picture")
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

sign_in_as_ada "$base_url" "$token"

VANT_SERVER=$base_url SDL_VIDEODRIVER=x11 "$app" >"$work/out.log" 2>"$work/err.log" &
app_pid=$!
pids+=("$app_pid")
# Samples the program's process tree: resident KiB summed, processor ticks of the live processes
# and of the children already waited for.
python3 - "$app_pid" "$seconds" "$work/requests.log" >"$work/samples.txt" <<'PY' &
import os, sys, time
root, seconds, log = sys.argv[1], float(sys.argv[2]), sys.argv[3]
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
def descendants(pid):
    return sum(1 + descendants(c) for c in children(pid))
start = time.monotonic()
while time.monotonic() - start < seconds:
    rss, cpu = tree(root)
    threads = len(os.listdir(f"/proc/{root}/task"))
    with open(log) as f:
        asked = sum(1 for line in f if line.startswith("GET /pictures/"))
    print(f"{time.monotonic() - start:.3f} {rss} {cpu / tick:.3f} {descendants(root)} {threads}"
          f" {asked}", flush=True)
    time.sleep(0.02)
PY
sampler=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quillbloom$' | head -n1) || true
[ -n "$wid" ] || fail "no window named Quillbloom"
sleep 2 # the home screen settles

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
[ -z "${KEEP_SAMPLES:-}" ] || cp "$work/samples.txt" "$work/requests.log" "$KEEP_SAMPLES"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
pictures=$(grep -c '^GET /pictures/' "$work/requests.log" || true)
# Threads and processes above what the program keeps once everything is done (the reader's fork
# server stays) are pictures still being read.
idle_threads=$(tail -n 1 "$work/samples.txt" | cut -d' ' -f5)
idle_kids=$(tail -n 1 "$work/samples.txt" | cut -d' ' -f4)
awk -v drawn="$drawn" -v pictures="$pictures" -v idle="$idle_threads" -v idle_kids="$idle_kids" '
  $6 > 0 && asked == "" { asked = $1; cpu0 = $3; base = $2 }
  { if ($2 > peak) { peak = $2; at = $1 } last_cpu = $3; if ($4 > kids) kids = $4
    t[NR] = $1; c[NR] = $3; while (t[NR] - t[first + 1] >= 1) first++; cpu_a_second_before = c[first + 1]
    if ($4 > idle_kids || $5 > idle) busy = $1 }
  END {
    printf "pictures asked for: %d, the first %.2f s after the start\n", pictures, asked
    printf "peak resident, program and children: %d KiB at %.2f s (%d KiB when the first picture was asked for)\n", peak, at, base
    printf "most reading children at once: %d\n", kids - idle_kids
    printf "processor time from the first picture on: %.2f s\n", last_cpu - cpu0
    if (last_cpu - cpu_a_second_before > 0.5)
      printf "NOT settled: still reading pictures when the measuring ended\n"
    else
      printf "every picture settled (its request thread and child gone) %.2f s after the first was asked for\n", busy - asked
    printf "the Leaderboard page drawn %s after the click on the trophy\n", drawn
  }' "$work/samples.txt"
