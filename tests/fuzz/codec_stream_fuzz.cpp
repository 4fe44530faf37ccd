// Fuzzes the opening and decoding of FLAC, Ogg (Vorbis, Opus, FLAC), MP4/M4A (AAC, ALAC) and ADTS
// files through FFmpeg, as the player reads them: from an open file, then pass by pass to the end.
// An input that starts as one of these files is the file (so ffmpeg's files seed the corpus as
// they are); otherwise its first byte chooses the container that the rest is given, so that
// mutations which break the magic still reach a demuxer. Whatever the bytes, every pass
// must hand out whole 16-bit frames of one or two channels within the buffer, the stream must
// end (a hang is a finding of libFuzzer's -timeout), and starting again must give the same first
// pass.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codec_stream.h"

namespace {

void Check(bool condition)
{
    if (!condition) __builtin_trap();
}

// Passes of 4096 bytes (about 23 s of 44.1 kHz stereo in all). A tiny lossless frame may stand
// for a second of constant samples, so an input may honestly hold hours; past this, the rest of it
// repeats the same decoding and only slows the campaign down.
constexpr int kMaxPasses = 1000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 400000) return 0;
    static const int fd = memfd_create("codec_stream_fuzz", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    static const char* const kMagic[] = {"fLaC", "OggS", "\0\0\0\x18" "ftypM4A ", "\xFF\xF1\x50\x80"};
    static const std::size_t kMagicBytes[] = {4, 4, 12, 4};

    auto known = [](const std::string& bytes) {
        return CodecStream::Recognise(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) != CodecContainer::None;
    };
    std::string body(reinterpret_cast<const char*>(data), size);
    if (!known(body)) {
        body.erase(0, 1);
        const int pick = data[0] % 4;
        if (!known(body)) body.insert(0, kMagic[pick], kMagicBytes[pick]);
    }
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, body.data(), body.size(), 0) != static_cast<ssize_t>(body.size()))
        __builtin_trap();
    SoundFile file;
    Check(file.Open(path));
    std::uint8_t head[12] = {};
    const CodecContainer container = CodecStream::Recognise(head, file.ReadAt(0, head, sizeof head));
    if (container == CodecContainer::None) return 0;

    CodecStream codec;
    if (codec.Open(file, 0, container) != 0) {
        Check(!codec.IsOpen());
        return 0;
    }
    const CodecStreamInfo& info = codec.Info();
    Check(info.channels == 1 || info.channels == 2);
    Check(info.sampleRate > 0 && info.frames >= 0);
    const std::size_t frameBytes = static_cast<std::size_t>(2 * info.channels);

    std::vector<std::uint8_t> out(4096), first;
    Check(codec.Begin());
    int passes = 0;
    for (; passes < kMaxPasses; ++passes) {
        std::size_t bytes = 0;
        const CodecStream::Pass pass = codec.Next(out.data(), out.size(), bytes);
        if (pass == CodecStream::Pass::End) break;
        if (pass == CodecStream::Pass::DecodeError) continue;
        Check(bytes > 0 && bytes <= out.size() && bytes % frameBytes == 0);
        if (first.empty()) first.assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(bytes));
    }
    Check(!first.empty());  // Open decoded a frame, so the stream plays something
    // Again from the start: the same format and the same first pass.
    if (codec.Begin()) {
        std::size_t bytes = 0;
        if (codec.Next(out.data(), out.size(), bytes) == CodecStream::Pass::Pcm)
            Check(bytes == first.size() && std::memcmp(out.data(), first.data(), bytes) == 0);
    }
    return 0;
}
