/*
 * Turns the size setting into a mode, then mode, movie size and client area into a centred
 * rectangle that never exceeds the area.
 */
#include "movie_place.h"

#include <algorithm>

MovieSizeMode MovieSizeModeFor(std::int32_t mvSize)
{
    switch (mvSize) {
    case 2:
        return {false, 100};
    case 3:
        return {false, 200};
    default:
        return {true, 100};
    }
}

std::optional<platform::MovieRect> PlaceMovieRect(std::int32_t w, std::int32_t h, std::int32_t W, std::int32_t H,
                                                  bool fit, std::int32_t scale)
{
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0 || scale <= 0) return std::nullopt;
    // 64-bit products: the same results as 32-bit ones wherever those do not overflow.
    const std::int64_t sw = w, sh = h, cw = W, ch = H;
    // The smaller ratio fits both ways: 720x576 in 1920x1080 gives min(266, 187) = 187, so
    // 1346x1077.
    std::int64_t percent = fit ? std::min(cw * 100 / sw, ch * 100 / sh) : scale;
    std::int64_t width = sw * percent / 100;
    std::int64_t height = sh * percent / 100;
    // Only a fixed scale can get here; it falls back to the fitting percentage.
    if (width > cw || height > ch) {
        std::int64_t p = std::min(ch * 100 / sh, cw * 100 / sw);
        width = sw * p / 100;
        height = sh * p / 100;
    }
    // Each axis snaps alone, so proportions may shift slightly: 1077 of 1080 becomes 1080, while
    // 1346 of 1920 stays.
    if (cw - width < kMovieSnapMargin) width = cw;
    if (ch - height < kMovieSnapMargin) height = ch;
    if (width <= 0 || height <= 0) return std::nullopt;
    return platform::MovieRect{static_cast<std::int32_t>((cw - width) / 2), static_cast<std::int32_t>((ch - height) / 2),
                               static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}
