#pragma once
// The picture decoder: what the show needs of a picture object, on Linux libraries.
//
// Formats are told by content, never by the file name, as the system's picture object tells them:
//   BMP ("BM"), JPEG (FF D8 FF), GIF ("GIF87a"/"GIF89a") and ICO (00 00 01 00) through Qt's image
//   plugins; WMF with a placeable header (D7 CD C6 9A) through libwmf; EMF (a header record whose
//   signature is " EMF") through libemf2svg. Both metafile kinds become SVG, drawn by Qt Svg.
//   Anything else (a PNG named .jpg, a text file named .bmp, an empty file) does not load.
//
// Sizes are HIMETRIC units (hundredths of a millimetre), as the picture object reports them:
//   bitmaps count as 96 dots per inch (pixels * 2540 / 96), metafiles give their own frame (EMF)
//   or placeable header (WMF). `PixelsFromHimetric` turns them into pixels of a screen.
//
// Memory: a picture whose size claims more than kMaxPicturePixels does not load, so a forged
//   header cannot make a decode exhaust memory. Rendering decodes at no more than the asked size
//   (JPEG: DCT scaling that never goes below it) and scales once with a smoothing filter.
//
// Threads: a Picture is used by one thread at a time, any thread (the show loads and renders on
// a worker thread and hands the result to the window thread). Nothing here touches a window.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>
#include <string>

namespace platform::picture {

// 2^27 pixels: a 134-megapixel photo still loads, a header of 30,000 x 30,000 does not.
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t(1) << 27;

// Larger than an uncompressed 24-bit bitmap at the pixel limit: nothing showable is refused.
inline constexpr std::int64_t kMaxPictureFileBytes = std::int64_t(512) << 20;

enum class Format { Bmp, Jpeg, Gif, Ico, Wmf, Emf };

class Picture {
public:
    virtual ~Picture() = default;

    // Reads the whole file and checks its header; nullptr when the file cannot be read, is none of
    // the six formats, its header is broken, or it claims too many pixels.
    static std::unique_ptr<Picture> Load(const std::string& path);
    static std::unique_ptr<Picture> FromBytes(QByteArray bytes);

    Format format() const { return m_format; }
    std::int32_t HimetricWidth() const { return m_himetricWidth; }
    std::int32_t HimetricHeight() const { return m_himetricHeight; }

    // The whole picture, right side up, as an opaque image of exactly `size` pixels; transparent
    // parts show `background`. A null image when the picture's data cannot be decoded or the size
    // is empty.
    virtual QImage Render(QSize size, QColor background) const = 0;

protected:
    Picture(Format format, std::int32_t himetricWidth, std::int32_t himetricHeight)
        : m_format(format), m_himetricWidth(himetricWidth), m_himetricHeight(himetricHeight) {}

private:
    Format m_format;
    std::int32_t m_himetricWidth;
    std::int32_t m_himetricHeight;
};

// a * b / c rounded to the nearest integer (halves away from zero), computed without overflow;
// -1 when c is 0 or the result does not fit 32 bits.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c);

// Bitmaps count as 96 dots per inch.
inline std::int32_t HimetricFromPixels(std::int32_t pixels) { return MulDiv(pixels, 2540, 96); }
inline std::int32_t PixelsFromHimetric(std::int32_t himetric, std::int32_t dpi) { return MulDiv(himetric, dpi, 2540); }

// The format a file's first bytes announce, if it is one of the six.
bool SniffFormat(const QByteArray& head, Format& format);

}  // namespace platform::picture
