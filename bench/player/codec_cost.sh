#!/usr/bin/env bash
# The decode cost of each music format as a share of one core, beside FFmpeg's own command-line
# decoder for the same file, in one run: a minute of music-like sound per format, decoded whole
# by mpadec (the player's reading side: probe, CodecStream or our MPEG decoder, 16-bit output,
# dither, downmix) and by `ffmpeg -f null`; user + system time over the minute played.
# Usage: bench/player/codec_cost.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
mpadec="$build/bin/mpadec"
[ -x "$mpadec" ] || { echo "codec_cost.sh: build mpadec first ($mpadec)" >&2; exit 1; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
seconds=60
sox -n -r 44100 -c 2 -b 16 "$tmp/src.wav" synth $((seconds + 1)) pinknoise sine 440 vol 0.4 trim 0 $seconds
sox -n -r 48000 -c 2 -b 24 "$tmp/src24.wav" synth $seconds pinknoise sine 440 vol 0.4
ff() { ffmpeg -nostdin -loglevel error -y "$@"; }
ff -i "$tmp/src.wav" -c:a flac "$tmp/a.flac"
ff -i "$tmp/src24.wav" -c:a flac -sample_fmt s32 "$tmp/b-24bit.flac"
ff -i "$tmp/src.wav" -c:a libvorbis -q:a 6 "$tmp/c.ogg"
ff -i "$tmp/src.wav" -c:a libopus -b:a 128k "$tmp/d.opus"
ff -i "$tmp/src.wav" -c:a aac -b:a 256k "$tmp/e.m4a"
ff -i "$tmp/src.wav" -c:a alac "$tmp/f.m4a"
lame --quiet -b 320 "$tmp/src.wav" "$tmp/g.mp3"

cpu() {  # command...: user + system seconds
    /usr/bin/time -f "%U %S" -o "$tmp/time" "$@" >/dev/null 2>&1
    awk '{ printf "%.3f", $1 + $2 }' "$tmp/time"
}
printf "%-16s %14s %14s %8s\n" "file" "ours, % core" "ffmpeg, % core" "ratio"
for f in a.flac b-24bit.flac c.ogg d.opus e.m4a f.m4a g.mp3; do
    ours=$(cpu "$mpadec" --raw "$tmp/$f" "$tmp/out.raw")
    theirs=$(cpu ffmpeg -nostdin -loglevel error -threads 1 -i "$tmp/$f" -f null -)
    awk -v f="$f" -v o="$ours" -v t="$theirs" -v s="$seconds" \
        'BEGIN { printf "%-16s %13.3f%% %13.3f%% %8.2f\n", f, 100 * o / s, 100 * t / s, (t > 0 ? o / t : 0) }'
done
