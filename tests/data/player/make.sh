#!/usr/bin/env bash
# Makes the small MPEG audio fixtures of the player tests (committed; rerun only to change them).
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
sox -n -r 44100 -c 2 -b 16 "$tmp/tone.wav" synth 1.2 sine 440 sine 660 gain -6
# Constant bit rate without any VBR/Info tag frame: 417/418-byte frames.
lame --quiet -t -b 128 "$tmp/tone.wav" cbr128.mp3
# Variable bit rate with a Xing tag frame carrying the frame count.
sox -n -r 44100 -c 2 -b 16 "$tmp/long.wav" synth 3.3 sine 300 sine 500 gain -6
lame --quiet -V 4 "$tmp/long.wav" xing.mp3
# MPEG-1 Layer II, mono, 48 kHz.
sox -n -r 48000 -c 1 -b 16 "$tmp/mono.wav" synth 0.8 sine 1000 gain -6
ffmpeg -loglevel error -y -i "$tmp/mono.wav" -c:a mp2 -b:a 64k -f mp2 layer2.mp2
