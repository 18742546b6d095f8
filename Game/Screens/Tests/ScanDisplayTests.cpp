// The scan display on the play scene, drawn by the ES 2.0 device on the fake
// clock: its delay and fade, the get-image button, the pause corner, the
// hide message and its layout by device class and language; and leaving it
// shows no play display until play is pressed.
#include <cstdio>
#include "Game/Screens/Tests/ScreenTestSupport.h"
#include "Platform/ScreenManager.h"
#include "Tools/DataAuthoring/AuthorPlayScreens.h"

using namespace screentest;

namespace
{
// Reads the scan display through the managed ScreenProbe. The tests drive it with messages and
// recorded taps, step the fake clock, then compare this state text, the pixels of the last frame
// and the analytics log.
class ScanDisplayTest : public ScreenTest
{
  protected:
    std::string State() { return Probe("ScanState"); }
    // A plain substring match on a freshly read state, so a phrase naming several fields, such as
    // "active 1 open 1", also relies on their order in the text.
    bool Has(const std::string& text) { return State().find(text) != std::string::npos; }
};

// The get-image button's centre and the pause corner's buttons on 320 x 480.
const float kGetImage[2] = {160, 445};
// Three pixels in from the pause button's corner, which the layout table below puts at (255, 416)
// for this size.
const int kPauseFill[2] = {258, 419};
// These points are on the same column of buttons, whose tops are 416, 333, 249 and 165: y 450
// falls in pause, 395 in help and 200 in home.
const float kPause[2] = {290, 450};
const float kHelp[2] = {290, 395};
const float kHome[2] = {290, 200};
} // namespace

TEST_F(ScanDisplayTest, NothingForEightTenthsThenTheFadeAndGetImageTakesOnlyAtFullOpacity)
{
    Prepare(0);
    // Inside the pause button's top left corner, clear of its icon.
    const Rgb ground = At(kPauseFill[0], kPauseFill[1]);
    // If the bare scene already looked like the button, the later colour checks would pass with
    // nothing drawn, hence the assertion that the two differ.
    const Rgb pause = StyleColour("ScanPause");
    ASSERT_FALSE(ground.Near(pause));
    Send("OnStartGame");
    Frames(1);
    ASSERT_TRUE(Has("active 1 open 1")) << State();
    // With the frame above this makes 47 frames at 60 a second, just short of the 0.8 s delay.
    Frames(46); // 0.78 s
    EXPECT_EQ(At(kPauseFill[0], kPauseFill[1]), ground);
    EXPECT_EQ(At(kGetImage[0], kGetImage[1]), ground);
    // Frame 53, about 0.88 s: the pixel has left the background but is not yet within 3 per
    // channel of the final colour.
    Frames(6); // fading
    const Rgb fading = At(kPauseFill[0], kPauseFill[1]);
    EXPECT_FALSE(fading == ground) << fading;
    EXPECT_FALSE(fading.Near(pause)) << fading;
    // Pressed while it fades in: drawn, but nothing happens.
    Play(6, Tap(0, kGetImage[0], kGetImage[1]));
    // The tap went down in the first of the six frames and up in the third, so the display has had
    // time to react and has not begun to close.
    EXPECT_TRUE(Has("closing 0")) << State();
    Frames(60);
    EXPECT_TRUE(Has("fade 255")) << State();
    EXPECT_TRUE(At(kPauseFill[0], kPauseFill[1]).Near(pause)) << At(kPauseFill[0], kPauseFill[1]);
    // The picture is 145.6 wide about x 160 and starts at y 416.86, so its left edge is 87.2 and
    // this point lies just inside its top left corner.
    EXPECT_TRUE(At(92, 420).Near(StyleColour("ScanGetImage")))
        << At(92, 420) << StyleColour("ScanGetImage");
    EXPECT_EQ(0, Count("PHOTOSCR_GETIMAGE_PRESSED", Analytics()));

    // Twice at full opacity: one leave.
    Play(8, Tap(0, kGetImage[0], kGetImage[1]) + Tap(4, kGetImage[0], kGetImage[1]));
    // The second tap begins four frames after the first, while the display is already leaving, and
    // must not log a second event.
    EXPECT_EQ(1, Count("PHOTOSCR_GETIMAGE_PRESSED", Analytics())) << Analytics();
    Frames(20);
    EXPECT_TRUE(Has("active 0")) << State();
    // The three digits tell the ways out apart: 100 here, 010 for help and 001 for home in the
    // leave cases below.
    EXPECT_TRUE(Has("targets 100")) << State();
    EXPECT_EQ("overlay", Probe("Heard"));
    // The page is up: no play display comes back over it until play.
    Frames(30);
    EXPECT_EQ("hud 0 scan 0 over 0 sessionPaused 1", Probe("Displays"));
    Send("OnPlayPressed");
    Frames(1);
    EXPECT_EQ("hud 0 scan 1 over 0 sessionPaused 0", Probe("Displays"));
}

// One way out of the paused display. The position points at one of the constant pairs above, the
// heard text is compared whole, and the targets text is looked for within the state.
struct Leave
{
    const char* name;
    const float* at;
    const char* heard;
    const char* targets;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Leave;
// failures then show the name instead of raw bytes.
void PrintTo(const Leave& leave, std::ostream* out)
{
    *out << leave.name;
}

class ScanLeaveTest : public ScanDisplayTest, public testing::WithParamInterface<Leave>
{
};

TEST_P(ScanLeaveTest, PausingRestsOnlyTheSessionAndTheLeaveWakesItAgain)
{
    const Leave& leave = GetParam();
    Prepare(0);
    Send("OnStartGame");
    // About 1.67 s, past the delay and the fade, because a button pressed earlier does nothing.
    Frames(100);
    // The answer is dropped: this read clears the way for the check that the pause tap itself
    // makes nothing heard.
    Probe("Heard");
    MarkAnalytics();
    Play(6, Tap(0, kPause[0], kPause[1]));
    EXPECT_EQ("", Probe("Heard"));
    EXPECT_TRUE(Has("paused 1")) << State();
    EXPECT_TRUE(Has("session 0")) << State();
    EXPECT_EQ(1, Count("PHOTOSCR_PAUSEBT_PRESSED", Analytics()));
    // The dim picture fades in over the view.
    Frames(30);
    EXPECT_TRUE(At(20, 20).Near(Channels(PlayScreensLook::Colour(PlayScreensLook::kDim)))) << At(20, 20);

    // The tap takes three frames and the rest let the leave finish, so the state below is the
    // settled one.
    Play(30, Tap(0, leave.at[0], leave.at[1]));
    EXPECT_EQ(leave.heard, Probe("Heard"));
    EXPECT_TRUE(Has("paused 0")) << State();
    EXPECT_TRUE(Has("session 1")) << State();
    EXPECT_TRUE(Has("active 0")) << State();
    EXPECT_TRUE(Has(leave.targets)) << State();
    // Leaving clears the pause too, but it must not be logged as a press of resume.
    EXPECT_EQ(0, Count("PHOTOSCR_RESUMEBT_PRESSED", Analytics()));
    Frames(30);
    EXPECT_EQ("hud 0 scan 0 over 0 sessionPaused 1", Probe("Displays"));
    // The next play shows the scan display with the session tracking.
    Send("OnPlayPressed");
    Frames(1);
    EXPECT_EQ("hud 0 scan 1 over 0 sessionPaused 0", Probe("Displays"));
    EXPECT_TRUE(Has("session 1")) << State();
}

// Home is heard as a restart and then the overlay, in that order, while help brings the overlay
// alone.
INSTANTIATE_TEST_SUITE_P(HelpAndHome, ScanLeaveTest,
                         testing::Values(Leave{"help", kHelp, "overlay", "targets 010"},
                                         Leave{"home", kHome, "restart overlay", "targets 001"}),
                         [](const testing::TestParamInfo<Leave>& info) { return std::string(info.param.name); });

struct HintCase
{
    int device;
    const char* group;
    const char* enter;
    const char* exit;
};

void PrintTo(const HintCase& c, std::ostream* out)
{
    *out << c.group;
}

class ScanHideTest : public ScanDisplayTest, public testing::WithParamInterface<HintCase>
{
  protected:
    // Two hint animations run side by side: the first plays the same clip on every tested class,
    // the second a clip of its device class. No answer from the probe counts as not playing.
    bool Playing(bool first, const char* clip)
    {
        MonoBoolean which = first;
        MonoObject* answer = Call("HintPlaying", {&which, mono_string_new(mono_domain_get(), clip)}, "ScreenProbe");
        return answer != nullptr && *static_cast<MonoBoolean*>(mono_object_unbox(answer));
    }
};

TEST_P(ScanHideTest, TheDeviceHintsPlayAndTheHideMessageStopsTheDrawingAtOnceAndClosesLater)
{
    const HintCase& c = GetParam();
    // This changes the device class alone; the view stays 320 x 480, so the same pixels serve all
    // three cases.
    Prepare(c.device);
    const Rgb ground = At(310, 470);
    Call("ShowScan", {}, "ScreenProbe");
    Frames(1);
    EXPECT_TRUE(Has(std::string("hints ") + c.group)) << State();
    EXPECT_TRUE(Playing(true, "HintEnter"));
    EXPECT_TRUE(Playing(false, c.enter));
    Frames(100);
    // The pause corner reaches the screen's bottom right on every class.
    EXPECT_TRUE(At(316, 476).Near(StyleColour("ScanPause"))) << At(316, 476);

    Call("HideScan", {}, "ScreenProbe");
    Frames(1);
    // One frame after the hide the background is back, so there is no fade out, although the exit
    // clips are still playing.
    EXPECT_EQ(At(310, 470), ground);
    EXPECT_TRUE(Playing(true, "HintExit"));
    EXPECT_TRUE(Playing(false, c.exit));
    Frames(40); // 0.68 s
    EXPECT_TRUE(Has("active 1 open 1 paused 0 visible 0")) << State();
    // Frame 43 after the hide, about 0.72 s. With the check at frame 41 this pins the close
    // between 0.68 s and 0.72 s.
    Frames(2);
    EXPECT_TRUE(Has("active 0 open 0")) << State();
}

INSTANTIATE_TEST_SUITE_P(DeviceCases, ScanHideTest,
                         testing::Values(HintCase{0, "HintsPhone", "HintEnterPhone", "HintExitPhone"},
                                         HintCase{2, "HintsTall", "HintEnterTall", "HintExitTall"},
                                         HintCase{4, "HintsTablet", "HintEnterTablet", "HintExitTablet"}),
                         [](const testing::TestParamInfo<HintCase>& info) { return std::string(info.param.group); });

TEST_F(ScanDisplayTest, LayoutByDeviceClassAndLanguage)
{
    struct Case
    {
        int device, language, w, h;
        // The hint's top is a share of the height that varies by class: 0.77 * 480 = 369.6, 0.82 *
        // 1136 = 931.52 and 0.79 * 1024 = 808.96. Class -1 expects the same figures as class 0.
        double hintY, imageW, imageH, captionDrop;
        int pauseX, pauseY, helpY, muteY, homeY;
    };
    const Case cases[] = {
        {0, 0, 320, 480, 369.6, 145.6, 57.4, 0, 255, 416, 333, 249, 165},
        {-1, 0, 320, 480, 369.6, 145.6, 57.4, 0, 255, 416, 333, 249, 165},
        {0, 7, 320, 480, 369.6, 145.6, 57.4, 3, 255, 416, 333, 249, 165},
        {1, 0, 640, 960, 739.2, 290.5, 114.8, 0, 511, 832, 665, 497, 329},
        {2, 2, 640, 1136, 931.52, 290.5, 114.8, 3, 511, 1008, 841, 673, 505},
        {3, 0, 768, 1024, 808.96, 317.8, 119.7, 0, 630, 887, 706, 526, 345},
        {4, 7, 1536, 2048, 1617.92, 635.6, 239.4, 6, 1260, 1773, 1412, 1051, 690},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "device " << c.device << " language " << c.language);
        Prepare(c.device, c.language);
        ScreenManagerInstance().SetNativeSize(c.w, c.h);
        const std::string layout = Probe("ScanLayout");
        // The size is put back before the first assertion, which may return from the test and
        // would otherwise leave the wrong size to later ones.
        ScreenManagerInstance().SetNativeSize(kWidth, kHeight);
        double hint[4], image[4], caption[4], pause[4], help[4], mute[4], home[4];
        // Seven rectangles of x, y, width and height make 28 numbers. A smaller count means the
        // text differs from the format and some values below were not filled in.
        ASSERT_EQ(28, std::sscanf(layout.c_str(),
                                  "hint %lf %lf %lf %lf image %lf %lf %lf %lf caption %lf %lf %lf %lf pause %lf %lf "
                                  "%lf %lf help %lf %lf %lf %lf mute %lf %lf %lf %lf home %lf %lf %lf %lf",
                                  &hint[0], &hint[1], &hint[2], &hint[3], &image[0], &image[1], &image[2], &image[3],
                                  &caption[0], &caption[1], &caption[2], &caption[3], &pause[0], &pause[1], &pause[2],
                                  &pause[3], &help[0], &help[1], &help[2], &help[3], &mute[0], &mute[1], &mute[2],
                                  &mute[3], &home[0], &home[1], &home[2], &home[3]))
            << layout;
        EXPECT_NEAR(c.hintY, hint[1], 1e-3) << layout;
        EXPECT_NEAR(0.4 * c.w, hint[2], 1e-3) << layout;
        // The integer division loses nothing because every width in the table is even: for 320 the
        // hint starts at 160 - 64 = 96.
        EXPECT_NEAR(c.w / 2 - 0.2 * c.w, hint[0], 1e-3) << layout;
        EXPECT_NEAR(c.imageW, image[2], 1e-3) << layout;
        EXPECT_NEAR(c.imageH, image[3], 1e-3) << layout;
        // A gap of a tenth of the picture's height stays below it: 480 - 1.1 * 57.4 = 416.86.
        EXPECT_NEAR(c.h - 1.1 * c.imageH, image[1], 1e-3) << layout;
        EXPECT_NEAR(c.w / 2 - c.imageW / 2, image[0], 1e-3) << layout;
        EXPECT_NEAR(image[1] + c.captionDrop, caption[1], 1e-4) << layout;
        // The corner's buttons stand on whole pixels, so these compare exactly. Rounding makes the
        // steps uneven: from 416 up to 165 they are 83, 84 and 84.
        EXPECT_EQ(c.pauseX, pause[0]) << layout;
        EXPECT_EQ(c.pauseY, pause[1]) << layout;
        for (const double* r : {help, mute, home})
        {
            EXPECT_EQ(c.pauseX, r[0]) << layout;
            EXPECT_EQ(pause[2], r[2]) << layout;
        }
        EXPECT_EQ(c.helpY, help[1]) << layout;
        EXPECT_EQ(c.muteY, mute[1]) << layout;
        EXPECT_EQ(c.homeY, home[1]) << layout;
    }
}
