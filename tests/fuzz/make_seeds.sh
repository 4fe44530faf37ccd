#!/usr/bin/env bash
# Makes starting corpora for the fuzz targets from the project's own fixtures and a few generated
# files, one folder per target under OUT_DIR. Usage: tests/fuzz/make_seeds.sh OUT_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../.." && pwd)
out=${1:?usage: make_seeds.sh OUT_DIR}
mkdir -p "$out"/{decode_frame,mpadec_stream,sound_probe,exif_date}
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

# Sound files: the player's fixtures, the conformance streams when they are there, and short
# generated files of every kind the probe tells apart.
sounds=("$top"/tests/data/player/*.mp? "$top"/tests/data/mpegaudio/*.bit)
[ -d "$top/../shared/conformance/mpeg-audio" ] && sounds+=("$top"/../shared/conformance/mpeg-audio/*.bit)
[ -d /work/shared/conformance/mpeg-audio ] && sounds+=(/work/shared/conformance/mpeg-audio/*.bit)
sox -n -r 22050 -c 1 -b 8 "$tmp/pcm8.wav" synth 0.05 sine 440
sox -n -r 44100 -c 2 -b 16 "$tmp/pcm16.wav" synth 0.03 sine 440
sox -n -r 44100 -c 2 -b 16 "$tmp/tone.wav" synth 0.2 sine 440
lame --quiet -b 32 --tt "A title" --ta "An artist" --add-id3v2 "$tmp/tone.wav" "$tmp/tagged.mp3"
lame --quiet -V 6 "$tmp/tone.wav" "$tmp/vbr.mp3"
sox -n -r 8000 -c 1 -b 16 "$tmp/low.wav" synth 0.3 sine 300
lame --quiet -b 8 "$tmp/low.wav" "$tmp/mpeg25.mp3"
/usr/bin/python3 - "$tmp" <<'PY'
import struct, sys
tmp = sys.argv[1]
mp3 = open(f"{tmp}/vbr.mp3", "rb").read()
def chunk(tag, body):
    return tag + struct.pack("<I", len(body)) + body + (b"\0" if len(body) & 1 else b"")
# MPEG in RIFF: a WAVE with format tag 0x55, and an RMP3 form with a stray chunk first.
fmt = struct.pack("<HHIIHH", 0x55, 2, 44100, 16000, 1, 0)
wave = b"WAVE" + chunk(b"fmt ", fmt) + chunk(b"fact", struct.pack("<I", 1)) + chunk(b"data", mp3)
open(f"{tmp}/riff55.wav", "wb").write(b"RIFF" + struct.pack("<I", len(wave)) + wave)
rmp3 = b"RMP3" + chunk(b"LIST", b"INFOjunk") + chunk(b"data", mp3)
open(f"{tmp}/form.rmp", "wb").write(b"RIFF" + struct.pack("<I", len(rmp3)) + rmp3)
# A Lyrics3 v2 block between the audio and an ID3v1 tag.
body = b"LYRICSBEGIN" + b"IND00003110"
lyrics = body + b"%06d" % len(body) + b"LYRICS200"
tag = b"TAG" + b"Title".ljust(30) + b"Artist".ljust(30) + b"\0" * 65
open(f"{tmp}/lyrics.mp3", "wb").write(mp3 + lyrics + tag)
PY
sounds+=("$tmp"/*.wav "$tmp"/*.mp3 "$tmp/form.rmp")
i=0
for f in "${sounds[@]}"; do
    i=$((i + 1))
    head -c 16384 "$f" > "$out/mpadec_stream/s$i"
    head -c 16384 "$f" > "$out/sound_probe/s$i"
    # The last bytes too, where the tags are.
    tail -c 2048 "$f" > "$out/sound_probe/t$i"
    # DecodeFrame takes the first frame's header from its first byte; the rest is the stream.
    head -c 8192 "$f" | tail -c +4 > "$out/decode_frame/s$i"
done

# Exif: the demo pictures and small JPEGs with and without a date.
convert -size 16x16 xc:gray "$tmp/plain.jpg"
/usr/bin/python3 "$top/tools/demo/add_exif_date.py" "$tmp/plain.jpg" "$out/exif_date/dated.jpg" "2007:10:25 01:29:51"
cp "$tmp/plain.jpg" "$out/exif_date/plain.jpg"
for f in "$top"/resources/demo/*.jpg; do head -c 8192 "$f" > "$out/exif_date/demo$((i++))"; done
echo "seeds written to $out"
