// HEIC, HEIF and AVIF through libheif: its decode applies the irot/imir transforms and hands out
// the full-size upright picture, of which one scaled copy is made at once.
#include "platform/picture/exif_block.h"
#include "platform/picture/picture_formats.h"

#include <libheif/heif.h>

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
