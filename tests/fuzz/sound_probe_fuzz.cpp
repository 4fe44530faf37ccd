// Fuzzes the probing of a sound file: the RIFF walk, the ID3v1, Lyrics3 and ID3v2 probes and the
// first-frame search, without decoding. The probe reads through an open file, so the input is
// written to a memory file that is opened again for every input (an open and an fstat: cheap).
// Whatever the bytes, the probe must stay inside its buffers, report its findings within the
// file, and say the same thing when asked twice.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "player_codes.h"
#include "sound_probe.h"
#include "tag_readers.h"

namespace {

struct Fixture {
    int fd = memfd_create("sound_probe_fuzz", 0);
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::unique_ptr<CMpegAudioDecoder> decoder = [] {
        auto d = std::make_unique<CMpegAudioDecoder>();
        d->Init();
        return d;
    }();
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void Check(bool condition)
{
    if (!condition) __builtin_trap();
}

bool Terminated(const char (&text)[128]) { return std::memchr(text, 0, sizeof text) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Fixture& f = Shared();
    if (f.fd < 0 || ftruncate(f.fd, 0) != 0 || pwrite(f.fd, data, size, 0) != static_cast<ssize_t>(size))
        __builtin_trap();
    SoundFile file;
    Check(file.Open(f.path) && file.Size() == size);

    std::string title, artist;
    if (ProbeId3v1(file, title, artist)) Check(size >= 128 && title.size() <= 30 && artist.size() <= 30);
    std::int64_t lyrics = 0;
    if (ProbeLyrics3(file, lyrics)) Check(size >= 15);
    std::uint64_t start = 0;
    std::int64_t id3v2 = 0;
    if (ProbeId3v2(file, start, id3v2)) Check(id3v2 >= 10 && start == static_cast<std::uint64_t>(id3v2));

    ProbedStream stream;
    SoundInfo info;
    const int error = ProbeSoundFile(file, *f.decoder, stream, info);
    Check(Terminated(info.title) && Terminated(info.artist));
    Check(stream.dataLength >= 0 && stream.dataLength <= static_cast<std::int64_t>(size));
    if (error == 0) {
        Check(stream.seconds >= 0 && info.seconds == stream.seconds);
        if (stream.kind == StreamKind::Mpeg) {
            // The first frame lies inside the audio, and the decoder is committed to its stream.
            Check(stream.startOffset < size && stream.endOffset <= size);
            Check(stream.channels == 1 || stream.channels == 2);
            Check(stream.mpeg.pcmBytesPerFrame > 0 && stream.mpeg.pcmBytesPerFrame <= 1152 * 2 * 2);
            Check(stream.sampleRate >= 8000 && stream.sampleRate <= 48000);
        } else {
            Check(stream.pcmChunk == 1024 || stream.pcmChunk == 4096);
        }
    } else {
        Check(error == PLAYER_ERR_READ || error == PLAYER_ERR_FORMAT || error == PLAYER_ERR_NO_SYNC ||
              error == PLAYER_ERR_BAD_STREAM);
    }

    // The probe is a function of the bytes alone.
    ProbedStream again;
    SoundInfo againInfo;
    Check(ProbeSoundFile(file, *f.decoder, again, againInfo) == error);
    Check(again.kind == stream.kind && again.startOffset == stream.startOffset &&
          again.dataLength == stream.dataLength && again.endOffset == stream.endOffset &&
          again.seconds == stream.seconds && std::memcmp(&againInfo, &info, sizeof info) == 0);
    return 0;
}
