#pragma once
// The date a photograph was taken, as the camera stored it in the JPEG's Exif block
// (DateTimeOriginal, tag 0x9003, in the Exif directory that tag 0x8769 of the first directory
// points to). A small fixed-path reader, not an Exif parser: the block must follow the start of
// the file (base 12) or a JFIF header of the standard length (base 30), and the first directory is
// read right after the 8-byte TIFF header whatever offset that header gives.
//
// Safe on any input: it never reads beyond its 1024-byte date buffer (a longer count is cut at
// 1023 bytes), follows at most two offsets (so offsets cannot loop), and treats every offset,
// however large, as a position that may lie past the end of the file.

#include <cstddef>
#include <cstdint>
#include <string>

// The date text up to its first NUL, or "" when the file has none this reader finds or cannot be read.
std::string ReadExifDate(const std::string& path);

// The same reader over bytes in memory.
std::string ReadExifDateFromMemory(const std::uint8_t* data, std::size_t size);

// The same reader over an Exif block that other formats keep apart from the picture (PNG, WebP,
// HEIF, JPEG XL) or a TIFF file: a TIFF structure whose offsets count from its first byte; its
// first directory is read where the header's offset points.
std::string ReadExifDateFromTiff(const std::uint8_t* data, std::size_t size);
