// The containers CodecStream reads, recognised by their first bytes; shared by the FFmpeg build
// and the build without it.
#include "codec_stream.h"

#include <cstring>

CodecContainer CodecStream::Recognise(const std::uint8_t* b, std::size_t n)
{
    if (n >= 4 && std::memcmp(b, "fLaC", 4) == 0) return CodecContainer::Flac;
    if (n >= 4 && std::memcmp(b, "OggS", 4) == 0) return CodecContainer::Ogg;
    if (n >= 8 && std::memcmp(b + 4, "ftyp", 4) == 0) return CodecContainer::Mp4;
    // ADTS: a 12-bit sync and the layer bits 00, which MPEG audio never uses (its layer 00 is
    // reserved), so an MPEG stream is never taken for AAC.
    if (n >= 7 && b[0] == 0xFF && (b[1] & 0xF6) == 0xF0) return CodecContainer::Adts;
    return CodecContainer::None;
}
