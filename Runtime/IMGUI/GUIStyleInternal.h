#pragma once
// Helpers the style's drawing, measuring and selection drawing share.
#include <cstdint>
#include "Runtime/Math/Color.h"

class Texture;

// The texture of an instance ID, or null.
Texture* ResolveGUITexture(int32_t instanceID);
// Each channel clamped to 0 ... 1, times 255, plus 0.5, truncated.
ColorRGBA32 GUIColorToBytes(const ColorRGBAf& color);
ColorRGBAf MultiplyColors(const ColorRGBAf& a, const ColorRGBAf& b);
