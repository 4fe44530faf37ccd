// Metafiles: WMF (placeable) through libwmf and EMF through libemf2svg, both as SVG drawn by Qt Svg
// at the size they are shown, so that they stay sharp at any placement.
#include "platform/picture/picture_formats.h"

#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cstdlib>

extern "C" {
#include <libwmf/api.h>
#include <libwmf/svg.h>
#include <emf2svg.h>
}

namespace platform::picture {
namespace {

class MetafilePicture final : public Picture {
public:
    MetafilePicture(Format format, std::int32_t himetricWidth, std::int32_t himetricHeight, QByteArray svg)
        : Picture(format, himetricWidth, himetricHeight), m_svg(std::move(svg)) {}

    QImage Render(QSize size, QColor background) const override
    {
        if (size.isEmpty() || std::int64_t(size.width()) * size.height() > kMaxPicturePixels) return {};
        QSvgRenderer renderer(m_svg);
        if (!renderer.isValid()) return {};
        QImage image(size, QImage::Format_RGB32);
        if (image.isNull()) return {};
        image.fill(background);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(0, 0, size.width(), size.height()));
        return image;
    }

private:
    QByteArray m_svg;
};

bool ValidHimetric(std::int32_t w, std::int32_t h)
{
    return w > 0 && h > 0 &&
           std::int64_t(PixelsFromHimetric(w, 96)) * PixelsFromHimetric(h, 96) <= kMaxPicturePixels;
}

// libwmf's SVG device writing into memory. `frame` is the placeable header's box in points:
// the picture is that box, not just the area something is drawn in.
QByteArray WmfToSvg(const QByteArray& bytes, const wmfD_Rect& frame)
{
    wmfAPI_Options options{};
    options.function = wmf_svg_function;
    unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    wmfAPI* api = nullptr;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api) wmf_api_destroy(api);
        return {};
    }
    QByteArray svg;
    // libwmf reads but does not write its input; it wants a mutable pointer.
    QByteArray input = bytes;
    wmfD_Rect bbox{};
    if (wmf_mem_open(api, reinterpret_cast<unsigned char*>(input.data()), static_cast<long>(input.size())) == wmf_E_None) {
        if (wmf_scan(api, 0, &bbox) == wmf_E_None) {
            bbox = frame;
            wmf_svg_t* device = WMF_SVG_GetData(api);
            device->out = wmf_stream_create(api, nullptr);
            device->Description = const_cast<char*>("Glimmora");
            device->bbox = bbox;
            unsigned int width = 0, height = 0;
            if (device->out && wmf_display_size(api, &width, &height, 96, 96) == wmf_E_None && width && height) {
                device->width = width;
                device->height = height;
                wmf_error_t played = wmf_play(api, 0, &bbox);
                char* text = nullptr;
                unsigned long length = 0;
                wmf_stream_destroy(api, device->out, &text, &length);
                device->out = nullptr;
                // The text belongs to libwmf's own allocator and goes with the API object.
                if (played == wmf_E_None && text) svg = QByteArray(text, static_cast<qsizetype>(length));
            }
        }
        wmf_mem_close(api);
    }
    wmf_api_destroy(api);
    return svg;
}

}  // namespace

std::unique_ptr<Picture> LoadWmf(const QByteArray& bytes)
{
    // Placeable header: key, handle, bounding box (left, top, right, bottom), units per inch.
    auto coordinate = [&](qsizetype offset) { return static_cast<std::int16_t>(ReadLe16(bytes, offset)); };
    const std::int32_t left = coordinate(6), top = coordinate(8), right = coordinate(10), bottom = coordinate(12);
    std::int32_t width = std::abs(right - left);
    std::int32_t height = std::abs(bottom - top);
    std::int32_t inch = ReadLe16(bytes, 14);
    if (bytes.size() < 22 + 18 || inch == 0) return nullptr;
    std::int32_t himetricWidth = MulDiv(width, 2540, inch);
    std::int32_t himetricHeight = MulDiv(height, 2540, inch);
    if (!ValidHimetric(himetricWidth, himetricHeight)) return nullptr;
    // libwmf counts in points.
    const float toPoints = 72.0f / static_cast<float>(inch);
    wmfD_Rect frame{};
    frame.TL.x = static_cast<float>(std::min(left, right)) * toPoints;
    frame.TL.y = static_cast<float>(std::min(top, bottom)) * toPoints;
    frame.BR.x = static_cast<float>(std::max(left, right)) * toPoints;
    frame.BR.y = static_cast<float>(std::max(top, bottom)) * toPoints;
    QByteArray svg = WmfToSvg(bytes, frame);
    if (svg.isEmpty()) return nullptr;
    return std::make_unique<MetafilePicture>(Format::Wmf, himetricWidth, himetricHeight, std::move(svg));
}

std::unique_ptr<Picture> LoadEmf(const QByteArray& bytes)
{
    // Header record: its frame (left, top, right, bottom) is in hundredths of a millimetre already.
    if (bytes.size() < 88) return nullptr;
    auto frame = [&](qsizetype offset) { return static_cast<std::int32_t>(ReadLe32(bytes, offset)); };
    std::int64_t width = std::int64_t(frame(32)) - frame(24);
    std::int64_t height = std::int64_t(frame(36)) - frame(28);
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return nullptr;
    if (!ValidHimetric(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height))) return nullptr;
    generatorOptions options{};
    options.nameSpace = const_cast<char*>("");
    options.svgDelimiter = true;
    options.emfplus = true;
    QByteArray input = bytes;
    char* out = nullptr;
    size_t length = 0;
    int ok = emf2svg(input.data(), static_cast<size_t>(input.size()), &out, &length, &options);
    QByteArray svg = (ok && out) ? QByteArray(out, static_cast<qsizetype>(length)) : QByteArray();
    std::free(out);
    if (svg.isEmpty()) return nullptr;
    return std::make_unique<MetafilePicture>(Format::Emf, static_cast<std::int32_t>(width),
                                             static_cast<std::int32_t>(height), std::move(svg));
}

}  // namespace platform::picture
