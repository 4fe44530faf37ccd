#!/usr/bin/env bash
# Makes the demo folder resources/demo from generated content only: pictures in several formats
# and sizes (one JPEG with an Exif date taken) and a short piece of music as MP3 and WAV.
# Usage: tools/demo/make_demo_media.sh [OUTPUT_DIR]   (default: resources/demo)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=${1:-"$here/../../resources/demo"}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Pictures: gradients and shapes drawn by ImageMagick, each a different format and size.
convert -size 1600x1000 gradient:'#0b2a4a'-'#e8a33d' -fill '#ffffff80' -draw 'circle 800,500 800,180' \
        -quality 88 "$tmp/sunset.jpg"
python3 "$here/add_exif_date.py" "$tmp/sunset.jpg" "$out/01 夕焼け.jpg" "2007:10:25 01:29:51"
convert -size 640x400 -seed 7 plasma:'#2d6a4f'-'#95d5b2' -colors 200 -type Palette "BMP3:$out/02 forest.bmp"
convert -size 480x480 radial-gradient:'#ffd166'-'#ef476f' -fill '#073b4c' -draw 'rectangle 140,140 340,340' \
        "$out/03 tile.gif"
convert -size 256x256 xc:none -fill '#118ab2' -draw 'roundrectangle 16,16 240,240 40,40' \
        -fill white -draw 'circle 128,128 128,72' "$out/04 icon.ico"
convert -size 2400x900 gradient:'#1b263b'-'#778da9' -fill '#e0e1dd' -draw 'polygon 0,900 700,300 1300,900' \
        -draw 'polygon 900,900 1700,200 2400,900' -quality 85 "$out/05 mountains.jpg"
python3 "$here/make_metafile.py" "$out/06 shapes.wmf"

# Music: a short tune in two formats.
notes=()
for n in C4 E4 G4 C5 A3 C4 E4 A4 F3 A3 C4 F4 G3 B3 D4 G4; do
  sox -n -r 44100 -c 2 "$tmp/note$n${#notes[@]}.wav" synth 0.5 pluck "$n" fade 0 0.5 0.2 gain -8
  notes+=("$tmp/note$n${#notes[@]}.wav")
done
sox "${notes[@]}" "$tmp/tune.wav"
lame --quiet -b 128 "$tmp/tune.wav" "$out/music 1.mp3"
sox "$tmp/tune.wav" -r 22050 -c 1 -b 16 "$out/music 2.wav" reverse
echo "demo media written to $out"
