#!/usr/bin/env bash
# Photos as a camera writes them, on a 1920 x 1080 Xvfb, in one run:
#  - photo-like JPEGs (grain, so they cost what a camera's do: 24 MP files of 15-20 MB and 12 MP
#    files of about 5 MB), every one with Exif orientation 6, at the fastest pace (100 ms), beside
#    feh (--auto-rotate, full screen, 0.1 s delay) on the same files: time and CPU per slide, peak RSS;
#  - a 12 MP HEIC (4032 x 3024) at the 1 s pace (slides late) and at 100 ms, beside heif-convert's
#    time for the same file;
#  - with SubFolders on, the time from launch to the first picture on a tree of 100,000 files in
#    1,000 folders (warm cache: the tree is listed once before).
# Usage: bench/slideshow/photo_bench.sh [BUILD_DIR] [SLIDES]   (files are kept in BUILD_DIR/bench-photos)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
slides=${2:-24}
data=$build/bench-photos
work=$(mktemp -d)
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

# Four distinct pictures per size, each under several names.
make_set() {  # name width height quality
  local dir=$data/$1
  [ -f "$dir/done" ] && return
  mkdir -p "$dir"
  for i in 1 2 3 4; do
    convert -size "$2x$3" -seed "$i" plasma:fractal -attenuate 0.35 +noise Gaussian -quality "$4" "$dir/p$i.jpg"
    exiftool -q -overwrite_original -Orientation#=6 "$dir/p$i.jpg"
  done
  touch "$dir/done"
}
make_set jpeg24 6000 4000 95
make_set jpeg12 4032 3024 90
if [ ! -f "$data/heic12/done" ]; then
  mkdir -p "$data/heic12"
  convert -size 4032x3024 -seed 5 plasma:fractal -attenuate 0.2 +noise Gaussian "PNG24:$work/h.png"
  heif-enc -q 80 "$work/h.png" -o "$data/heic12/photo.heic" >/dev/null
  touch "$data/heic12/done"
fi

folder_of() {  # set -> a folder of $slides files
  local f=$work/show-$1
  rm -rf "$f"; mkdir -p "$f"
  local files=("$data/$1"/*.jpg "$data/$1"/*.heic)
  local n=0
  for ((k = 0; k < slides; k++)); do
    for src in "${files[@]}"; do [ -f "$src" ] || continue; ln -s "$src" "$f/$(printf %03d $n).${src##*.}"; n=$((n + 1)); [ $n -ge "$slides" ] && break; done
    [ $n -ge "$slides" ] && break
  done
  echo "$f"
}

# Ours: time between painted slides (median), CPU per slide, peak RSS (VmHWM).
write_settings() {  # folder pace subfolders
  rm -rf "$work/cfg"; mkdir -p "$work/cfg/Kesmaro"
  printf 'REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Kesmaro\\Tavindo\\Para]\n"DataPath"="%s"\n"Speed"=dword:%08x\n"Sequence1"=dword:00000001\n"Stop"=dword:00000000\n"Panel"=dword:00000000\n"Sirent"=dword:00000001\n"SubFolders"=dword:%08x\n' \
    "$1" "$2" "${3:-0}" > "$work/cfg/Kesmaro/Tavindo.reg"
}

run_ours() {  # folder pace(Speed) -> "median_ms cpu_ms rss_mb late"
  local folder=$1 pace=$2 cfg=$work/cfg
  write_settings "$folder" "$pace"
  local interval=$(( (100 - pace) * 100 ))
  XDG_CONFIG_HOME=$cfg GLIMMORA_TRACE=1 GLIMMORA_AUDIO=null "$build/bin/glimmora" s 2> >(
    while IFS= read -r line; do echo "$(date +%s%N) $line"; done > "$work/trace") &
  local pid=$!
  local want=$((slides + 1)) hwm=0
  for _ in $(seq 6000); do
    [ "$(grep -c ' slide ' "$work/trace" 2>/dev/null || true)" -ge "$want" ] && break
    local h; h=$(awk '/VmHWM/ {print $2}' /proc/$pid/status 2>/dev/null || echo 0)
    sleep 0.05
  done
  hwm=$(awk '/VmHWM/ {print $2}' /proc/$pid/status)
  local ticks; ticks=$(awk '{print $14 + $15}' /proc/$pid/stat)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  sleep 0.2
  grep ' slide ' "$work/trace" | awk -v n="$want" -v hz="$(getconf CLK_TCK)" -v ticks="$ticks" -v hwm="$hwm" -v iv="$interval" '
    NR <= n { t[NR] = $1 }
    END {
      m = 0; late = 0
      for (i = 2; i <= n; i++) { d[++m] = (t[i] - t[i-1]) / 1e6; if (d[m] > iv * 1.1) late++ }
      asort(d)
      printf "%.1f %.0f %.0f %d", d[int((m + 1) / 2)], ticks * 1000 / hz / (n - 1), hwm / 1024, late
    }'
}

# feh: whole run's wall and CPU time per slide, peak RSS.
run_feh() {  # folder -> "ms_per_slide cpu_ms rss_mb"
  /usr/bin/time -f "%e %U %S %M" -o "$work/feh" feh -F -Z --auto-rotate --hide-pointer --slideshow-delay 0.1 \
    --cycle-once "$1" >/dev/null 2>&1 || true
  awk -v n="$slides" '{ printf "%.1f %.0f %.0f", $1 * 1000 / n, ($2 + $3) * 1000 / n, $4 / 1024 }' "$work/feh"
}

echo "| | ours: time per slide | ours: CPU per slide | ours: peak RSS | feh: time per slide | feh: CPU per slide | feh: peak RSS |"
echo "|---|---|---|---|---|---|---|"
for set in jpeg24 jpeg12; do
  folder=$(folder_of $set)
  read -r med cpu rss _ <<<"$(run_ours "$folder" 99)"
  read -r fms fcpu frss <<<"$(run_feh "$folder")"
  size=$(du -m "$data/$set/p1.jpg" | cut -f1)
  echo "| ${set#jpeg} MP (${size} MB files, orientation 6) | $med ms median at the 100 ms pace | $cpu ms | $rss MB | $fms ms | $fcpu ms | $frss MB |"
done

folder=$(folder_of heic12)
read -r med1 _ rss1 late1 <<<"$(run_ours "$folder" 90)"
read -r med100 cpu100 rss100 late100 <<<"$(run_ours "$folder" 99)"
start=$(date +%s%N)
heif-convert "$data/heic12/photo.heic" "$work/out.jpg" >/dev/null
hc=$(( ($(date +%s%N) - start) / 1000000 ))
echo
echo "| 12 MP HEIC | ours at 1 s | ours at 100 ms | heif-convert (to JPEG) |"
echo "|---|---|---|---|"
echo "| time per slide (median) | $med1 ms, $late1 of $slides late | $med100 ms ($cpu100 ms CPU, $rss100 MB peak RSS) | $hc ms |"

tree=$data/tree
if [ ! -f "$tree/done" ]; then
  mkdir -p "$tree"
  convert -size 64x48 xc:orange "$work/small.jpg"
  for ((d = 0; d < 1000; d++)); do
    mkdir -p "$tree/$((d / 100))/$d"
    for ((f = 0; f < 100; f++)); do ln "$work/small.jpg" "$tree/$((d / 100))/$d/$f.jpg"; done
  done
  touch "$tree/done"
fi
find "$tree" >/dev/null
write_settings "$tree" 50 1
start=$(date +%s%N)
XDG_CONFIG_HOME=$work/cfg GLIMMORA_TRACE=1 GLIMMORA_AUDIO=null "$build/bin/glimmora" s 2>"$work/tree-trace" &
pid=$!
for _ in $(seq 2000); do grep -q '^slide 0 ' "$work/tree-trace" && break; sleep 0.005; done
first=$(( ($(date +%s%N) - start) / 1000000 ))
kill "$pid"; wait "$pid" 2>/dev/null || true
echo
echo "SubFolders on, $(find "$tree" -name '*.jpg' | wc -l) files in $(find "$tree" -mindepth 2 -type d | wc -l) folders: first picture after $first ms ($(head -n1 "$work/tree-trace"))"
