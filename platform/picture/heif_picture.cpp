// HEIC, HEIF and AVIF through libheif: its decode applies the irot/imir transforms and hands out
// the full-size upright picture. An opaque picture shown smaller than it is comes out as libheif's
// own planar RGB, whose planes are scaled to the shown size and only then interleaved: no
// full-size interleaved copy, and no second full-size conversion, is made. Pictures with alpha,
// or shown at their size or larger, go the old way: libheif's interleaved RGB, of which one
// scaled copy is made at once.
#include "platform/picture/exif_block.h"
#include "platform/picture/picture_formats.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace platform::picture {
namespace {

using Context = std::unique_ptr<heif_context, decltype(&heif_context_free)>;
using Handle = std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)>;
using Image = std::unique_ptr<heif_image, decltype(&heif_image_release)>;

// The context over bytes the caller keeps, and its primary picture.
bool Open(const QByteArray& bytes, Context& context, Handle& handle)
{
    context.reset(heif_context_alloc());
    if (!context ||
        heif_context_read_from_memory_without_copy(context.get(), bytes.constData(),
                                                   static_cast<std::size_t>(bytes.size()), nullptr).code != heif_error_Ok)
        return false;
    heif_image_handle* raw = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &raw).code != heif_error_Ok) return false;
    handle.reset(raw);
    return true;
}

// One output coordinate's share of the source: the first source index and its weights, which
// add up to kOne. Shrinking averages the source cells the output cell covers (as Qt's smooth
// scaling does); growing (a half-size chroma plane, say) interpolates between centres.
constexpr int kWeightBits = 14;
constexpr std::int32_t kOne = 1 << kWeightBits;

struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<std::int32_t> weights;  // count[i] weights each, one output after another
    int widest = 0;
};

Taps MakeTaps(int from, int to)
{
    Taps taps;
    taps.first.resize(static_cast<std::size_t>(to));
    taps.count.resize(static_cast<std::size_t>(to));
    const double scale = double(from) / to;
    std::vector<double> w;
    for (int i = 0; i < to; ++i) {
        int first = 0;
        w.clear();
        if (scale >= 1.0) {
            const double lo = i * scale, hi = (i + 1) * scale;
            first = std::min(from - 1, static_cast<int>(lo));
            for (int s = first; s < from && s < hi; ++s) w.push_back(std::min<double>(s + 1, hi) - std::max<double>(s, lo));
        } else {
            const double centre = std::clamp((i + 0.5) * scale - 0.5, 0.0, double(from - 1));
            first = std::min(from - 1, static_cast<int>(centre));
            const double t = centre - first;
            w.push_back(1.0 - t);
            if (first + 1 < from) w.push_back(t);
        }
        double total = 0;
        for (double v : w) total += v;
        // Integer weights rounded from the running sum: none negative, and they add up exactly
        // (even when thousands of source pixels share one output pixel).
        double running = 0;
        std::int32_t given = 0;
        for (std::size_t k = 0; k < w.size(); ++k) {
            running += w[k] / total * kOne;
            const auto upTo = k + 1 == w.size() ? kOne : static_cast<std::int32_t>(std::lround(running));
            taps.weights.push_back(upTo - given);
            given = upTo;
        }
        taps.first[static_cast<std::size_t>(i)] = first;
        taps.count[static_cast<std::size_t>(i)] = static_cast<int>(w.size());
        taps.widest = std::max(taps.widest, static_cast<int>(w.size()));
    }
    return taps;
}

// A plane of `bits`-bit samples (bytes up to 8 bits, 16-bit words above) scaled to `to`, each
// sample out as 16 bits (the source's full scale shifted to the top).
template <typename Sample>
std::vector<std::uint16_t> ScalePlane(const std::uint8_t* plane, int stride, QSize from, int bits, QSize to)
{
    const Taps across = MakeTaps(from.width(), to.width());
    const Taps down = MakeTaps(from.height(), to.height());
    const int shift = 16 - bits;
    // Across first, every source row: 16-bit rows of the output's width.
    std::vector<std::uint16_t> rows(static_cast<std::size_t>(to.width()) * static_cast<std::size_t>(from.height()));
    for (int y = 0; y < from.height(); ++y) {
        const auto* in = reinterpret_cast<const Sample*>(plane + static_cast<std::ptrdiff_t>(y) * stride);
        std::uint16_t* out = rows.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(to.width());
        const std::int32_t* w = across.weights.data();
        for (int x = 0; x < to.width(); ++x) {
            const Sample* s = in + across.first[static_cast<std::size_t>(x)];
            const int n = across.count[static_cast<std::size_t>(x)];
            std::int64_t sum = 0;
            for (int k = 0; k < n; ++k) sum += std::int64_t(w[k]) * s[k];
            w += n;
            out[x] = static_cast<std::uint16_t>(std::min<std::int64_t>(65535, ((sum << shift) + kOne / 2) >> kWeightBits));
        }
    }
    // Then down, a whole output row at a time.
    std::vector<std::uint16_t> scaled(static_cast<std::size_t>(to.width()) * static_cast<std::size_t>(to.height()));
    std::vector<std::uint32_t> sum(static_cast<std::size_t>(to.width()));
    const std::int32_t* w = down.weights.data();
    for (int y = 0; y < to.height(); ++y) {
        std::fill(sum.begin(), sum.end(), kOne / 2);
        const int n = down.count[static_cast<std::size_t>(y)];
        for (int k = 0; k < n; ++k) {
            const std::uint16_t* row =
                rows.data() + static_cast<std::size_t>(down.first[static_cast<std::size_t>(y)] + k) * static_cast<std::size_t>(to.width());
            const auto weight = static_cast<std::uint32_t>(w[k]);
            for (int x = 0; x < to.width(); ++x) sum[static_cast<std::size_t>(x)] += weight * row[x];
        }
        w += n;
        std::uint16_t* out = scaled.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(to.width());
        for (int x = 0; x < to.width(); ++x) out[x] = static_cast<std::uint16_t>(sum[static_cast<std::size_t>(x)] >> kWeightBits);
    }
    return scaled;
}

// A plane of the decoded image scaled to `to`, and its white in those 16-bit samples; no samples
// when it is missing or of a depth not handled.
struct Channel {
    std::vector<std::uint16_t> samples;
    std::uint32_t white = 0;
};

Channel ScaledChannel(const heif_image* image, heif_channel channel, QSize to)
{
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image, channel, &stride);
    const QSize from(heif_image_get_width(image, channel), heif_image_get_height(image, channel));
    const int bits = heif_image_get_bits_per_pixel_range(image, channel);
    if (!plane || from.isEmpty() || stride <= 0 || bits < 1 || bits > 16) return {};
    Channel scaled;
    scaled.white = ((1u << bits) - 1) << (16 - bits);
    scaled.samples = bits <= 8 ? ScalePlane<std::uint8_t>(plane, stride, from, bits, to)
                               : ScalePlane<std::uint16_t>(plane, stride, from, bits, to);
    return scaled;
}

// The picture scaled to `size` by its planes, then interleaved; a null image when this way does
// not apply (the caller then takes libheif's interleaved RGB).
QImage RenderByPlanes(heif_image_handle* handle, QSize size)
{
    if (heif_image_handle_has_alpha_channel(handle)) return {};
    // Only shrinking: at its own size libheif's RGB is the picture as it is.
    const QSize whole(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
    if (size.width() > whole.width() || size.height() > whole.height() || size == whole) return {};
    heif_image* raw = nullptr;
    // libheif 1.15 turns every coded picture into planar RGB before anything else; asked for that,
    // it hands it out as it is, with no second conversion or copy.
    if (heif_decode_image(handle, &raw, heif_colorspace_RGB, heif_chroma_444, nullptr).code != heif_error_Ok) return {};
    Image image(raw, heif_image_release);
    if (heif_image_get_colorspace(image.get()) != heif_colorspace_RGB) return {};
    Channel scaled[3];
    const heif_channel channels[3] = {heif_channel_R, heif_channel_G, heif_channel_B};
    for (int c = 0; c < 3; ++c) {
        scaled[c] = ScaledChannel(image.get(), channels[c], size);
        if (scaled[c].samples.empty()) return {};
    }
    image.reset();  // the full-size planes are not needed past this point

    QImage rgb(size, QImage::Format_RGB32);
    if (rgb.isNull()) return {};
    // 16-bit samples back to 8 bits, rounded: an n-bit sample's white is (2^n - 1) << (16 - n).
    auto byte = [](std::uint16_t v, std::uint32_t white) { return (std::uint32_t(v) * 255 + white / 2) / white; };
    const std::uint32_t wr = scaled[0].white, wg = scaled[1].white, wb = scaled[2].white;
    for (int row = 0; row < size.height(); ++row) {
        auto* out = reinterpret_cast<QRgb*>(rgb.scanLine(row));
        const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(size.width());
        const std::uint16_t* r = scaled[0].samples.data() + at;
        const std::uint16_t* g = scaled[1].samples.data() + at;
        const std::uint16_t* b = scaled[2].samples.data() + at;
        for (int x = 0; x < size.width(); ++x)
            out[x] = qRgb(static_cast<int>(byte(r[x], wr)), static_cast<int>(byte(g[x], wg)), static_cast<int>(byte(b[x], wb)));
    }
    return rgb;
}

class HeifPicture final : public Picture {
public:
    HeifPicture(QByteArray bytes, QSize upright)
        : Picture(Format::Heif, HimetricFromPixels(upright.width()), HimetricFromPixels(upright.height())),
          m_bytes(std::move(bytes)),
          m_exif(HeifExifBlock(std::string_view(m_bytes.constData(), static_cast<std::size_t>(m_bytes.size()))))
    {
        SetExif(m_exif);
    }

    QImage Render(QSize size, QColor background) const override
    {
        if (size.isEmpty() || !WithinLimit(size)) return {};
        Context context(nullptr, heif_context_free);
        Handle handle(nullptr, heif_image_handle_release);
        if (!Open(m_bytes, context, handle)) return {};
        if (QImage shown = RenderByPlanes(handle.get(), size); !shown.isNull()) {
            ConvertColour(handle.get(), shown);
            return shown;
        }
        const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
        heif_image* raw = nullptr;
        if (heif_decode_image(handle.get(), &raw, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr)
                .code != heif_error_Ok)
            return {};  // a missing codec, or data cut short
        Image image(raw, heif_image_release);
        int stride = 0;
        const std::uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
        const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
        const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
        if (!pixels || width <= 0 || height <= 0) return {};
        // A view of libheif's pixels: the one scaled copy is the only one made.
        QImage full(pixels, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        QImage shown = FinishRender(full, size, 1, background);
        if (shown.constBits() == full.constBits()) shown = shown.copy();  // no scaling was needed
        full = QImage();
        image.reset();
        ConvertColour(handle.get(), shown);
        return shown;
    }

private:
    static void ConvertColour(heif_image_handle* handle, QImage& image)
    {
        switch (heif_image_handle_get_color_profile_type(handle)) {
        case heif_color_profile_type_prof:
        case heif_color_profile_type_rICC: {
            const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
            if (size == 0 || size > (std::size_t(4) << 20)) return;
            QByteArray icc(static_cast<qsizetype>(size), '\0');
            if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok)
                ConvertIccToSrgb(image, icc);
            return;
        }
        case heif_color_profile_type_nclx: {
            heif_color_profile_nclx* nclx = nullptr;
            if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok || !nclx) return;
            ConvertNclxToSrgb(image, nclx->color_primaries, nclx->transfer_characteristics);
            heif_nclx_color_profile_free(nclx);
            return;
        }
        default:
            return;
        }
    }

    QByteArray m_bytes;
    std::string m_exif;
};

}  // namespace

std::unique_ptr<Picture> LoadHeif(QByteArray bytes)
{
    Context context(nullptr, heif_context_free);
    Handle handle(nullptr, heif_image_handle_release);
    if (!Open(bytes, context, handle)) return nullptr;
    // The size after irot: a quarter turn swaps the stored width and height.
    const QSize upright(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
    if (!WithinLimit(upright)) return nullptr;
    handle.reset();
    context.reset();
    return std::make_unique<HeifPicture>(std::move(bytes), upright);
}

}  // namespace platform::picture
