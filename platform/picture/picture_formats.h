#pragma once
// The two families behind Picture: bitmaps decoded by Qt's image plugins, metafiles turned into SVG.

#include "platform/picture/picture.h"

namespace platform::picture {

std::unique_ptr<Picture> LoadRaster(QByteArray bytes, Format format);
std::unique_ptr<Picture> LoadWmf(const QByteArray& bytes);
std::unique_ptr<Picture> LoadEmf(const QByteArray& bytes);

// Little-endian fields of a file header; 0 past the end.
std::uint32_t ReadLe32(const QByteArray& bytes, qsizetype offset);
std::uint16_t ReadLe16(const QByteArray& bytes, qsizetype offset);

}  // namespace platform::picture
