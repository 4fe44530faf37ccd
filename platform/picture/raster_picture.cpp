// Bitmaps through Qt's image plugins: BMP, JPEG, GIF (first frame) and ICO (its largest image).
#include "platform/picture/picture_formats.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace platform::picture {
namespace {

const char* QtFormatName(Format format)
{
    switch (format) {
    case Format::Bmp: return "bmp";
    case Format::Jpeg: return "jpeg";
    case Format::Gif: return "gif";
    case Format::Ico: return "ico";
    default: return "";
    }
}

// Enough for one decoded picture at the pixel limit, in 32-bit pixels, with room to spare.
constexpr int kAllocationLimitMb = static_cast<int>(kMaxPicturePixels * 4 / (1 << 20)) + 64;

bool WithinLimit(QSize size)
{
    return size.width() > 0 && size.height() > 0 &&
           std::int64_t(size.width()) * size.height() <= kMaxPicturePixels;
}

// The strongest DCT scaling (1/8, 1/4 or 1/2; libjpeg-turbo has fast paths for these) whose
// output still covers `target` in both directions: decoding less would mean enlarging afterwards.
QSize JpegDecodeSize(QSize source, QSize target)
{
    for (int d : {8, 4, 2}) {
        QSize scaled((source.width() + d - 1) / d, (source.height() + d - 1) / d);
        if (scaled.width() >= target.width() && scaled.height() >= target.height()) return scaled;
    }
    return source;
}

class RasterPicture final : public Picture {
public:
    RasterPicture(QByteArray bytes, Format format, QSize size, int imageIndex)
        : Picture(format, HimetricFromPixels(size.width()), HimetricFromPixels(size.height())),
          m_bytes(std::move(bytes)), m_size(size), m_imageIndex(imageIndex) {}

    QImage Render(QSize size, QColor background) const override
    {
        if (size.isEmpty() || !WithinLimit(size)) return {};
        QBuffer buffer;
        buffer.setData(m_bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, QtFormatName(format()));
        reader.setDecideFormatFromContent(false);
        reader.setAutoTransform(false);
        reader.setAllocationLimit(kAllocationLimitMb);
        if (m_imageIndex > 0 && !reader.jumpToImage(m_imageIndex)) return {};
        if (format() == Format::Jpeg && (size.width() < m_size.width() || size.height() < m_size.height()))
            reader.setScaledSize(JpegDecodeSize(m_size, size));
        QImage decoded;
        if (!reader.read(&decoded) || decoded.isNull()) return {};
        if (decoded.size() != size)
            decoded = decoded.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!decoded.hasAlphaChannel()) return decoded.convertToFormat(QImage::Format_RGB32);
        QImage composed(size, QImage::Format_RGB32);
        composed.fill(background);
        QPainter painter(&composed);
        painter.drawImage(0, 0, decoded);
        return composed;
    }

private:
    QByteArray m_bytes;
    QSize m_size;
    int m_imageIndex;
};

}  // namespace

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
    return std::make_unique<RasterPicture>(std::move(bytes), format, size, index);
}

}  // namespace platform::picture
