# Sourced by scripts/test: `stage NAME CMD...` runs a command as one stage and keeps its wall
# time and the processor time (user + system) of everything it ran; `stage_table` prints them.
stage_rows=()
stage_wall_total=0
stage_cpu_total=0
stage_t0=$EPOCHREALTIME

# Processor time of this shell's finished children, in clock ticks (fields 16 and 17 of
# /proc/PID/stat, counted after the command name, which may hold spaces).
stage_child_ticks() {
  local stat rest
  stat=$(</proc/$$/stat)
  rest=${stat##*) }
  read -r -a fields <<<"$rest"
  echo $((fields[13] + fields[14]))
}

stage_ms() { # EPOCHREALTIME → whole milliseconds
  local s=${1%.*} us=${1#*.}
  echo $((s * 1000 + 10#$us / 1000))
}

stage() {
  local name=$1 rc=0 t0 c0 t1 c1
  shift
  echo "== $name"
  t0=$(stage_ms "$EPOCHREALTIME")
  c0=$(stage_child_ticks)
  "$@" || rc=$?
  t1=$(stage_ms "$EPOCHREALTIME")
  c1=$(stage_child_ticks)
  local wall=$((t1 - t0)) cpu=$(((c1 - c0) * 1000 / $(getconf CLK_TCK)))
  stage_wall_total=$((stage_wall_total + wall))
  stage_cpu_total=$((stage_cpu_total + cpu))
  stage_rows+=("$(printf '| %-24s | %8.1f | %8.1f | %-6s |' "$name" \
    "$(stage_seconds $wall)" "$(stage_seconds $cpu)" "$([ $rc -eq 0 ] && echo ok || echo FAIL)")")
  return $rc
}

stage_seconds() { printf '%d.%d' $(($1 / 1000)) $(($1 % 1000 / 100)); }

stage_table() {
  echo
  echo "Stage times on $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')):"
  printf '| %-24s | %8s | %8s | %-6s |\n' stage "wall s" "cpu s" result
  printf '|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..26})" "$(printf -- '-%.0s' {1..10})" \
    "$(printf -- '-%.0s' {1..10})" "$(printf -- '-%.0s' {1..8})"
  printf '%s\n' "${stage_rows[@]}"
  printf '| %-24s | %8.1f | %8.1f | %-6s |\n' total "$(stage_seconds $stage_wall_total)" \
    "$(stage_seconds $stage_cpu_total)" ""
}
