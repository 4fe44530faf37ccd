#pragma once
// The frame loop of the music player, for a plain MPEG audio stream: skip a leading ID3v2 tag,
// find the first frame, read its stream information, prepare the decoder, step over a VBR-tag
// frame, then decode frame after frame, refilling on MPA_ERR_NEED_DATA and stepping one byte
// and resynchronising on any other error. The player's own probing (RIFF, ID3v1, Lyrics3)
// replaces this once it is there; the loop is kept in one function so that it can be swapped.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "mpeg_audio_decoder.h"

struct MpegStreamIo {
    // Reads up to `size` bytes into `dst`; returns the count, 0 at the end of the input.
    std::function<size_t(uint8_t* dst, size_t size)> read;
    // Takes one frame's PCM; returns false when it cannot be written (the loop stops).
    std::function<bool(const uint8_t* pcm, size_t size)> write;
};

struct MpegStreamResult {
    MpegStreamInfo info;   // of the first frame
    long framesDecoded = 0;
    long resyncs = 0;      // times the loop stepped over bytes that held no valid frame
    std::string error;     // one line, set when the function returns false
};

// Decodes the stream read through io.read into io.write. Returns false with result.error when
// the input holds no decodable stream or the output fails.
bool DecodeMpegStream(CMpegAudioDecoder& decoder, const MpegStreamIo& io, MpegStreamResult& result);
