#pragma once
// The families behind Picture: bitmaps decoded by Qt's image plugins, HEIF/AVIF by libheif,
// JPEG XL by libjxl, metafiles turned into SVG; and what the bitmap families share.

#include "platform/picture/picture.h"

#include <QByteArray>

namespace platform::picture {

std::unique_ptr<Picture> LoadRaster(QByteArray bytes, Format format);
std::unique_ptr<Picture> LoadHeif(QByteArray bytes);
std::unique_ptr<Picture> LoadJxl(QByteArray bytes);
std::unique_ptr<Picture> LoadWmf(const QByteArray& bytes);
std::unique_ptr<Picture> LoadEmf(const QByteArray& bytes);

// Little-endian fields of a file header; 0 past the end.
std::uint32_t ReadLe32(const QByteArray& bytes, qsizetype offset);
std::uint16_t ReadLe16(const QByteArray& bytes, qsizetype offset);

// At most kMaxPicturePixels, and not empty.
bool WithinLimit(QSize size);

// Exif orientations 5 to 8 turn the picture a quarter: its stored width is its upright height.
inline bool SwapsAxes(int orientation) { return orientation >= 5 && orientation <= 8; }
inline QSize StoredSize(QSize upright, int orientation)
{
    return SwapsAxes(orientation) ? upright.transposed() : upright;
}

// The image turned and mirrored as Exif orientation `orientation` asks (1 leaves it).
QImage ApplyOrientation(const QImage& image, int orientation);

// The decoded image as Render hands it out: scaled once to `size` if it is not that size yet,
// turned upright, composed on `background` where it is transparent, opaque RGB32.
QImage FinishRender(QImage decoded, QSize size, int orientation, QColor background);

// Converts an RGB32/ARGB32 image in place from the colour space an ICC profile describes to
// sRGB. Nothing happens for an empty, unreadable, non-RGB or sRGB profile.
void ConvertIccToSrgb(QImage& image, const QByteArray& icc);

// The same for the code points of a HEIF nclx box (ITU-T H.273 colour primaries and transfer
// characteristics). Pictures already in sRGB or BT.709 primaries with an sRGB-like curve, and code
// points this converter does not know, are left alone.
void ConvertNclxToSrgb(QImage& image, int primaries, int transfer);

}  // namespace platform::picture
