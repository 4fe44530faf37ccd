// CodecStream where FFmpeg's libraries are not part of the build (the Windows programs): the
// formats it reads are recognised, and fail to open as files of a kind this player cannot play.
#include "codec_stream.h"

#include "player_codes.h"

struct CodecStream::Impl {
    CodecStreamInfo info;
};

CodecStream::CodecStream() : m(std::make_unique<Impl>()) {}
CodecStream::~CodecStream() = default;

int CodecStream::Open(const SoundFile&, std::uint64_t, CodecContainer) { return PLAYER_ERR_FORMAT; }
const CodecStreamInfo& CodecStream::Info() const { return m->info; }
bool CodecStream::IsOpen() const { return false; }
bool CodecStream::Begin() { return false; }

CodecStream::Pass CodecStream::Next(std::uint8_t*, std::size_t, std::size_t& bytes)
{
    bytes = 0;
    return Pass::End;
}

void CodecStream::Close() {}
