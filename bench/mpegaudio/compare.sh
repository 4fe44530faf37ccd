#!/usr/bin/env bash
# Times mpadec against mpg123 and ffmpeg decoding the same files to 16-bit PCM, side by side in
# one run, and prints the ratios (below 1.00: mpadec is faster).
#
#   bench/mpegaudio/compare.sh [BUILD_DIR] [RUNS]
#
# Makes its test files once (sox for a 5-minute signal, lame and ffmpeg to encode) in
# $GLIMMORA_BENCH_CACHE (default: BUILD_DIR/bench-mpegaudio): Layer III at 320 kbit/s joint
# stereo (the speed target) and 128 kbit/s, a VBR file, MPEG-2 Layer III and Layer II.
# Each decoder runs RUNS times per file (default 5); the fastest run counts.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
runs=${2:-5}
mpadec=$build/bin/mpadec
cache=${GLIMMORA_BENCH_CACHE:-$build/bench-mpegaudio}
for tool in sox lame ffmpeg mpg123; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
[ -x "$mpadec" ] || { echo "compare.sh: $mpadec not built" >&2; exit 1; }
mkdir -p "$cache"

# Five minutes of a busy stereo signal: a chord with vibrato, a sweep, and noise.
if [ ! -s "$cache/source.wav" ]; then
  sox -n -r 44100 -c 2 -b 16 "$cache/source.wav" \
    synth 300 sine 220-880 sine 330 square 110 pinknoise \
    remix 1,2v0.3,4v0.3 2,3v0.2,4v0.3 tremolo 5 40 gain -6 2>/dev/null
fi
make() {  # make NAME COMMAND...
  local name=$1; shift
  [ -s "$cache/$name" ] || "$@" >/dev/null 2>&1
}
make l3-320-joint.mp3 lame --quiet -b 320 -m j "$cache/source.wav" "$cache/l3-320-joint.mp3"
make l3-128-joint.mp3 lame --quiet -b 128 -m j "$cache/source.wav" "$cache/l3-128-joint.mp3"
make l3-vbr.mp3 lame --quiet -V 2 "$cache/source.wav" "$cache/l3-vbr.mp3"
make l3-mpeg2-22k.mp3 lame --quiet --resample 22.05 -b 64 "$cache/source.wav" "$cache/l3-mpeg2-22k.mp3"
make l2-256.mp2 ffmpeg -nostdin -y -loglevel error -i "$cache/source.wav" -c:a mp2 -b:a 256k "$cache/l2-256.mp2"

# Fastest of RUNS wall-clock runs of a command, in seconds.
fastest() {
  local best=""
  for _ in $(seq "$runs"); do
    local start end t
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  printf '%.3f' "$best"
}

printf '%-20s %9s %9s %9s %12s %12s\n' file mpadec mpg123 ffmpeg mpadec/mpg123 mpadec/ffmpeg
for f in l3-320-joint.mp3 l3-128-joint.mp3 l3-vbr.mp3 l3-mpeg2-22k.mp3 l2-256.mp2; do
  in=$cache/$f
  ours=$(fastest "$mpadec" --raw "$in" /dev/null)
  theirs=$(fastest mpg123 -q -s "$in")
  ff=$(fastest ffmpeg -nostdin -loglevel error -i "$in" -f s16le -)
  printf '%-20s %8ss %8ss %8ss %12.2f %12.2f\n' "$f" "$ours" "$theirs" "$ff" \
    "$(echo "$ours / $theirs" | bc -l)" "$(echo "$ours / $ff" | bc -l)"
done
