#!/usr/bin/env bash
# Makes the movie fixtures in the folder given as the argument: short clips of generated pictures
# (test pattern, one solid colour) and tones, one per container the show lists, and the damaged or
# misleading files the show must skip. Nothing here comes from outside.
set -euo pipefail
out=${1:?usage: make_movies.sh OUTDIR}
mkdir -p "$out"
cd "$out"

ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
pattern=(-f lavfi -i testsrc=size=320x240:rate=10:duration=1)
tone=(-f lavfi -i sine=frequency=440:duration=1)

# One second each, with sound.
ff "${pattern[@]}" "${tone[@]}" -c:v mpeg4 -q:v 10 -c:a pcm_u8 -ar 8000 -ac 1 a.avi
ff -f lavfi -i testsrc=size=320x240:rate=25:duration=1 "${tone[@]}" -c:v mpeg1video -q:v 20 \
   -c:a mp2 -b:a 32k -ar 32000 -ac 1 b.mpg
ff "${pattern[@]}" "${tone[@]}" -c:v wmv2 -q:v 20 -c:a wmav2 -b:a 32k -ar 22050 -ac 1 c.wmv
ff "${pattern[@]}" "${tone[@]}" -c:v mpeg4 -q:v 20 -c:a aac -b:a 24k -ar 22050 -ac 1 d.mov

# One colour over the whole frame, so that a screenshot shows exactly where the picture lies.
ff -f lavfi -i color=c=0x2080e0:size=320x240:rate=10:duration=4 -c:v mpeg4 -q:v 2 solid.avi

# One colour, then another: a screenshot tells that the pictures kept coming.
ff -f lavfi -i color=c=0x2080e0:size=320x240:rate=10:duration=1.5 \
   -f lavfi -i color=c=0xe08020:size=320x240:rate=10:duration=1.5 \
   -filter_complex '[0][1]concat=n=2:v=1' -c:v mpeg4 -q:v 2 turns.avi

# Files that are not playable movies.
printf 'This is a text file, not a movie.\n' > text.avi
: > empty.avi
head -c 12000 a.avi > truncated.avi
ff "${tone[@]}" -c:a mp2 -b:a 32k -ar 32000 -ac 1 -f mpeg audio-only.mpg
# Raw frames of 32 x 32 whose headers claim 60000 x 60000.
ff -f lavfi -i testsrc=size=32x32:rate=10:duration=1 -c:v rawvideo -pix_fmt bgr24 huge.avi
python3 - huge.avi <<'PY'
import struct, sys
name = sys.argv[1]
data = bytearray(open(name, 'rb').read())
at = data.find(b'avih')                      # main header: width and height are its 9th and 10th words
struct.pack_into('<II', data, at + 8 + 8 * 4, 60000, 60000)
at = data.find(b'strf')                      # stream format: BITMAPINFOHEADER's width and height
struct.pack_into('<ii', data, at + 8 + 4, 60000, 60000)
open(name, 'wb').write(data)
PY
# Text files that would make a player fetch another file: a playlist and an edit list.
printf '#EXTM3U\n%s\n' "$PWD/a.avi" > playlist.avi
printf '# mpv EDL v0\n%s\n' "$PWD/a.avi" > editlist.avi
