#!/usr/bin/env bash
# glimmora.scr end to end under Wine, Xvfb and openbox: /s shows the folder's picture full screen
# and ends on a key, and again on a click; /p HWND draws inside a small host window and ends when
# the host destroys it; a folder without pictures plays its movies through MCI, one after another,
# skipping a file that no device plays, and ends when none plays; the caption panel names the
# photo and the date it was taken at the bottom-left corner, and the system's close command takes
# only the panel away; on two monitors the second one is black, and a click there ends the show
# as a click.
# glimmora_scr_test.sh TEMPLATE GLIMMORA_SCR PREVIEW_HOST fullscreen|preview|movies|caption|monitors
set -euo pipefail
template=$1 scr=$2 host=$3 mode=$4
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/x_session.sh"
if [ "$mode" = monitors ]; then start_two_monitors; else start_x_session; fi
private_prefix "$template"

# await_line N LINE: true once the show's trace holds LINE N times.
await_line() {
  local i
  for i in $(seq 1 150); do
    [ "$(tr -d '\r' <"$session/trace.txt" | grep -cxF "$2")" -ge "$1" ] && return 0
    sleep 0.2
  done
  echo "no '$2' (x$1) in the trace:"
  tr -d '\r' <"$session/trace.txt"
  return 1
}

if [ "$mode" = caption ]; then
  mkdir -p "$session/photos"
  convert -size 400x300 xc:'#ff0000' "$session/photos/旅の写真.jpg"
  exiftool -q -overwrite_original '-DateTimeOriginal=2007:10:25 01:29:51' "$session/photos/旅の写真.jpg"
  # Clicks end the show, keys do not: Alt+F4 is the system's close command.
  show_settings "$session/photos" Stop=dword:00000002 Panel=dword:00000001 Sirent=dword:00000001
  GLIMMORA_TRACE=1 wine "$scr" /s 2>"$session/trace.txt" &
  program=$!
  await_line 1 'caption 旅の写真　撮影日:2007:10:25 01:29:51'
  await_rgb 512 384 '25[0-5],[0-5],[0-5]' || { echo "the photo is not shown: $(rgb 512 384)"; exit 1; }
  # The panel's size: what differs from the desktop's colour at the bottom-left corner, measured up
  # a column and along the middle of the bar.
  colours() { convert "$session/shot.png" -crop "$1" -depth 8 txt:- | tail -n +2 | awk '{print $3}'; }
  panel() {
    import -window root "$session/shot.png"
    desktop=$(colours 1x1+1+1)
    height=$(colours 1x200+8+568 | tac | awk -v d="$desktop" '$1 == d && !found { print NR - 1; found = 1 }')
    width=0
    [ "${height:-0}" -gt 0 ] || return 0
    width=$(colours "1024x1+0+$((768 - height / 2))" | awk -v d="$desktop" '$1 == d && !found { print NR - 1; found = 1 }')
  }
  panel
  # 235 dialog units of a 12-point font are some 400 to 600 pixels; a title bar 20 to 60.
  [ "${height:-0}" -ge 16 ] && [ "$height" -le 60 ] && [ "${width:-0}" -ge 350 ] && [ "$width" -le 700 ] ||
    { echo "no panel of the template's size at the bottom-left corner: ${width:-?}x${height:-?}"; exit 1; }
  # Its title is drawn: the bar holds more than its own colour.
  drawn=$(convert "$session/shot.png" -crop "$((width - 16))x$((height / 2))+8+$((768 - height * 3 / 4))" -format %k info:)
  [ "$drawn" -ge 2 ] || { echo "the panel's title is empty"; exit 1; }
  echo "caption panel ${width}x$height at the bottom-left corner"
  # The system's close command removes the panel; the show goes on until the click.
  xdotool key alt+F4
  await_line 1 'caption closed'
  for i in $(seq 1 50); do panel; [ "${height:-0}" = 0 ] && break; sleep 0.2; done
  [ "${height:-0}" = 0 ] || { echo "the panel stayed after the close command"; exit 1; }
  kill -0 "$program" || { echo "the show ended with the panel"; exit 1; }
  xdotool click 1
  wait_for_exit "$program" 20 || { echo "the show did not end"; kill "$program"; exit 1; }
  await_line 1 'end click'
  echo "the close command took only the panel"
  exit 0
fi

if [ "$mode" = movies ]; then
  # In name order: a file that is no movie, a green movie and a wide blue one, in MS Video 1 (an
  # AVI codec that Wine's MCI has), each as large as the screen allows ("MvSize" 1), with captions.
  mkdir -p "$session/movies"
  head -c 8192 /dev/urandom >"$session/movies/1-壊れた.avi"
  ffmpeg -v error -f lavfi -i color=c=0x00ff00:s=160x120:d=2:r=10 -c:v msvideo1 "$session/movies/2-緑.avi"
  ffmpeg -v error -f lavfi -i color=c=0x0000ff:s=320x180:d=2:r=10 -c:v msvideo1 "$session/movies/3-青.avi"
  show_settings "$session/movies" Stop=dword:00000006 Panel=dword:00000001 Sirent=dword:00000001 \
    MvSize=dword:00000001 Sequence1=dword:00000001
  GLIMMORA_TRACE=1 wine "$scr" /s 2>"$session/trace.txt" &
  program=$!
  await_line 1 'skip 1-壊れた.avi'
  await_line 1 'movie playing 160x120 at 0,0 1024x768'
  await_line 1 'caption 2-緑.avi'
  # The green one fills the screen, and its caption panel stays over it.
  for i in $(seq 1 100); do
    [ "$(rgb 512 384)" = 0,255,0 ] && [ "$(shot_rgb 200 758)" != 0,255,0 ] && break
    sleep 0.2
  done
  [ "$(shot_rgb 512 384)" = 0,255,0 ] || { echo "the green movie is not on the screen: $(shot_rgb 512 384)"; exit 1; }
  [ "$(shot_rgb 200 758)" != 0,255,0 ] || { echo "the movie covers its caption panel"; exit 1; }
  # Its end brings the next one, as wide as the screen and centred, the desktop above and below.
  await_line 1 'movie ended'
  await_line 1 'movie playing 320x180 at 0,96 1024x576'
  await_rgb 512 384 0,0,255 || { echo "the blue movie is not on the screen: $(rgb 512 384)"; exit 1; }
  [ "$(shot_rgb 512 50)" != 0,0,255 ] || { echo "the blue movie is not centred"; exit 1; }
  # And after the last, the first again, past the file that is no movie.
  await_line 2 'skip 1-壊れた.avi'
  await_line 2 'movie playing 160x120 at 0,0 1024x768'
  xdotool key space
  wait_for_exit "$program" 20 || { echo "the show did not end"; kill "$program"; exit 1; }
  await_line 1 'end key'
  echo "the movies played in turn, the broken file skipped"
  # A folder whose only movie no device plays: the show ends by itself.
  mkdir -p "$session/broken"
  mv "$session/movies/1-壊れた.avi" "$session/broken/"
  show_settings "$session/broken" Stop=dword:00000006 Panel=dword:00000001
  GLIMMORA_TRACE=1 wine "$scr" /s 2>"$session/trace.txt" &
  program=$!
  wait_for_exit "$program" 60 || { echo "the show of an unplayable movie did not end"; kill "$program"; exit 1; }
  [ "$(tr -d '\r' <"$session/trace.txt" | grep -c '^end ')" = 1 ] && await_line 1 'end nothing-to-show' ||
    { echo "the show of an unplayable movie ended otherwise:"; tr -d '\r' <"$session/trace.txt"; exit 1; }
  echo "a folder of an unplayable movie ended the show"
  exit 0
fi

# One red picture in a folder; its caption panel off; keys and clicks end the show (not movement:
# the pointer the test moves must not end it first).
mkdir -p "$session/pictures"
convert -size 200x150 xc:'#ff0000' BMP3:"$session/pictures/赤.bmp"
show_settings "$session/pictures" Stop=dword:00000006 Panel=dword:00000000 Sirent=dword:00000001
await_red() { await_rgb "$1" "$2" 255,0,0; }

# run_full_screen HOW: starts the show, checks it, ends it by HOW (key or click).
run_full_screen() {
  GLIMMORA_TRACE=1 wine "$scr" /s 2>"$session/trace-$1.txt" &
  local program=$! window
  window=$(wait_for_window '^Glimmora$') || { echo "$1: no show window"; return 1; }
  await_red 512 384 || { echo "$1: the picture is not in the middle of the screen: $(rgb 512 384)"; return 1; }
  eval "$(xdotool getwindowgeometry --shell "$window")"
  [ "$WIDTH"x"$HEIGHT" = 1024x768 ] || { echo "$1: the window is ${WIDTH}x$HEIGHT, not the screen"; return 1; }
  [ "$(rgb 5 5)" != "255,0,0" ] || { echo "$1: a 200x150 picture was enlarged"; return 1; }
  if [ "$1" = key ]; then xdotool key space; else xdotool click 1; fi
  wait_for_exit "$program" 20 || { echo "$1: the show did not end"; kill "$program"; return 1; }
  grep -qx "end $1" <(tr -d '\r' <"$session/trace-$1.txt") || { echo "$1: ended otherwise:"; cat "$session/trace-$1.txt"; return 1; }
  # One monitor: nothing to cover.
  ! grep -q '^cover ' "$session/trace-$1.txt" || { echo "$1: a cover on the only monitor"; return 1; }
  echo "$1: shown full screen and ended"
}
if [ "$mode" = monitors ]; then
  # Clicks end the show, nothing else: the pointer can go to the other monitor.
  show_settings "$session/pictures" Stop=dword:00000002 Panel=dword:00000000 Sirent=dword:00000001
  # A grey desktop, so that black is the cover's.
  xsetroot -solid '#808080'
  await_rgb 1400 300 128,128,128 || { echo "the desktop is not grey: $(rgb 1400 300)"; exit 1; }
  GLIMMORA_TRACE=1 wine "$scr" /s 2>"$session/trace.txt" &
  program=$!
  await_line 1 'cover 1024,0 800x600'
  await_red 512 384 || { echo "the picture is not in the middle of the primary monitor: $(rgb 512 384)"; exit 1; }
  await_rgb 1400 300 0,0,0 || { echo "the second monitor is not black: $(rgb 1400 300)"; exit 1; }
  # The cover takes no activation from the show; a click on it is the show's click.
  xdotool mousemove 1400 300 click 1
  wait_for_exit "$program" 20 || { echo "the show did not end"; kill "$program"; exit 1; }
  await_line 1 'end click'
  echo "the second monitor was covered, and a click there ended the show"
  exit 0
fi
if [ "$mode" = fullscreen ]; then
  run_full_screen key
  run_full_screen click
  exit 0
fi

# The preview: the host tells when the show's window is inside its own, then destroys its window.
coproc HOST { GLIMMORA_TRACE=1 wine "$host" "$(winepath -w "$scr" 2>/dev/null)" 2>"$session/trace-preview.txt"; }
read -r -t 60 ready <&"${HOST[0]}" || { echo "preview: the host said nothing"; exit 1; }
ready=${ready%$'\r'}
echo "preview: $ready"
[[ $ready =~ ^ready\ ([0-9]+x[0-9]+)\ in\ ([0-9]+x[0-9]+)$ && ${BASH_REMATCH[1]} == "${BASH_REMATCH[2]}" ]] ||
  { echo "preview: the show's window does not fill the host's"; exit 1; }
# Wine 8 does not compose a child window of another process into its parent's X window, so the
# picture cannot be seen on this screen; the show's own account says it was drawn.
for i in $(seq 1 300); do grep -q '^slide 0 赤.bmp' "$session/trace-preview.txt" && break; sleep 0.1; done
grep -q '^show preview slides=1' "$session/trace-preview.txt" && grep -q '^slide 0 赤.bmp' "$session/trace-preview.txt" ||
  { echo "preview: the picture was not shown:"; cat "$session/trace-preview.txt"; exit 1; }
echo destroy >&"${HOST[1]}"
read -r -t 30 ended <&"${HOST[0]}" || true
ended=${ended%$'\r'}
[ "${ended:-}" = "ended 0" ] || { echo "preview: after the host's window went: ${ended:-nothing}"; exit 1; }
grep -qx "end host" <(tr -d '\r' <"$session/trace-preview.txt") || { echo "preview trace:"; cat "$session/trace-preview.txt"; exit 1; }
echo "preview: drawn inside the host and ended with it"
