#pragma once
// Builders for the JPEG headers the Exif date reader meets: a camera's (APP1 "Exif" first), one
// after a JFIF header, either byte order, and damaged variants.

#include <cstdint>
#include <string>

namespace exif_test {

struct ExifLayout {
    bool bigEndian = false;
    bool afterJfif = false;
    std::uint32_t firstDirectoryOffset = 8;    // what the TIFF header says
    bool withExifPointer = true;
    std::uint32_t exifPointerBias = 0;         // added to the Exif directory's real offset
    bool withDateTimeOriginal = true;
    std::uint32_t dateCount = 20;
    std::uint32_t dateOffsetBias = 0;
    std::string date = "2007:10:25 01:29:51";
    std::size_t jfifLength = 16;
};

inline void Put16(std::string& s, std::uint16_t v, bool be)
{
    if (be) s += {char(v >> 8), char(v & 0xFF)}; else s += {char(v & 0xFF), char(v >> 8)};
}
inline void Put32(std::string& s, std::uint32_t v, bool be)
{
    if (be) {
        Put16(s, std::uint16_t(v >> 16), true);
        Put16(s, std::uint16_t(v), true);
    } else {
        Put16(s, std::uint16_t(v), false);
        Put16(s, std::uint16_t(v >> 16), false);
    }
}
inline void PutEntry(std::string& s, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value, bool be)
{
    Put16(s, tag, be);
    Put16(s, type, be);
    Put32(s, count, be);
    Put32(s, value, be);
}

// A JPEG start whose Exif block holds (or lacks) DateTimeOriginal; the image data is left out,
// the reader never looks at it.
inline std::string MakeJpeg(const ExifLayout& l)
{
    const bool be = l.bigEndian;
    std::string tiff = be ? "MM" : "II";
    Put16(tiff, 42, be);
    Put32(tiff, l.firstDirectoryOffset, be);
    // A first-directory offset other than 8 leaves a gap before the directory.
    while (tiff.size() < l.firstDirectoryOffset) tiff += '\0';
    // IFD0: a make entry, then (maybe) the Exif pointer.
    const std::uint16_t ifd0Count = l.withExifPointer ? 2 : 1;
    const std::uint32_t ifd0End = static_cast<std::uint32_t>(tiff.size()) + 2 + 12u * ifd0Count + 4;
    const std::uint32_t exifDir = ifd0End;
    const std::uint16_t exifCount = 2;
    const std::uint32_t dataAt = exifDir + 2 + 12u * exifCount + 4;
    Put16(tiff, ifd0Count, be);
    PutEntry(tiff, 0x010F, 2, 4, 0x414E4F43, be);  // Make "CANO" inline
    if (l.withExifPointer) PutEntry(tiff, 0x8769, 4, 1, exifDir + l.exifPointerBias, be);
    Put32(tiff, 0, be);
    Put16(tiff, exifCount, be);
    PutEntry(tiff, 0x829A, 5, 1, dataAt + 24, be);  // exposure time, somewhere
    PutEntry(tiff, l.withDateTimeOriginal ? 0x9003 : 0x0132, 2, l.dateCount, dataAt + l.dateOffsetBias, be);
    Put32(tiff, 0, be);
    tiff += l.date;
    tiff += '\0';

    std::string out = "\xFF\xD8";
    if (l.afterJfif) {
        std::string jfif = "JFIF";
        jfif += '\0';
        jfif += "\x01\x01";
        jfif += std::string(l.jfifLength - 2 - 7, '\0');
        out += "\xFF\xE0";
        out += char((l.jfifLength >> 8) & 0xFF);
        out += char(l.jfifLength & 0xFF);
        out += jfif;
    }
    std::string app1 = "Exif";
    app1 += std::string(2, '\0');
    app1 += tiff;
    std::size_t length = app1.size() + 2;
    out += "\xFF\xE1";
    out += char((length >> 8) & 0xFF);
    out += char(length & 0xFF);
    out += app1;
    out += "\xFF\xD9";
    return out;
}

}  // namespace exif_test
