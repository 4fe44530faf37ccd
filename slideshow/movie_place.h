#pragma once
// Where a movie goes in the slide window: the size mode of "MvSize" and the arithmetic that
// scales and centres the movie's picture in the window's client area. No display needed.

#include <cstdint>
#include <optional>

#include "platform/movie/movie.h"

// "MvSize": 2 actual size, 3 double size, anything else fits the window.
struct MovieSizeMode {
    bool fit = true;             // scale to the window, keeping the proportions
    std::int32_t scale = 100;    // percent; replaced by the fitting percentage when `fit`
};
MovieSizeMode MovieSizeModeFor(std::int32_t mvSize);

// A movie that comes within less than this many pixels of the window's width (or height) is
// widened (or heightened) to the full window.
inline constexpr std::int32_t kMovieSnapMargin = 8;

// The destination rectangle, in client coordinates, of a source picture `w` x `h` in a client
// area `W` x `H`. Whole percentages, divisions truncating toward zero. Nothing when there is no
// rectangle to show: a zero or negative size on either side, or a movie so large against the
// window that it would shrink to nothing.
std::optional<platform::MovieRect> PlaceMovieRect(std::int32_t w, std::int32_t h, std::int32_t W, std::int32_t H,
                                                  bool fit, std::int32_t scale);
