// The heads-up display and its score panel on the play scene, timed on the
// fake clock at 60 frames a second: the panel's hit, miss and combo
// animations, its layout by device class, the display's corner layout, its
// actions with their messages and analytics, the leave counted in GUI
// passes, the restart and photo sequences. Coroutine waits end on frame
// boundaries, so every timed check stands two frames off them.
#include <algorithm>
#include <fstream>
#include <sstream>
#include "Game/Tests/PlaySceneTestSupport.h"

using namespace playtest;

namespace
{
class HudTest : public PlaySceneTest
{
  protected:
    void SetUp() override
    {
        PlaySceneTest::SetUp();
        Call("Play", {}, "HudProbe");
        Frames(2);
        ASSERT_TRUE(Bool("Shown"));
    }

    bool Bool(const char* name)
    {
        MonoObject* value = Call(name, {}, "HudProbe");
        return value && *static_cast<MonoBoolean*>(mono_object_unbox(value)) != 0;
    }
    std::string Hud(const char* name, std::vector<void*> args = {}) { return Text(name, std::move(args), "HudProbe"); }
    void Do(const char* name) { Call(name, {}, "HudProbe"); }
    std::string Panel() { return Hud("PanelState"); }

    void Throw(bool hit, bool combo = false)
    {
        MonoBoolean h = hit, c = combo;
        Call("Throw", {&h, &c});
    }

    // The panel's fields after the frames, counted from the notification.
    std::vector<std::string> PanelOver(int frames)
    {
        std::vector<std::string> states;
        for (int i = 0; i < frames; ++i)
        {
            Frames(1);
            states.push_back(Panel());
        }
        return states;
    }

    std::string AnalyticsLog()
    {
        std::ifstream in(AnalyticsLogPath());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The events logged since the mark, in order.
    std::vector<std::string> EventsSince(size_t mark)
    {
        const std::string log = AnalyticsLog().substr(mark);
        std::vector<std::string> events;
        for (size_t at = log.find("\"name\":\""); at != std::string::npos; at = log.find("\"name\":\"", at + 1))
            events.push_back(log.substr(at + 8, log.find('"', at + 8) - at - 8));
        return events;
    }
};

// Field `name` of a panel state ("tex T dx D flash F A miss M hold H values L P S").
std::string Field(const std::string& state, const std::string& name, int word = 0)
{
    std::istringstream in(state.substr(state.find(name + " ") + name.size() + 1));
    std::string value;
    for (int i = 0; i <= word; ++i)
        in >> value;
    return value;
}
double Number(const std::string& state, const std::string& name, int word = 0)
{
    return std::stod(Field(state, name, word));
}

// The default camera stands 700 from the creature: 32 points a throw.
constexpr int kPoints = 32;
} // namespace

TEST_F(HudTest, AHitSlidesThePlateFrom045SnapsItHomeAt07AndFlashesTheScoreUntil12)
{
    EXPECT_EQ("tex plateDefaultTexture dx 0 flash 0 0.000 miss 0 hold 0 values 10 32 0", Panel());
    Throw(true);
    const std::vector<std::string> s = PanelOver(80);
    auto at = [&](int frame) { return s[size_t(frame - 1)]; };
    // Until 0.45 s the hit picture rests at home with the value from before.
    EXPECT_EQ("tex plateHitTexture dx 0 flash 0 0.000 miss 0 hold 1 values 9 32 0", at(25));
    // Then it slides right at one and a half screen widths a second (8 a frame).
    EXPECT_EQ("plateHitTexture", Field(at(29), "tex"));
    EXPECT_GT(Number(at(29), "dx"), 0);
    EXPECT_NEAR(8 * (40 - 27), Number(at(40), "dx"), 8.5);
    EXPECT_EQ("0", Field(at(40), "flash"));
    EXPECT_EQ("hold 1 values 9 32 0", at(40).substr(at(40).find("hold")));
    // At 0.7 s home and idle again; the flash starts and the numbers update.
    EXPECT_EQ("plateDefaultTexture", Field(at(44), "tex"));
    EXPECT_EQ(0, Number(at(44), "dx"));
    EXPECT_EQ("1", Field(at(44), "flash"));
    EXPECT_GT(Number(at(44), "flash", 1), 0.0);
    EXPECT_LE(Number(at(44), "flash", 1), 0.2);
    EXPECT_EQ("0", Field(at(44), "hold"));
    EXPECT_EQ(kPoints, Number(at(44), "values", 2));
    // Up to 1 in a quarter second, down again in the next.
    EXPECT_NEAR(4.0 * (54 - 42) / 60, Number(at(54), "flash", 1), 0.14);
    EXPECT_NEAR(1.0 - 4.0 * (66 - 57) / 60, Number(at(66), "flash", 1), 0.15);
    EXPECT_EQ("1", Field(at(71), "flash"));
    // Off from 1.2 s.
    EXPECT_EQ("0", Field(at(74), "flash"));
    EXPECT_EQ("0", Field(at(80), "flash"));
}

TEST_F(HudTest, AMissShowsItsPlateWithoutNumberFor07AndNeverFlashes)
{
    Throw(false);
    const std::vector<std::string> s = PanelOver(90);
    for (int frame = 1; frame <= 40; ++frame)
    {
        EXPECT_EQ("plateMissTexture", Field(s[size_t(frame - 1)], "tex")) << frame;
        EXPECT_EQ("1", Field(s[size_t(frame - 1)], "miss")) << frame;
        EXPECT_EQ("0", Field(s[size_t(frame - 1)], "hold")) << frame;
    }
    const std::string idle = "tex plateDefaultTexture dx 0 flash 0 0.000 miss 0 hold 0";
    for (int frame = 44; frame <= 90; ++frame)
        EXPECT_EQ(idle, s[size_t(frame - 1)].substr(0, idle.size())) << frame;
    for (const std::string& state : s)
        EXPECT_EQ("0", Field(state, "flash")) << state;
}

TEST_F(HudTest, AComboHoldsItsPlateWithTheValueThenTheHitShowsTheComboHitPlate)
{
    Call("Combo", {}, "HudProbe");
    // The throw's value with the bonus of 5, held.
    const std::string combo = Panel();
    EXPECT_EQ("plateComboTexture", Field(combo, "tex"));
    EXPECT_EQ(kPoints + 5, Number(combo, "values", 1));
    EXPECT_EQ("1", Field(combo, "hold"));
    Frames(10);
    EXPECT_EQ("plateComboTexture", Field(Panel(), "tex"));
    EXPECT_EQ(kPoints + 5, Number(Panel(), "values", 1));
    // The hit that follows (the throw's flight measured at its launch).
    Throw(true);
    EXPECT_EQ("plateHitComboTexture", Field(Panel(), "tex"));
    Frames(44);
    EXPECT_EQ("plateDefaultTexture", Field(Panel(), "tex"));
    EXPECT_EQ(kPoints + 5, Number(Panel(), "values", 2));
    // The next hit without a combo shows the plain hit plate.
    Throw(true);
    EXPECT_EQ("plateHitTexture", Field(Panel(), "tex"));
}

TEST_F(HudTest, AfterTheLastThrowTheLeftPlateShowsZero)
{
    for (int i = 0; i < 9; ++i)
        Throw(true);
    Frames(2);
    EXPECT_EQ(1, Number(Panel(), "values"));
    // The panel's frame in which the last result lands (the game-over
    // screen takes over once the creature is done with the projectile).
    Throw(true);
    Do("PanelFrame");
    EXPECT_EQ(0, Number(Panel(), "values"));
}

TEST_F(HudTest, AHitWhileTheDisplayIsHiddenStartsNoAnimationAndTheNextShowIsIdle)
{
    Send("OnTargetLost");
    Frames(2);
    ASSERT_FALSE(Bool("Shown"));
    Throw(true);
    Throw(false);
    Frames(2);
    EXPECT_FALSE(LogHas("couldn't be started"));
    // The scan display closes first; the HUD shows once it has.
    Send("OnTargetFound");
    Seconds(0.75);
    ASSERT_TRUE(Bool("Shown"));
    const std::string idle = "tex plateDefaultTexture dx 0 flash 0 0.000 miss 0 hold 0 values 8 ";
    EXPECT_EQ(idle, Panel().substr(0, idle.size()));
}

TEST_F(HudTest, ThePanelDoublesOnRetinaTabletsHalvesOnTheNonRetinaPhoneAndTheCornersFollowTheDeviceClass)
{
    // 320 x 480 here: left, plate home, score, flash (the score plate grown
    // 2.5 times about its centre), plate; at half size on the non-retina
    // phone (and a device of no class).
    const std::string half = "15,15,49,51 131.5,15,57,56 248,15,57,56 205.25,-27,142.5,140 131.5,15,57,56";
    for (int deviceClass : {-1, 0})
        EXPECT_EQ(half, Hud("PanelLayout", {&deviceClass})) << deviceClass;
    const std::string base = "30,30,98,102 103,30,114,112 176,30,114,112 90.5,-54,285,280 103,30,114,112";
    for (int deviceClass : {1, 2, 3})
        EXPECT_EQ(base, Hud("PanelLayout", {&deviceClass})) << deviceClass;
    int retinaTablet = 4;
    EXPECT_EQ("60,60,196,204 46,60,228,224 32,60,228,224 -139,-108,570,560 46,60,228,224",
              Hud("PanelLayout", {&retinaTablet}));

    // Restart, pause, help, sound, home, photo; the factors are single
    // precision: 0.8 k is a hair above 0.8 k, so the pause button's x is W - 65.
    const struct
    {
        int deviceClass;
        const char* rects;
    } corners[] = {
        {-1, "-16,416,80,80 255,416,80,80 255,333,80,80 255,249,80,80 255,165,80,80 -16,332,80,80"},
        {0, "-16,416,80,80 255,416,80,80 255,333,80,80 255,249,80,80 255,165,80,80 -16,332,80,80"},
        {1, "-32,352,160,160 191,352,160,160 191,185,160,160 191,17,160,160 191,-151,160,160 -32,184,160,160"},
        {2, "-32,352,160,160 191,352,160,160 191,185,160,160 191,17,160,160 191,-151,160,160 -32,184,160,160"},
        {3, "-34,343,172,172 182,343,172,172 182,162,172,172 182,-18,172,172 182,-199,172,172 -34,162,172,172"},
        {4, "-68,205,344,344 44,205,344,344 44,-156,344,344 44,-517,344,344 44,-878,344,344 -68,-156,344,344"},
    };
    for (const auto& row : corners)
    {
        int deviceClass = row.deviceClass;
        EXPECT_EQ(row.rects, Hud("HudLayout", {&deviceClass})) << deviceClass;
    }
}

TEST_F(HudTest, PauseTwiceSendsPauseThenResumeAndHelpAndHomeUnpauseWithoutTheResume)
{
    // Home loads the menu styles, which come by device class.
    int phone = 0;
    Call("SetDevice", {&phone});
    const size_t mark = AnalyticsLog().size();
    Do("PressPause");
    EXPECT_EQ("pause ", Hud("Heard"));
    Do("PressPause");
    EXPECT_EQ("resume ", Hud("Heard"));
    EXPECT_EQ((std::vector<std::string>{"PHOTOSCR_PAUSEBT_PRESSED", "PHOTOSCR_RESUMEBT_PRESSED"}), EventsSince(mark));

    // Help: unpaused, the overlay message and no resume.
    Do("PressPause");
    Hud("Heard");
    const size_t helpMark = AnalyticsLog().size();
    Do("PressHelp");
    EXPECT_EQ("overlay ", Hud("Heard"));
    EXPECT_EQ((std::vector<std::string>{"PHOTOSCR_HELPBT_PRESSED"}), EventsSince(helpMark));
    EXPECT_EQ("hud 1 help 0 menu 0 paused 0 count 1", Hud("Leave"));
    // Complete in the 20th pass after the pass of the press.
    for (int pass = 1; pass < 20; ++pass)
        Do("Pass");
    EXPECT_EQ("hud 1 help 0 menu 0 paused 0 count 20", Hud("Leave"));
    Do("Pass");
    EXPECT_EQ("hud 0 help 1 menu 0 paused 0 count 1", Hud("Leave"));

    // Home from a pause, the display shown again: restart, then the overlay
    // message; the counter went on from 1, so it takes 19 passes.
    Call("Show", {}, "HudProbe");
    Do("PressPause");
    Hud("Heard");
    const size_t homeMark = AnalyticsLog().size();
    Do("PressHome");
    EXPECT_EQ("restart overlay ", Hud("Heard"));
    for (int pass = 1; pass < 19; ++pass)
        Do("Pass");
    EXPECT_EQ("hud 1 help 1 menu 0 paused 0 count 20", Hud("Leave"));
    Do("Pass");
    EXPECT_EQ("hud 0 help 1 menu 1 paused 0 count 1", Hud("Leave"));
    EXPECT_EQ((std::vector<std::string>{"PHOTOSCR_HOMEBT_PRESSED"}), EventsSince(homeMark));
}

TEST_F(HudTest, APressDuringALeaveActsAndItsTargetAddsToThePendingOne)
{
    int phone = 0;
    Call("SetDevice", {&phone});
    Do("PressPause");
    Do("PressHelp");
    for (int pass = 1; pass < 10; ++pass)
        Do("Pass");
    // Home while help's leave counts: its messages go out, the count goes on.
    Hud("Heard");
    Do("PressHome");
    EXPECT_EQ("restart overlay ", Hud("Heard"));
    for (int pass = 11; pass < 20; ++pass)
        Do("Pass");
    EXPECT_EQ("hud 1 help 0 menu 0 paused 0 count 20", Hud("Leave"));
    Do("Pass");
    EXPECT_EQ("hud 0 help 1 menu 1 paused 0 count 1", Hud("Leave"));
}

TEST_F(HudTest, WithoutTheScenesFadeAndPagesALeaveReportsWhatItMissesAndCloses)
{
    Do("Unwire");
    Do("PressPause");
    Do("PressHelp");
    EXPECT_EQ(1, LogCount("GameHud: the scene has no screen fade"));
    for (int pass = 0; pass < 20; ++pass)
        Do("Pass");
    EXPECT_EQ(1, LogCount("GameHud: the scene gives no help to open"));
    EXPECT_FALSE(Bool("Shown"));
    EXPECT_FALSE(LogHas("Exception"));
}

TEST_F(HudTest, RestartPlaysTheEffectAndSendsRestartThenNewGameAfter015)
{
    const size_t mark = AnalyticsLog().size();
    Do("PressRestart");
    EXPECT_TRUE(Bool("RestartPlaying"));
    EXPECT_EQ((std::vector<std::string>{"PHOTOSCR_RESTARTBT_PRESSED"}), EventsSince(mark));
    Frames(7);
    EXPECT_EQ("", Hud("Heard"));
    Frames(4);
    EXPECT_EQ("restart newgame ", Hud("Heard"));
    Frames(30);
    EXPECT_EQ("", Hud("Heard"));
}

TEST_F(HudTest, APhotoCapturesInTheNextFrameFlashesAfter005AndShowsTheDisplayAgainAfter045More)
{
    const size_t mark = AnalyticsLog().size();
    Do("PressPhoto");
    EXPECT_EQ((std::vector<std::string>{"PHOTOSCR_PHOTOBT_PRESSED"}), EventsSince(mark));
    EXPECT_EQ("taking 1 flash 0 busy 0", Hud("Photo"));
    EXPECT_FALSE(LogHas("Taking a photo"));
    Frames(1);
    EXPECT_EQ(1, LogCount("Taking a photo"));
    EXPECT_EQ("taking 1 flash 0 busy 1", Hud("Photo"));
    // The flash 0.05 s (three frames) after the capture.
    Frames(1);
    EXPECT_EQ("taking 1 flash 0 busy 1", Hud("Photo"));
    Frames(4);
    EXPECT_EQ("taking 1 flash 1 busy 1", Hud("Photo"));
    // The display shows again 0.45 s (27 frames) after the flash, while the
    // photo is still being saved.
    Frames(24);
    EXPECT_EQ("1", Hud("Photo").substr(7, 1));
    Frames(4);
    EXPECT_EQ("taking 0", Hud("Photo").substr(0, 8));
    EXPECT_EQ("busy 1", Hud("Photo").substr(Hud("Photo").size() - 6));
    EXPECT_EQ(1, LogCount("Taking a photo"));
    // No file comes here: the poll gives up after 30 s and the button is free
    // 2 s later (and the capture's state is spent for the tests after).
    Frames(120, 0.3);
    EXPECT_EQ("taking 0 flash 0 busy 0", Hud("Photo"));
}
