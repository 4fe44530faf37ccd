#!/usr/bin/env bash
# The music soak: every format in one folder, repeating, played as the show plays it (controller,
# engine, GLIMMORA_AUDIO=null at the real-time rate) for SECONDS (an hour by default); the
# process's resident memory is sampled every INTERVAL seconds and must stay flat.
# Usage: bench/player/music_soak.sh [BUILD_DIR] [SECONDS] [INTERVAL]
set -euo pipefail
build=${1:-build}
seconds=${2:-3600}
interval=${3:-60}
bin="$build/bin/music_cost"
[ -x "$bin" ] || { echo "music_soak.sh: build music_cost first ($bin)" >&2; exit 1; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
sox -n -r 44100 -c 2 -b 16 "$tmp/src.wav" synth 5 pinknoise sine 440 vol 0.4
ff() { ffmpeg -nostdin -loglevel error -y -i "$tmp/src.wav" "$@"; }
ff -c:a flac "$tmp/01.flac"
ff -c:a libvorbis "$tmp/02.ogg"
ff -c:a libopus "$tmp/03.opus"
ff -c:a aac -b:a 192k "$tmp/04.m4a"
ff -c:a alac "$tmp/05.m4a"
ff -c:a aac -f adts "$tmp/06.aac"
ff -ac 6 -c:a flac "$tmp/07.flac"
lame --quiet -b 320 "$tmp/src.wav" "$tmp/08.mp3"
cp "$tmp/src.wav" "$tmp/09.wav"
GLIMMORA_AUDIO=null "$bin" "$seconds" "$tmp" --repeat 01.flac 02.ogg 03.opus 04.m4a 05.m4a 06.aac 07.flac 08.mp3 09.wav &
pid=$!
echo "seconds  rss_kib"
for ((t = 0; t <= seconds; t += interval)); do
    rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$rss" ] || break
    printf "%7d  %7d\n" "$t" "$rss"
    sleep "$interval"
done
wait "$pid"
