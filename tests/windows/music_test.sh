#!/usr/bin/env bash
# glimmora.scr /s plays the folder's music through waveOut: Wine's ALSA driver reaches a private
# PipeWire server whose only sink is a null sink, and the sink's monitor, recorded with parec,
# carries the track's 880 Hz tone. music_test.sh TEMPLATE GLIMMORA_SCR
set -euo pipefail
template=$1 scr=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/x_session.sh"
start_x_session
key='HKEY_CURRENT_USER\Software\Kesmaro\Tavindo\Para'

# The sound servers, in a private runtime folder, stopped by pid with the X session.
run=$session/run
mkdir -p "$run/config" "$run/state" "$run/data"
chmod 700 "$run"
export XDG_RUNTIME_DIR=$run PIPEWIRE_RUNTIME_DIR=$run PULSE_RUNTIME_PATH=$run/pulse
unset PULSE_SERVER PIPEWIRE_REMOTE
# exec: started with &, the server itself takes the background subshell's pid, so stopping that
# pid stops the server.
servers() { exec env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$run/config" XDG_STATE_HOME="$run/state" \
  XDG_DATA_HOME="$run/data" HOME="$run" "$@" >>"$run/servers.log" 2>&1; }
dbus-daemon --session --nofork --nopidfile --address="unix:path=$run/bus" --print-address=1 >"$run/bus.address" 2>>"$run/servers.log" &
x_pids+=($!)
for i in $(seq 1 100); do [ -s "$run/bus.address" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$run/bus.address")
servers pipewire & x_pids+=($!)
for i in $(seq 1 100); do [ -e "$run/pipewire-0" ] && break; sleep 0.1; done
servers wireplumber & x_pids+=($!)
servers pipewire-pulse & x_pids+=($!)
for i in $(seq 1 100); do [ -e "$run/pulse/native" ] && break; sleep 0.1; done
pactl load-module module-null-sink sink_name=glimmora_test rate=48000 channels=2 >/dev/null ||
  { echo "the null sink could not be made"; cat "$run/servers.log"; exit 1; }
for i in $(seq 1 100); do [ "$(pactl get-default-sink 2>/dev/null)" = glimmora_test ] && break; sleep 0.1; done
[ "$(pactl get-default-sink)" = glimmora_test ] || { echo "no default sink"; exit 1; }

# A picture (the show needs one) and a three-second 880 Hz tone; music on, ALSA as Wine's driver.
mkdir -p "$session/pictures"
convert -size 200x150 xc:'#0000ff' BMP3:"$session/pictures/青.bmp"
ffmpeg -v error -f lavfi -i sine=frequency=880:duration=3:sample_rate=44100 -ac 2 -c:a pcm_s16le \
  "$session/pictures/音.wav"
private_prefix "$template"
folder=$(winepath -w "$session/pictures" 2>/dev/null || echo "Z:${session//\//\\}\\pictures")
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' "[-$key]" '' "[$key]" \
  "\"DataPath\"=\"${folder//\\/\\\\}\"" '"Stop"=dword:00000006' '"Panel"=dword:00000000' \
  '"Sirent"=dword:00000000' '"Volume"=dword:00000064' '"Repeat"=dword:00000001' '' \
  '[HKEY_CURRENT_USER\Software\Wine\Drivers]' '"Audio"="alsa"' |
  iconv -f UTF-8 -t UTF-16 >"$session/settings.reg"
wine regedit /S "$session/settings.reg"

parec --device=glimmora_test.monitor --format=s16le --rate=48000 --channels=2 --raw --latency-msec=10 \
  >"$session/monitor.raw" 2>>"$run/servers.log" &
x_pids+=($!)

GLIMMORA_TRACE=1 wine "$scr" /s 2>"$session/trace.txt" &
program=$!
# heard: true once the last half second of the recording is loud and at 880 Hz.
heard() {
  /usr/bin/python3 - "$session/monitor.raw" <<'PY'
import array, math, sys
data = open(sys.argv[1], 'rb').read()
n = 48000 // 2 * 4
if len(data) < n: sys.exit(1)
s = array.array('h', data[len(data) - n:])
left = s[0::2]
rms = math.sqrt(sum(x * x for x in left) / len(left))
crossings = sum(1 for a, b in zip(left, left[1:]) if a < 0 <= b)
hz = crossings * 2
print(f"rms {rms:.0f} frequency {hz} Hz")
sys.exit(0 if rms > 1000 and abs(hz - 880) <= 20 else 1)
PY
}
ok=
for i in $(seq 1 60); do
  if heard >"$session/level.txt"; then ok=1; break; fi
  sleep 0.25
done
window=$(wait_for_window '^Glimmora$' 5) && xdotool key space || true
wait_for_exit "$program" 20 || { echo "the show did not end"; kill "$program"; exit 1; }
[ -n "$ok" ] || { echo "the tone was not heard: $(cat "$session/level.txt")"; cat "$session/trace.txt"; exit 1; }
echo "heard: $(cat "$session/level.txt")"
