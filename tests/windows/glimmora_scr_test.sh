#!/usr/bin/env bash
# glimmora.scr end to end under Wine, Xvfb and openbox: /s shows the folder's picture full screen
# and ends on a key, and again on a click; /p HWND draws inside a small host window and ends when
# the host destroys it. glimmora_scr_test.sh TEMPLATE GLIMMORA_SCR PREVIEW_HOST fullscreen|preview
set -euo pipefail
template=$1 scr=$2 host=$3 mode=$4
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/x_session.sh"
start_x_session
private_prefix "$template"
key='HKEY_CURRENT_USER\Software\Kesmaro\Tavindo\Para'

# One red picture in a folder; its caption panel off; keys and clicks end the show (not movement:
# the pointer the test moves must not end it first).
mkdir -p "$session/pictures"
convert -size 200x150 xc:'#ff0000' BMP3:"$session/pictures/赤.bmp"
folder=$(winepath -w "$session/pictures" 2>/dev/null || echo "Z:${session//\//\\}\\pictures")
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' "[-$key]" '' "[$key]" \
  "\"DataPath\"=\"${folder//\\/\\\\}\"" '"Stop"=dword:00000006' '"Panel"=dword:00000000' '"Sirent"=dword:00000001' |
  iconv -f UTF-8 -t UTF-16 >"$session/settings.reg"
wine regedit /S "$session/settings.reg"

# rgb X Y: the colour of the screen's pixel as "R,G,B".
rgb() {
  import -window root "$session/shot.png"
  convert "$session/shot.png" -crop "1x1+$1+$2" -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:
}
# await_red X Y: true once the pixel shows the picture.
await_red() {
  local i
  for i in $(seq 1 100); do [ "$(rgb "$1" "$2")" = "255,0,0" ] && return 0; sleep 0.2; done
  return 1
}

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
  echo "$1: shown full screen and ended"
}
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
for i in $(seq 1 100); do grep -q '^slide 0 赤.bmp' "$session/trace-preview.txt" && break; sleep 0.1; done
grep -q '^show preview slides=1' "$session/trace-preview.txt" && grep -q '^slide 0 赤.bmp' "$session/trace-preview.txt" ||
  { echo "preview: the picture was not shown:"; cat "$session/trace-preview.txt"; exit 1; }
echo destroy >&"${HOST[1]}"
read -r -t 30 ended <&"${HOST[0]}" || true
ended=${ended%$'\r'}
[ "${ended:-}" = "ended 0" ] || { echo "preview: after the host's window went: ${ended:-nothing}"; exit 1; }
grep -qx "end host" <(tr -d '\r' <"$session/trace-preview.txt") || { echo "preview trace:"; cat "$session/trace-preview.txt"; exit 1; }
echo "preview: drawn inside the host and ended with it"
