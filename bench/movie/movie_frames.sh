#!/usr/bin/env bash
# A 1080p H.264 movie played full screen at 1920 x 1080 by the show, beside mpv decoding the same
# file with no video output, in one run: how many pictures the show rendered, painted and dropped
# (the target is at most one dropped per 10 s), and its CPU time against mpv's decode time
# (`mpv --vo=null --untimed`). mpv playing the file in real time with no video output
# (`mpv --vo=null`) gives the drops that the machine's load alone causes.
# The show runs on a private Xvfb (X11) and, when sway and grim are installed and the script
# runs as root, also as a Wayland client of a private headless sway run as `nobody`.
# Usage: bench/movie/movie_frames.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-30}
glimmora="$build/bin/glimmora"
[ -x "$glimmora" ] || { echo "movie_frames.sh: build glimmora first ($glimmora)" >&2; exit 1; }
tmp=$(mktemp -d); chmod 755 "$tmp"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$tmp"; }
trap cleanup EXIT

# The movie: 30 frames a second, High profile with CABAC (as cameras and phones write it), AAC sound.
mkdir -p "$tmp/media" "$tmp/config/Kesmaro"
ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=$seconds" \
    -f lavfi -i "sine=frequency=440:duration=$seconds" -c:v libx264 -preset veryfast -profile:v high \
    -pix_fmt yuv420p -c:a aac -b:a 128k "$tmp/media/movie.mp4"
chmod -R a+rX "$tmp"
cat > "$tmp/config/Kesmaro/Tavindo.reg" <<REG
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para]
"DataPath"="$tmp/media"
"Speed"=dword:00000000
"Sequence1"=dword:00000001
"Sequence2"=dword:00000001
"MvSize"=dword:00000001
"Stop"=dword:00000000
"Sirent"=dword:00000000
"Repeat"=dword:00000001
"Panel"=dword:00000001
"Volume"=dword:0000ffff
REG

cpu_of() {  # pid: user + system seconds so far
    awk '{ printf "%.2f", ($14 + $15) / '"$(getconf CLK_TCK)"' }' "/proc/$1/stat"
}

# Plays the movie once through in the show; prints "rendered painted dropped show_cpu server_cpu".
# $1: a label; the rest: env assignments for the show.
play_once() {
    local label=$1 server=$2; shift 2
    local log="$tmp/$label.log"
    env -i HOME="$tmp" XDG_CONFIG_HOME="$tmp/config" GLIMMORA_AUDIO=null GLIMMORA_TRACE=1 \
        GLIMMORA_TRACE_FRAMES=1 "$@" "$glimmora" s 2>"$log" &
    local show=$!
    pids+=("$show")
    # Once the movie's frame counts are out it has played to its end.
    for _ in $(seq $((seconds * 20 + 600))); do
        grep -q '^frames ' "$log" && break
        sleep 0.1
    done
    local show_cpu server_cpu=0
    show_cpu=$(cpu_of "$show")
    [ -n "$server" ] && server_cpu=$(cpu_of "$server")
    kill "$show" 2>/dev/null || true
    wait "$show" 2>/dev/null || true
    local line
    line=$(grep -m1 '^frames ' "$log" || true)
    [ -n "$line" ] || { echo "movie_frames.sh: $label: the movie did not finish" >&2; cat "$log" >&2; return 1; }
    sed -E 's/.*rendered=([0-9]+) painted=([0-9]+) dropped=([0-9]+).*/\1 \2 \3/' <<<"$line" | tr -d '\n'
    echo " $show_cpu $server_cpu"
}

report() {  # label, "rendered painted dropped show_cpu server_cpu", mpv cpu
    read -r rendered painted dropped show_cpu server_cpu <<<"$2"
    local frames=$((seconds * 30))
    awk -v l="$1" -v r="$rendered" -v p="$painted" -v d="$dropped" -v f="$frames" -v s="$seconds" \
        -v c="$show_cpu" -v x="$server_cpu" -v m="$3" 'BEGIN {
        lost = d + (r - p > 0 ? r - p : 0)
        printf "%-8s %5d frames: %5d rendered %5d painted %3d dropped by the player; %.2f lost per 10 s\n", l, f, r, p, d, 10 * lost / s
        printf "%-8s show %.2f s CPU (%.1f%% of a core), display server %.2f s; mpv --vo=null %.2f s; show / mpv %.2f\n",
               l, c, 100 * c / s, x, m, (m > 0 ? c / m : 0) }'
}

# mpv's decode alone, as fast as it goes, with no picture shown.
/usr/bin/time -f "%U %S" -o "$tmp/mpv.time" mpv --no-config --really-quiet --vo=null --ao=null --untimed \
    "$tmp/media/movie.mp4" >/dev/null 2>&1
mpv_cpu=$(awk '{ printf "%.2f", $1 + $2 }' "$tmp/mpv.time")
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); movie ${seconds} s 1920x1080 H.264 30 fps"
# mpv in real time with no picture shown: its status line (on a terminal of `script`'s) gives its
# drops at the end.
mpv_drops=$(script -qc "mpv --no-config --vo=null --ao=null \
    --term-status-msg='DROPS \${frame-drop-count} \${decoder-frame-drop-count}' '$tmp/media/movie.mp4'" /dev/null \
    2>&1 | tr '\r' '\n' | grep -a 'DROPS' | tail -n1 | awk '{ print $2 + $3 }')
awk -v d="${mpv_drops:-0}" -v s="$seconds" \
    'BEGIN { printf "mpv --vo=null in real time: %d dropped; %.2f per 10 s\n", d, 10 * d / s }'

# X11: a private Xvfb at 1920 x 1080 (openbox as the window manager, as on a desktop).
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
xvfb=$!; pids+=("$xvfb")
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
display=":$(head -n1 "$tmp/display")"
DISPLAY=$display openbox >/dev/null 2>&1 &
pids+=("$!")
sleep 1
x11=$(play_once x11 "$xvfb" DISPLAY="$display")
report x11 "$x11" "$mpv_cpu"

# Wayland: headless sway with one 1920 x 1080 output, run as nobody (sway refuses root); the show
# is its client.
if [ "$(id -u)" = 0 ] && command -v sway >/dev/null; then
    run="$tmp/run"; mkdir -p "$run"; chown nobody "$run"; chmod 700 "$run"
    cat > "$tmp/sway.conf" <<CONF
xwayland disable
default_border none
output HEADLESS-1 mode 1920x1080
exec sh -c 'echo "\$WAYLAND_DISPLAY" > $run/ready.tmp && mv $run/ready.tmp $run/ready'
CONF
    chmod a+r "$tmp/sway.conf"
    setpriv --reuid=nobody --regid=nogroup --clear-groups env -i XDG_RUNTIME_DIR="$run" HOME="$run" \
        WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=1 WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        sway -c "$tmp/sway.conf" >"$tmp/sway.log" 2>&1 &
    sway_pid=$!; pids+=("$sway_pid")
    for _ in $(seq 200); do [ -s "$run/ready" ] && break; sleep 0.1; done
    [ -s "$run/ready" ] || { echo "movie_frames.sh: sway did not come up" >&2; cat "$tmp/sway.log" >&2; exit 1; }
    mkdir -p "$tmp/client-run"; chmod 700 "$tmp/client-run"
    wl=$(play_once wayland "$sway_pid" XDG_RUNTIME_DIR="$tmp/client-run" WAYLAND_DISPLAY="$run/$(cat "$run/ready")")
    report wayland "$wl" "$mpv_cpu"
fi
