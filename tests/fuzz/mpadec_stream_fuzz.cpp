// Fuzzes the whole mpadec path, which is the music player's: the RIFF walk and the tag probes,
// the first-frame search, stream preparation and the frame loop with its refills and
// resynchronisation. The input is a real file (in memory) because the player reads by path.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "stream_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 400000)
        return 0;
    static const int fd = memfd_create("mpadec_fuzz", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    static auto decoder = std::make_unique<CMpegAudioDecoder>();
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    ProbedStream stream;
    DecodeSoundFile(path, *decoder, [&](const uint8_t*, size_t bytes) {
        // Every MPEG pass is one frame of the committed size; a PCM pass at most one chunk.
        const bool fits = stream.kind == StreamKind::Mpeg ? bytes == static_cast<size_t>(stream.mpeg.pcmBytesPerFrame)
                                                          : bytes > 0 && bytes <= static_cast<size_t>(stream.pcmChunk);
        if (!fits)
            __builtin_trap();
        return true;
    }, &stream);
    return 0;
}
