#pragma once
// 24-bit BMP files written byte by byte, for tests that check the screen pixel by pixel.

#include <cstdint>
#include <functional>
#include <string>

namespace testing_support {

// The colours the screen tests paint their pictures in and look for.
inline constexpr std::uint32_t kRed = 0xFF0000;
inline constexpr std::uint32_t kBlack = 0x000000;
inline constexpr std::uint32_t kTitleBar = 0x0A246A;  // the caption panel's title bar at its left end

// `colour(x, y)` gives 0xRRGGBB with y counted from the top.
inline std::string MakeBmp(int width, int height, const std::function<std::uint32_t(int, int)>& colour)
{
    const int stride = (width * 3 + 3) & ~3;
    const std::uint32_t dataSize = static_cast<std::uint32_t>(stride) * static_cast<std::uint32_t>(height);
    std::string out;
    auto le16 = [&](std::uint16_t v) { out += {char(v & 0xFF), char(v >> 8)}; };
    auto le32 = [&](std::uint32_t v) {
        le16(std::uint16_t(v));
        le16(std::uint16_t(v >> 16));
    };
    out += "BM";
    le32(54 + dataSize);
    le32(0);
    le32(54);
    le32(40);
    le32(static_cast<std::uint32_t>(width));
    le32(static_cast<std::uint32_t>(height));
    le16(1);
    le16(24);
    le32(0);
    le32(dataSize);
    le32(3780);
    le32(3780);
    le32(0);
    le32(0);
    std::string row(static_cast<std::size_t>(stride), '\0');
    for (int y = height - 1; y >= 0; --y) {  // bottom-up
        for (int x = 0; x < width; ++x) {
            std::uint32_t c = colour(x, y);
            row[static_cast<std::size_t>(3 * x)] = char(c & 0xFF);
            row[static_cast<std::size_t>(3 * x + 1)] = char((c >> 8) & 0xFF);
            row[static_cast<std::size_t>(3 * x + 2)] = char((c >> 16) & 0xFF);
        }
        out += row;
    }
    return out;
}

inline std::string SolidBmp(int width, int height, std::uint32_t colour)
{
    return MakeBmp(width, height, [colour](int, int) { return colour; });
}

}  // namespace testing_support
