// The Windows build has no FFmpeg (Debian has none for mingw): the music is WAV and MPEG audio on
// our own decoder, as the program always played it, and the newer formats are not recognised.
#include "player/codec_stream.h"
#include "player/player_codes.h"

struct CodecStream::Impl {};

CodecStream::CodecStream() = default;
CodecStream::~CodecStream() = default;

CodecContainer CodecStream::Recognise(const std::uint8_t*, std::size_t) { return CodecContainer::None; }

int CodecStream::Open(const SoundFile&, std::uint64_t, CodecContainer) { return PLAYER_ERR_FORMAT; }

const CodecStreamInfo& CodecStream::Info() const
{
    static const CodecStreamInfo kNone;
    return kNone;
}

bool CodecStream::IsOpen() const { return false; }
bool CodecStream::Begin() { return false; }

CodecStream::Pass CodecStream::Next(std::uint8_t*, std::size_t, std::size_t& bytes)
{
    bytes = 0;
    return Pass::End;
}

void CodecStream::Close() {}
