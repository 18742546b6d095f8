#pragma once
// The second level's 3D title: a text mesh in the built-in font (it names
// no font of its own) drawn by a mesh renderer with the font's material.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Color.h"

namespace Rarod
{
class Material;
}

// The values the title is authored with, which the tests check it against.
struct LevelTitleLook
{
    static constexpr const char* kText = "ARENA";
    static constexpr float kCharacterSize = 0.1f;
    static constexpr int kAnchor = 4;    // middle centre
    static constexpr int kAlignment = 1; // centred
};

// A text mesh on its own game object with a mesh renderer drawing it with
// the font's material, in the built-in font; null when the components cannot
// be made.
struct TextMeshSpec
{
    const char* name;
    const char* text;
    float characterSize;
    int anchor;
    int alignment;
    ColorRGBA32 color;
};
GameObject* MakeTextMeshObject(const TextMeshSpec& spec, Rarod::Material& fontMaterial);
// Null when the components cannot be made.
GameObject* MakeLevelTitle(Rarod::Material& fontMaterial);
