#pragma once
// The pictures of the pages outside play, at the resource paths their
// scripts list: the settings backgrounds, the eleven flags, the get-image
// background, sheet and icon, the timed sequence's three pictures, the
// get-the-marker pages' background and pictures (each under the four device
// folders) and the marker display's markers and headers; and
// the play scene's message popup on the object "PopupObject", which native
// results are sent to.
#include <string>
#include "Runtime/Math/Color.h"

class FileAuthor;
class Object;
class ResourceManager;
struct GameData;

// Each picture has its own steady colour, so a test can tell which one shows.
struct PagePictureLook
{
    static constexpr int kSize = 8;
    // The n-th picture of the tables in order, from 1: the first is the
    // phones' settings background.
    static ColorRGBAf Colour(int n)
    {
        return ColorRGBAf(float((n * 53) % 256) / 255.0f, float((n * 97) % 256) / 255.0f,
                          float((n * 151) % 256) / 255.0f, 1.0f);
    }
    // The popup's panel, button and pressed button.
    static constexpr float kPopupColours[3][3] = {{0.1f, 0.2f, 0.6f}, {0.2f, 0.6f, 0.2f}, {0.7f, 0.7f, 0.1f}};
};

// False after a report.
bool MakePagePictures(const std::string& dataFolder, ResourceManager& resources, GameData& out);

// The popup object in the level, its script asset in mainData and its
// pictures in the shared assets. False after a report.
bool AddPopupObject(FileAuthor& mainData, FileAuthor& shared, FileAuthor& level, Object& monoManager,
                    const std::string& dataFolder);
