#pragma once
// Where the slide window draws a picture: at its own size, centred, when it is strictly smaller
// than the area in both directions, otherwise scaled down with its proportions kept, centred
// along the other direction. The area is the client rectangle less one pixel on every side.
// Plain integer arithmetic, divisions truncating toward zero; pictures are never enlarged.

#include <cstdint>

struct SlideRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool IsEmpty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const SlideRect&, const SlideRect&) = default;
};

// The rectangle, in client coordinates, for a picture of pictureWidth x pictureHeight pixels in a
// client area of clientWidth x clientHeight. A picture or an area without a size (0, or -1 when
// the picture cannot tell) gets an empty rectangle: nothing is drawn and nothing divides by zero.
SlideRect PlacePicture(std::int32_t clientWidth, std::int32_t clientHeight, std::int32_t pictureWidth,
                       std::int32_t pictureHeight);
