#!/usr/bin/env bash
# Writes small files of every container and codec that CodecStream reads into OUT_DIR, made by
# ffmpeg (FLAC by sox, whose files carry no 8 KiB padding block): the seeds of the codec_stream
# fuzz target and the inputs of its smoke run, a few KiB each.
# Usage: tests/fuzz/codec_seeds.sh OUT_DIR
set -euo pipefail
out=${1:?usage: codec_seeds.sh OUT_DIR}
mkdir -p "$out"
ff() { ffmpeg -nostdin -loglevel error -y "$@"; }
tone="-f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.05"
sox -q -n -r 44100 -c 2 -b 16 "$out/stereo.flac" synth 0.05 sine 440 gain -6
sox -q -n -r 44100 -c 1 -b 24 "$out/deep.flac" synth 0.05 sine 440 gain -6
sox -q -n -r 48000 -c 6 -b 16 "$out/six.flac" synth 0.03 sine 440 gain -6
ff $tone -c:a libvorbis "$out/vorbis.ogg"
ff $tone -c:a flac "$out/flac.oga"
ff $tone -c:a libopus -b:a 32k "$out/opus.opus"
ff $tone -c:a aac -b:a 64k "$out/aac.m4a"
ff $tone -c:a aac -b:a 48k -f adts "$out/adts.aac"
ff $tone -c:a alac "$out/alac.m4a"
