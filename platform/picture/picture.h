#pragma once
// The picture decoder: what the show needs of a picture object, on Linux libraries.
//
// Formats are told by content, never by the file name, as the system's picture object tells them:
//   BMP ("BM"), JPEG (FF D8 FF), GIF ("GIF87a"/"GIF89a"), ICO (00 00 01 00), PNG (its 8-byte
//   signature), WebP ("RIFF" with "WEBP") and TIFF ("II*\0"/"MM\0*") through Qt's image plugins;
//   HEIF and AVIF (an ISO box file: "ftyp" at offset 4) through libheif; JPEG XL (FF 0A, or its
//   container's signature box) through libjxl; WMF with a placeable header (D7 CD C6 9A) through
//   libwmf; EMF (a header record whose signature is " EMF") through libemf2svg. Both metafile kinds
//   become SVG, drawn by Qt Svg. Anything else (a text file named .bmp, an empty file) does not load.
//   A HEIF whose codec is missing or whose data is cut short loads by its header and then renders
//   nothing, as a damaged JPEG does.
//
// Upright: JPEG, TIFF, PNG and WebP are turned by their Exif orientation (1 to 8); HEIF applies
//   its own irot/imir transforms and JPEG XL its orientation field, and their Exif orientation is
//   then only information. Sizes are those of the upright picture. The scaled image is turned,
//   never the full-size one.
//
// Colour: an embedded ICC profile, or a HEIF nclx colour box, is converted to sRGB (lcms2) after
//   the scaled decode; a picture without one, or with an sRGB one, is taken as sRGB.
//
// Sizes are HIMETRIC units (hundredths of a millimetre), as the picture object reports them:
//   bitmaps count as 96 dots per inch (pixels * 2540 / 96), metafiles give their own frame (EMF)
//   or placeable header (WMF). `PixelsFromHimetric` turns them into pixels of a screen.
//
// Memory: a picture whose size claims more than kMaxPicturePixels does not load, so a forged
//   header cannot make a decode exhaust memory. Rendering decodes at no more than the asked size
//   (JPEG: DCT scaling to the smallest M/8 scale that covers it, then one smooth scaling; WebP:
//   the decoder's own scaling); PNG, TIFF, HEIF and JPEG XL hold their full-size decode only
//   until one scaled copy is made (an opaque HEIF: of its planes, before they become RGB).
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
#include <string_view>

namespace platform::picture {

// 2^27 pixels: a 134-megapixel photo still loads, a header of 30,000 x 30,000 does not.
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t(1) << 27;

// Larger than an uncompressed 24-bit bitmap at the pixel limit: nothing showable is refused.
inline constexpr std::int64_t kMaxPictureFileBytes = std::int64_t(512) << 20;

enum class Format { Bmp, Jpeg, Gif, Ico, Wmf, Emf, Png, Webp, Tiff, Heif, Jxl };

class Picture {
public:
    virtual ~Picture() = default;

    // Reads the whole file and checks its header; nullptr when the file cannot be read, is none of
    // the formats, its header is broken, or it claims too many pixels.
    static std::unique_ptr<Picture> Load(const std::string& path);
    static std::unique_ptr<Picture> FromBytes(QByteArray bytes);

    Format format() const { return m_format; }
    std::int32_t HimetricWidth() const { return m_himetricWidth; }
    std::int32_t HimetricHeight() const { return m_himetricHeight; }
    // The file's Exif block as a TIFF structure (see exif_block.h); empty when it has none. Valid
    // as long as the picture.
    std::string_view exif() const { return m_exif; }

    // The whole picture, right side up, as an opaque image of exactly `size` pixels; transparent
    // parts show `background`. A null image when the picture's data cannot be decoded or the size
    // is empty.
    virtual QImage Render(QSize size, QColor background) const = 0;

protected:
    Picture(Format format, std::int32_t himetricWidth, std::int32_t himetricHeight)
        : m_format(format), m_himetricWidth(himetricWidth), m_himetricHeight(himetricHeight) {}

    // `block` lies in storage the derived picture keeps.
    void SetExif(std::string_view block) { m_exif = block; }

private:
    Format m_format;
    std::int32_t m_himetricWidth;
    std::int32_t m_himetricHeight;
    std::string_view m_exif;
};

// a * b / c rounded to the nearest integer (halves away from zero), computed without overflow;
// -1 when c is 0 or the result does not fit 32 bits.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c);

// Bitmaps count as 96 dots per inch.
inline std::int32_t HimetricFromPixels(std::int32_t pixels) { return MulDiv(pixels, 2540, 96); }
inline std::int32_t PixelsFromHimetric(std::int32_t himetric, std::int32_t dpi) { return MulDiv(himetric, dpi, 2540); }

// The format a file's first bytes announce, if it is one of ours.
bool SniffFormat(const QByteArray& head, Format& format);

}  // namespace platform::picture
