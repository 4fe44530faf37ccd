// Bitmaps through Qt's image plugins: BMP, JPEG, GIF (first frame), ICO (its largest image), PNG,
// WebP and TIFF (first page).
#include "platform/picture/exif_block.h"
#include "platform/picture/picture_formats.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QPainter>
#include <QTransform>

namespace platform::picture {
namespace {

const char* QtFormatName(Format format)
{
    switch (format) {
    case Format::Bmp: return "bmp";
    case Format::Jpeg: return "jpeg";
    case Format::Gif: return "gif";
    case Format::Ico: return "ico";
    case Format::Png: return "png";
    case Format::Webp: return "webp";
    case Format::Tiff: return "tiff";
    default: return "";
    }
}

// Enough for one decoded picture at the pixel limit, in 32-bit pixels, with room to spare.
constexpr int kAllocationLimitMb = static_cast<int>(kMaxPicturePixels * 4 / (1 << 20)) + 64;

// Formats whose Exif orientation we apply; the others have none.
bool HasExifOrientation(Format format)
{
    return format == Format::Jpeg || format == Format::Png || format == Format::Webp || format == Format::Tiff;
}

class RasterPicture final : public Picture {
public:
    // `size` is the stored size, before `orientation` turns it.
    // `exif` lies in `bytes`, which the picture keeps.
    RasterPicture(QByteArray bytes, Format format, QSize size, int imageIndex, int orientation, std::string_view exif)
        : Picture(format, HimetricFromPixels(StoredSize(size, orientation).width()),
                  HimetricFromPixels(StoredSize(size, orientation).height())),
          m_bytes(std::move(bytes)), m_size(size), m_imageIndex(imageIndex), m_orientation(orientation)
    {
        SetExif(exif);
    }

    QImage Render(QSize size, QColor background) const override
    {
        if (size.isEmpty() || !WithinLimit(size)) return {};
        const QSize stored = StoredSize(size, m_orientation);
        QBuffer buffer;
        buffer.setData(m_bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, QtFormatName(format()));
        reader.setDecideFormatFromContent(false);
        reader.setAutoTransform(false);
        reader.setAllocationLimit(kAllocationLimitMb);
        if (m_imageIndex > 0 && !reader.jumpToImage(m_imageIndex)) return {};
        const bool smaller = stored.width() < m_size.width() || stored.height() < m_size.height();
        // JPEG: Qt's reader has libjpeg decode at the smallest M/8 scale that still covers the size
        // (3/8 for a 12 MP photo on a 1080-line screen) and scales that once, smoothly; the
        // entropy decoding costs the same at every scale, the smaller buffer is what is saved.
        // WebP's decoder scales while it decodes. Neither ever holds the full-size picture.
        if ((format() == Format::Jpeg || format() == Format::Webp) && smaller) reader.setScaledSize(stored);
        QImage decoded;
        if (!reader.read(&decoded) || decoded.isNull()) return {};
        const QByteArray icc = decoded.colorSpace().iccProfile();
        QImage shown = FinishRender(std::move(decoded), size, m_orientation, background);
        ConvertIccToSrgb(shown, icc);
        return shown;
    }

private:
    QByteArray m_bytes;
    QSize m_size;
    int m_imageIndex;
    int m_orientation;
};

}  // namespace

bool WithinLimit(QSize size)
{
    return size.width() > 0 && size.height() > 0 && std::int64_t(size.width()) * size.height() <= kMaxPicturePixels;
}

QImage ApplyOrientation(const QImage& image, int orientation)
{
    // Quarter turns by QTransform take Qt's exact rotation path; mirrors are plain copies.
    auto turn = [](const QImage& i, int degrees) { return i.transformed(QTransform().rotate(degrees)); };
    switch (orientation) {
    case 2: return image.mirrored(true, false);
    case 3: return image.mirrored(true, true);
    case 4: return image.mirrored(false, true);
    case 5: return turn(image, 90).mirrored(true, false);
    case 6: return turn(image, 90);
    case 7: return turn(image, 90).mirrored(false, true);
    case 8: return turn(image, 270);
    default: return image;
    }
}

QImage FinishRender(QImage decoded, QSize size, int orientation, QColor background)
{
    const QSize stored = StoredSize(size, orientation);
    if (decoded.size() != stored)
        decoded = decoded.scaled(stored, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (orientation != 1) decoded = ApplyOrientation(decoded, orientation);
    if (!decoded.hasAlphaChannel()) return decoded.convertToFormat(QImage::Format_RGB32);
    QImage composed(size, QImage::Format_RGB32);
    composed.fill(background);
    composed.setColorSpace(decoded.colorSpace());
    QPainter painter(&composed);
    painter.drawImage(0, 0, decoded);
    return composed;
}

std::unique_ptr<Picture> LoadRaster(QByteArray bytes, Format format)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, QtFormatName(format));
    reader.setDecideFormatFromContent(false);
    if (!reader.canRead()) return nullptr;
    QSize size = reader.size();
    int index = 0;
    if (format == Format::Ico) {
        // An icon file holds several sizes; the show wants the most detailed one.
        for (int i = 1; i < reader.imageCount() && reader.jumpToImage(i); ++i) {
            QSize candidate = reader.size();
            if (std::int64_t(candidate.width()) * candidate.height() > std::int64_t(size.width()) * size.height()) {
                size = candidate;
                index = i;
            }
        }
    }
    if (!WithinLimit(size)) return nullptr;
    // The block is a view into the bytes the picture keeps (a TIFF file is its own block).
    std::string_view exif;
    if (HasExifOrientation(format))
        exif = FindExifBlock(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), format);
    const int orientation = ExifOrientation(exif);
    return std::make_unique<RasterPicture>(std::move(bytes), format, size, index, orientation, exif);
}

}  // namespace platform::picture
