/*
 * BaseUnitsFromFont measures the font, MapDialogRect uses the result to turn template units into
 * pixels, and GrowToFit widens that layout for long texts.
 */
#include "dialog_units.h"

#include <cstdint>

int MulDiv(int a, int b, int c)
{
    if (c == 0) return 0;
    std::int64_t n = static_cast<std::int64_t>(a) * b;
    std::int64_t d = c;
    if (d < 0) { n = -n; d = -d; }
    // Rounds halves away from zero: 7 * 6 / 4 is 10.5 and gives 11, while -10.5 gives -11.
    std::int64_t q = n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d));
    return static_cast<int>(q);
}

DialogBaseUnits BaseUnitsFromFont(int lettersWidth, int height)
{
    return {(lettersWidth / 26 + 1) / 2, height};
}

PixelRect MapDialogRect(const DlgRect& rect, DialogBaseUnits units)
{
    return {MulDiv(rect.x, units.cx, 4), MulDiv(rect.y, units.cy, 8), MulDiv(rect.cx, units.cx, 4),
            MulDiv(rect.cy, units.cy, 8)};
}

int GrowToFit(std::vector<PixelRect>& rects, const std::vector<int>& needed, int clientWidth)
{
    for (;;) {
        std::size_t lacking = rects.size();
        for (std::size_t i = 0; i < rects.size() && i < needed.size(); ++i) {
            if (needed[i] <= rects[i].width) continue;
            if (lacking == rects.size() ||
                rects[i].x + rects[i].width < rects[lacking].x + rects[lacking].width)
                lacking = i;
        }
        if (lacking == rects.size()) return clientWidth;
        // The shortfall with the leftmost right edge goes first. With edge 50 and lack 10, a
        // control at x 60 moves to 70, and a box from 0 to 100 widens to 110.
        const int edge = rects[lacking].x + rects[lacking].width;
        const int lack = needed[lacking] - rects[lacking].width;
        for (PixelRect& r : rects) {
            if (r.x >= edge) r.x += lack;
            else if (r.x + r.width >= edge) r.width += lack;
        }
        clientWidth += lack;
    }
}
