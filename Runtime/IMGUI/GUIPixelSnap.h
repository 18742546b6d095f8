#pragma once
// Whole-pixel snapping of the native GUI: every coordinate goes to the
// nearest whole pixel, halves upward. A style's frame snaps its edges, so
// that neighbouring controls meet; a text-selection frame and a clip's
// viewport snap position and size each on their own.
#include <cmath>
#include "Runtime/Math/Rect.h"

inline float SnapToPixel(float v)
{
    return std::floor(v + 0.5f);
}

// Left, top, right and bottom each to the nearest pixel.
inline Rectf SnapRectEdges(float x, float y, float width, float height)
{
    const float left = SnapToPixel(x), top = SnapToPixel(y);
    return Rectf(left, top, SnapToPixel(x + width) - left, SnapToPixel(y + height) - top);
}

// x, y, width and height each to the nearest pixel.
inline Rectf SnapRectParts(float x, float y, float width, float height)
{
    return Rectf(SnapToPixel(x), SnapToPixel(y), SnapToPixel(width), SnapToPixel(height));
}
