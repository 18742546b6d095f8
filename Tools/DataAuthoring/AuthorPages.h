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
#include "Tools/DataAuthoring/AuthorPictures.h"

class FileAuthor;
class Object;
class ResourceManager;
struct GameData;

// Each picture has its own steady colour, so a test can tell which one shows;
// the pictures that stand for something carry their mark over it, clear of
// a margin (PictureCanvas::kMargin of the shorter side), in the part of the
// picture that the page's texts and buttons leave free (the get page's "or"
// above the middle, the choice page's lower button over the printer
// picture's lower half, the "or" on the badge). The marker display's
// markers are the printed marker itself, the get-image sheet the marker on a
// white sheet; backgrounds and the divider stay plain.
struct PagePictureLook
{
    static constexpr int kSize = 8;
    enum Kind
    {
        kMarked,
        kMarker,
        kSheet
    };
    struct Row
    {
        const char* name; // the resource path's last part
        Kind kind;
        PictureSpec spec;
    };
    // The smallest caption of the help page's cards, in their 128 pixels.
    static constexpr int kHelpCardCaption = 14;
    static constexpr Row kRows[] = {
        {"en", kMarked, {PictureIcon::kNone, "EN", 64, 64, 1.5f}},
        {"ru", kMarked, {PictureIcon::kNone, "RU", 64, 64, 1.5f}},
        {"zh", kMarked, {PictureIcon::kNone, "ZH", 64, 64, 1.5f}},
        {"nl", kMarked, {PictureIcon::kNone, "NL", 64, 64, 1.5f}},
        {"fr", kMarked, {PictureIcon::kNone, "FR", 64, 64, 1.5f}},
        {"de", kMarked, {PictureIcon::kNone, "DE", 64, 64, 1.5f}},
        {"it", kMarked, {PictureIcon::kNone, "IT", 64, 64, 1.5f}},
        {"ja", kMarked, {PictureIcon::kNone, "JA", 64, 64, 1.5f}},
        {"ko", kMarked, {PictureIcon::kNone, "KO", 64, 64, 1.5f}},
        {"pt", kMarked, {PictureIcon::kNone, "PT", 64, 64, 1.5f}},
        {"es", kMarked, {PictureIcon::kNone, "ES", 64, 64, 1.5f}},
        {"sheet", kSheet, {PictureIcon::kNone, "", 256, 256, 0.8f}},
        {"icon", kMarked, {PictureIcon::kPrinter, "", 64, 32, 2.1f}},
        // The help page's cards stand 86 px high on the 320-px phone (0.18
        // of its height), its last picture 67 px (0.14): captions of 14 and
        // 18 of their 128 pixels stand at 9.4 px there, the readable floor.
        // The other classes show them at that physical size or larger.
        {"picture1", kMarked, {PictureIcon::kDevice, "PICTURE_AIM", 256, 128, 1.5f, {0, 0, 1, 1}, kHelpCardCaption}},
        {"picture4", kMarked, {PictureIcon::kNext, "PICTURE_FLICK", 256, 128, 1.5f, {0, 0, 1, 1}, kHelpCardCaption}},
        {"picture5", kMarked, {PictureIcon::kAchievements, "PICTURE_HIT", 256, 128, 2.8f, {0, 0, 1, 1}, 18}},
        {"download_get", kMarked, {PictureIcon::kDownload, "PICTURE_GET_MARKER", 256, 128, 1.73f, {0, 0.45f, 1, 1}}},
        {"download_choice_device", kMarked, {PictureIcon::kDevice, "PICTURE_ON_SCREEN", 256, 128, 1.83f}},
        {"download_choice_printer", kMarked, {PictureIcon::kPrinter, "PICTURE_ON_PAPER", 256, 128, 1.7f, {0, 0, 1, 0.5f}}},
        {"download_badge", kMarked, {PictureIcon::kAchievements, "", 64, 64, 1.18f, {0, 0.78f, 1, 1}}},
        {"download_forward", kMarked, {PictureIcon::kDevice, "PICTURE_SEND", 256, 128, 1.56f}},
        {"download_play_a", kMarked, {PictureIcon::kPlay, "PICTURE_PLAY", 256, 64, 3.25f}},
        {"download_play_b", kMarked, {PictureIcon::kCreature, "PICTURE_AIM", 128, 128, 0.84f}},
        {"download_print_a", kMarked, {PictureIcon::kPrinter, "PICTURE_PRINT", 256, 64, 2.86f}},
        {"download_print_b", kMarked, {PictureIcon::kDownload, "PICTURE_SAVE", 256, 64, 3.3f}},
        {"marker", kMarker, {PictureIcon::kNone, "", 512, 512, 1.0f}},
        {"marker_tablet_retina", kMarker, {PictureIcon::kNone, "", 512, 512, 1.0f}},
        {"header_phone", kMarked, {PictureIcon::kCreature, "PICTURE_THE_MARKER", 256, 128, 2.24f}},
        {"header_tablet", kMarked, {PictureIcon::kCreature, "PICTURE_THE_MARKER", 256, 128, 2.2f}},
    };
    static const Row* Find(const std::string& name)
    {
        for (const Row& row : kRows)
            if (name == row.name)
                return &row;
        return nullptr;
    }
    // The n-th picture of the tables in order, from 1: the first is the
    // phones' settings background.
    // Texts stand on the pages' pictures: each is dark enough for them.
    static ColorRGBAf Colour(int n)
    {
        return PictureCanvas::UnderWhiteText(ColorRGBAf(float((n * 53) % 256) / 255.0f, float((n * 97) % 256) / 255.0f,
                                                        float((n * 151) % 256) / 255.0f, 1.0f));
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
