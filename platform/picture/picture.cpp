/*
 * Turns a file or a block of bytes into a Picture: the leading bytes alone decide the format, and
 * the loader for that format builds the object. A file's name or extension plays no part. Failure
 * at any stage comes out as a null pointer. The little-endian readers and the rounding division
 * here also serve the format loaders.
 */
#include "platform/picture/picture.h"
#include "platform/picture/picture_formats.h"

#include "platform/file.h"

#include <cstdlib>

namespace platform::picture {
// Out of range reads give 0 instead of failing, which lets SniffFormat probe input of any length;
// a caller that must tell a real 0 from a missing field checks the size itself.
std::uint32_t ReadLe32(const QByteArray& bytes, qsizetype offset)
{
    if (offset < 0 || offset + 4 > bytes.size()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + offset);
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t ReadLe16(const QByteArray& bytes, qsizetype offset)
{
    if (offset < 0 || offset + 2 > bytes.size()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + offset);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// a * b / c through a 64-bit product, rounded to nearest with halves away from zero: 100 * 2540 /
// 96 is 2645.83 and gives 2646. Division by zero and overflow give -1, which can also be a true
// result; LoadWmf refuses it as a size that is not positive.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c)
{
    if (c == 0) return -1;
    std::int64_t product = std::int64_t(a) * b;
    std::int64_t half = std::llabs(c) / 2;
    bool negative = (product < 0) != (c < 0);
    std::int64_t magnitude = (std::llabs(product) + half) / std::llabs(c);
    std::int64_t result = negative ? -magnitude : magnitude;
    if (result > INT32_MAX || result < INT32_MIN) return -1;
    return static_cast<std::int32_t>(result);
}

// Leaves format unset when nothing matches. Signatures containing a zero byte carry an explicit
// length, since a plain literal would end at that byte.
bool SniffFormat(const QByteArray& head, Format& format)
{
    if (head.startsWith("BM")) format = Format::Bmp;
    else if (head.startsWith("\xFF\xD8\xFF")) format = Format::Jpeg;
    else if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) format = Format::Gif;
    else if (head.startsWith(QByteArray("\x00\x00\x01\x00", 4))) format = Format::Ico;
    else if (ReadLe32(head, 0) == 0x9AC6CDD7u) format = Format::Wmf;
    else if (ReadLe32(head, 0) == 1 && ReadLe32(head, 40) == 0x464D4520u) format = Format::Emf;
    else if (head.startsWith("\x89PNG\r\n\x1A\n")) format = Format::Png;
    else if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP") format = Format::Webp;
    else if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4))) format = Format::Tiff;
    // Every HEIF and AVIF file begins with its file type box; libheif judges the brands.
    else if (head.mid(4, 4) == "ftyp") format = Format::Heif;
    else if (head.startsWith("\xFF\x0A") || head.startsWith(QByteArray("\0\0\0\x0CJXL \r\n\x87\n", 12))) format = Format::Jxl;
    else return false;
    return true;
}

std::unique_ptr<Picture> Picture::Load(const std::string& path)
{
    std::string bytes;
    if (!platform::file::ReadWholeFile(path, kMaxPictureFileBytes, bytes)) return nullptr;
    return FromBytes(QByteArray::fromStdString(bytes));
}

std::unique_ptr<Picture> Picture::FromBytes(QByteArray bytes)
{
    Format format;
    if (!SniffFormat(bytes, format)) return nullptr;
    // The metafile loaders only read the bytes, while the others are handed them to take over.
    switch (format) {
    case Format::Wmf:
        return LoadWmf(bytes);
    case Format::Emf:
        return LoadEmf(bytes);
    case Format::Heif:
        return LoadHeif(std::move(bytes));
    case Format::Jxl:
        return LoadJxl(std::move(bytes));
    default:
        return LoadRaster(std::move(bytes), format);
    }
}

}  // namespace platform::picture
