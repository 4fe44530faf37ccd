// Fuzzes the whole mpadec path: tag skipping, first-frame search, stream preparation and the
// frame loop with its refills and resynchronisation, reading the input in uneven pieces.

#include <cstdint>
#include <cstring>
#include <memory>

#include "mpeg_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 400000)
        return 0;
    static auto decoder = std::make_unique<CMpegAudioDecoder>();
    size_t pos = 0;
    MpegStreamIo io;
    io.read = [&](uint8_t* dst, size_t want) {
        // Pieces of varying size exercise the refill path as a file read would not.
        const size_t piece = std::min(want, std::min<size_t>(size - pos, 1 + (pos * 7919) % 9000));
        std::memcpy(dst, data + pos, piece);
        pos += piece;
        return piece;
    };
    size_t frameBytes = 0;
    MpegStreamResult result;
    io.write = [&](const uint8_t*, size_t bytes) {
        if (bytes != static_cast<size_t>(result.info.pcmBytesPerFrame))
            __builtin_trap();
        frameBytes += bytes;
        return true;
    };
    DecodeMpegStream(*decoder, io, result);
    return 0;
}
