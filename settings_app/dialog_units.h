#pragma once
// Dialog units to pixels, as the Windows dialog manager converts them: a horizontal unit is a
// quarter of the dialog font's average character width, a vertical unit an eighth of its height.

#include "templates.h"

#include <vector>

struct DialogBaseUnits {
    int cx = 0;  // average character width in pixels
    int cy = 0;  // character height in pixels
};

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// a * b / c rounded to the nearest integer, halves away from zero; 0 when c is 0.
int MulDiv(int a, int b, int c);

// The base units of a font from the width of the 52 letters "A".."Z", "a".."z" and the font's
// height: the average width is the letters' width / 52, rounded.
DialogBaseUnits BaseUnitsFromFont(int lettersWidth, int height);

// Each of x, y, width and height is converted on its own, as the dialog manager does for controls.
PixelRect MapDialogRect(const DlgRect& rect, DialogBaseUnits units);

// Widens the controls whose text needs more room than their rectangle gives (`needed` widths, one
// per rectangle, 0 for none) and keeps the layout: for each, a column as wide as the lack goes in
// at the control's right edge, so that whatever lies to the right of that edge moves right and
// whatever reaches across it (the control itself, its group box, a long edit box) grows with it.
// The narrowest such edge goes first. Returns the client width, grown by the same columns.
int GrowToFit(std::vector<PixelRect>& rects, const std::vector<int>& needed, int clientWidth);
