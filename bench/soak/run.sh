#!/usr/bin/env bash
# Soak: the full-screen show at its fastest pace (100 ms) over a folder of a few hundred pictures
# (24 MP JPEGs, damaged files, WMF and EMF among them) with the music repeating, under a private
# Xvfb, sampling the process's resident memory, open files and threads every few seconds.
# Usage: bench/soak/run.sh [SECONDS (default 3600)] [BUILD_DIR (default build)] [OUT_DIR]
# Writes OUT_DIR/samples.csv, OUT_DIR/trace.log and OUT_DIR/summary.txt (first minute against the
# last). Not a ctest: it runs as long as it is told to. Environment: SOAK_INTERVAL (seconds between
# samples, default 5), SOAK_MEDIA (a media folder made by an earlier run, reused as it is),
# SOAK_HEAPTRACK=1 (run the show under heaptrack; its profile lands in OUT_DIR).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../.." && pwd)
seconds=${1:-3600}
build=${2:-build}
out=${3:-$(mktemp -d "${TMPDIR:-/tmp}/glimmora-soak.XXXXXX")}
interval=${SOAK_INTERVAL:-5}
bin="$top/$build/bin/glimmora"
[ -x "$bin" ] || { echo "soak: build glimmora first ($bin)" >&2; exit 1; }
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/glimmora-soak-work.XXXXXX")
xvfb=
show=
cleanup() {
    [ -n "$show" ] && kill "$show" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# --- The media folder -------------------------------------------------------------------------
make_media() {
    local m=$1 tmp="$work/gen"
    mkdir -p "$m" "$tmp"
    # Photographs' sizes: a few distinct 24 MP JPEGs (6000 x 4000), each under several names.
    for k in 1 2 3; do
        convert -size 6000x4000 gradient:"#1b263b"-"#e0a458" -fill "#ffffff60" \
            -draw "circle $((1500 * k)),2000 $((1500 * k)),$((600 + 300 * k))" -quality 85 "$tmp/big$k.jpg"
        for c in 1 2 3 4 5; do cp "$tmp/big$k.jpg" "$m/big${k}_$c.jpg"; done
    done
    # Ordinary pictures: screen-sized JPEGs, BMPs, GIFs and icons.
    for k in $(seq 1 12); do
        convert -size 1600x1000 gradient:"#0b2a4a"-"#$(printf '%02x' $((k * 20)))a33d" \
            -fill "#ffffff80" -draw "circle 800,500 800,$((100 + k * 20))" -quality 88 "$tmp/p$k.jpg"
        for c in $(seq 1 14); do cp "$tmp/p$k.jpg" "$m/photo${k}_$c.jpg"; done
    done
    for k in $(seq 1 20); do
        convert -size $((320 + 16 * k))x$((240 + 12 * k)) -seed "$k" plasma:"#2d6a4f"-"#95d5b2" "BMP3:$m/plasma$k.bmp"
    done
    for k in $(seq 1 10); do
        convert -size 480x480 radial-gradient:"#ffd166"-"#ef476f" -fill "#073b4c" \
            -draw "rectangle $((10 * k)),140 340,340" "$m/tile$k.gif"
        convert -size 64x64 xc:none -fill "#118ab2" -draw "circle 32,32 32,$((4 + k))" "$m/icon$k.ico"
    done
    # Metafiles.
    /usr/bin/python3 "$here/make_metafiles.py" "$m" 40
    # Damaged files: truncated at several points, empty, foreign bytes under picture names,
    # a corrupted middle, a BMP header promising more than it holds.
    local sizes=(0 2 100 1000 20000 200000)
    for k in "${!sizes[@]}"; do
        head -c "${sizes[$k]}" "$tmp/p$((k + 1)).jpg" > "$m/cut$k.jpg"
        head -c "${sizes[$k]}" "$tmp/big1.jpg" > "$m/bigcut$k.jpg"
        head -c "${sizes[$k]}" "$m/plasma$((k + 1)).bmp" > "$m/cut$k.bmp"
    done
    head -c 300 "$m/meta000.wmf" > "$m/cut.wmf"
    head -c 120 "$m/meta001.emf" > "$m/cut.emf"
    for k in 1 2 3 4; do
        head -c $((5000 * k)) /dev/urandom > "$m/noise$k.jpg"
        head -c $((700 * k)) /dev/urandom > "$m/noise$k.gif"
        cp "$tmp/p$k.jpg" "$m/garbled$k.jpg"
        dd if=/dev/urandom of="$m/garbled$k.jpg" bs=1 seek=$((3000 + 1000 * k)) count=4000 conv=notrunc status=none
    done
    # Music: three short tracks, two MP3s and a WAV, played over and over.
    sox -n -r 44100 -c 2 "$tmp/a.wav" synth 6 pluck C4 pluck E4 fade 0 6 1 gain -10
    lame --quiet -b 128 "$tmp/a.wav" "$m/music1.mp3"
    sox -n -r 22050 -c 1 "$tmp/b.wav" synth 4 sine 330 gain -12
    lame --quiet -b 64 "$tmp/b.wav" "$m/music2.mp3"
    sox -n -r 44100 -c 2 -b 16 "$m/music3.wav" synth 5 pinknoise gain -20
}

if [ -n "${SOAK_MEDIA:-}" ]; then
    media=$SOAK_MEDIA
else
    media="$out/media"
    rm -rf "$media"
    make_media "$media"
fi
pictures=$(find "$media" -maxdepth 1 -type f \( -iname '*.jpg' -o -iname '*.bmp' -o -iname '*.gif' -o -iname '*.ico' \
    -o -iname '*.wmf' -o -iname '*.emf' \) | wc -l)

# --- Settings: pace 100 ms, name order, caption on, music repeating, no input ends the show ----
mkdir -p "$work/config/Kesmaro"
cat > "$work/config/Kesmaro/Tavindo.reg" <<REG
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para]
"Speed"=dword:00000064
"Volume"=dword:00000050
"DataPath"="$media"
"Sequence1"=dword:00000001
"Sequence2"=dword:00000001
"MvSize"=dword:00000001
"Stop"=dword:00000000
"Sirent"=dword:00000000
"Repeat"=dword:00000001
"Panel"=dword:00000001
REG
export XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export GLIMMORA_TRACE=1 GLIMMORA_AUDIO=null

# --- A private X server -----------------------------------------------------------------------
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -dpi 96 -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
read -r number < "$work/display"
export DISPLAY=":$number"

# --- The run ----------------------------------------------------------------------------------
commit=$(git -C "$top" rev-parse --short HEAD 2>/dev/null || echo unknown)
if [ -n "${SOAK_HEAPTRACK:-}" ]; then
    heaptrack -o "$out/heaptrack" "$bin" s 2> "$out/trace.log" > "$out/heaptrack.out" &
    wrapper=$!
    # The samples are of the show itself, heaptrack's child.
    for _ in $(seq 1 100); do
        show=$(pgrep -P "$wrapper" -x glimmora || true)
        [ -n "$show" ] && break
        sleep 0.1
    done
    [ -n "$show" ] || { echo "soak: glimmora did not start under heaptrack" >&2; exit 1; }
else
    "$bin" s 2> "$out/trace.log" &
    show=$!
fi
csv="$out/samples.csv"
echo "seconds,rss_kib,fds,threads,slides,skips,tracks,cpu_s" > "$csv"
tick=$(getconf CLK_TCK)
start=$(date +%s)
sample() {
    local now rss fds threads slides skips tracks cpu
    now=$(( $(date +%s) - start ))
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$show/status" 2>/dev/null) || return 1
    [ -n "$rss" ] || return 1
    fds=$(find "/proc/$show/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
    threads=$(find "/proc/$show/task" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
    slides=$(grep -c '^slide ' "$out/trace.log" || true)
    skips=$(grep -c '^skip ' "$out/trace.log" || true)
    tracks=$(grep -c '^track ' "$out/trace.log" || true)
    # utime + stime of the whole process (fields 14 and 15; the name holds no blank).
    cpu=$(awk -v tick="$tick" '{ printf "%.1f", ($14 + $15) / tick }' "/proc/$show/stat" 2>/dev/null) || return 1
    echo "$now,$rss,$fds,$threads,$slides,$skips,$tracks,$cpu" >> "$csv"
}
while :; do
    sleep "$interval"
    if ! kill -0 "$show" 2>/dev/null || ! sample; then
        echo "soak: glimmora ended early after $(( $(date +%s) - start )) s" >&2
        break
    fi
    [ $(( $(date +%s) - start )) -ge "$seconds" ] && break
done
status=0
if kill -0 "$show" 2>/dev/null; then
    kill -TERM "$show"
    if [ -n "${wrapper:-}" ]; then wait "$wrapper" || true; else wait "$show" || true; fi
else
    if [ -n "${wrapper:-}" ]; then wait "$wrapper" || status=$?; else wait "$show" || status=$?; fi
    echo "soak: exit status $status" >&2
    status=1
fi
show=

# --- Summary: the first minute against the last ------------------------------------------------
{
    echo "soak of $seconds s: $pictures pictures in $media, pace 100 ms, music repeating (null sink)"
    echo "binary: $bin (source at $commit when the run began)"
    awk -F, 'NR > 1 { n++; t[n] = $1; r[n] = $2; f[n] = $3; h[n] = $4; s[n] = $5; k[n] = $6; m[n] = $7; u[n] = $8 }
    END {
        if (n == 0) { print "no samples"; exit 1 }
        last = t[n]
        # A short run lets the two windows overlap; each sample counts in every window it falls in.
        for (i = 1; i <= n; i++) {
            split((t[i] <= 60 ? "first" : "") " " (t[i] > last - 60 ? "last" : ""), ws, " ")
            for (j in ws) {
                w = ws[j]
                if (w == "") continue
                c[w]++; rs[w] += r[i]; fs[w] += f[i]; hs[w] += h[i]
                if (r[i] > rx[w]) rx[w] = r[i]; if (f[i] > fx[w]) fx[w] = f[i]; if (h[i] > hx[w]) hx[w] = h[i]
            }
        }
        for (i = 1; i <= n; i++) { if (r[i] > peak) peak = r[i]; if (f[i] > fpeak) fpeak = f[i]; if (h[i] > hpeak) hpeak = h[i] }
        printf "samples: %d over %d s; slides shown %d, skipped %d, tracks opened %d; CPU %.0f s (%.0f %% of a core)\n", n, last, s[n], k[n], m[n], u[n], (last > 0 ? 100 * u[n] / last : 0)
        printf "%-22s %14s %14s %10s\n", "", "first minute", "last minute", "whole run"
        printf "%-22s %14.0f %14.0f %10s\n", "VmRSS KiB (mean)", rs["first"] / c["first"], rs["last"] / c["last"], ""
        printf "%-22s %14d %14d %10d\n", "VmRSS KiB (max)", rx["first"], rx["last"], peak
        printf "%-22s %14.1f %14.1f %10s\n", "open fds (mean)", fs["first"] / c["first"], fs["last"] / c["last"], ""
        printf "%-22s %14d %14d %10d\n", "open fds (max)", fx["first"], fx["last"], fpeak
        printf "%-22s %14.1f %14.1f %10s\n", "threads (mean)", hs["first"] / c["first"], hs["last"] / c["last"], ""
        printf "%-22s %14d %14d %10d\n", "threads (max)", hx["first"], hx["last"], hpeak
    }' "$csv"
    # RSS rises and falls with the picture at hand; the trend shows in the means of longer windows.
    awk -F, -v seconds="$seconds" 'BEGIN { span = seconds / 6 < 60 ? 60 : int(seconds / 6) }
    NR > 1 { w = int(($1 - 1) / span); n[w]++; s[w] += $2; if (!(w in lo) || $2 < lo[w]) lo[w] = $2; if ($2 > hi[w]) hi[w] = $2
             if (!(w in fl) || $3 < fl[w]) fl[w] = $3; if ($3 > fh[w]) fh[w] = $3
             if (!(w in tl) || $4 < tl[w]) tl[w] = $4; if ($4 > th[w]) th[w] = $4 }
    END {
        printf "per %d s: VmRSS MiB min / mean / max, open fds, threads\n", span
        for (w = 0; w in n; w++)
            printf "  %5d-%5d s  %4d / %4.0f / %4d   fds %d-%d   threads %d-%d\n", w * span, (w + 1) * span,
                lo[w] / 1024, s[w] / n[w] / 1024, hi[w] / 1024, fl[w], fh[w], tl[w], th[w]
    }' "$csv"
} | tee "$out/summary.txt"
echo "soak: samples in $csv, trace in $out/trace.log"
exit "$status"
