#!/usr/bin/env bash
# One fuzzing campaign: a target of build-fuzz/bin for 10 million executions or SECONDS of wall
# time, whichever comes first, at the lowest priority, with the input size limit that suits the
# target. The corpus grows in CORPUS_DIR (seed it with make_seeds.sh); crashes and the log go to
# LOG_DIR. Usage: tests/fuzz/campaign.sh TARGET SECONDS CORPUS_DIR LOG_DIR [BUILD_DIR]
# FUZZ_TIMEOUT (seconds of wall time per input, 10 by default) may be raised on a machine so busy
# that a process at nice 19 waits longer than that for the processor.
# TARGET is decode_frame, mpadec_stream, sound_probe, codec_stream, exif_date or exif_block.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
target=${1:?target}
seconds=${2:?seconds}
corpus=${3:?corpus}
logs=${4:?log folder}
build=${5:-$here/../../build-fuzz}
case $target in
    # A few frames of the largest size: past that, a longer input only repeats the frame loop.
    decode_frame) bin=fuzz_mpeg_decode_frame; max_len=8192 ;;
    # The probe's search window (10240 bytes) and the refills behind it.
    mpadec_stream) bin=fuzz_mpadec_stream; max_len=24576 ;;
    sound_probe) bin=fuzz_sound_probe; max_len=24576 ;;
    # A few packets of each codec behind the container's headers (seeds: codec_seeds.sh, up to
    # 4 KiB each); the demuxers' probing and the decoders' set-up are the same for any length.
    codec_stream) bin=fuzz_codec_stream; max_len=8192 ;;
    # Exif lies in the first 64 KiB; the reader's own window is smaller.
    exif_date) bin=fuzz_exif_date; max_len=16384 ;;
    # Exif blocks of the picture formats: the boxes, chunks and markers in front of them included.
    exif_block) bin=fuzz_exif_block; max_len=16384 ;;
    *) echo "campaign: unknown target $target" >&2; exit 2 ;;
esac
mkdir -p "$corpus" "$logs/$target-crashes"
log="$logs/$target.log"
echo "campaign $target: $(date -u +%FT%TZ), up to $seconds s, max_len $max_len" > "$log"
# glibc keeps freed memory instead of returning it at once: the decoders allocate and clear the
# same large tables for every input, and faulting them in afresh each time cost two thirds of an
# execution (ASan's own allocator ignores this).
export GLIBC_TUNABLES=glibc.malloc.trim_threshold=268435456:glibc.malloc.mmap_threshold=33554432
# ASan's leak check at exit only; UBSan stops at the first report (built with -fno-sanitize-recover).
nice -n 19 /usr/bin/time -f "cpu user %U s, sys %S s, wall %e s, max rss %M KiB" \
    "$build/bin/$bin" -timeout="${FUZZ_TIMEOUT:-10}" -runs=10000000 -max_total_time="$seconds" -max_len="$max_len" -print_final_stats=1 \
    -artifact_prefix="$logs/$target-crashes/" "$corpus" >> "$log" 2>&1 || echo "campaign $target: exit $?" >> "$log"
echo "campaign $target: ended $(date -u +%FT%TZ), corpus $(find "$corpus" -type f | wc -l) files" >> "$log"
