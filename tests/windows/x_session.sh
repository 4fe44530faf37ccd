# Sourced by the Windows tests that show windows: a private Xvfb on a free display with openbox
# (so that a new window takes the focus, as on a desktop), both stopped by pid when the test ends.
# After start_x_session: DISPLAY is set and $session is a private folder for the test's files.
source "$(dirname "${BASH_SOURCE[0]}")/wine_test.sh"
session=$(mktemp -d)
x_pids=()
stop_x_session() {
  local pid i
  # Last started first: the window manager, then each server before the one it runs on.
  for ((i = ${#x_pids[@]} - 1; i >= 0; i--)); do kill "${x_pids[i]}" 2>/dev/null || true; done
  for pid in "${x_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$session"
}
at_exit stop_x_session
# start_display SERVER ARGUMENTS...: an X server on a free display, which becomes DISPLAY. X servers
# started at the same moment elsewhere on the machine can take the display number it chose (its
# socket then answers nobody); it is started again, up to three times.
start_display() {
  local server=$1 file attempt i pid
  shift
  for attempt in 1 2 3; do
    file=$(mktemp "$session/display.XXXXXX")
    "$server" -displayfd 3 "$@" -nolisten tcp 3>"$file" 2>>"$session/x.log" &
    pid=$!
    x_pids+=($pid)
    for i in $(seq 1 100); do [ -s "$file" ] && break; sleep 0.1; done
    if [ -s "$file" ]; then
      export DISPLAY=":$(tr -d '\n' <"$file")"
      for i in $(seq 1 50); do xprop -root >/dev/null 2>&1 && return 0; sleep 0.1; done
    fi
    kill "$pid" 2>/dev/null || true
  done
  echo "$server did not start:" >&2
  cat "$session/x.log" >&2
  return 1
}
start_window_manager() {
  mkdir -p "$session/home"
  HOME=$session/home XDG_CONFIG_HOME=$session/home XDG_CACHE_HOME=$session/home openbox --sm-disable 2>/dev/null &
  x_pids+=($!)
  local i
  for i in $(seq 1 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0; sleep 0.1; done
  echo "openbox did not start; the X servers said:" >&2
  cat "$session/x.log" >&2
  return 1
}
# start_x_session [XVFB-ARGUMENTS...]: one 1024x768 screen unless told otherwise.
start_x_session() {
  [ $# -gt 0 ] || set -- -screen 0 1024x768x24
  start_display Xvfb "$@" && start_window_manager
}
# start_two_monitors: a desktop of two monitors side by side, 1024x768 (the primary) and 800x600 to
# its right. Wine takes the monitors from RandR when the server has it, and RandR reports one
# here; Xephyr's Xinerama heads, with RandR off, are two (in a private Xvfb as its host).
start_two_monitors() {
  start_display Xvfb -screen 0 1824x768x24 &&
    start_display Xephyr -screen 1024x768 -screen 800x600 +xinerama -extension RANDR -no-host-grab &&
    start_window_manager
}
# wait_for_window NAME [SECONDS]: prints the id of the first window whose name has NAME.
wait_for_window() {
  local i id
  for i in $(seq 1 $((${2:-60} * 10))); do
    id=$(xdotool search --name "$1" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
# wait_for_painting WINDOW [SECONDS]: true once the window shows more than a plain background
# (its controls or picture are drawn), so that input meets a window in its place and ready.
wait_for_painting() {
  local i
  for i in $(seq 1 $((${2:-60} * 5))); do
    [ "$(import -window "$1" png:- 2>/dev/null | convert - -format '%k' info: 2>/dev/null || echo 0)" -gt 8 ] && return 0
    sleep 0.2
  done
  return 1
}
# wait_for_exit PID [SECONDS]: true when the process has ended in time.
wait_for_exit() {
  local i
  for i in $(seq 1 $((${2:-30} * 10))); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}
# rgb X Y: the colour of the screen's pixel as "R,G,B"; shot_rgb X Y: the same pixel of the last
# screenshot that rgb took.
rgb() {
  import -window root "$session/shot.png"
  shot_rgb "$@"
}
shot_rgb() {
  convert "$session/shot.png" -crop "1x1+$1+$2" -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:
}
# await_rgb X Y R,G,B [SECONDS]: true once the pixel shows that colour (R,G,B: a pattern as for
# [[ =~ ]], whole).
await_rgb() {
  local i
  for i in $(seq 1 $((${4:-20} * 5))); do [[ $(rgb "$1" "$2") =~ ^$3$ ]] && return 0; sleep 0.2; done
  return 1
}
