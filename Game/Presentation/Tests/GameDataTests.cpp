// The game's authored data as the player runs it: the start-up scene shows
// the splash of the device class and loads the play level; the skins hold
// every style of both catalogue groups for every class; the language texts
// hold every key.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "Game/Presentation/Tests/GameRunSupport.h"
#include "Game/Presentation/Tests/SplashFrames.h"
#include "Runtime/Testing/FrameImage.h"
#include "Tools/DataAuthoring/AuthorGame.h"

namespace
{
using namespace gamerun;

// The play level opens on the main menu, which loads its styles.
const std::vector<std::string> kMenuAtStart = {"GuiStyleCatalog: "};

TEST(GameStartupScene, LoadsThePlayLevelForEveryDeviceClass)
{
    struct Case
    {
        const char* model;
        int set; // 0: 3.5-inch phones, 1: 4-inch phones, 2: tablets
    };
    const Case cases[] = {{"iPhone3,1", 0}, {"iPhone5,2", 1}, {"iPad3,4", 2}};
    for (const Case& c : cases)
    {
        const fs::path work = WorkFolder("startup");
        std::string out;
        // The pinned clock has the background level in by the next frame,
        // however slow the build, so twelve ticks always reach it.
        ASSERT_TRUE(RunCommand(std::string("RAROD_DEVICE_MODEL=") + c.model + " '" + RAROD_PLAYER_EXECUTABLE + "' --data '" +
                            RAROD_GAME_DATA_DIR + "' --clock pinned --frames 12 --frame-every 1 --size 60x90 --output '" +
                            work.string() + "'",
                        out))
            << out;
        EXPECT_NE(out.find("level 1 (Play) loaded"), std::string::npos) << out;
        EXPECT_EQ(UnexpectedReports(out, kMenuAtStart), std::vector<std::string>()) << out;
        // The first shown frame takes no load in, on this clock too: it
        // shows the splash, and the level is in by the next.
        Frame first;
        ASSERT_TRUE(ReadFrame((work / "Frames" / "frame_000000.png").string(), first));
        EXPECT_TRUE(ShowsSplash(first, c.set)) << c.model << ": the first frame does not show the splash";

        fs::remove_all(work);
    }
}

// Without a camera the play level's init-error screen covers the frame with
// its window: the text at the top, the quit button centred at the bottom; a
// tap on the button ends the run.
TEST(GameStartupScene, WithoutACameraTheInitErrorWindowShowsItsTextAndQuitButton)
{
    const fs::path work = WorkFolder("initerror");
    // On the pinned clock the play level is in by the next tick, however
    // loaded the machine, so the window is up before the frame and the tap.
    std::ofstream(work / "input.txt") << "f45 touch 0 began 160 445\nf47 touch 0 ended 160 445\n";
    std::string out;
    ASSERT_TRUE(RunCommand(std::string("'") + RAROD_PLAYER_EXECUTABLE + "' --data '" + RAROD_GAME_DATA_DIR +
                               "' --clock pinned --frames 90 --frame-every 39 --size 320x480 --input '" +
                               (work / "input.txt").string() + "' --output '" + work.string() + "'",
                           out))
        << out;
    EXPECT_EQ(UnexpectedReports(out, kMenuAtStart), std::vector<std::string>()) << out;
    // The release before tick 47 quits in that tick, long before the bound.
    EXPECT_NE(out.find("(47 display-link ticks)"), std::string::npos) << out;
    Frame frame;
    ASSERT_TRUE(ReadFrame((work / "Frames" / "frame_000039.png").string(), frame));
    ASSERT_EQ(frame.width, 320);
    ASSERT_EQ(frame.height, 480);
    auto same = [&](int x0, int y0, int x1, int y1) {
        return std::equal(frame.At(x0, y0), frame.At(x0, y0) + 3, frame.At(x1, y1));
    };
    // The button is (85, 420, 150, 50): inside it differs from the window
    // just outside each of its edges.
    const int window[2] = {160, 300};
    const int edges[][4] = {{87, 445, 82, 445}, {232, 445, 238, 445}, {160, 422, 160, 417}, {160, 468, 160, 473}};
    for (const auto& e : edges)
    {
        EXPECT_FALSE(same(e[0], e[1], window[0], window[1])) << e[0] << "," << e[1];
        EXPECT_TRUE(same(e[2], e[3], window[0], window[1])) << e[2] << "," << e[3];
    }
    // The title stands in the window's top band, the text in the label's
    // rectangle below it, and nothing between them or below the text.
    int titlePixels = 0, textPixels = 0, strayPixels = 0;
    for (int y = 0; y < 410; ++y)
        for (int x = 10; x < 310; ++x)
            if (!same(x, y, window[0], window[1]))
                ++(y < 18 ? titlePixels : y >= 25 && y < 385 ? textPixels : strayPixels);
    EXPECT_GT(titlePixels, 100);
    EXPECT_GT(textPixels, 500);
    EXPECT_EQ(strayPixels, 0);
    fs::remove_all(work);
}

TEST(GameStartupScene, ShowsTheSplashOfTheDeviceClass)
{
    struct Case
    {
        const char* model;
        int set; // 0: 3.5-inch phones, 1: 4-inch phones, 2: tablets
    };
    const Case cases[] = {{"iPhone3,1", 0}, {"iPhone5,2", 1}, {"iPad3,4", 2}};
    for (const Case& c : cases)
    {
        const fs::path work = WorkFolder("startup");
        std::string out;
        ASSERT_TRUE(RunCommand(std::string("RAROD_DEVICE_MODEL=") + c.model + " " + PlayerCommand() + " --data '" +
                            RAROD_GAME_DATA_DIR + "' --frames 12 --frame-every 1 --size 60x90 --output '" +
                            work.string() + "'",
                        out))
            << out;
        // Whether the play level is in by the last of these ticks depends
        // on the machine's speed; the pinned run above shows it loads.
        EXPECT_EQ(UnexpectedReports(out, kMenuAtStart), std::vector<std::string>()) << out;

        // On the machine clock the play level loads in the background, and
        // its shared assets are taken in by a frame before its objects are
        // read, so the first frame shown (the start-up's second) is still the
        // splash, however fast the load: all three bands of this set.
        Frame first;
        ASSERT_TRUE(ReadFrame((work / "Frames" / "frame_000000.png").string(), first));
        EXPECT_TRUE(ShowsSplash(first, c.set)) << c.model << ": the first frame does not show the splash of set " << c.set;
        fs::remove_all(work);
    }
}

TEST(GameSkins, HoldEveryStyleOfBothGroupsForEveryDeviceClass)
{
    const fs::path work = WorkFolder("skins");
    const fs::path data = DataFolderWithAssemblies(work);
    std::string out;
    ASSERT_TRUE(RunCommand(std::string("'") + RAROD_AUTHOR_EXECUTABLE + "' '" + data.string() +
                        "' --game --script GameDataProbes.dll:StyleCatalogProbe --script GameDataProbes.dll:SessionLinkProbe"
                        " --script GameDataProbes.dll:PictureProbe --script GameDataProbes.dll:LanguagePicturesProbe",
                    out))
        << out;
    // The probe waits for the play level: the pinned clock has it in by the
    // next tick however loaded the machine.
    ASSERT_TRUE(RunCommand(std::string("'") + RAROD_PLAYER_EXECUTABLE + "' --data '" + data.string() +
                        "' --clock pinned --frames 20 --output '" + (work / "Output").string() + "'",
                    out))
        << out;
    const char* const skins[] = {"MenuPhone", "MenuPhoneRetina", "MenuPhone4Inch", "MenuTablet", "MenuTabletRetina"};
    size_t at = 0;
    for (int c = 0; c < 5; ++c)
    {
        // The popup's styles come from whichever group was filled last.
        const std::string line = "StyleCatalogProbe: class " + std::to_string(c) + " game " +
                                 std::to_string(kGameSkinFontSize[c]) + " Liberation Sans True released True menu " +
                                 std::to_string(kMenuSkinFontSize[c]) + " PopupMessage ResetMessage from " + skins[c] +
                                 "\n";
        at = out.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << out;
    }
    EXPECT_NE(out.find("StyleCatalogProbe: cyrillic DejaVu Sans built-in none\n"), std::string::npos) << out;
    EXPECT_NE(out.find("StyleCatalogProbe: latin Liberation Sans\n"), std::string::npos) << out;
    // Every class's button pictures and the pictures of its menu, splash,
    // get-the-marker pages and marker display show a mark, not a flat fill.
    for (int c = 0; c < 5; ++c)
    {
        const std::string line = "PictureProbe: class " + std::to_string(c) + " checked 53 flat none\n";
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
    }
    // The pictures with words: the scene's twelve picture sets (the scan
    // display's hints, the help page's cards) show the language's picture
    // from the start and after each change, and each of the 43 pictures
    // loaded by path is the language's own.
    EXPECT_NE(out.find("LanguagePicturesProbe: start en sets 12 of 12 paths 43 own 43 of 43\n"), std::string::npos)
        << out;
    const char* const codes[] = {"ru", "zh", "nl", "fr", "de", "it", "ja", "ko", "pt", "es", "en"};
    for (const char* code : codes)
    {
        const std::string line = std::string("LanguagePicturesProbe: set ") + code + " sets 12 of 12 paths 43 own 43 of 43\n";
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
    }
    // The session link switches the session while it lives, and nothing once gone.
    EXPECT_NE(out.find("SessionLinkProbe: resumed True paused True\n"), std::string::npos) << out;
    EXPECT_NE(out.find("SessionLinkProbe: without the link False\n"), std::string::npos) << out;
    // Every name the catalogue looks up is in the skins: no missing-style warnings.
    EXPECT_EQ(UnexpectedReports(out, {"StyleCatalogProbe: ", "SessionLinkProbe: ", "GuiStyleCatalog: ", "PictureProbe: ",
                                    "LanguagePicturesProbe: "}),
              std::vector<std::string>())
        << out;
    fs::remove_all(work);
}

TEST(GameLanguages, ElevenTablesHoldTheSameKeysInThreeLineGroups)
{
    const char* const files[] = {"English", "Russian", "Chinese", "Dutch", "French", "German",
                                 "Italian", "Japanese", "Korean", "Portuguese", "Spanish"};
    std::vector<std::string> englishKeys;
    for (const char* name : files)
    {
        std::ifstream in(std::string(RAROD_GAME_LANGUAGES_DIR) + "/" + name + ".txt");
        ASSERT_TRUE(in) << name;
        std::vector<std::string> keys;
        std::string key, value, gap;
        while (std::getline(in, key))
        {
            ASSERT_TRUE(std::getline(in, value)) << name << " " << key;
            EXPECT_FALSE(value.empty()) << name << " " << key;
            if (std::getline(in, gap))
            {
                EXPECT_TRUE(gap.empty()) << name << " after " << key;
            }
            keys.push_back(key);
        }
        if (englishKeys.empty())
            englishKeys = keys;
        EXPECT_EQ(keys, englishKeys) << name;
    }
    for (const char* key : {"PHOTO_SAVED", "DOWNLOAD_DIALOG", "DOWNLOAD_DIALOG_ERROR"})
        EXPECT_NE(std::find(englishKeys.begin(), englishKeys.end(), key), englishKeys.end()) << key;
}
} // namespace

namespace
{
// The authored bundle names an empty banner feed, so the launcher's start of
// the banner system asks no feed; settings the user wrote are kept.
TEST(GameBundleSettings, AskNoBannerFeedAndKeepTheUsersOwn)
{
    const fs::path work = WorkFolder("settings");
    const fs::path data = DataFolderWithAssemblies(work);
    std::string out;
    const std::string author = std::string("'") + RAROD_AUTHOR_EXECUTABLE + "' '" + data.string() + "' --game";
    ASSERT_TRUE(RunCommand(author, out)) << out;
    std::ifstream in(work / "Bundle" / "Info.settings");
    const std::string settings((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(settings.find("\nRarodBannerFeedAddress =\n"), std::string::npos) << settings;

    // The launcher starts the banner system in the play level, which the
    // pinned clock has in by the next tick however loaded the machine.
    ASSERT_TRUE(RunCommand(std::string("'") + RAROD_PLAYER_EXECUTABLE + "' --data '" + data.string() +
                               "' --clock pinned --frames 30 --output '" + (work / "Output").string() + "'",
                           out))
        << out;
    const size_t started = out.find("Initializing banner system");
    ASSERT_NE(started, std::string::npos) << out;
    // A request logs the sister applications it names, the game's own first.
    EXPECT_EQ(out.find("glow_marten", started), std::string::npos) << out;
    EXPECT_EQ(UnexpectedReports(out, kMenuAtStart), std::vector<std::string>()) << out;

    std::ofstream(work / "Bundle" / "Info.settings") << "RarodGameCenterPlayerID = G:2000000002\n";
    ASSERT_TRUE(RunCommand(author, out)) << out;
    std::ifstream again(work / "Bundle" / "Info.settings");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()),
              "RarodGameCenterPlayerID = G:2000000002\n");
    fs::remove_all(work);
}
} // namespace
