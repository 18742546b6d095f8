// Every screen of a first game on each device class, played by touches on
// the authored scene only: the menu's play, the get-the-marker pages (already
// got), the scan display paused and its help, the help page's next to the
// get-image screen and its play, the marker found, the heads-up display's
// photo with the saved-photo message closed by its own button, the display
// paused and its help left by the help page's play. A probe that touches
// nothing reads the running screens' rectangles and measures their texts:
// each lies inside the screen and each text fits its box.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include "Game/Presentation/Tests/GameRunSupport.h"

namespace
{
using namespace gamerun;

struct Point
{
    int x, y;
};

// The device classes' screens and the centres of the controls the game's
// tables give them (view pixels, origin top left).
struct DeviceCase
{
    const char* name;
    const char* model;
    int w, h;
    Point menuPlay, alreadyGot, pause, scanHelp, hudHelp, helpNext, helpPlay, imagePlay, photo, popupButton;
};

const DeviceCase kDevices[] = {
    {"NonRetinaPhone", "iPhone2,1", 320, 480, {161, 275}, {224, 313}, {295, 456}, {295, 400}, {295, 404},
     {120, 429}, {268, 435}, {160, 440}, {24, 400}, {160, 290}},
    {"RetinaPhone", "iPhone3,1", 640, 960, {323, 550}, {448, 627}, {591, 912}, {591, 800}, {591, 808},
     {239, 858}, {537, 871}, {320, 881}, {48, 800}, {320, 580}},
    {"FourInchPhone", "iPhone5,1", 640, 1136, {323, 638}, {448, 708}, {591, 1088}, {591, 976}, {591, 984},
     {239, 1031}, {537, 1043}, {320, 1056}, {48, 976}, {320, 630}},
    {"Tablet", "iPad2,1", 768, 1024, {382, 555}, {552, 673}, {716, 973}, {716, 852}, {716, 861},
     {265, 918}, {644, 918}, {384, 942}, {51, 852}, {384, 630}},
    {"RetinaTablet", "iPad3,1", 1536, 2048, {764, 1110}, {1104, 1346}, {1432, 1945}, {1432, 1704}, {1432, 1722},
     {530, 1836}, {1288, 1836}, {768, 1885}, {103, 1704}, {768, 1260}},
};

std::string Taps(const DeviceCase& d)
{
    const auto tap = [](int f, Point p) { return Tap(f, p.x, p.y); };
    return "f0 accel 0 0 -1\nf1 marker RarodMarker -1\n" + tap(100, d.menuPlay) + tap(140, d.alreadyGot) +
           tap(220, d.pause) + tap(232, d.scanHelp) + tap(262, d.helpNext) + tap(300, d.imagePlay) +
           "f330 arcamera 0 300 -500 0.256668 0 0 0.966500\nf330 marker RarodMarker 2\n" + tap(420, d.photo) +
           tap(540, d.popupButton) + tap(580, d.pause) + tap(592, d.hudHelp) + tap(640, d.helpPlay);
}

const std::vector<std::string> kScreens = {"DownloadGetPage", "DownloadPagesRoot", "GameHud",        "GetImageScreen",
                                           "InfoPopup",       "MainMenuScreen",    "ScanModeHud",    "TimedSequenceScreen"};
const std::vector<std::string> kMeasured = {
    "DownloadGetPage.alreadyGotLabelRect", "DownloadGetPage.getLabelRect", "DownloadGetPage.smallTextRect",
    "DownloadGetPage.textRect",            "GetImageScreen.titleRect",     "InfoPopup.captionRect",
    "InfoPopup.messageRect",               "ScanModeHud.getImageRect",     "ScanModeHud.hintRect",
    "TimedSequenceScreen.nextButtonRect"};

struct LayoutCase
{
    const DeviceCase* device;
    const char* lang; // the phone's language setting
};

void PrintTo(const LayoutCase& c, std::ostream* out)
{
    *out << c.device->name << " " << c.lang;
}

class LayoutOnEveryDevice : public testing::TestWithParam<LayoutCase>
{
};

std::vector<std::string> Sorted(std::vector<std::string> lines, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line.substr(prefix.size()));
    std::sort(found.begin(), found.end());
    return found;
}

// A run of the probe for the frames on the case's device in its language,
// the last frame written; the input script's tracker feed stands in for the
// camera.
ProbeRun RunOf(const LayoutCase& c, const char* probe, int frames)
{
    ProbeRun how;
    how.probes = {std::string("GameDataProbes.dll:") + probe};
    how.size = std::to_string(c.device->w) + "x" + std::to_string(c.device->h);
    how.frames = frames, how.frameEvery = frames, how.model = c.device->model, how.language = c.lang;
    how.cameraRecording = false;
    return how;
}
} // namespace

TEST_P(LayoutOnEveryDevice, EveryScreenOfAFirstGameKeepsItsControlsOnTheScreenAndItsTextsInTheirBoxes)
{
    const LayoutCase& c = GetParam();
    const DeviceCase& d = *c.device;
    const fs::path work = WorkFolder((std::string("layout-") + d.name + "-" + c.lang).c_str());
    // The input script's tracker feed brings the marker into view.
    const ProbeRun how = RunOf(c, "LayoutCheckProbe", 700);
    std::string out;
    ASSERT_TRUE(PlayWithProbes(work, how, Taps(d), out)) << out;
    const std::vector<std::string> lines = ProbeLines(out, "LayoutCheckProbe");
    // Every touch landed: each screen came up and each text was measured.
    EXPECT_EQ(Sorted(lines, "seen "), kScreens) << out;
    EXPECT_EQ(Sorted(lines, "measured "), kMeasured);
    EXPECT_EQ(Sorted(lines, "outside "), std::vector<std::string>());
    EXPECT_EQ(Sorted(lines, "overflow "), std::vector<std::string>());
    EXPECT_EQ(Sorted(lines, "orphan "), std::vector<std::string>());
    EXPECT_EQ(UnexpectedReports(out, {"LayoutCheckProbe: ", "GuiStyleCatalog: ", "Taking a photo",
                                      "Looking for the photo file", "Photo file written: ",
                                      "Handing the photo to the album"}),
              std::vector<std::string>());
    // The game went on after both helps: the display paused once on each
    // display, help twice, the photo once.
    const std::string analytics = ReadFile(work / "Output" / "analytics.log");
    const auto count = [&](const std::string& name) {
        size_t n = 0;
        for (size_t at = analytics.find(name); at != std::string::npos; at = analytics.find(name, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("\"PHOTOSCR_HELPBT_PRESSED\""), 2u) << analytics;
    EXPECT_EQ(count("\"PHOTOSCR_PHOTOBT_PRESSED\""), 1u) << analytics;
    fs::remove_all(work);
}

INSTANTIATE_TEST_SUITE_P(Devices, LayoutOnEveryDevice,
                         testing::Values(LayoutCase{&kDevices[0], "en_US.UTF-8"}, LayoutCase{&kDevices[1], "en_US.UTF-8"},
                                         LayoutCase{&kDevices[2], "en_US.UTF-8"}, LayoutCase{&kDevices[3], "en_US.UTF-8"},
                                         LayoutCase{&kDevices[4], "en_US.UTF-8"}, LayoutCase{&kDevices[1], "ru_RU.UTF-8"},
                                         LayoutCase{&kDevices[3], "ja_JP.UTF-8"}),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                             const std::string lang = info.param.lang;
                             return std::string(info.param.device->name) +
                                    (lang.rfind("ru", 0) == 0 ? "Russian" : lang.rfind("ja", 0) == 0 ? "Japanese" : "English");
                         });

// The game-over screen of a perfect game that carried a bonus: its longer
// score line is drawn in the results style (its font, colour and centring)
// on its line, at a size that fits it, in each language's widest case.
class ResultsCardOnEveryDevice : public testing::TestWithParam<LayoutCase>
{
};

TEST_P(ResultsCardOnEveryDevice, TheScoreLineWithACarriedBonusKeepsTheResultsStyle)
{
    const LayoutCase& c = GetParam();
    const DeviceCase& d = *c.device;
    const fs::path work = WorkFolder((std::string("card-") + d.name + "-" + c.lang).c_str());
    const ProbeRun how = RunOf(c, "ResultsCardProbe", 400);
    std::string out;
    ASSERT_TRUE(PlayWithProbes(work, how, "f0 accel 0 0 -1\nf1 marker RarodMarker -1\n", out)) << out;
    const std::vector<std::string> drawn = Sorted(ProbeLines(out, "ResultsCardProbe"), "drawn ");
    const std::vector<std::string> results = Sorted(ProbeLines(out, "ResultsCardProbe"), "results ");
    ASSERT_EQ(drawn.size(), 1u) << out;
    ASSERT_EQ(results.size(), 1u) << out;
    EXPECT_EQ(drawn[0], results[0]);
    const std::vector<std::string> place = Sorted(ProbeLines(out, "ResultsCardProbe"), "on its line ");
    ASSERT_EQ(place.size(), 1u) << out;
    EXPECT_EQ(place[0].substr(0, place[0].find(", size")), "True, fits True");
    fs::remove_all(work);
}

INSTANTIATE_TEST_SUITE_P(Devices, ResultsCardOnEveryDevice,
                         testing::Values(LayoutCase{&kDevices[0], "en_US.UTF-8"}, LayoutCase{&kDevices[1], "de_DE.UTF-8"},
                                         LayoutCase{&kDevices[2], "en_US.UTF-8"}, LayoutCase{&kDevices[3], "de_DE.UTF-8"},
                                         LayoutCase{&kDevices[4], "de_DE.UTF-8"}, LayoutCase{&kDevices[0], "ja_JP.UTF-8"}),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                             const std::string lang = info.param.lang;
                             return std::string(info.param.device->name) +
                                    (lang.rfind("de", 0) == 0 ? "German" : lang.rfind("ja", 0) == 0 ? "Japanese" : "English");
                         });

// A fit is kept for its text, box, style and font: the same text in the same
// box and style with a wider font is fitted again, not given the size the
// first font took.
TEST(TextFitting, ATextFitsEachFontItIsDrawnInAtThatFontsSize)
{
    const fs::path work = WorkFolder("fit-per-font");
    ProbeRun how;
    how.probes = {"GameDataProbes.dll:FitPerFontProbe"};
    how.size = "320x480";
    how.frames = 200, how.frameEvery = 200, how.model = "iPhone2,1";
    how.cameraRecording = false;
    std::string out;
    ASSERT_TRUE(PlayWithProbes(work, how, "f0 accel 0 0 -1\n", out)) << out;
    const std::vector<std::string> lines = ProbeLines(out, "FitPerFontProbe");
    ASSERT_EQ(lines.size(), 1u) << out;
    int latin = 0, latinAlone = 0, cyrillic = 0, cyrillicAlone = 0, again = 0, againAlone = 0;
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "latin %d of %d, cyrillic %d of %d, latin again %d of %d", &latin,
                          &latinAlone, &cyrillic, &cyrillicAlone, &again, &againAlone),
              6)
        << lines[0];
    // The fixture: the wider font takes a smaller size.
    EXPECT_LT(cyrillicAlone, latinAlone) << lines[0];
    EXPECT_EQ(latin, latinAlone) << lines[0];
    EXPECT_EQ(cyrillic, cyrillicAlone) << lines[0];
    EXPECT_EQ(again, againAlone) << lines[0];
    fs::remove_all(work);
}
