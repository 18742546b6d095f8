#pragma once
// Helpers the style's drawing, measuring and selection drawing share.
#include <cstdint>
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

class Texture;

// The rectangle a style draws: the given one with the style's fixed width
// and height where they are set.
inline Rectf FixedSizeRect(const GUIStyle& style, const Rectf& rect)
{
    return Rectf(rect.x, rect.y, style.m_FixedWidth != 0.0f ? style.m_FixedWidth : rect.width,
                 style.m_FixedHeight != 0.0f ? style.m_FixedHeight : rect.height);
}

// The texture of an instance ID, or null.
Texture* ResolveGUITexture(int32_t instanceID);
// Each channel clamped to 0 ... 1, times 255, plus 0.5, truncated.
ColorRGBA32 GUIColorToBytes(const ColorRGBAf& color);
ColorRGBAf MultiplyColors(const ColorRGBAf& a, const ColorRGBAf& b);
