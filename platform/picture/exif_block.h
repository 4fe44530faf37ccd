#pragma once
// The Exif block of a picture file, found where each format keeps it, and the orientation it
// records. The block handed out is a TIFF structure (byte order mark, 42, first directory offset),
// the form the Exif date reader takes.
//
//   JPEG: the APP1 segment that starts "Exif\0\0", among the segments before the scan data.
//   PNG:  the eXIf chunk.       WebP: the EXIF chunk of the RIFF container.
//   TIFF: the file itself.      JPEG XL: the "Exif" box of the container (after its 4-byte offset).
//   HEIF/AVIF: the Exif item, read through libheif (HeifExifBlock).
// A PNG or WebP block that starts with the JPEG segment's "Exif\0\0" is taken after it.
//
// Safe on any input: every length and offset is checked against the bytes given; a walk over
// chunks or boxes moves forward at every step, so it ends; nothing is allocated but the HEIF
// item's copy.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/picture/picture.h"

namespace platform::picture {

// A view into `file`, empty when the format keeps no Exif block there or it is not a TIFF structure.
std::string_view FindExifBlock(std::string_view file, Format format);

// The Exif item of a HEIF or AVIF file's primary picture, as a TIFF structure; empty when none.
std::string HeifExifBlock(std::string_view file);

// The Orientation tag (0x0112) of the block's first directory, 1 to 8; 1 when absent or out of range.
int ExifOrientation(std::string_view tiff);

// True for a TIFF header's first four bytes ("II*\0" or "MM\0*").
bool IsTiffHeader(std::string_view bytes);

}  // namespace platform::picture
