/*
 * A float rectangle type with edge, point and overlap queries, plus an integer helper that trims a
 * pixel rectangle at 0. Only the near corner and the size are stored, so far edges are recomputed
 * whenever they are needed.
 */
#pragma once
// Axis-aligned rectangle: the far edges are x + width and y + height.
#include "Runtime/Math/Vector2.h"

struct Rectf
{
    // Nothing keeps width and height non-negative; the constructors store what they are given.
    float x, y, width, height;

    constexpr Rectf() : x(0.0f), y(0.0f), width(0.0f), height(0.0f) {}
    constexpr Rectf(float inX, float inY, float inWidth, float inHeight)
        : x(inX), y(inY), width(inWidth), height(inHeight)
    {
    }

    float GetXMax() const { return x + width; }
    float GetYMax() const { return y + height; }
    Vector2f GetPosition() const { return Vector2f(x, y); }
    Vector2f GetSize() const { return Vector2f(width, height); }
    Vector2f GetCenter() const { return Vector2f(x + width * 0.5f, y + height * 0.5f); }

    void Clear() { x = y = width = height = 0.0f; }

    // Half-open test: x 0 with width 10 contains 0 but not 10, so rectangles sharing an edge never
    // both claim a point on it. Zero width or height contains nothing.
    bool Contains(float px, float py) const { return px >= x && px < x + width && py >= y && py < y + height; }

    // Keeps the overlap of both; disjoint rectangles leave width and height 0.
    void IntersectWith(const Rectf& other)
    {
        // Both far edges must be taken before x and y move. Spans 0..10 and 6..16 give right 10, x
        // 6, width 4.
        float right = FloatMin(x + width, other.x + other.width);
        float top = FloatMin(y + height, other.y + other.height);
        x = FloatMax(x, other.x);
        y = FloatMax(y, other.y);
        // For spans 0..10 and 20..30, right - x is 10 - 20, and the clamp turns -10 into 0.
        width = FloatMax(0.0f, right - x);
        height = FloatMax(0.0f, top - y);
    }

    // Exact float comparison with no tolerance; a NaN field makes a rectangle unequal even to
    // itself.
    bool operator==(const Rectf& r) const { return x == r.x && y == r.y && width == r.width && height == r.height; }
    bool operator!=(const Rectf& r) const { return !(*this == r); }

    static const char* GetTypeString() { return "Rectf"; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
    }
};

// Cuts off the part of a pixel rectangle that lies left of or below 0.
inline void ClipRectToOrigin(int& x, int& y, int& width, int& height)
{
    if (x < 0)
    {
        // The width shrinks before x is reset, since x holds the amount to cut: x -5, width 20
        // becomes x 0, width 15. There is no clamp, so x -30, width 20 gives width -10.
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
}
