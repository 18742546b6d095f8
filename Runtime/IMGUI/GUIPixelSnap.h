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
inline Rectf SnapRectEdges(const Rectf& r)
{
    const float left = SnapToPixel(r.x), top = SnapToPixel(r.y);
    return Rectf(left, top, SnapToPixel(r.x + r.width) - left, SnapToPixel(r.y + r.height) - top);
}

// x, y, width and height each to the nearest pixel.
inline Rectf SnapRectParts(const Rectf& r)
{
    return Rectf(SnapToPixel(r.x), SnapToPixel(r.y), SnapToPixel(r.width), SnapToPixel(r.height));
}
