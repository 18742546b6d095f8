// The heads-up display on the game's authored data in the real player, on a
// 320 x 480 non-retina phone: an input script pauses, presses the inert
// restart button, resumes and takes a photo (the probe puts the score flash
// and the dimming up in the captured frame); the frames are read back and
// told apart by the pause button's picture, the messages come from the
// probe's bus listener and the events from the analytics log. A grey
// backdrop lies behind every GUI pass.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>
#include "Game/Presentation/Tests/GameRunSupport.h"
#include "Runtime/Testing/FrameImage.h"
#include "Tools/DataAuthoring/AuthorGame.h"
#include "Tools/DataAuthoring/AuthorHud.h"

namespace
{
using namespace gamerun;

const int kGround = 100;
const int kFrames = 420;

// Pause at (255, 416, 80, 80), restart at (-16, 416), photo at (-16, 332).
const char* const kTaps = "f60 touch 0 began 290 450\nf62 touch 0 ended 290 450\n"
                          "f90 touch 0 began 20 460\nf92 touch 0 ended 20 460\n"
                          "f110 touch 0 began 290 450\nf112 touch 0 ended 290 450\n"
                          "f150 touch 0 began 20 390\nf152 touch 0 ended 20 390\n";

struct Rgb
{
    int r, g, b;
};

Rgb StyleColour(const char* name, double scale = 1.0)
{
    const ColorRGBAf c = GameStyleLook::Colour(name);
    return {int(std::lround(Channel(c.r) * scale)), int(std::lround(Channel(c.g) * scale)),
            int(std::lround(Channel(c.b) * scale))};
}

Rgb PanelColour(int picture)
{
    const float* c = HudLook::kPanelColours[picture];
    return {Channel(c[0]), Channel(c[1]), Channel(c[2])};
}

bool Near(const uint8_t* p, const Rgb& c, int tolerance = 3)
{
    return std::abs(p[0] - c.r) <= tolerance && std::abs(p[1] - c.g) <= tolerance && std::abs(p[2] - c.b) <= tolerance;
}

::testing::AssertionResult Shows(const Frame& frame, int x, int y, const Rgb& c)
{
    const uint8_t* p = frame.At(x, y);
    if (Near(p, c))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << int(p[0]) << "," << int(p[1]) << ","
                                         << int(p[2]) << ", want " << c.r << "," << c.g << "," << c.b;
}

// White text pixels inside a rectangle.
int WhitePixels(const Frame& frame, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += Near(frame.At(x, y), {255, 255, 255}, 2);
    return n;
}

// Authors the game's data with the backdrop and the display's probe, then
// plays it with the camera recording (so no init-error window covers the
// display) for the frames on the device model at the size, writing every
// frame. On the pinned clock: the photo's steps are timed, so on the machine
// clock a slow frame can bring the display back over the shutter flash's
// last frames and each frame's content would depend on the machine's speed.
bool PlayHud(const fs::path& work, const char* model, const char* size, int frames, const char* input,
             std::string& out)
{
    gamerun::ProbeRun how;
    how.probes = {"GameDataProbes.dll:BackdropProbe", "GameDataProbes.dll:HudPlayProbe"};
    how.size = size, how.frames = frames, how.frameEvery = 1, how.model = model;
    return gamerun::PlayWithProbes(work, how, input, out);
}

const std::vector<std::string> kAllowed = {"HudPlayProbe: ", "GuiStyleCatalog: ", "Taking a photo",
                                           "Looking for the photo file", "Photo file written: ",
                                           "Handing the photo to the album"};

bool LoadFrame(const fs::path& work, int index, Frame& frame)
{
    char name[32];
    std::snprintf(name, sizeof(name), "frame_%06d.png", index);
    return ReadFrame((work / "Output" / "Frames" / name).string(), frame);
}

class HudOnThePlayer : public testing::Test
{
  protected:
    enum State
    {
        kNone,
        kPlaying,
        kPaused
    };

    static void SetUpTestSuite()
    {
        s_Work = new fs::path(WorkFolder("hud-player"));
        s_Out = new std::string;
        s_Ok = PlayHud(*s_Work, "iPhone2,1", "320x480@1", kFrames, kTaps, *s_Out);
    }
    static void TearDownTestSuite()
    {
        fs::remove_all(*s_Work);
        delete s_Work;
        delete s_Out;
        s_States.clear();
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_Ok) << *s_Out;
        EXPECT_EQ(UnexpectedReports(*s_Out, kAllowed), std::vector<std::string>()) << *s_Out;
        if (s_States.empty())
            Classify();
    }

    static bool Load(int index, Frame& frame) { return LoadFrame(*s_Work, index, frame); }

    // Each frame by the pause button's picture.
    static void Classify()
    {
        const Rgb pause = StyleColour("HudPause"), resume = StyleColour("HudResume");
        for (int i = 0;; ++i)
        {
            Frame frame;
            if (!Load(i, frame))
                break;
            const uint8_t* p = frame.At(300, 470);
            s_States.push_back(Near(p, pause) ? kPlaying : Near(p, resume) ? kPaused : kNone);
        }
    }

    static int First(State state, int from = 0)
    {
        for (int i = from; i < int(s_States.size()); ++i)
            if (s_States[size_t(i)] == state)
                return i;
        return -1;
    }
    static int Last(State state)
    {
        for (int i = int(s_States.size()) - 1; i >= 0; --i)
            if (s_States[size_t(i)] == state)
                return i;
        return -1;
    }

    std::vector<std::string> Heard() const
    {
        std::vector<std::string> heard;
        const std::regex line("HudPlayProbe: heard ([a-z ]+)");
        for (std::sregex_iterator it(s_Out->begin(), s_Out->end(), line), end; it != end; ++it)
            heard.push_back((*it)[1]);
        return heard;
    }

    static fs::path* s_Work;
    static std::string* s_Out;
    static bool s_Ok;
    static std::vector<State> s_States;
};
fs::path* HudOnThePlayer::s_Work = nullptr;
std::string* HudOnThePlayer::s_Out = nullptr;
bool HudOnThePlayer::s_Ok = false;
std::vector<HudOnThePlayer::State> HudOnThePlayer::s_States;
} // namespace

TEST_F(HudOnThePlayer, TheCornerButtonsAndTheScorePanelStandAtTheirPlaces)
{
    const int paused = First(kPaused);
    ASSERT_GT(paused, First(kPlaying)) << "no frame with the display before the pause";
    Frame f;
    ASSERT_TRUE(Load(paused - 1, f));
    // Pause (255, 416, 80, 80): off the bottom edge; ground around it.
    for (const auto& [x, y] : {std::pair{255, 416}, std::pair{319, 416}, std::pair{255, 479}, std::pair{319, 479}})
        EXPECT_TRUE(Shows(f, x, y, StyleColour("HudPause")));
    EXPECT_TRUE(Shows(f, 254, 450, {kGround, kGround, kGround}));
    EXPECT_TRUE(Shows(f, 290, 415, {kGround, kGround, kGround}));
    // Photo (-16, 332, 80, 80) above restart (-16, 416, 80, 80), apart: a
    // fifth off the left edge.
    for (const auto& [x, y] : {std::pair{0, 332}, std::pair{63, 332}, std::pair{0, 411}, std::pair{63, 411}})
        EXPECT_TRUE(Shows(f, x, y, StyleColour("HudPhoto")));
    for (const auto& [x, y] : {std::pair{0, 416}, std::pair{63, 416}, std::pair{0, 479}, std::pair{63, 479}})
        EXPECT_TRUE(Shows(f, x, y, StyleColour("HudRestart")));
    EXPECT_TRUE(Shows(f, 64, 400, {kGround, kGround, kGround}));
    EXPECT_TRUE(Shows(f, 30, 331, {kGround, kGround, kGround}));
    EXPECT_TRUE(Shows(f, 30, 414, {kGround, kGround, kGround}));
    // No column above the pause button while playing.
    EXPECT_TRUE(Shows(f, 290, 330, {kGround, kGround, kGround}));
    // The plates at half the retina phone's size: left (15, 15, 49, 51),
    // value (131.5, 15, 57, 56), score (248, 15, 57, 56), apart; each number
    // in white.
    EXPECT_TRUE(Shows(f, 15, 15, PanelColour(0)));
    EXPECT_TRUE(Shows(f, 63, 15, PanelColour(0)));
    EXPECT_TRUE(Shows(f, 132, 15, PanelColour(1)));
    EXPECT_TRUE(Shows(f, 187, 70, PanelColour(1)));
    EXPECT_TRUE(Shows(f, 248, 15, PanelColour(5)));
    EXPECT_TRUE(Shows(f, 304, 70, PanelColour(5)));
    EXPECT_TRUE(Shows(f, 306, 40, {kGround, kGround, kGround}));
    EXPECT_TRUE(Shows(f, 100, 40, {kGround, kGround, kGround}));
    EXPECT_TRUE(Shows(f, 160, 72, {kGround, kGround, kGround}));
    EXPECT_GT(WhitePixels(f, 15, 15, 64, 66), 20);
    EXPECT_GT(WhitePixels(f, 132, 15, 188, 71), 20);
    EXPECT_GT(WhitePixels(f, 248, 15, 305, 71), 20);
}

TEST_F(HudOnThePlayer, PausedTheViewDimsTheColumnShowsAndTheRestartButtonIsAPictureWithoutThePanel)
{
    const int paused = Last(kPaused);
    ASSERT_GT(paused, 0);
    Frame f;
    ASSERT_TRUE(Load(paused, f));
    // Half-black over the ground and over the restart picture.
    const int dimmed = kGround / 2;
    EXPECT_TRUE(Shows(f, 200, 300, {dimmed, dimmed, dimmed}));
    EXPECT_TRUE(Shows(f, 0, 420, StyleColour("HudRestart", 0.5)));
    EXPECT_TRUE(Shows(f, 63, 479, StyleColour("HudRestart", 0.5)));
    // No photo button and no panel: the dimmed ground, without numbers.
    EXPECT_TRUE(Shows(f, 30, 380, {dimmed, dimmed, dimmed}));
    for (const auto& [x, y] : {std::pair{30, 30}, std::pair{103, 30}, std::pair{200, 80}, std::pair{289, 141}})
        EXPECT_TRUE(Shows(f, x, y, {dimmed, dimmed, dimmed}));
    EXPECT_EQ(0, WhitePixels(f, 150, 30, 290, 142));
    // Help at y 332, sound 248, home 165 above the resume button, undimmed,
    // each clear of the next.
    EXPECT_TRUE(Shows(f, 255, 352, StyleColour("HudHelp")));
    EXPECT_TRUE(Shows(f, 319, 411, StyleColour("HudHelp")));
    EXPECT_TRUE(Shows(f, 255, 268, StyleColour("HudSoundOn")));
    EXPECT_TRUE(Shows(f, 319, 327, StyleColour("HudSoundOn")));
    EXPECT_TRUE(Shows(f, 255, 166, StyleColour("HudHome")));
    EXPECT_TRUE(Shows(f, 319, 243, StyleColour("HudHome")));
    EXPECT_TRUE(Shows(f, 290, 163, {dimmed, dimmed, dimmed}));
    EXPECT_TRUE(Shows(f, 290, 413, {dimmed, dimmed, dimmed}));
    EXPECT_TRUE(Shows(f, 255, 416, StyleColour("HudResume")));
}

TEST_F(HudOnThePlayer, PauseTwiceSendsPauseThenResumeAndTheRestartPressedWhilePausedDoesNothing)
{
    EXPECT_EQ(Heard(), (std::vector<std::string>{"pause", "resume"})) << *s_Out;
    std::vector<std::string> events;
    const std::string log = ReadFile(*s_Work / "Output" / "analytics.log");
    const std::regex event("\"name\":\"(PHOTOSCR_[A-Z_]+BT_PRESSED)\"");
    for (std::sregex_iterator it(log.begin(), log.end(), event), end; it != end; ++it)
        events.push_back((*it)[1]);
    EXPECT_EQ(events, (std::vector<std::string>{"PHOTOSCR_PAUSEBT_PRESSED", "PHOTOSCR_RESUMEBT_PRESSED",
                                                "PHOTOSCR_PHOTOBT_PRESSED"}))
        << log;
    // A paused stretch lies between two playing ones.
    const int paused = First(kPaused);
    EXPECT_GT(First(kPlaying, Last(kPaused)), Last(kPaused));
    EXPECT_GT(Last(kPaused), paused);
}

TEST_F(HudOnThePlayer, ThePhotoHoldsNoPixelOfTheDisplayAndItsButtonReturnsOnlyOnceTheAlbumHasIt)
{
    // The frame before the display first showed is the view without it.
    const int shown = First(kPlaying);
    ASSERT_GT(shown, 0);
    Frame without;
    ASSERT_TRUE(Load(shown - 1, without));
    std::vector<fs::path> album;
    for (const auto& entry : fs::directory_iterator(*s_Work / "Output" / "PhotoAlbum"))
        album.push_back(entry.path());
    ASSERT_EQ(1u, album.size()) << *s_Out;
    Frame photo;
    ASSERT_TRUE(ReadFrame(album[0].string(), photo));
    ASSERT_EQ(without.width, photo.width);
    ASSERT_EQ(without.height, photo.height);
    int different = 0;
    for (int y = 0; y < photo.height; ++y)
        for (int x = 0; x < photo.width; ++x)
        {
            const uint8_t* p = without.At(x, y);
            if (!Near(photo.At(x, y), {p[0], p[1], p[2]}, 2) && ++different <= 5)
                ADD_FAILURE() << "(" << x << ", " << y << ") differs";
        }
    EXPECT_EQ(0, different);
    EXPECT_NE(std::string::npos, s_Out->find("HudPlayProbe: flash and dim up for the capture")) << *s_Out;

    // After the resume: the display vanishes for the capture, comes back
    // without the photo button while the photo is saved, and with it at the
    // end. The flash (0.4 s) is over before the display returns (0.45 s).
    const int hidden = First(kNone, First(kPlaying, Last(kPaused)));
    ASSERT_GT(hidden, 0);
    const int back = First(kPlaying, hidden);
    ASSERT_GT(back, hidden);
    Frame f;
    ASSERT_TRUE(Load(back, f));
    EXPECT_TRUE(Shows(f, 30, 380, {kGround, kGround, kGround}));
    // Each button sampled near its right edge, clear of its icon.
    EXPECT_TRUE(Shows(f, 60, 476, StyleColour("HudRestart")));
    ASSERT_TRUE(Load(int(s_States.size()) - 1, f));
    EXPECT_TRUE(Shows(f, 60, 363, StyleColour("HudPhoto")));
    // The album got the photo before the button's wait began.
    const size_t handed = s_Out->find("Handing the photo to the album");
    const size_t done = s_Out->find("HudPlayProbe: photo done");
    ASSERT_NE(std::string::npos, handed) << *s_Out;
    ASSERT_NE(std::string::npos, done) << *s_Out;
    EXPECT_LT(handed, done);
    EXPECT_NE(std::string::npos, s_Out->find("HudPlayProbe: popup closed")) << *s_Out;
}

// The plates double on a retina tablet and keep their base size on a
// non-retina one; the corner buttons are 344 and 172 square there.
TEST(HudOnTablets, ThePlatesDoubleOnlyOnTheRetinaTabletAndTheCornersFollowTheClass)
{
    struct Rect
    {
        int x, y, w, h;
    };
    const struct
    {
        const char* model;
        Rect left, plate, score, pause, photo, restartShown;
    } rows[] = {
        // 768 wide: left (60, 60), plate 384 - 114, score 768 - 288; pause
        // at 768 - 276, 1024 - 275; photo 1024 - 636 above restart, apart
        // (the launcher's mode button keeps between the left plate and it).
        {"iPad3,4", {60, 60, 196, 204}, {270, 60, 210, 224}, {480, 60, 228, 224}, {492, 749, 276, 275},
         {0, 388, 276, 344}, {0, 749, 276, 275}},
        {"iPad2,1", {30, 30, 98, 102}, {327, 30, 114, 112}, {624, 30, 114, 112}, {630, 887, 138, 137},
         {0, 706, 138, 172}, {0, 887, 138, 137}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.model);
        const fs::path work = WorkFolder((std::string("hud-") + row.model).c_str());
        std::string out;
        ASSERT_TRUE(PlayHud(work, row.model, "768x1024@1", 90, "", out)) << out;
        EXPECT_EQ(UnexpectedReports(out, kAllowed), std::vector<std::string>()) << out;
        Frame f;
        ASSERT_TRUE(LoadFrame(work, 89, f));
        // Each rectangle's corners show its picture and the pixels just
        // outside its free sides the ground.
        auto corners = [&](const Rect& r, const Rgb& c) {
            for (const auto& [x, y] : {std::pair{r.x, r.y}, std::pair{r.x + r.w - 1, r.y},
                                       std::pair{r.x, r.y + r.h - 1}, std::pair{r.x + r.w - 1, r.y + r.h - 1}})
                EXPECT_TRUE(Shows(f, x, y, c));
        };
        corners(row.left, PanelColour(0));
        corners(row.plate, PanelColour(1));
        corners(row.score, PanelColour(5));
        corners(row.pause, StyleColour("HudPause"));
        corners(row.photo, StyleColour("HudPhoto"));
        corners(row.restartShown, StyleColour("HudRestart"));
        const Rgb ground = {kGround, kGround, kGround};
        EXPECT_TRUE(Shows(f, row.left.x - 1, row.left.y + 2, ground));
        EXPECT_TRUE(Shows(f, row.left.x + 2, row.left.y - 1, ground));
        EXPECT_TRUE(Shows(f, row.score.x + row.score.w, row.score.y + 2, ground));
        EXPECT_TRUE(Shows(f, row.score.x + 2, row.score.y + row.score.h, ground));
        EXPECT_TRUE(Shows(f, row.pause.x - 1, row.pause.y + 2, ground));
        EXPECT_TRUE(Shows(f, row.pause.x + 2, row.pause.y - 1, ground));
        EXPECT_TRUE(Shows(f, row.photo.w, row.photo.y + 2, ground));
        fs::remove_all(work);
    }
}

namespace
{
// The get-the-marker pages once (the first play would open them), then
// play with the marker in view; at tick 400 a finger rests on the creature
// and strokes it to and fro for a second.
std::string StrokeInput()
{
    std::string input = "f0 accel 0 0 -1\nf1 marker RarodMarker -1\n";
    int f = 100;
    for (const auto& [x, y, after] : {std::tuple{98, 372, 18}, std::tuple{223, 382, 28}, std::tuple{159, 447, 28},
                                      std::tuple{300, 21, 28}, std::tuple{160, 274, 58}})
        input += Tap(f, x, y), f += after;
    input += "f" + std::to_string(f) + " arcamera 0 300 -500 0.256668 0 0 0.966500\nf" + std::to_string(f) +
             " marker RarodMarker 2\n";
    input += "f400 touch 0 began 160 200\n";
    for (int i = 1; i <= 60; ++i)
        input += "f" + std::to_string(400 + i) + " touch 0 moved " + std::to_string(160 + (i / 10 % 2 ? -3 : 3) * (i % 10)) +
                 " 200\n";
    input += "f461 touch 0 ended 160 200\n";
    return input;
}
} // namespace

// A stroke across the creature leaves its effects for a moment only: each
// goes once its clip has played, and none is left at the end.
TEST(CreatureOnThePlayer, AStrokeEffectGoesOnceItsMomentIsOver)
{
    const fs::path work = WorkFolder("stroke");
    const std::string input = StrokeInput();
    gamerun::ProbeRun how;
    how.probes = {"GameDataProbes.dll:StrokeEffectProbe"};
    how.size = "320x480@1", how.frames = 600, how.frameEvery = 600, how.model = "iPhone2,1";
    std::string out;
    ASSERT_TRUE(gamerun::PlayWithProbes(work, how, input, out)) << out;
    const std::vector<std::string> counts = ProbeLines(out, "StrokeEffectProbe");
    ASSERT_FALSE(counts.empty()) << out;
    int most = 0;
    for (const std::string& line : counts)
        most = std::max(most, std::atoi(line.c_str() + std::string("effects ").size()));
    EXPECT_GT(most, 0) << out;
    EXPECT_EQ(counts.back(), "effects 0") << out;
    fs::remove_all(work);
}

namespace
{
int MaxChannelDifference(const Frame& a, const Frame& b, int x, int y)
{
    const uint8_t *p = a.At(x, y), *q = b.At(x, y);
    return std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])});
}

fs::path FindFile(const fs::path& folder, const std::string& name)
{
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename() == name)
            return entry.path();
    return fs::path();
}
} // namespace

// The sample game's first six flicks with their feed, then the phone raised
// high behind the creature so that the bonus target of the third stage
// stands between it and the creature. Pictures of the view with the
// target's face and then also the creature's body hidden tell their pixels
// apart: where the creature lies behind the middle of the target's face it
// stays in sight. The launcher's hand shows at each launch for its clip's
// moment only.
TEST(PlayViewOnThePlayer, TheBonusTargetLeavesTheCreatureInSightAndTheHandGoesAfterItsMoment)
{
    const fs::path work = WorkFolder("play-view");
    std::string input;
    {
        std::istringstream sample(ReadFile(RAROD_SAMPLE_GAME));
        for (std::string line; std::getline(sample, line);)
        {
            if (line.rfind("f1930 ", 0) == 0)
                break;
            input += line + "\n";
        }
    }
    // Past the sixth flick's swipe: 1000 units up and 450 back, looking down
    // at the marker's centre.
    input += "f1740 arcamera 0 1000 -450 0.543174 0 0 0.839627\n";
    gamerun::ProbeRun how;
    how.probes = {"GameDataProbes.dll:PlayViewProbe"};
    how.size = "640x960", how.frames = 2400, how.frameEvery = 1200, how.model = "iPhone3,1";
    how.cameraRecording = false, how.seed = 7;
    std::string out;
    ASSERT_TRUE(gamerun::PlayWithProbes(work, how, input, out)) << out;
    EXPECT_EQ(UnexpectedReports(out, {"PlayViewProbe: ", "GuiStyleCatalog: ", "Hits so far: ", "Reporting achievement ",
                                      "Taking a photo", "Looking for the photo file", "Photo file written: ",
                                      "Handing the photo to the album"}),
              std::vector<std::string>());
    const std::vector<std::string> lines = ProbeLines(out, "PlayViewProbe");
    ASSERT_NE(std::find(lines.begin(), lines.end(), "pictures taken"), lines.end()) << out;

    Frame all, faceHidden, bodyHidden;
    for (const auto& [name, frame] : {std::pair<const char*, Frame*>{"playview-all.png", &all},
                                      {"playview-face-hidden.png", &faceHidden},
                                      {"playview-body-hidden.png", &bodyHidden}})
        ASSERT_TRUE(ReadFrame(FindFile(work / "Output", name).string(), *frame)) << name;
    ASSERT_EQ(all.width, 640);
    ASSERT_EQ(all.height, 960);

    // The face's pixels, and the extent of most of them (a stray pixel of
    // the creature's idle motion does not widen it).
    std::vector<int> xs, ys;
    for (int y = 0; y < all.height; ++y)
        for (int x = 0; x < all.width; ++x)
            if (MaxChannelDifference(all, faceHidden, x, y) > 40)
                xs.push_back(x), ys.push_back(y);
    ASSERT_GE(xs.size(), 500u) << "the target's face is drawn";
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    const double x0 = xs[xs.size() / 100], x1 = xs[xs.size() * 99 / 100];
    const double y0 = ys[ys.size() / 100], y1 = ys[ys.size() * 99 / 100];
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, ax = (x1 - x0) / 4, ay = (y1 - y0) / 4;
    ASSERT_GT(ax, 5);
    ASSERT_GT(ay, 3);

    // The creature's pixels within the middle half of the face's outline:
    // the face shown, they are what they are with it hidden.
    size_t behind = 0, seen = 0;
    for (int y = int(cy - ay); y <= int(cy + ay) + 1; ++y)
        for (int x = int(cx - ax); x <= int(cx + ax) + 1; ++x)
        {
            const double u = (x - cx) / ax, v = (y - cy) / ay;
            if (u * u + v * v > 1 || MaxChannelDifference(faceHidden, bodyHidden, x, y) <= 40)
                continue;
            ++behind;
            seen += MaxChannelDifference(all, faceHidden, x, y) <= 12 ? 1 : 0;
        }
    ASSERT_GE(behind, 150u) << "the creature lies behind the target's middle";
    EXPECT_GE(seen, behind * 9 / 10) << seen << " of " << behind;

    // Each launch shows the hand, and it goes once its half-second clip has
    // played.
    std::vector<double> shown, hidden;
    for (const std::string& line : lines)
    {
        double at = 0;
        if (std::sscanf(line.c_str(), "hand shown at %lf", &at) == 1)
            shown.push_back(at);
        else if (std::sscanf(line.c_str(), "hand hidden at %lf", &at) == 1)
            hidden.push_back(at);
    }
    ASSERT_EQ(shown.size(), 6u) << out;
    ASSERT_EQ(hidden.size(), shown.size()) << out;
    for (size_t i = 0; i < shown.size(); ++i)
    {
        EXPECT_GT(hidden[i] - shown[i], 0.45) << "launch " << i + 1;
        EXPECT_LT(hidden[i] - shown[i], 0.55) << "launch " << i + 1;
    }
    fs::remove_all(work);
}

// What stands behind the creature, its body hidden: the stroke's effects
// while the finger strokes it, and once their moment is over the view is
// as it was before the stroke.
TEST(CreatureOnThePlayer, NoStrokeEffectStaysBehindTheCreature)
{
    const fs::path work = WorkFolder("stroke-pictures");
    gamerun::ProbeRun how;
    how.probes = {"GameDataProbes.dll:StrokePicturesProbe"};
    how.size = "320x480@1", how.frames = 600, how.frameEvery = 600, how.model = "iPhone2,1";
    how.cameraRecording = false;
    std::string out;
    ASSERT_TRUE(gamerun::PlayWithProbes(work, how, StrokeInput(), out)) << out;
    EXPECT_EQ(UnexpectedReports(out, {"StrokePicturesProbe: ", "GuiStyleCatalog: "}), std::vector<std::string>());
    Frame before, during, after;
    for (const auto& [name, frame] : {std::pair<const char*, Frame*>{"stroke-380.png", &before},
                                      {"stroke-440.png", &during}, {"stroke-580.png", &after}})
        ASSERT_TRUE(ReadFrame(FindFile(work / "Output", name).string(), *frame)) << name << "\n" << out;
    ASSERT_EQ(before.width, 320);
    ASSERT_EQ(before.height, 480);
    int effects = 0, left = 0;
    for (int y = 0; y < before.height; ++y)
        for (int x = 0; x < before.width; ++x)
        {
            effects += MaxChannelDifference(before, during, x, y) > 40 ? 1 : 0;
            left += MaxChannelDifference(before, after, x, y) > 40 ? 1 : 0;
        }
    EXPECT_GE(effects, 40) << "the stroke's effects are drawn";
    EXPECT_EQ(left, 0);
    fs::remove_all(work);
}
