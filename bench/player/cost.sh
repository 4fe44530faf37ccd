#!/usr/bin/env bash
# The music's cost: CPU of a minute of 320 kbit/s MP3 playback through the null device, and the
# peak heap over a long repeat run (heaptrack). Usage: bench/player/cost.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
bin="$build/bin/music_cost"
[ -x "$bin" ] || { echo "cost.sh: build music_cost first ($bin)" >&2; exit 1; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

# A minute of joint-stereo music-like sound at 320 kbit/s, 44.1 kHz.
sox -n -r 44100 -c 2 -b 16 "$tmp/src.wav" synth 62 pinknoise sine 440 vol 0.4
lame --quiet -b 320 "$tmp/src.wav" "$tmp/minute.mp3"

echo "== CPU: 60 s of a 320 kbit/s MP3 through GLIMMORA_AUDIO=null"
GLIMMORA_AUDIO=null /usr/bin/time -f "%U %S %e %M" -o "$tmp/time" "$bin" 60 "$tmp" minute.mp3
read -r user sys elapsed maxrss < "$tmp/time"
awk -v u="$user" -v s="$sys" -v e="$elapsed" -v m="$maxrss" \
    'BEGIN { printf "user %.2f s, sys %.2f s, elapsed %.2f s: %.2f %% of one core; max RSS %d KiB\n", u, s, e, 100 * (u + s) / e, m }'

echo "== Memory: 3 tracks of 5 s (MP3, 16-bit WAV, 8-bit WAV) with repeat, for 90 s, under heaptrack"
sox "$tmp/src.wav" -r 44100 "$tmp/a.wav" trim 0 5
sox "$tmp/src.wav" -r 22050 -c 1 -b 8 "$tmp/c.wav" trim 0 5
sox "$tmp/src.wav" "$tmp/b5.wav" trim 0 5 && lame --quiet -b 320 "$tmp/b5.wav" "$tmp/b.mp3"
if command -v heaptrack >/dev/null; then
    GLIMMORA_AUDIO=null heaptrack -o "$tmp/heap" "$bin" 90 "$tmp" --repeat a.wav b.mp3 c.wav >/dev/null 2>&1
    heaptrack_print "$tmp"/heap*.zst 2>/dev/null | grep -E "^(peak heap memory consumption|peak RSS|total memory leaked|calls to allocation functions)" || true
    # Heap in use over time: the same level at every turn of the list means nothing accumulates.
    heaptrack_print "$tmp"/heap*.zst --print-massif "$tmp/massif.out" >/dev/null 2>&1 || true
    if [ -s "$tmp/massif.out" ]; then
        awk -F= '/^time=/{t=$2} /^mem_heap_B=/{printf "%s %s\n", t, $2}' "$tmp/massif.out" |
            awk '{ s = int($1 / 15); if ($2 > max[s]) max[s] = $2 } END { for (i in max) printf "  %3d-%3d s: heap peak %d bytes\n", i * 15, i * 15 + 15, max[i] }' | sort -n
    fi
else
    echo "heaptrack is not installed"
fi
