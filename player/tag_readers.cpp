/*
 * Looks for tags at both ends of a sound file by comparing a fixed marker at a computed position.
 * ReadLast128 serves both end-of-file probes; ProbeLyrics3 uses it to learn whether a 128-byte tag
 * sits behind its block. ProbeId3v2 moves the caller's offset, so a second call looks behind the
 * first tag.
 */
#include "tag_readers.h"

#include <cstring>

namespace {

constexpr std::size_t kId3v1Bytes = 128;

bool ReadLast128(const SoundFile& file, std::uint8_t* tag)
{
    // Sizes are unsigned, so a shorter file must leave before the subtraction wraps to a huge
    // offset.
    if (file.Size() < kId3v1Bytes) return false;
    return file.ReadAt(file.Size() - kId3v1Bytes, tag, kId3v1Bytes) == kId3v1Bytes;
}

// atoi over a fixed field: blanks, a sign, then digits until the first other character.
std::int64_t FieldToInt(const std::uint8_t* p, std::size_t n)
{
    std::size_t i = 0;
    while (i < n && (p[i] == ' ' || (p[i] >= '\t' && p[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < n && (p[i] == '+' || p[i] == '-')) negative = p[i++] == '-';
    std::int64_t value = 0;
    while (i < n && p[i] >= '0' && p[i] <= '9') value = value * 10 + (p[i++] - '0');
    return negative ? -value : value;
}

}  // namespace

std::string Id3v1Text(const std::uint8_t* field)
{
    int last = 29;
    while (last > 0 && field[last] == ' ') --last;
    std::size_t length = 0;
    while (length <= static_cast<std::size_t>(last) && field[length] != 0) ++length;
    return std::string(reinterpret_cast<const char*>(field), length);
}

bool ProbeId3v1(const SoundFile& file, std::string& title, std::string& artist)
{
    std::uint8_t tag[kId3v1Bytes];
    if (!ReadLast128(file, tag) || std::memcmp(tag, "TAG", 3) != 0) return false;
    title = Id3v1Text(tag + 3);
    artist = Id3v1Text(tag + 33);
    return true;
}

bool ProbeLyrics3(const SoundFile& file, std::int64_t& blockBytes)
{
    blockBytes = 0;
    std::uint8_t tag[kId3v1Bytes];
    if (!ReadLast128(file, tag)) return false;
    // The 9-byte end marker sits right before the 128-byte tag if there is one, 128 + 9 = 137
    // bytes from the end, otherwise at the very end.
    std::uint64_t markerFromEnd = std::memcmp(tag, "TAG", 3) == 0 ? 137 : 9;
    if (file.Size() < markerFromEnd + 6) return false;
    std::uint8_t marker[9];
    if (file.ReadAt(file.Size() - markerFromEnd, marker, 9) != 9 || std::memcmp(marker, "LYRICS200", 9) != 0)
        return false;
    std::uint8_t digits[6];
    if (file.ReadAt(file.Size() - markerFromEnd - 6, digits, 6) != 6) return false;
    // The digits count neither themselves nor the marker: 000200 gives 200 + 6 + 9 = 215.
    blockBytes = FieldToInt(digits, 6) + 15;
    return true;
}

bool ProbeId3v2(const SoundFile& file, std::uint64_t& startOffset, std::int64_t& tagBytes)
{
    tagBytes = 0;
    std::uint8_t h[10];
    if (file.ReadAt(startOffset, h, 10) != 10 || std::memcmp(h, "ID3", 3) != 0) return false;
    // Seven bits per byte, high byte first: 00 00 02 01 is 2 * 128 + 1 = 257, so tagBytes becomes
    // 267.
    std::int64_t size = (std::int64_t{h[6] & 0x7F} << 21) | ((h[7] & 0x7F) << 14) | ((h[8] & 0x7F) << 7) | (h[9] & 0x7F);
    tagBytes = size + 10;
    startOffset += static_cast<std::uint64_t>(tagBytes);
    return true;
}
