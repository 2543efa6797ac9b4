# Sourced by scripts/test: `stage NAME CMD...` runs a command as one stage and keeps its wall
# time and the processor time (user + system) of everything it ran; `stage_table` prints them,
# with the whole run's wall time (stages may run side by side) and the sum of processor times.
stage_rows=$(mktemp "${TMPDIR:-/tmp}/quill-stages.XXXXXX")
stage_start_ms=0

# Processor time of the finished children of shell PID, in clock ticks (fields 16 and 17 of
# /proc/PID/stat, counted after the command name, which may hold spaces).
stage_child_ticks() {
  local stat rest
  stat=$(</proc/"$1"/stat)
  rest=${stat##*) }
  read -r -a fields <<<"$rest"
  echo $((fields[13] + fields[14]))
}

stage_ms() { # EPOCHREALTIME → whole milliseconds
  local s=${1%.*} us=${1#*.}
  echo $((s * 1000 + 10#$us / 1000))
}
stage_start_ms=$(stage_ms "$EPOCHREALTIME")

stage_seconds() { printf '%d.%d' $(($1 / 1000)) $(($1 % 1000 / 100)); }

stage() {
  # BASHPID, not $$: a stage run in a background subshell counts the children of that subshell.
  local name=$1 rc=0 t0 c0 t1 c1 shell=$BASHPID
  shift
  echo "== $name"
  t0=$(stage_ms "$EPOCHREALTIME")
  c0=$(stage_child_ticks "$shell")
  "$@" || rc=$?
  t1=$(stage_ms "$EPOCHREALTIME")
  c1=$(stage_child_ticks "$shell")
  local wall=$((t1 - t0)) cpu=$(((c1 - c0) * 1000 / $(getconf CLK_TCK)))
  # One line a stage, appended whole: stages that run side by side never mix their lines.
  printf '%s\t%s\t%s\t%s\n' "$name" "$wall" "$cpu" "$([ $rc -eq 0 ] && echo ok || echo FAIL)" \
    >>"$stage_rows"
  return $rc
}

stage_table() {
  local name wall cpu result cpu_total=0
  local total=$(($(stage_ms "$EPOCHREALTIME") - stage_start_ms))
  echo
  echo "Stage times on $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')):"
  printf '| %-24s | %8s | %8s | %-6s |\n' stage "wall s" "cpu s" result
  printf '|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..26})" "$(printf -- '-%.0s' {1..10})" \
    "$(printf -- '-%.0s' {1..10})" "$(printf -- '-%.0s' {1..8})"
  while IFS=$'\t' read -r name wall cpu result; do
    printf '| %-24s | %8s | %8s | %-6s |\n' "$name" "$(stage_seconds "$wall")" \
      "$(stage_seconds "$cpu")" "$result"
    cpu_total=$((cpu_total + cpu))
  done <"$stage_rows"
  printf '| %-24s | %8s | %8s | %-6s |\n' "whole run" "$(stage_seconds $total)" \
    "$(stage_seconds $cpu_total)" ""
  rm -f "$stage_rows"
}
