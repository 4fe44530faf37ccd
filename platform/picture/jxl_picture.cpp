// JPEG XL through libjxl: the decoder applies the orientation itself; the image comes full size
// and is scaled once.
#include "platform/picture/exif_block.h"
#include "platform/picture/picture_formats.h"

#include <jxl/decode.h>
#include <jxl/decode_cxx.h>

namespace platform::picture {
namespace {

// The view points into the array's own storage, so it holds only while that array lives and stays
// unchanged.
std::string_view View(const QByteArray& bytes) { return {bytes.constData(), static_cast<std::size_t>(bytes.size())}; }

// True for an RGB encoding that is sRGB already.
bool IsSrgb(const JxlColorEncoding& e)
{
    // Only the named enum values count: an encoding with custom primaries or white point fails
    // here even if its numbers come close, and its ICC profile is used instead.
    return e.color_space == JXL_COLOR_SPACE_RGB && e.white_point == JXL_WHITE_POINT_D65 &&
           e.primaries == JXL_PRIMARIES_SRGB && e.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

// Keeps the compressed file and decodes it afresh on each Render, so no full-size pixels are held
// between calls.
class JxlPicture final : public Picture {
public:
    JxlPicture(QByteArray bytes, QSize upright, bool alpha)
        : Picture(Format::Jxl, HimetricFromPixels(upright.width()), HimetricFromPixels(upright.height())),
          m_bytes(std::move(bytes)), m_upright(upright), m_alpha(alpha)
    {
        // The block found is a view into the bytes given, so it is looked for in the member; the
        // parameter has already been moved from.
        SetExif(FindExifBlock(View(m_bytes), Format::Jxl));
    }

    QImage Render(QSize size, QColor background) const override
    {
        if (size.isEmpty() || !WithinLimit(size)) return {};
        JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
        // The colour event is subscribed along with the image because the decoder reports it
        // before the pixels, so the profile is known by the time they arrive.
        if (!decoder ||
            JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
            JxlDecoderSetInput(decoder.get(), reinterpret_cast<const std::uint8_t*>(m_bytes.constData()),
                               static_cast<std::size_t>(m_bytes.size())) != JXL_DEC_SUCCESS)
            return {};
        JxlDecoderCloseInput(decoder.get());
        // Four 8-bit channels with no row alignment, the layout of both QImage formats used below.
        const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
        QImage full;
        QByteArray icc;
        for (;;) {
            switch (JxlDecoderProcessInput(decoder.get())) {
            case JXL_DEC_COLOR_ENCODING: {
                JxlColorEncoding encoding;
                // This break leaves only the switch; the loop goes on with an empty profile.
                if (JxlDecoderGetColorAsEncodedProfile(decoder.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                                       &encoding) == JXL_DEC_SUCCESS && IsSrgb(encoding))
                    break;
                // The target is the data, so the profile describes the pixels handed out, not
                // those of the original. One of 4 MiB or more is passed over and the profile stays
                // empty.
                std::size_t iccSize = 0;
                if (JxlDecoderGetICCProfileSize(decoder.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &iccSize) ==
                        JXL_DEC_SUCCESS && iccSize > 0 && iccSize < (std::size_t(4) << 20)) {
                    icc.resize(static_cast<qsizetype>(iccSize));
                    if (JxlDecoderGetColorAsICCProfile(decoder.get(), nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                                       reinterpret_cast<std::uint8_t*>(icc.data()), iccSize) !=
                        JXL_DEC_SUCCESS)
                        icc.clear();
                }
                break;
            }
            case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
                std::size_t needed = 0;
                // The buffer has the upright size since the decoder turns the picture while
                // writing. It must stay in place until the full image event, as the decoder writes
                // straight into it.
                full = QImage(m_upright, m_alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
                // Rows of 4-byte pixels need no padding, so both sides should count width * height
                // * 4: 20000 bytes for 100 by 50. Any other total is refused before the decoder
                // gets the pointer.
                if (full.isNull() ||
                    JxlDecoderImageOutBufferSize(decoder.get(), &format, &needed) != JXL_DEC_SUCCESS ||
                    needed != static_cast<std::size_t>(full.sizeInBytes()) ||
                    JxlDecoderSetImageOutBuffer(decoder.get(), &format, full.bits(), needed) != JXL_DEC_SUCCESS)
                    return {};
                break;
            }
            case JXL_DEC_FULL_IMAGE: {
                // The first frame is the picture; an animation's others are not wanted.
                QImage shown = FinishRender(std::move(full), size, 1, background);
                ConvertIccToSrgb(shown, icc);
                return shown;
            }
            default:
                return {};  // an error, or input that ends before the image does
            }
        }
    }

private:
    QByteArray m_bytes;
    // The size after orientation, which the decode buffer must have.
    QSize m_upright;
    bool m_alpha;
};

}  // namespace

// Reads the header only, to learn size, orientation and alpha; damage further on in the file shows
// up as a null image from Render.
std::unique_ptr<Picture> LoadJxl(QByteArray bytes)
{
    JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
    if (!decoder || JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder.get(), reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                           static_cast<std::size_t>(bytes.size())) != JXL_DEC_SUCCESS)
        return nullptr;
    JxlDecoderCloseInput(decoder.get());
    JxlBasicInfo info;
    // Basic info is the one event subscribed, so any other status means an error or input that is
    // too short.
    if (JxlDecoderProcessInput(decoder.get()) != JXL_DEC_BASIC_INFO ||
        JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
        return nullptr;
    // libjxl's sizes are unsigned 32-bit; without this check the casts to int could turn negative.
    if (info.xsize > INT32_MAX || info.ysize > INT32_MAX) return nullptr;
    // Orientations from 5 up swap the sides: 4000 by 3000 stored with orientation 6 gives 3000 by
    // 4000 upright.
    QSize stored(static_cast<int>(info.xsize), static_cast<int>(info.ysize));
    if (!WithinLimit(stored)) return nullptr;
    // The decoder hands out the picture turned by its orientation field.
    const QSize upright = info.orientation >= JXL_ORIENT_TRANSPOSE ? stored.transposed() : stored;
    return std::make_unique<JxlPicture>(std::move(bytes), upright, info.alpha_bits > 0);
}

}  // namespace platform::picture
