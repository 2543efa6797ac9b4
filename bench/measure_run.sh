#!/usr/bin/env bash
# Measures scripts/run on a fresh copy of the sources: the time from the command to the program's
# window being mapped on a private X server, the build included, on the given cores only and
# without ccache (as on a fresh clone).
# Usage: bench/measure_run.sh [COMMIT]   (default HEAD; the copy is that commit's tree)
# MEASURE_CPUS sets the cores (taskset's list, default 0,1); MEASURE_LIMIT the most seconds to
# wait for the window (default 3600).
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$self")/.."
commit=$(git rev-parse --verify "${1:-HEAD}^{commit}")
cpus=${MEASURE_CPUS:-0,1}
limit=${MEASURE_LIMIT:-3600}
for tool in Xvfb openbox xdotool taskset; do
  command -v "$tool" >/dev/null || { echo "measure_run: $tool is not installed" >&2; exit 1; }
done

# In a private throw-away desktop (temporary HOME, private D-Bus session, unlocked keyring).
if [ -z "${QUILL_DESKTOP_ROOT:-}" ]; then
  exec scripts/desktop-env "$self" "$commit"
fi

. scripts/x-display.sh
start_x_display 1280x1024 || { echo "measure_run: Xvfb did not start" >&2; exit 1; }
mkdir -p "$work/home" "$work/runtime" "$work/src"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config"
export XDG_DATA_HOME="$work/home/.local/share" XDG_CACHE_HOME="$work/home/.cache"
export SDL_VIDEODRIVER=x11
unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER
git archive "$commit" | tar -x -C "$work/src"

start=$EPOCHREALTIME
taskset -c "$cpus" "$work/src/scripts/run" >"$work/run.log" 2>&1 &
pids+=($!)
wid=$(timeout "$limit" xdotool search --sync --onlyvisible --name '^Quillbloom$' | head -n1) || true
end=$EPOCHREALTIME
[ -n "$wid" ] || { tail -n 20 "$work/run.log" >&2; echo "measure_run: no window" >&2; exit 1; }
built=$(find "$work/src/build/release" -maxdepth 4 -type f -perm -u+x -newer "$work/src/CMakeLists.txt" \
  ! -name '*.so' ! -path '*/CMakeFiles/*' | wc -l)
awk -v a="$start" -v b="$end" -v c="$cpus" -v n="$built" -v k="${commit:0:10}" 'BEGIN {
  printf "scripts/run of %s on cores %s: window after %.1f s (%.1f min); %d executables built\n",
    k, c, b - a, (b - a) / 60, n }'
