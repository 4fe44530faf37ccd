#!/usr/bin/env bash
# Writes small files of every container and codec that CodecStream reads into OUT_DIR, made by
# ffmpeg: the seeds of the codec_stream fuzz target and the inputs of its smoke run.
# Usage: tests/fuzz/codec_seeds.sh OUT_DIR
set -euo pipefail
out=${1:?usage: codec_seeds.sh OUT_DIR}
mkdir -p "$out"
ff() { ffmpeg -nostdin -loglevel error -y "$@"; }
tone="-f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.15"
ff $tone -ac 2 -c:a flac "$out/stereo.flac"
ff $tone -ac 1 -c:a flac -sample_fmt s32 "$out/deep.flac"
ff -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=0.1" -af "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0" -c:a flac "$out/six.flac"
ff $tone -c:a libvorbis "$out/vorbis.ogg"
ff $tone -c:a flac "$out/flac.oga"
ff $tone -c:a libopus -b:a 32k "$out/opus.opus"
ff $tone -c:a aac -b:a 64k "$out/aac.m4a"
ff $tone -c:a aac -b:a 48k -f adts "$out/adts.aac"
ff $tone -c:a alac "$out/alac.m4a"
