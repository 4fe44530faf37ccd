/*
 * Insets the client area by one pixel per side, then centres the picture there, at its own size or
 * scaled to the tighter side.
 */
#include "placement.h"

SlideRect PlacePicture(std::int32_t clientWidth, std::int32_t clientHeight, std::int32_t pw, std::int32_t ph)
{
    const std::int32_t left = 1;
    const std::int32_t top = 1;
    const std::int64_t W = std::int64_t(clientWidth) - 2;
    const std::int64_t H = std::int64_t(clientHeight) - 2;
    if (W <= 0 || H <= 0 || pw <= 0 || ph <= 0) return {};
    SlideRect r;
    if (pw < W && ph < H) {
        r.width = pw;
        r.height = ph;
        r.x = static_cast<std::int32_t>(left + (W - pw) / 2);
        r.y = static_cast<std::int32_t>(top + (H - ph) / 2);
    } else if (static_cast<double>(H) / ph >= static_cast<double>(W) / pw) {
        // The width decides.
        r.width = static_cast<std::int32_t>(W);
        // W is 64-bit, so the product cannot overflow. 3000x2000 in a 1024x768 area gives height
        // 682 and y = 1 + 43 = 44; a very flat picture can truncate to 0, an empty rectangle.
        r.height = static_cast<std::int32_t>(W * ph / pw);
        r.x = left;
        r.y = static_cast<std::int32_t>(top + (H - r.height) / 2);
    } else {
        r.height = static_cast<std::int32_t>(H);
        r.width = static_cast<std::int32_t>(H * pw / ph);
        r.x = static_cast<std::int32_t>(left + (W - r.width) / 2);
        r.y = top;
    }
    return r;
}
