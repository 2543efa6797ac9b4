# Sourced by the scripts that drive real windows. Gives them a work folder ($work) removed at
# exit, a list ($pids) of processes stopped at exit, and `start_x_display SIZE`: a private X
# display (Xvfb picks a free number) with the openbox window manager, exported as DISPLAY.
# Returns non-zero when Xvfb does not come up.
work=$(mktemp -d "${TMPDIR:-/tmp}/quill-x.XXXXXX")
pids=()
quill_x_cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap quill_x_cleanup EXIT

start_x_display() {
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || return 1
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
  unset WAYLAND_DISPLAY
  mkdir -p "$work/home"
  HOME="$work/home" openbox --sm-disable >"$work/openbox.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    sleep 0.1
  done
  return 0
}
