#pragma once
// The main menu's artwork: a background and a foreground picture for each of
// its three device groups, at the resource paths its script lists.
#include <string>
#include "Runtime/Math/Color.h"

class ResourceManager;
struct GameData;

// Each picture has its own steady colour, with no green in any of them, so a
// test can read the menu's buttons over the artwork in the green channel.
// The backgrounds show the creature in black at the bottom, within the
// band's height; the foregrounds are clear but for a band of their colour
// across the top, a kBand share of the screen, with the game's name in black
// in the middle half of its height.
struct MenuPictureLook
{
    static constexpr float kBand = 0.22f;
    // The screens' width over height: phones, 4-inch phones, tablets.
    static constexpr float kAspects[3] = {0.667f, 0.563f, 0.75f};
    // The n-th picture of the script's table, from 1: the phones'
    // background, then their foreground, then the 4-inch phones' and the
    // tablets' pairs.
    static ColorRGBAf Colour(int n)
    {
        return ColorRGBAf(0.2f + 0.1f * float(n), 0.0f, 0.9f - 0.1f * float(n), 1.0f);
    }
};

// False after a report.
bool MakeMenuPictures(const std::string& dataFolder, ResourceManager& resources, GameData& out);
