#!/usr/bin/env bash
# Photos as a camera writes them, on a 1920 x 1080 Xvfb, in one run:
#  - photo-like JPEGs (grain, so they cost what a camera's do: 24 MP files of 15-20 MB and 12 MP
#    files of about 5 MB), every one with Exif orientation 6, at the fastest pace (100 ms), beside
#    feh (full screen, zoomed to fit, 0.1 s delay) on the same files: time and CPU per slide, peak RSS;
#  - a 12 MP HEIC (4032 x 3024) at the 1 s pace (slides late) and at 100 ms, beside heif-convert's
#    time for the same file: one of a phone's size (2.4 MB: a soft picture with fine grain at
#    heif-enc quality 67; a phone's 12 MP HEIC is 1.5-3.5 MB), then a grainy one (8.9 MB at quality
#    80) that costs libde265 about twice as much;
#  - with SubFolders on, the time from launch to the first picture on a tree of 100,000 files in
#    1,000 folders (warm cache: the tree is listed once before), beside a launch on one folder of
#    100 of them and feh's recursive, name-sorted start on the same tree (TREE_LAUNCHES each, 5;
#    BASE_BUILD names another build of ours to launch on the tree in the same run).
# Usage: bench/slideshow/photo_bench.sh [BUILD_DIR] [SLIDES] [PARTS]   (files are kept in BUILD_DIR/bench-photos;
#        PARTS is any of "jpeg heic tree", all three by default)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
slides=${2:-24}
parts=" ${3:-jpeg heic tree} "
data=$build/bench-photos
work=$(mktemp -d)
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# -noreset: the server would reset each time its last client leaves, and a program started
# meanwhile could find no display.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

# Four distinct pictures per size, each under several names. The marker holds the parameters, so
# a set made with other ones is made again.
make_set() {  # name width height quality
  local dir=$data/$1 made="$2x$3 q$4"
  [ "$(cat "$dir/done" 2>/dev/null)" = "$made" ] && return
  rm -rf "$dir"; mkdir -p "$dir"
  for i in 1 2 3 4; do
    nice convert -size "$2x$3" -seed "$i" plasma:fractal -attenuate 0.35 +noise Gaussian -quality "$4" "$dir/p$i.jpg"
    exiftool -q -overwrite_original -Orientation#=6 "$dir/p$i.jpg"
  done
  echo "$made" > "$dir/done"
}
[[ $parts == *" jpeg "* ]] && make_set jpeg24 6000 4000 94 && make_set jpeg12 4032 3024 90
make_heic() {  # name quality blur grain
  local dir=$data/$1 made="q$2 blur $3 grain $4"
  [ "$(cat "$dir/done" 2>/dev/null)" = "$made" ] && return
  rm -rf "$dir"; mkdir -p "$dir"
  nice convert -size 4032x3024 -seed 5 plasma:fractal -blur "0x$3" -attenuate "$4" +noise Gaussian "PNG24:$work/h.png"
  nice heif-enc -q "$2" "$work/h.png" -o "$dir/photo.heic" >/dev/null
  echo "$made" > "$dir/done"
}
[[ $parts == *" heic "* ]] && make_heic heic12 67 1 0.05 && make_heic heic12grainy 80 0 0.2

folder_of() {  # set count -> a folder of `count` files
  local f=$work/show-$1
  rm -rf "$f"; mkdir -p "$f"
  local files=("$data/$1"/*.jpg "$data/$1"/*.heic)
  local n=0
  while [ $n -lt "$2" ]; do
    for src in "${files[@]}"; do [ -f "$src" ] || continue; ln -s "$src" "$f/$(printf %03d $n).${src##*.}"; n=$((n + 1)); [ $n -ge "$2" ] && break; done
  done
  echo "$f"
}

write_settings() {  # folder pace subfolders
  rm -rf "$work/cfg"; mkdir -p "$work/cfg/Kesmaro"
  printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para]\n"DataPath"="%s"\n"Speed"=dword:%08x\n"Sequence1"=dword:00000001\n"Stop"=dword:00000000\n"Panel"=dword:00000000\n"Sirent"=dword:00000001\n"SubFolders"=dword:%08x\n' \
    "$1" "$2" "${3:-0}" > "$work/cfg/Kesmaro/Tavindo.reg"
}

# Both programs are measured the same way. The moment each slide is on the screen is stamped (ours:
# its `slide` trace line; feh: its window title, which names each picture after it is drawn).
# When the last slide wanted is on, the process's CPU time and peak resident memory (VmHWM) are
# read from /proc and it is ended. Time per slide is the median between slides, leaving out the
# first slide (ours is stamped from launch, feh's from when its window is found); CPU per slide is
# the whole run's CPU, start-up included, over the slides shown.
measure() {  # pid stamps-file interval_ms -> "median_ms cpu_ms rss_mb late"
  local pid=$1 stamps=$2 interval=$3 want=$((slides + 2))
  for _ in $(seq 6000); do
    [ "$(wc -l <"$stamps" 2>/dev/null || echo 0)" -ge "$want" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.02
  done
  local hwm ticks
  hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
  ticks=$(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo 0)
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  sleep 0.2
  # Gaps between slides from the third on, in ms, sorted; the median is the middle one.
  local gaps got late median
  gaps=$(head -n "$want" "$stamps" | awk 'NR > 2 { printf "%.1f\n", ($1 - prev) * 1000 } { prev = $1 }' | sort -n)
  got=$(head -n "$want" "$stamps" | wc -l)
  if [ -z "$gaps" ]; then echo "- - - -"; return; fi
  late=$(awk -v iv="$interval" '$1 > iv * 1.1' <<<"$gaps" | wc -l)
  median=$(awk '{ d[NR] = $1 } END { print d[int((NR + 1) / 2)] }' <<<"$gaps")
  awk -v m="$median" -v ticks="$ticks" -v hz="$(getconf CLK_TCK)" -v got="$got" -v hwm="$hwm" -v late="$late" \
    'BEGIN { printf "%s %.0f %.0f %d", m, ticks * 1000 / hz / (got - 1), hwm / 1024, late }'
}

stamp_lines() {  # pattern -> each matching line of stdin as the time it came, in seconds
  while IFS= read -r line; do [[ $line == $1 ]] && echo "$EPOCHREALTIME"; done
}

run_ours() {  # folder pace(Speed) -> "median_ms cpu_ms rss_mb late"
  # Warm cache: a cold 20 MB read on a busy disk can stand still past the show's read patience.
  cat "$1"/* >/dev/null
  write_settings "$1" "$2"
  : >"$work/stamps"
  XDG_CONFIG_HOME=$work/cfg GLIMMORA_TRACE=1 GLIMMORA_AUDIO=null "$build/bin/glimmora" s \
    2> >(stamp_lines 'slide *' >"$work/stamps") &
  measure $! "$work/stamps" $(( (100 - $2) * 100 ))
}

run_feh() {  # folder -> "median_ms cpu_ms rss_mb late"
  cat "$1"/* >/dev/null
  : >"$work/stamps"
  # Imlib2 1.10 turns pictures by their Exif orientation itself (feh's --auto-rotate is off in
  # this build for that reason). feh quits after its last slide should the wait below miss it.
  feh -F -Z --hide-pointer --slideshow-delay 0.1 --on-last-slide quit "$1" >/dev/null 2>&1 &
  local pid=$!
  local win
  win=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n1)
  [ -n "$win" ] && xprop -spy -id "$win" WM_NAME 2>/dev/null | stamp_lines 'WM_NAME*' >"$work/stamps" &
  local spy=$!
  measure "$pid" "$work/stamps" 100
  kill "$spy" 2>/dev/null || true
}

ratio_of() {  # a b -> a / b to two places, "-" without a b
  awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'
}

uptime
if [[ $parts == *" jpeg "* ]]; then
  echo "| | ours: time per slide | ours: CPU per slide | ours: peak RSS | feh: time per slide | feh: CPU per slide | feh: peak RSS | time ours / feh |"
  echo "|---|---|---|---|---|---|---|---|"
  for set in jpeg24 jpeg12; do
    folder=$(folder_of $set $((slides + 8)))
    read -r med cpu rss late <<<"$(run_ours "$folder" 99)"
    read -r fms fcpu frss _ <<<"$(run_feh "$folder")"
    size=$(du -m "$data/$set/p1.jpg" | cut -f1)
    ratio=$(ratio_of "$med" "$fms")
    echo "| ${set#jpeg} MP (${size} MB files, orientation 6) | $med ms median at the 100 ms pace ($late late) | $cpu ms | $rss MB | $fms ms | $fcpu ms | $frss MB | $ratio |"
  done
  echo
fi

if [[ $parts == *" heic "* ]]; then
  echo "| 12 MP HEIC | ours at 1 s | ours at 100 ms | heif-convert (to JPEG) | ours at 100 ms / heif-convert |"
  echo "|---|---|---|---|---|"
  for set in heic12 heic12grainy; do
    folder=$(folder_of $set $((slides + 8)))
    read -r med1 _ rss1 late1 <<<"$(run_ours "$folder" 90)"
    read -r med100 cpu100 rss100 late100 <<<"$(run_ours "$folder" 99)"
    start=$(date +%s%N)
    heif-convert "$data/$set/photo.heic" "$work/out.jpg" >/dev/null
    hc=$(( ($(date +%s%N) - start) / 1000000 ))
    size=$(awk -v b="$(stat -c %s "$data/$set/photo.heic")" 'BEGIN { printf "%.1f", b / 1000000 }')
    ratio=$(ratio_of "$med100" "$hc")
    echo "| ${size} MB file, time per slide (median) | $med1 ms, $late1 of $slides late | $med100 ms ($cpu100 ms CPU, $rss100 MB peak RSS) | $hc ms | $ratio |"
  done
  echo
fi

if [[ $parts == *" tree "* ]]; then
  tree=$data/tree
  if [ ! -f "$tree/done" ]; then
    rm -rf "$tree"; mkdir -p "$tree"
    convert -size 64x48 xc:orange "$work/small.jpg"
    # Files of their own (one inode cannot have 100,000 links), written by one process.
    /usr/bin/python3 -c '
import os, sys
tree, src = sys.argv[1], open(sys.argv[2], "rb").read()
for d in range(1000):
    folder = os.path.join(tree, str(d // 100), str(d))
    os.makedirs(folder)
    for f in range(100):
        with open(os.path.join(folder, "%d.jpg" % f), "wb") as out: out.write(src)
' "$tree" "$work/small.jpg"
    touch "$tree/done"
  fi
  find "$tree" >/dev/null
  # Launch to first picture, each program started afresh, the three interleaved so that a change
  # in the machine's load falls on all of them; the median of TREE_LAUNCHES launches each.
  first_ours() {  # folder subfolders [bin dir] -> ms from launch to the first slide's trace line
    write_settings "$1" 50 "$2"
    local start pid
    start=$(date +%s%N)
    XDG_CONFIG_HOME=$work/cfg GLIMMORA_TRACE=1 GLIMMORA_AUDIO=null "${3:-$build/bin}/glimmora" s 2>"$work/tree-trace" &
    pid=$!
    for _ in $(seq 12000); do grep -q "^slide 0 " "$work/tree-trace" && break; kill -0 "$pid" 2>/dev/null || break; sleep 0.005; done
    echo $(( ($(date +%s%N) - start) / 1000000 ))
    kill "$pid" 2>/dev/null || echo "glimmora ended by itself:" "$(tail -n 3 "$work/tree-trace")" >&2; wait "$pid" 2>/dev/null || true
  }
  first_feh() {  # tree -> ms from launch to feh's window (made with its first picture)
    local start pid
    start=$(date +%s%N)
    feh -F -r --sort filename --hide-pointer "$1" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 6000); do xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1 && break; sleep 0.01; done
    echo $(( ($(date +%s%N) - start) / 1000000 ))
    kill "$pid" 2>/dev/null || echo "feh ended by itself" >&2; wait "$pid" 2>/dev/null || true
  }
  median() { sort -n | awk '{ d[NR] = $1 } END { print d[int((NR + 1) / 2)] }'; }
  : >"$work/t-tree"; : >"$work/t-one"; : >"$work/t-feh"; : >"$work/t-base"
  for _ in $(seq "${TREE_LAUNCHES:-5}"); do
    first_ours "$tree" 1 >>"$work/t-tree"
    # BASE_BUILD: another build of ours (an earlier source) on the tree, in the same run.
    [ -n "${BASE_BUILD:-}" ] && first_ours "$tree" 1 "$BASE_BUILD/bin" >>"$work/t-base"
    first_ours "$tree/0/0" 0 >>"$work/t-one"
    first_feh "$tree" >>"$work/t-feh"
  done
  tree_ms=$(median <"$work/t-tree"); one_ms=$(median <"$work/t-one"); feh_ms=$(median <"$work/t-feh")
  echo "| launch to first picture (median of ${TREE_LAUNCHES:-5}) | ours | ours / feh |"
  echo "|---|---|---|"
  echo "| tree of $(find "$tree" -name '*.jpg' | wc -l) files in $(find "$tree" -mindepth 2 -type d | wc -l) folders, SubFolders on, name order | $tree_ms ms ($(tr '\n' ' ' <"$work/t-tree")) | $(awk -v a="$tree_ms" -v b="$feh_ms" 'BEGIN { printf "%.2f", a / b }') |"
  echo "| one folder of 100 of them, SubFolders off | $one_ms ms ($(tr '\n' ' ' <"$work/t-one")) | |"
  echo "| feh -r --sort filename on the tree | $feh_ms ms ($(tr '\n' ' ' <"$work/t-feh")) | |"
  [ -s "$work/t-base" ] && echo "| the tree, $BASE_BUILD | $(median <"$work/t-base") ms ($(tr '\n' ' ' <"$work/t-base")) | |"
  uptime
fi
