// Every screen of the game on each device class in each of its languages,
// reached by touches on the authored scene as a user reaches them: the
// settings (the language button moves on to the next language each round),
// the legal and reset pages, the get-the-marker pages both ways (printer:
// the print page; another device: the forward and play pages), then play:
// the scan display paused and its help, the help's next to the get-image
// screen, its save and the saved-picture message, the marker display, the
// marker found, the heads-up display's photo and the saved-photo message,
// the paused column and its help (watched until all its pictures are up),
// back to the game and ten flicks to its end (five rounds play a perfect
// game, and the next round's card carries its streak bonus): the game-over
// screen with its results card, whose home button leads to the next round. A probe that touches nothing reads what each GUI pass
// draws and reports a control or text partly off the screen, a text outside
// its box, two controls that overlap, a text that something drawn later
// covers, a text that runs over the edge of a picture or a control drawn
// before it, a text drawn below the class's readable size (9 px on the
// 320 x 480 phone, the same height on the others), a picture whose words
// are drawn below that size (the data tool's caption size scaled as the
// picture is drawn), a wrapped line that ends inside a word, a CJK
// character alone on its paragraph's last line, a text in its style's own
// box that keeps no inner margin from the box's edges, a creature that does not look at the player as its
// game starts, a title or picture over the marker, a picture with words
// that is not the one of the language set, and a text whose colour stands
// out less than 4.5 to 1 from the pixels under its letters (or from its
// outline): each set of screens is shot once drawn without its texts; and
// every results card shows its score line in the results style on its
// plate, its second line and each throw's points.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include "Game/Presentation/Tests/GameRunSupport.h"

namespace screenwalk
{
using namespace gamerun;

struct Point
{
    int x, y;
};

struct DeviceCase
{
    const char* name;
    const char* model;
    int w, h;
    // The centres of the controls the walk touches, by name (view pixels,
    // origin top left), as the classes' layout tables place them.
    std::map<std::string, Point> at;
};

// clang-format off
const DeviceCase kDevices[] = {
#include "Game/Presentation/Tests/GameScreenWalkPoints.inc"
};
// clang-format on

constexpr int kLanguages = 11;
constexpr int kGap = 18; // ticks from one touch to the next
// The get-the-marker pages change a few frames later (their flow counts
// frames, the other screens GUI passes).
constexpr int kPageGap = 28;
// From the get-image screen's save to its message.
constexpr int kAlbumGap = 40;
// From the menu's play to the scan display faded in: the play scene comes
// up, the display waits 0.8 s and fades in over some 64 GUI passes; a
// player reads it whole before pausing it.
constexpr int kScanGap = 170;
// From one flick to the next: the throw is scored and the launcher is up
// again. A flick that the creature eats is over in 1.5 s; one that misses
// it (the wander takes it aside) in 5 s, when the flick object has gone back
// and the creature's miss has played; a touch while the launcher is away
// throws nothing, and the game would not end.
constexpr int kFlickGap = 320;
// On the help page from the paused heads-up display: its sequence watched
// through, to its last picture, which rises from 4.9 s (the page opens some
// 40 ticks after the touch).
constexpr int kHelpWatch = 420;
// From the last flick's end to the game-over screen's home: the screen
// faded in and looked at.
constexpr int kGameOverGap = 60;
// From the game-over screen's home to the menu, faded in.
constexpr int kHomeGap = 60;

// The rounds that play a perfect game. Each carries its streak bonus to the
// next round's card: the first two in a row (a perfect card that carries
// one, then two games' bonus), then every other round, the German one's
// card among those that carry; the last round's game is not perfect.
constexpr bool kPerfectRounds[kLanguages] = {true, true, false, false, true, false, true, false, true, false, false};

// A perfect game: each flick from the distance its stage pays most for (the
// player steps back before it), spaced for the creature to eat the last.
const int kPerfectDistances[10] = {1105, 1130, 1150, 1170, 1190, 1210, 1230, 1250, 1270, 1299};
constexpr int kPerfectGap = 260;
// The creature steps aside as the final flick is announced (half a second
// after the ninth is eaten), back home 2 s later and aside again 2 s after
// that: the final flick leaves 3 s after the announcement, with it home.
constexpr int kFinalPerfectGap = 152;

// Ten flicks up from the bottom centre: a game to its end; a perfect one
// with `perfect`.
void Game(const DeviceCase& d, bool perfect, int& f, std::string& input)
{
    for (int flick = 0; flick < 10; ++flick)
    {
        if (perfect)
        {
            input += "f" + std::to_string(f) + " arcamera 0 300 -" + std::to_string(kPerfectDistances[flick]) +
                     " 0.256668 0 0 0.966500\n";
            f += 60;
        }
        const int x = d.w / 2, from = d.h * 840 / 960, to = d.h * 440 / 960;
        input += "f" + std::to_string(f) + " touch 0 began " + std::to_string(x) + " " + std::to_string(from) + "\n";
        for (int i = 1; i <= 10; ++i)
            input += "f" + std::to_string(f + i) + " touch 0 moved " + std::to_string(x) + " " +
                     std::to_string(from + (to - from) * i / 10) + "\n";
        input += "f" + std::to_string(f + 11) + " touch 0 ended " + std::to_string(x) + " " + std::to_string(to) + "\n";
        f += !perfect ? kFlickGap : flick == 8 ? kFinalPerfectGap : kPerfectGap;
    }
    f += kGameOverGap;
}

// While the walk writes its contact sheets it holds each screen a little
// longer after a touch, until the screen fade that the touch started has
// cleared: a user reads a screen once it has settled, and the sheets show it
// so. The checks see the same screens.
int SheetHold()
{
    return getenv("RAROD_WALK_SHEETS") != nullptr ? 16 : 0;
}

// One round of the walk; `language` presses the language button, `first`
// the launcher's mode button from pull to swipe (which the flicks are);
// `perfect` plays a perfect game.
void Round(const DeviceCase& d, bool language, bool first, bool perfect, int& f, std::string& input)
{
    const auto tap = [&](const char* name, int after = kGap) {
        const Point p = d.at.at(name);
        input += Tap(f, p.x, p.y);
        f += after + SheetHold();
    };
    input += "f" + std::to_string(f) + " marker RarodMarker -1\n";
    tap("MenuSettings");
    if (language)
        tap("SettingsLanguage");
    tap("SettingsAbout");
    tap("LegalBack");
    tap("SettingsReset");
    tap("ResetNo");
    tap("SettingsBack");
    tap("MenuDownload");
    tap("GetPageGet", kPageGap);
    tap("ChoicePrinter", kPageGap);
    tap("PrintClose", kPageGap);
    tap("MenuDownload");
    tap("GetPageGet", kPageGap);
    tap("ChoiceDevice", kPageGap);
    tap("ForwardButton", kPageGap);
    tap("PlayPageClose", kPageGap);
    tap("MenuPlay", kScanGap);
    tap("ScanPause");
    tap("ScanHelp");
    tap("HelpNext");
    // The saved-marker message, once the album has the picture.
    tap("GetImageSave", kAlbumGap);
    tap("PopupOk");
    tap("GetImageShow");
    tap("MarkerClose");
    input += "f" + std::to_string(f) + " arcamera 0 300 -500 0.256668 0 0 0.966500\nf" + std::to_string(f) +
             " marker RarodMarker 2\n";
    f += 90;
    tap("HudPhoto", 100);
    tap("PopupOk");
    tap("HudPause");
    tap("HudHelp", kHelpWatch);
    tap("HelpPlay");
    if (first)
        tap("ModeButton", 60);
    Game(d, perfect, f, input);
    tap("GameOverHome", kHomeGap);
}

std::string Walk(const DeviceCase& d, int& f)
{
    std::string input = "f0 accel 0 0 -1\nf1 marker RarodMarker -1\n";
    f = 100;
    for (int round = 0; round < kLanguages; ++round)
        Round(d, round > 0, round == 0, kPerfectRounds[round], f, input);
    return input;
}

// The screens each round shows, by the probe's names.
const std::vector<std::string> kRoundScreens = {
    "MainMenuScreen",
    "SettingsScreen",
    "LegalScreen",
    "ResetProgressScreen",
    "DownloadPagesRoot+DownloadGetPage",
    "DownloadPagesRoot+DownloadChoicePage",
    "DownloadPagesRoot+DownloadPrintPage",
    "DownloadPagesRoot+DownloadForwardPage",
    "DownloadPagesRoot+DownloadPlayPage",
    "ScanModeHud",
    "TimedSequenceScreen",
    "GetImageScreen",
    "GetImageScreen+InfoPopup",
    "MarkerDisplayScreen",
    "GameHud",
    "InfoPopup+GameHud",
    "GameOverScreen",
};

// Relative luminance of an sRGB colour, channels 0 to 1.
double Luminance(double r, double g, double b)
{
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

double Contrast(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The least contrast a reader meets on nine tenths of a text's letters.
constexpr double kContrastFloor = 4.5, kContrastShare = 0.1;

// The probe's "text <shot> <state> @x,y,w,h colour r,g,b,a outline r,g,b,a
// <name>" lines, measured: a text with an outline stands on it, one without
// on the shot's pixels under its letters. Returns the faults.
std::vector<std::string> ContrastFaults(const std::vector<std::string>& lines, const fs::path& work)
{
    std::vector<std::string> faults;
    std::map<std::string, cv::Mat> shots;
    std::set<std::string> reported;
    for (const std::string& line : lines)
    {
        if (line.rfind("text ", 0) != 0)
            continue;
        char file[64], state[256];
        int x, y, w, h, used = 0;
        float t[4], o[4];
        if (std::sscanf(line.c_str(), "text %63s %255s @%d,%d,%d,%d colour %f,%f,%f,%f outline %f,%f,%f,%f %n", file,
                        state, &x, &y, &w, &h, &t[0], &t[1], &t[2], &t[3], &o[0], &o[1], &o[2], &o[3], &used) < 14)
        {
            faults.push_back("unread " + line);
            continue;
        }
        const std::string name = line.substr(size_t(used));
        const double text = Luminance(t[0], t[1], t[2]);
        double least;
        if (o[3] >= 0.5f)
            least = Contrast(text, Luminance(o[0], o[1], o[2]));
        else
        {
            cv::Mat& shot = shots[file];
            if (shot.empty())
                for (const auto& entry : fs::recursive_directory_iterator(work))
                    if (entry.path().filename() == file)
                        shot = cv::imread(entry.path().string(), cv::IMREAD_COLOR);
            if (shot.empty())
            {
                faults.push_back(std::string("unshot ") + file);
                continue;
            }
            const cv::Rect letters = cv::Rect(x, y, w, h) & cv::Rect(0, 0, shot.cols, shot.rows);
            std::vector<double> ratios;
            for (int row = letters.y; row < letters.y + letters.height; ++row)
                for (int col = letters.x; col < letters.x + letters.width; ++col)
                {
                    const cv::Vec3b p = shot.at<cv::Vec3b>(row, col);
                    ratios.push_back(Contrast(text, Luminance(p[2] / 255.0, p[1] / 255.0, p[0] / 255.0)));
                }
            if (ratios.empty())
                continue;
            std::sort(ratios.begin(), ratios.end());
            least = ratios[size_t(double(ratios.size()) * kContrastShare)];
        }
        if (least < kContrastFloor && reported.insert(std::string(state) + name).second)
        {
            char ratio[16];
            std::snprintf(ratio, sizeof ratio, "%.2f", least);
            faults.push_back(std::string("contrast ") + state + ": " + name + " @" + std::to_string(x) + "," +
                             std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h) + " stands out " +
                             ratio + " to 1" + (o[3] >= 0.5f ? " from its outline" : " from the pixels under it"));
        }
    }
    return faults;
}

// The probe's "drawn <state> <picture> <height> of <picture's height> floor
// <floor>" lines against the data tool's table of the captions it drew into
// the pictures ("<picture> <font size> <picture's height>"): each caption's
// size on the screen is its size in the picture scaled as the picture is
// drawn. Returns the faults, one a picture and state at its smallest.
std::vector<std::string> CaptionFaults(const std::vector<std::string>& lines, const fs::path& data)
{
    std::map<std::string, std::pair<int, int>> captions;
    std::ifstream table(data / "PictureCaptions.txt");
    std::string name;
    for (int size = 0, height = 0; table >> name >> size >> height;)
        captions[name] = {size, height};
    std::vector<std::string> faults;
    if (captions.empty())
        return {"no caption table in " + data.string()};
    std::map<std::string, std::pair<double, std::string>> smallest;
    for (const std::string& line : lines)
    {
        char state[256], picture[128];
        int drawn = 0, height = 0, floor = 0;
        if (line.rfind("drawn ", 0) != 0)
            continue;
        if (std::sscanf(line.c_str(), "drawn %255s %127s %d of %d floor %d", state, picture, &drawn, &height,
                        &floor) != 5)
        {
            faults.push_back("unread " + line);
            continue;
        }
        const auto found = captions.find(picture);
        if (found == captions.end())
        {
            faults.push_back(std::string("uncaptioned ") + state + ": the picture " + picture +
                             " is not in the table of captions");
            continue;
        }
        // The table's height is the picture's as authored, the probe's as loaded.
        const double size = double(found->second.first) * double(drawn) / double(found->second.second);
        if (height != found->second.second)
            faults.push_back(std::string("uncaptioned ") + state + ": the picture " + picture + " is " +
                             std::to_string(height) + " high, authored " + std::to_string(found->second.second));
        else if (size < double(floor))
        {
            char text[512];
            std::snprintf(text, sizeof text, "caption %s: %s's words at %d of its %d px, drawn %d px high: %.1f px, below %d",
                          state, picture, found->second.first, height, drawn, size, floor);
            const std::string key = std::string(state) + " " + picture;
            if (!smallest.count(key) || size < smallest[key].first)
                smallest[key] = {size, text};
        }
    }
    for (const auto& [key, fault] : smallest)
        faults.push_back(fault.second);
    return faults;
}

const char* const kLanguageNames[kLanguages] = {"English", "Russian", "Chinese",  "Dutch",      "French", "German",
                                                "Italian", "Japanese", "Korean", "Portuguese", "Spanish"};

// With RAROD_WALK_SHEETS set to a folder, the probe shoots each screen the
// first time it checks it; the shots of each language go on one sheet there,
// "<class>-<language>.png", in the order a round shows them, six a row.
void WriteContactSheets(const DeviceCase& d, const fs::path& work, const fs::path& sheets)
{
    fs::create_directories(sheets);
    const int width = 240, height = width * d.h / d.w, perRow = 6, gap = 8;
    // The help page is shot again once its pictures are all up.
    std::vector<std::string> screens = kRoundScreens;
    screens.insert(std::find(screens.begin(), screens.end(), "TimedSequenceScreen") + 1,
                   "TimedSequenceScreen+Watched");
    // Each screen is shot once it has settled; one never shot is missing.
    std::vector<std::string> unshot;
    for (int language = 0; language < kLanguages; ++language)
    {
        std::vector<cv::Mat> shots;
        for (const std::string& screen : screens)
        {
            const size_t before = shots.size();
            for (const auto& entry : fs::recursive_directory_iterator(work))
                if (entry.path().filename() == "sheet-" + std::to_string(language) + "-" + screen + ".png")
                {
                    cv::Mat shot = cv::imread(entry.path().string(), cv::IMREAD_COLOR), small;
                    if (shot.empty())
                        continue;
                    cv::resize(shot, small, cv::Size(width, height), 0, 0, cv::INTER_AREA);
                    shots.push_back(small);
                    break;
                }
            if (shots.size() == before)
                unshot.push_back(std::to_string(language) + ":" + screen);
        }
        if (shots.empty())
            continue;
        const int rows = int(shots.size() + perRow - 1) / perRow;
        cv::Mat sheet(rows * (height + gap) + gap, perRow * (width + gap) + gap, CV_8UC3, cv::Scalar(64, 64, 64));
        for (size_t i = 0; i < shots.size(); ++i)
            shots[i].copyTo(sheet(cv::Rect(gap + int(i % perRow) * (width + gap), gap + int(i / perRow) * (height + gap),
                                           width, height)));
        EXPECT_TRUE(cv::imwrite((sheets / (std::string(d.name) + "-" + kLanguageNames[language] + ".png")).string(),
                                sheet));
    }
    EXPECT_EQ(unshot, std::vector<std::string>());
}

// By index, so that the tests' names stay the same from build to build.
class ScreenWalk : public testing::TestWithParam<int>
{
};
} // namespace screenwalk

using screenwalk::ScreenWalk;
using namespace screenwalk;

TEST_P(ScreenWalk, EveryScreenInEveryLanguageKeepsItsControlsApartOnTheScreenAndItsTextsInTheirBoxes)
{
    const DeviceCase& d = kDevices[GetParam()];
    const fs::path work = WorkFolder((std::string("walk-") + d.name).c_str());
    int frames = 0;
    const std::string input = Walk(d, frames);
    ProbeRun how;
    how.probes = {"GameDataProbes.dll:ScreenWalkProbe"};
    how.size = std::to_string(d.w) + "x" + std::to_string(d.h);
    how.frames = frames, how.frameEvery = frames, how.model = d.model, how.language = "en_US.UTF-8";
    how.cameraRecording = false;
    // The printable marker ships in the game's streaming assets: the
    // get-image screen's save hands it to the album.
    how.markerPicture = true;
    // The creature's wander and the bonus target's place repeat from run to run.
    how.seed = 7;
    std::string out;
    ASSERT_TRUE(PlayWithProbes(work, how, input, out)) << out;
    const std::vector<std::string> lines = ProbeLines(out, "ScreenWalkProbe");
    std::set<std::string> seen;
    std::vector<std::string> faults;
    for (const std::string& line : lines)
    {
        if (line.rfind("seen ", 0) == 0)
            seen.insert(line.substr(5));
        for (const char* kind : {"outside ", "overflow ", "overlap ", "covered ", "over ", "small ", "broken ", "away ",
                                 "hides ", "results ", "language ", "orphan ", "margin "})
            if (line.rfind(kind, 0) == 0)
                faults.push_back(line);
    }
    // Every touch landed: each round showed every screen in its language,
    // its game's end on the game-over screen among them.
    std::vector<std::string> missing;
    for (int language = 0; language < kLanguages; ++language)
        for (const std::string& screen : kRoundScreens)
            if (!seen.count(std::to_string(language) + ":" + screen))
                missing.push_back(std::to_string(language) + ":" + screen);
    EXPECT_EQ(missing, std::vector<std::string>()) << out;
    // Every game's first stage throws at the creature at home, however the
    // last game's wander left it.
    const std::string watching = "Creature: watching the flick object standing at ";
    std::vector<std::string> stands;
    for (size_t at = out.find(watching); at != std::string::npos; at = out.find(watching, at + 1))
        stands.push_back(out.substr(at + watching.size(), out.find('\n', at) - at - watching.size()));
    EXPECT_EQ(stands.size(), size_t(10 * kLanguages));
    std::vector<std::string> away;
    for (size_t flick = 0; flick < stands.size(); ++flick)
        if (flick % 10 < 3 && stands[flick] != "0 0")
            away.push_back("game " + std::to_string(flick / 10 + 1) + " flick " + std::to_string(flick % 10 + 1) +
                           ": " + stands[flick]);
    EXPECT_EQ(away, std::vector<std::string>());
    // The first round's game is perfect: every throw worth the most, the
    // perfect game's sound, and its results card read (the checks above
    // report a card drawn otherwise).
    std::vector<std::string> cards;
    for (const std::string& line : lines)
        if (line.rfind("card ", 0) == 0)
            cards.push_back(line);
    ASSERT_FALSE(cards.empty()) << out;
    EXPECT_EQ(cards.front().find("card 0:GameOverScreen score 5"), size_t(0)) << cards.front();
    const std::regex played("GameOverScreen: shown, playing ([A-Za-z]+)\n");
    std::vector<std::string> sounds;
    for (std::sregex_iterator it(out.begin(), out.end(), played), end; it != end; ++it)
        sounds.push_back((*it)[1]);
    ASSERT_EQ(sounds.size(), size_t(kLanguages));
    // Each perfect round's game was perfect, and the card after it carries
    // its streak bonus (the score line with it is the one checked above).
    std::vector<std::string> carried, wanted;
    const std::regex card("card ([0-9]+):GameOverScreen score [0-9]+ carried ([0-9]+) ");
    for (const std::string& line : cards)
        if (std::smatch m; std::regex_search(line, m, card) && m[2] != "0")
            carried.push_back(m[1].str() + " +" + m[2].str());
    std::string read;
    for (const std::string& line : cards)
        read += line + "\n";
    for (int round = 0; round < kLanguages; ++round)
    {
        EXPECT_EQ(sounds[size_t(round)] == "Shutter", kPerfectRounds[round]) << "round " << round << "\n" << read;
        int streak = 0;
        for (int before = round - 1; before >= 0 && kPerfectRounds[before]; --before)
            streak += 20;
        if (streak > 0)
            wanted.push_back(std::to_string(round) + " +" + std::to_string(streak));
    }
    EXPECT_EQ(carried, wanted) << read;
    // The help page, watched from the paused display as a user watches it,
    // shows each of its worded pictures in each language (a picture drawn in
    // another language is a fault listed below).
    std::vector<std::string> unseen;
    for (int language = 0; language < kLanguages; ++language)
        for (const char* picture : {"Help1", "Help2", "picture1", "picture4", "picture5"})
        {
            const std::string name = std::to_string(language) + ":TimedSequenceScreen " + picture;
            if (std::find(lines.begin(), lines.end(), "picture " + name) == lines.end())
                unseen.push_back(name);
        }
    EXPECT_EQ(unseen, std::vector<std::string>());
    const std::vector<std::string> contrast = ContrastFaults(lines, work);
    faults.insert(faults.end(), contrast.begin(), contrast.end());
    const std::vector<std::string> captions = CaptionFaults(lines, BundleDataFolder(work));
    faults.insert(faults.end(), captions.begin(), captions.end());
    size_t texts = 0;
    for (const std::string& line : lines)
        texts += line.rfind("text ", 0) == 0;
    // Every set of screens was shot and its texts measured.
    EXPECT_GT(texts, kRoundScreens.size() * kLanguages);
    std::string listed;
    for (const std::string& fault : faults)
        listed += fault + "\n";
    EXPECT_EQ(listed, "");
    // Each round's save on the get-image screen put the marker picture in the
    // album (a failed save shows the error message, and no file).
    const std::string marker = ReadFile(BundleDataFolder(work) / "Raw" / "RarodMarker.png");
    int markersSaved = 0;
    if (fs::is_directory(work / "Output" / "PhotoAlbum"))
        for (const fs::directory_entry& saved : fs::directory_iterator(work / "Output" / "PhotoAlbum"))
            markersSaved += !marker.empty() && ReadFile(saved.path()) == marker;
    EXPECT_EQ(markersSaved, kLanguages);
    EXPECT_EQ(UnexpectedReports(out, {"ScreenWalkProbe: ", "GuiStyleCatalog: ", "Taking a photo",
                                      "Looking for the photo file", "Photo file written: ",
                                      "Handing the photo to the album"}),
              std::vector<std::string>());
    if (const char* sheets = getenv("RAROD_WALK_SHEETS"))
        WriteContactSheets(d, work, sheets);
    fs::remove_all(work);
}

INSTANTIATE_TEST_SUITE_P(Devices, ScreenWalk, testing::Range(0, int(std::size(kDevices))),
                         [](const testing::TestParamInfo<int>& info) { return kDevices[info.param].name; });
