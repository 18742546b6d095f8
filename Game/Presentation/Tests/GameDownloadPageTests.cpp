// The page changes, the marker display and the get-the-marker pages on the
// game's authored data in the real player: the probes of
// GameDownloadProbes.cs build them with the game's scripts and skins at
// fixed ticks of the pinned clock, input scripts press their buttons, and
// the tests read the probes' lines, the analytics log, the preferences file,
// the photo album and the frames.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>
#include "Runtime/Testing/CommandOutput.h"
#include "Runtime/Testing/FrameImage.h"
#include "Tools/DataAuthoring/AuthorGame.h"
#include "Tools/DataAuthoring/AuthorPages.h"
#include "Game/Presentation/Tests/GameRunSupport.h"

namespace
{
namespace fs = std::filesystem;
using gamerun::Tap;

struct DownloadRun
{
    std::string out;
    fs::path output;

    // The probe's lines, without the probe's name.
    std::vector<std::string> Lines(const std::string& probe) const { return gamerun::ProbeLines(out, probe); }

    // The tick of the first line that begins with the text, from the line
    // index on; -1 when absent.
    int TickOf(const std::vector<std::string>& lines, const std::string& text, size_t from = 0) const
    {
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].rfind(text + " at tick ", 0) == 0)
                return std::stoi(lines[i].substr(text.size() + 9));
        return -1;
    }

    std::string File(const std::string& name) const { return gamerun::ReadFile(output / name); }

    std::string Preferences() const { return gamerun::PreferencesOf(out); }

    // The get-the-marker and marker display events of the analytics log in
    // order, each with its screen id when it has one.
    std::vector<std::string> Events() const
    {
        std::vector<std::string> events;
        const std::string log = File("analytics.log");
        const std::regex event("\"name\":\"((DOWNLOADSCR|PHOTOSCR)_[A-Z_]+)\"(,\"parameters\":\\{\"screen_id\":\"([0-9]+)\"\\})?");
        for (std::sregex_iterator it(log.begin(), log.end(), event), end; it != end; ++it)
            events.push_back((*it)[1].str() + ((*it)[4].matched ? " " + (*it)[4].str() : ""));
        return events;
    }
};

int Count(const std::vector<std::string>& lines, const std::string& prefix)
{
    return int(std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

// The game's data with one probe, run for the frames at the size with the
// input script, the printable marker in the streaming assets.
DownloadRun RunProbe(const char* probe, const char* size, int frames, const std::string& input, int frameEvery)
{
    const fs::path work = gamerun::WorkFolder((std::string("download-") + probe).c_str());
    DownloadRun run;
    run.output = work / "Output";
    gamerun::ProbeRun how;
    how.probes = {std::string("GameDataProbes.dll:") + probe};
    how.size = size, how.frames = frames, how.frameEvery = frameEvery, how.markerPicture = true;
    EXPECT_TRUE(gamerun::PlayWithProbes(work, how, input, run.out)) << run.out;
    // The probe's lines and the style catalogue's; nothing else.
    EXPECT_EQ(gamerun::UnexpectedReports(run.out, {std::string(probe) + ": ", "GuiStyleCatalog: "}),
              std::vector<std::string>())
        << run.out;
    return run;
}

// The page pictures' colours: the n-th picture of the data tool's tables, in
// their order. Before the download pages: 3 settings backgrounds, 11 flags,
// 3 get-image and 3 sequence pictures. Then the pages' background, and each
// page's pictures under the four device folders (phones, older retina
// phones, tablets, retina tablets), folder by folder; the print page lists
// only its own two; last the marker display's four.
constexpr int kGetImageBackground = 3 + 11 + 1;
constexpr int kPagesBackground = 3 + 11 + 3 + 3 + 1;
int PagePicture(int pageIndex, int folder, int picture)
{
    const int counts[] = {1, 4, 1, 2, 2}; // get, choice, forward, play, print
    int n = kPagesBackground;
    for (int i = 0; i < pageIndex; ++i)
        n += 4 * counts[i];
    return n + folder * counts[pageIndex] + picture + 1;
}
int MarkerPicture(int index) // marker retina tablet, marker, header phone, header tablet
{
    return PagePicture(4, 3, 1) + index + 1;
}

::testing::AssertionResult Shows(const Frame& frame, int x, int y, const ColorRGBAf& want)
{
    if (frame.width == 0)
        return ::testing::AssertionFailure() << "no frame";
    const uint8_t* p = frame.At(x, y);
    const int r = gamerun::Channel(want.r), g = gamerun::Channel(want.g), b = gamerun::Channel(want.b);
    if (std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << int(p[0]) << " " << int(p[1]) << " "
                                         << int(p[2]) << ", not " << r << " " << g << " " << b;
}

// The printed marker, as the tracker is authored from it, stretched over the
// rectangle: most points of a grid over it show the picture's colour there.
::testing::AssertionResult ShowsMarker(const Frame& frame, int x, int y, int width, int height)
{
    Frame marker;
    const std::string path = std::string(RAROD_GAME_DATA_DIR) + "/Raw/RarodMarker.png";
    if (frame.width == 0 || !ReadFrame(path, marker))
        return ::testing::AssertionFailure() << "no frame or no marker picture " << path;
    int alike = 0, points = 0;
    for (int j = 1; j < 10; ++j)
        for (int i = 1; i < 10; ++i, ++points)
        {
            const uint8_t* p = frame.At(x + width * i / 10, y + height * j / 10);
            const uint8_t* q = marker.At(marker.width * i / 10, marker.height * j / 10);
            alike += std::abs(p[0] - q[0]) <= 24 && std::abs(p[1] - q[1]) <= 24 && std::abs(p[2] - q[2]) <= 24;
        }
    if (alike * 10 >= points * 8)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << alike << " of " << points << " points show the marker";
}

// The run's work folder goes once its test has passed.
void Tidy(const DownloadRun& run)
{
    if (!::testing::Test::HasFailure())
        fs::remove_all(run.output.parent_path());
}

Frame ReadFrameAt(const DownloadRun& run, int index)
{
    char name[32];
    std::snprintf(name, sizeof(name), "frame_%06d.png", index);
    Frame frame;
    EXPECT_TRUE(ReadFrame((run.output / "Frames" / name).string(), frame)) << name;
    return frame;
}

// The probes' tick in which a touch the input script lifts in its tick N is
// seen. The first shown frame draws the splash and the play level comes in
// at the tick after it; from there the game's clock, which the probes count,
// runs a tick ahead of the script's.
int SeenAt(int scriptTick)
{
    return scriptTick + 1;
}
} // namespace

// The probe asks for the changes in its late update, so the driver counts
// them from the next frame; taps act in the GUI pass of the tick they are
// lifted in, after that tick's updates.
TEST(GameDownloadPages, ChangesLandOnTheTwentiethFrameAndTheMarkerDisplayKeepsTheScreenAwake)
{
    const int w = 640; // a 4-inch phone
    // The close button: 78 x 87 in the top right corner. Two presses, the
    // second during the fade; after the reopening without its style, a third.
    const std::string input = Tap(200, w - 39, 40) + Tap(208, w - 39, 40) + Tap(250, w - 39, 40);
    const DownloadRun run = RunProbe("DownloadFlowProbe", "640x1136@1", 300, input, 10);
    const std::vector<std::string> lines = run.Lines("DownloadFlowProbe");
    ASSERT_FALSE(lines.empty()) << run.out;

    // A to B: asked at 60, A's leave and then B's activation at 80.
    const int asked = run.TickOf(lines, "go A to B");
    ASSERT_EQ(60, asked) << run.out;
    const auto leave = std::find(lines.begin(), lines.end(), "A leaves at tick " + std::to_string(asked + 20));
    const auto on = std::find(lines.begin(), lines.end(), "B on at tick " + std::to_string(asked + 20));
    EXPECT_NE(lines.end(), leave) << run.out;
    EXPECT_NE(lines.end(), on) << run.out;
    EXPECT_LT(leave, on);
    EXPECT_EQ(1, Count(lines, "A leaves")) << run.out;
    // B leaves at 120 and nothing is switched on: not B again, not A.
    const int left = run.TickOf(lines, "leave B");
    EXPECT_EQ(left + 20, run.TickOf(lines, "B leaves")) << run.out;
    EXPECT_EQ(1, Count(lines, "B on")) << run.out;
    EXPECT_EQ(1, Count(lines, "A on")) << run.out; // when it was made
    // C to D at 140, to E at 145: E comes on at 160, 20 frames after the
    // first request; C has no receiver and stays.
    const int first = run.TickOf(lines, "go C to D");
    EXPECT_EQ(first + 5, run.TickOf(lines, "go C to E"));
    EXPECT_EQ(first + 20, run.TickOf(lines, "E on")) << run.out;
    // D only from the last change, which has no page to leave.
    EXPECT_EQ(1, Count(lines, "D on")) << run.out;
    EXPECT_EQ(run.TickOf(lines, "go from nothing to D") + 20, run.TickOf(lines, "D on")) << run.out;
    EXPECT_EQ(1, Count(lines, "C on")) << run.out; // when it was made
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "pages A False B False C True D False E True")) << run.out;

    // The marker display on a 4-inch phone: the marker 540 wide, centred,
    // from 347; the label 448 wide from 945; the header at its place; the
    // close button in the corner; English, so the label's size is 55.
    const std::string layout = "marker " + std::to_string(w / 2 - 270) + " 347 540 534 label " +
                               std::to_string(w / 2 - 224) + " 945 448 123 header 61 81 542 242 close " +
                               std::to_string(w - 78) + " 0 78 87 label size 55 pictures background marker header_phone_en";
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), layout)) << run.out;
    // The AR camera keeps the screen awake; with the idle timer switched on
    // first, it is off from the display's showing until the leave, 20 frames
    // after the first press, which also brings the play message.
    const size_t setOn = size_t(std::find(lines.begin(), lines.end(), "idle timer set on at tick 170") - lines.begin());
    ASSERT_LT(setOn, lines.size()) << run.out;
    EXPECT_EQ(170, run.TickOf(lines, "idle timer True", setOn)) << run.out;
    const int shown = run.TickOf(lines, "marker display True");
    EXPECT_EQ(180, shown) << run.out;
    EXPECT_EQ(shown, run.TickOf(lines, "idle timer False", setOn)) << run.out;
    const int pressed = SeenAt(202);
    EXPECT_EQ(pressed + 20, run.TickOf(lines, "play message")) << run.out;
    EXPECT_EQ(pressed + 20, run.TickOf(lines, "marker display False")) << run.out;
    const size_t off = size_t(std::find(lines.begin(), lines.end(), "idle timer False at tick " + std::to_string(shown)) -
                              lines.begin());
    EXPECT_EQ(pressed + 20, run.TickOf(lines, "idle timer True", off)) << run.out;
    // Without its close style it offers no way out: shown again, and the
    // press changes nothing.
    const size_t again =
        size_t(std::find(lines.begin(), lines.end(), "marker display False at tick " + std::to_string(pressed + 20)) -
               lines.begin());
    EXPECT_EQ(240, run.TickOf(lines, "marker display True", again)) << run.out;
    EXPECT_EQ(240, run.TickOf(lines, "idle timer False", again)) << run.out;
    EXPECT_EQ(-1, run.TickOf(lines, "idle timer True", again)) << run.out;
    EXPECT_EQ(1, Count(lines, "play message")) << run.out;
    EXPECT_EQ(1, Count(lines, "marker display False")) << run.out;
    EXPECT_EQ((std::vector<std::string>{"PHOTOSCR_GETIMAGE_SHOWN", "PHOTOSCR_GETIMAGE_SHOWN"}), run.Events());

    // While it shows: the get-image background, the marker of every device
    // but the retina tablets and the phones' header.
    const Frame frame = ReadFrameAt(run, 190);
    EXPECT_TRUE(ShowsMarker(frame, w / 2 - 270, 347, 540, 534));
    EXPECT_TRUE(Shows(frame, 61 + 6, 81 + 6, PagePictureLook::Colour(MarkerPicture(2))));
    EXPECT_TRUE(Shows(frame, 20, 700, PagePictureLook::Colour(kGetImageBackground)));
    Tidy(run);
}

TEST(GameDownloadPages, TheSetClosesToTheMenuOrToPlayReportsItsPagesAndSavesTheMarkerTwice)
{
    // A 4-inch phone of 640 x 1136. The probe opens the set at 60, 130, 170,
    // 230, 270 and 430 (the menu's download button the second and third
    // time, the first play otherwise).
    const int w = 640, h = 1136;
    const int closeX = w - 39, closeY = 40;
    const int getX = 448, getY = 848, gotY = 708;          // the get page's buttons' centres
    const int deviceY = 524, printerY = 1074;              // the choice page's, x centred
    const int forwardY = 430, saveY = 524;                 // the forward and print pages'
    const int playX = w - 132 / 2, playY = h - 132 / 2;    // the play corner
    std::string input;
    input += Tap(70, getX, getY) + Tap(100, closeX, closeY) + Tap(104, closeX, closeY); // 1: to the choice page,
                                                                                        // close (twice)
    input += Tap(140, getX, gotY);                                             // 2: already got
    input += Tap(180, getX, getY) + Tap(186, closeX, closeY);                  // 3: close during the change
    input += Tap(240, closeX, closeY);                                         // 4: no page shown, close
    input += Tap(280, getX, getY) + Tap(286, getX, getY) + Tap(310, w / 2, printerY) + Tap(340, w / 2, saveY) + Tap(370, w / 2, saveY) +
             Tap(400, playX, playY);                                           // 5: the printer way
    input += Tap(440, getX, getY) + Tap(470, w / 2, deviceY) + Tap(500, w / 2, forwardY) +
             Tap(530, playX, playY);                                           // 6: the device way
    const DownloadRun run = RunProbe("DownloadPagesProbe", "640x1136@1", 570, input, 0);
    const std::vector<std::string> lines = run.Lines("DownloadPagesProbe");
    ASSERT_FALSE(lines.empty()) << run.out;
    EXPECT_EQ(0u, lines[0].find("built, pages seen False")) << lines[0];

    // The events: closes with the id of the page shown (the choice page 2,
    // the get page 1, none 1), the already-got press without a close, the
    // two saves, the play pages' own ids. A second close press during the
    // close and a second get press on the used page count for nothing.
    const std::vector<std::string> want = {
        "DOWNLOADSCR_GETBT_PRESSED", "DOWNLOADSCR_CLOSEBT_PRESSED 2",
        "DOWNLOADSCR_ALREADYGOTBT_PRESSED",
        "DOWNLOADSCR_GETBT_PRESSED", "DOWNLOADSCR_CLOSEBT_PRESSED 1",
        "DOWNLOADSCR_CLOSEBT_PRESSED 1",
        "DOWNLOADSCR_GETBT_PRESSED", "DOWNLOADSCR_PRINTERBT_PRESSED", "DOWNLOADSCR_DLDOPENPRINTBT_PRESSED",
        "DOWNLOADSCR_DLDOPENPRINTBT_PRESSED", "DOWNLOADSCR_PLAYBT_PRESSED 2",
        "DOWNLOADSCR_GETBT_PRESSED", "DOWNLOADSCR_DEVICEBT_PRESSED", "DOWNLOADSCR_FORWARDBT_PRESSED",
        "DOWNLOADSCR_PLAYBT_PRESSED 1"};
    EXPECT_EQ(want, run.Events());

    // Each opening: the first page, the pages' large text (55, x 0.8 on
    // phones) and the small text (55); the music plays before each.
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(1, Count(lines, "open " + std::to_string(i) + " from the menu " + (i == 2 || i == 3 ? "True" : "False") +
                                      ", music True, font sizes 44 55"))
            << i << run.out;
    // The pages change 20 frames after each press (lifted two ticks after
    // the tap's start).
    std::vector<std::pair<std::string, int>> changes = {
        {"choice True", SeenAt(72)}, {"print True", SeenAt(312)}, {"choice True", SeenAt(442)},
        {"forward True", SeenAt(472)}, {"play True", SeenAt(502)}};
    size_t from = 0;
    for (const auto& [what, press] : changes)
    {
        const int at = run.TickOf(lines, what, from);
        EXPECT_EQ(press + 20, at) << what << run.out;
        while (from < lines.size() && lines[from] != what + " at tick " + std::to_string(at))
            ++from;
    }

    // Plays: after every close but the third, which returns to the menu (the
    // menu's styles in, the game's out) with no play message.
    std::vector<int> plays, menus, rootOff;
    for (const std::string& line : lines)
    {
        int tick = 0;
        if (std::sscanf(line.c_str(), "play message at tick %d", &tick) == 1)
            plays.push_back(tick);
        if (line.rfind("menu True, menu styles True, game styles False at tick ", 0) == 0)
            menus.push_back(std::stoi(line.substr(line.rfind(' ') + 1)));
        if (line.rfind("root False", 0) == 0)
        {
            rootOff.push_back(std::stoi(line.substr(line.rfind(' ') + 1)));
            // Music stopped for play, kept for the menu; closed with the
            // page text back at its size (55), except that back at the
            // menu the game's styles are out.
            const bool toMenu = rootOff.size() == 3;
            EXPECT_EQ(std::string("root False, music ") + (toMenu ? "True" : "False") +
                          ", return to menu False, closed True, close requested True, page text size " +
                          (toMenu ? "none" : "55"),
                      line.substr(0, line.find(" at tick")));
        }
    }
    ASSERT_EQ(6u, rootOff.size()) << run.out;
    ASSERT_EQ(5u, plays.size()) << run.out;
    ASSERT_EQ(1u, menus.size()) << run.out;
    // The close ends 20 GUI passes after the press: the two passes left in
    // the frame of the press's lift, then two a frame; the probe sees the
    // set gone in the next frame's late update. The first close's second
    // press brings passes of its own, so it ends sooner.
    const int opens[] = {60, 130, 170, 230, 270, 430};
    const int lifted[] = {SeenAt(102), SeenAt(142), SeenAt(188), SeenAt(242), SeenAt(402), SeenAt(532)};
    for (int i = 0, p = 0; i < 6; ++i)
    {
        const int ends = i == 2 ? menus[0] - 1 : plays[p++];
        EXPECT_GT(ends, opens[i]) << i;
        EXPECT_EQ(ends + 1, rootOff[i]) << i;
        if (i == 0)
        {
            EXPECT_LT(ends, lifted[i] + 9) << i;
            EXPECT_GT(ends, lifted[i] + 2) << i;
        }
        else
            EXPECT_EQ(lifted[i] + 9, ends) << i;
    }
    // The third close came while the get page was changing to the choice
    // page: the change is dropped with the set, so no page comes on after.
    for (const std::string& line : lines)
    {
        int tick = 0;
        char page[16] = {};
        if (std::sscanf(line.c_str(), "%15s True at tick %d", page, &tick) == 2 && tick > opens[2] + 1 && tick < opens[3])
        {
            EXPECT_EQ("menu", std::string(page)) << line;
        }
    }

    // Two saves: the marker picture twice in the album, and two popups.
    const std::string picture = gamerun::ReadFile(fs::path(RAROD_TEST_DATA_DIR) / "Raw" / "RarodMarker.png");
    EXPECT_FALSE(picture.empty());
    EXPECT_EQ(picture, run.File("PhotoAlbum/IMG_0001.png"));
    EXPECT_EQ(picture, run.File("PhotoAlbum/IMG_0002.png"));
    EXPECT_FALSE(fs::exists(run.output / "PhotoAlbum" / "IMG_0003.png"));
    EXPECT_EQ(2, Count(lines, "popup The marker picture has been saved to your album.")) << run.out;

    // The pages-seen key holds the empty string.
    const std::string prefs = run.Preferences();
    EXPECT_NE(std::string::npos, prefs.find("\ns\tDownloadPagesSeen\t\n")) << prefs;
    Tidy(run);
}

TEST(GameDownloadPages, RetinaTabletPagesShowTheirFolderPicturesAndPhonesTheirDividers)
{
    const int w = 1536, h = 2048;
    const DownloadRun run = RunProbe("DownloadLayoutProbe", "1536x2048@1", 50, "", 10);
    const std::vector<std::string> lines = run.Lines("DownloadLayoutProbe");
    ASSERT_EQ(5u, lines.size()) << run.out;
    auto n = [](double v) {
        std::ostringstream s;
        s << v;
        return s.str();
    };
    // The play button: the 264 square in the bottom right corner; the close
    // button 156 x 174 in the top right one; the save button 908 x 212, x
    // centred, its centre at 986.
    const std::string play = n(w - 264) + " " + n(h - 264) + " 264 264";
    EXPECT_EQ("retina tablet close " + n(w - 156) + " 0 156 174 print play " + play + " save " + n(w / 2 - 454) + " " +
                  n(986 - 106) + " 908 212 picture a 170 450 1232 420 download_print_a_en background background",
              lines[0]);
    EXPECT_EQ("retina tablet play " + play + " picture b 398 926 736 888 get already got " + n(1104 - 127) + " " +
                  n(1346 - 127) + " 254 254 choice printer " + n(w / 2 - 155) + " " + n(1922 - 91.5) +
                  " 310 183 badge " + n(0.5 * w - 108) + " 1106.5 216 183 forward " + n(w / 2 - 132) + " " +
                  n(790 - 132) + " 264 264 picture 0 " + n(h - 894) + " 1394 894 download_get_en",
              lines[1]);
    // The divider: x mid, 704 x 10; on 3.5-inch phones centred at 552, on
    // 4-inch phones its top at 654. The forward button x centred, 132 square.
    // The non-retina phone (class 0) takes the 3.5-inch column at half size.
    for (int c = 0; c < 3; ++c)
    {
        const float s = c == 0 ? 0.5f : 1.0f;
        float x = 0, y = 0, dw = 0, dh = 0;
        ASSERT_EQ(4, std::sscanf(lines[2 + c].c_str(), ("class " + std::to_string(c) + " choice divider %f %f %f %f").c_str(),
                                 &x, &y, &dw, &dh))
            << lines[2 + c];
        EXPECT_EQ(0.5f * w - s * 352, x);
        EXPECT_EQ(s * 704, dw);
        EXPECT_EQ(s * 10, dh);
        if (c < 2)
            EXPECT_EQ(s * 552, y + dh / 2);
        else
            EXPECT_EQ(654, y);
        const std::string divider = n(x) + " " + n(y) + " " + n(s * 704) + " " + n(s * 10);
        const float centre = s * (c < 2 ? 372 : 430), side = s * 132;
        EXPECT_EQ("class " + std::to_string(c) + " choice divider " + divider + " print divider " + divider +
                      " forward " + n(w / 2 - side / 2) + " " + n(centre - side / 2) + " " + n(side) + " " + n(side) +
                      " picture 0 " + n(h - s * 407) + " " + n(s * 634) + " " + n(s * 407),
                  lines[2 + c]);
    }

    // The print page over the root's background: the retina tablets' picture,
    // the close and play buttons in their styles' pictures.
    const Frame frame = ReadFrameAt(run, 30);
    EXPECT_TRUE(Shows(frame, 20, 300, PagePictureLook::Colour(kPagesBackground)));
    // Each is sampled inside its top left corner, clear of its mark.
    EXPECT_TRUE(Shows(frame, 170 + 8, 450 + 8, PagePictureLook::Colour(PagePicture(4, 3, 0))));
    EXPECT_TRUE(Shows(frame, 276 + 8, 1472 + 8, PagePictureLook::Colour(PagePicture(4, 3, 1))));
    EXPECT_TRUE(Shows(frame, w - 150, 6, GameStyleLook::Colour("PageClose")));
    EXPECT_TRUE(Shows(frame, w - 250, h - 250, GameStyleLook::Colour("PagePlayButton")));
    Tidy(run);
}
