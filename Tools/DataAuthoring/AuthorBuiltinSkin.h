#pragma once
// The built-in GUI skin in the built-in resources: the "GUISkin" script, its
// pictures under "GameSkin/" and "GameSkin/GameSkin.guiskin" with the twenty
// built-in styles on them, the built-in font and the default settings.
#include <string>
#include <utility>
#include <vector>
#include "Runtime/Math/Color.h"

class Object;
class Font;

// The solid colour each of the skin's pictures has, by its path ("GameSkin/button.png").
struct BuiltinSkinLook
{
    static ColorRGBAf Colour(const std::string& path)
    {
        // A steady colour per path, apart enough to tell the states apart.
        uint32_t h = 2166136261u;
        for (char c : path)
            h = (h ^ uint8_t(c)) * 16777619u;
        return ColorRGBAf(float(32 + (h & 0xbf)) / 255.0f, float(32 + ((h >> 8) & 0xbf)) / 255.0f,
                          float(32 + ((h >> 16) & 0xbf)) / 255.0f, 1.0f);
    }
};
// The pictures' size in pixels.
const int kBuiltinSkinPictureSize = 8;

// Adds the (object, local ID) pairs for the built-in resources; false after
// an error (reported). A data folder without the engine's assembly has no
// scripts, so it gets no skin and no error.
bool MakeBuiltinSkin(Object& monoManager, const std::string& dataFolder, Font* font,
                     std::vector<std::pair<Object*, int>>& out);
