// The creature on the play scene: its clips, touches on its body, the flick
// objects it watches, eats or sees stop, its wander steps, glides and turns.
#include <cmath>
#include "Game/Tests/PlaySceneTestSupport.h"

using namespace playtest;

namespace
{
// The walk clip's length less the step's delay at either end.
constexpr double kGlideSeconds = 0.9 - 0.3;

class CreatureTest : public PlaySceneTest
{
  protected:
    void SetUp() override
    {
        PlaySceneTest::SetUp();
        // The first turn towards the camera plays out; the creature is idle.
        Seconds(1.0);
        Face(0);
    }

    std::string State() { return Text("CreatureState"); }
    bool Playing(const char* clip) { return (State() + " ").find(" " + std::string(clip) + " ") != std::string::npos; }

    void Face(float yaw) { Call("SetCreatureYaw", {&yaw}); }

    void Launch(float z, float y, float speed, bool kinematic)
    {
        MonoBoolean still = kinematic;
        Call("Launch", {&z, &y, &speed, &still});
    }

    // A touch held at the view point for the given seconds, then lifted.
    void Hold(float x, float y, double seconds)
    {
        Touch(kTouchBegan, x, y);
        Seconds(seconds);
        Touch(kTouchEnded, x, y);
        // The ended touch is still there in its frame.
        Frames(2);
    }

    // Waits for the creature to come back to idle (state 0).
    void UntilIdle()
    {
        for (int i = 0; i < 300 && Int("CreatureStateNumber") != 0; ++i)
            Frames(1);
        ASSERT_EQ(Int("CreatureStateNumber"), 0) << State();
    }
};
} // namespace

TEST_F(CreatureTest, AShortTouchTapsAndAHeldOneStrokesOnTheSideTouched)
{
    Hold(160, 240, 0.08);
    EXPECT_NE(State().find("state 6"), std::string::npos) << State();
    EXPECT_TRUE(Playing("tap")) << State();
    UntilIdle();

    // The screen's centre meets the body at local x 0, which counts as left.
    Touch(kTouchBegan, 160, 240);
    Seconds(0.2);
    EXPECT_NE(State().find("state 4"), std::string::npos) << State();
    EXPECT_TRUE(Playing("stroke_left_start") || Playing("stroke_left")) << State();
    Touch(kTouchEnded, 160, 240);
    Frames(2);
    EXPECT_NE(State().find("state 5"), std::string::npos) << State();
    EXPECT_TRUE(Playing("release_left")) << State();
    UntilIdle();

    // Facing the camera's way, the creature's right is the screen's right.
    Touch(kTouchBegan, 180, 240);
    Seconds(0.2);
    EXPECT_TRUE(Playing("stroke_right_start") || Playing("stroke_right")) << State();
    EXPECT_EQ(Int("StrokeEffects"), 0);
    // Moves of 10 pixels or less spawn nothing.
    for (int i = 0; i < 30; ++i)
    {
        Touch(kTouchMoved, i % 2 ? 180 : 175, 240);
        Frames(1);
    }
    EXPECT_EQ(Int("StrokeEffects"), 0);
    // Faster moves: one effect at once and one 0.8 s later, in a second.
    for (int i = 0; i < 60; ++i)
    {
        Touch(kTouchMoved, i % 2 ? 180 : 160, 240);
        Frames(1);
    }
    EXPECT_EQ(Int("StrokeEffects"), 2);
    Touch(kTouchEnded, 180, 240);
    Frames(2);
    EXPECT_TRUE(Playing("release_right")) << State();
}

// The sparkle's one-second clip at speed 1.5 ends after two thirds of a
// second; the sparkle is gone 3 s after it started (the first frame).
TEST_F(PlaySceneTest, TheSparklePlaysAtOneAndAHalfAndGoesAfterThreeSeconds)
{
    Seconds(0.55);
    EXPECT_EQ(Int("Sparkle"), 2);
    Seconds(0.15);
    EXPECT_EQ(Int("Sparkle"), 1);
    Seconds(2.15);
    EXPECT_EQ(Int("Sparkle"), 1);
    Seconds(0.25);
    EXPECT_EQ(Int("Sparkle"), 0);
}

TEST_F(CreatureTest, AFlickObjectComingNearAlertsItAndACatchFeedsIt)
{
    Call("AddStageListener");
    Call("MakeGround");
    for (int flick = 0; flick < 3; ++flick)
    {
        LogLines().clear();
        Launch(-1500, 80, 900, false);
        std::string states;
        for (int i = 0; i < 150 && Int("FlickResets") == flick; ++i)
        {
            Frames(1);
            const std::string log = Text("StageLog");
            ASSERT_EQ(log.find("miss"), std::string::npos) << "read as stopped in flight, frame " << i;
            states += log;
        }
        // Alerted once, on the way in; then one catch.
        EXPECT_EQ(LogCount("Creature: alert"), 1);
        EXPECT_EQ(Int("FlickResets"), flick + 1);
        EXPECT_NE(states.find("hit"), std::string::npos) << states;
        EXPECT_EQ(states.find("hit"), states.rfind("hit")) << states;
        EXPECT_TRUE(Playing("eat")) << State();
        EXPECT_NE(State().find("state 2 tracking 0"), std::string::npos) << State();
        // Two hit sounds, in turn.
        EXPECT_EQ(Int("HitSoundIndex"), (flick + 1) % 2);
        Call("DestroyFlick");
        UntilIdle();
    }
}

TEST_F(CreatureTest, AFlickObjectAtRestIsOneMiss)
{
    Call("AddStageListener");
    Launch(-1500, 15, 0, true);
    Seconds(1.0);
    const std::string heard = Text("StageLog");
    EXPECT_NE(heard.find("miss"), std::string::npos) << heard;
    EXPECT_EQ(heard.find("miss"), heard.rfind("miss")) << heard;
    EXPECT_TRUE(Playing("miss")) << State();
    EXPECT_NE(State().find("tracking 0"), std::string::npos) << State();
    UntilIdle();

    // A watched object destroyed in flight reads as distance 0: a miss.
    Launch(-1500, 80, 900, false);
    Frames(2);
    Call("DestroyFlick");
    Frames(3);
    EXPECT_NE(Text("StageLog").find("miss"), std::string::npos);
    EXPECT_NE(State().find("tracking 0"), std::string::npos) << State();
}

// A flick object that passes over its head: the alert plays out and the
// creature goes back to idle while the object still flies. The flick is
// resolved only once it is scored, or the launcher would hand out the next
// one and this one would never count.
TEST_F(CreatureTest, AFlickObjectStillInFlightIsResolvedOnlyAfterItsMiss)
{
    Call("AddStageListener");
    Launch(-1500, 600, 900, false);
    Seconds(3.0);
    EXPECT_EQ(LogCount("Creature: alert"), 1);
    EXPECT_EQ(Int("CreatureStateNumber"), 0) << State();
    EXPECT_NE(State().find("tracking 2"), std::string::npos) << State();
    EXPECT_EQ(Text("StageLog"), "");
    Call("DestroyFlick");
    Frames(3);
    UntilIdle();
    Seconds(1.0);
    const std::string heard = Text("StageLog");
    ASSERT_NE(heard.find("miss"), std::string::npos) << heard;
    EXPECT_NE(heard.find("resolved", heard.find("miss")), std::string::npos) << heard;
}

TEST_F(CreatureTest, FromStageTwoItWandersHomeAndBackAndNeverFidgets)
{
    int stage = 2;
    Call("SendStage", {&stage});
    std::vector<int> spots = {0};
    int walkingFrames = 0;
    for (int frame = 0; frame < 12 * 60; ++frame)
    {
        Frames(1);
        const std::string state = State();
        for (const char* fidget : {"idle2", "idle3", "idle4"})
            ASSERT_EQ(state.find(fidget), std::string::npos) << state;
        const int spot = state[state.find("spot ") + 5] - '0';
        if (spots.empty() || spots.back() != spot)
            spots.push_back(spot);
        walkingFrames += state.find(" walking") != std::string::npos;
    }
    ASSERT_GE(spots.size(), 5u);
    for (size_t i = 0; i < spots.size(); ++i)
        EXPECT_EQ(spots[i] == 0, i % 2 == 0) << "step " << i;
    // Every step glides over the walk clip's length less 0.3 s.
    const int steps = int(spots.size()) - 1;
    EXPECT_NEAR(walkingFrames, steps * kGlideSeconds * 60, steps * 2);
}

// The last game's third stage may leave it at a spot; the new game's first
// stage walks it home, then it stays there.
TEST_F(CreatureTest, ANewGameWalksItHomeFromTheSpotTheLastGameLeftItAt)
{
    const auto spot = [this] {
        const std::string state = State();
        return state[state.find("spot ") + 5] - '0';
    };
    int stage = 3;
    Call("SendStage", {&stage});
    for (int frame = 0; frame < 10 * 60 && (spot() == 0 || Playing("walk")); ++frame)
        Frames(1);
    ASSERT_NE(spot(), 0) << State();
    ASSERT_NE(Text("CreaturePosition"), "0.0,0.0");
    stage = 1;
    Call("SendStage", {&stage});
    Seconds(1.5);
    EXPECT_EQ(spot(), 0) << State();
    EXPECT_EQ(Text("CreaturePosition"), "0.0,0.0");
    Seconds(6.0);
    EXPECT_EQ(spot(), 0) << State();
    EXPECT_EQ(Text("CreaturePosition"), "0.0,0.0");
}

TEST_F(CreatureTest, APositionSetFromOutsideGlidesThereWhileWalking)
{
    float x = 100, z = 0;
    Call("MoveCreature", {&x, &z});
    Frames(1);
    EXPECT_TRUE(*static_cast<MonoBoolean*>(mono_object_unbox(Call("CreatureWalking"))));
    EXPECT_LT(*static_cast<float*>(mono_object_unbox(Call("CreatureX"))), 100.0f);
    int frames = 1;
    while (frames < 120 && *static_cast<MonoBoolean*>(mono_object_unbox(Call("CreatureWalking"))))
    {
        Frames(1);
        ++frames;
    }
    EXPECT_NEAR(frames, kGlideSeconds * 60, 2);
    EXPECT_EQ(Text("CreaturePosition"), "100.0,0.0");
}

// A step begun while the last one still glides: the glide ends where both
// moves lead, not where the first alone did, also when the second brings it
// back where the first began.
TEST_F(CreatureTest, AJumpWhileItGlidesMovesWhereTheGlideEnds)
{
    struct Case
    {
        float dx, dz;
        const char* end;
    };
    float home = 0;
    for (const Case& c : {Case{0, 50, "100.0,50.0"}, Case{-100, 0, "0.0,0.0"}})
    {
        Call("MoveCreature", {&home, &home});
        Seconds(1.5);
        float x = 100, z = 0;
        Call("MoveCreature", {&x, &z});
        Frames(10);
        ASSERT_TRUE(*static_cast<MonoBoolean*>(mono_object_unbox(Call("CreatureWalking"))));
        x = *static_cast<float*>(mono_object_unbox(Call("CreatureX"))) + c.dx;
        z = c.dz;
        Call("MoveCreature", {&x, &z});
        Seconds(1.5);
        EXPECT_FALSE(*static_cast<MonoBoolean*>(mono_object_unbox(Call("CreatureWalking")))) << c.end;
        EXPECT_EQ(Text("CreaturePosition"), c.end);
    }
}

TEST_F(CreatureTest, TurningFromThreeHundredFiftyToTenPlaysTheLeftTurn)
{
    // The camera (the facing target) stands at a heading of 10 degrees.
    const float heading = 10 * float(M_PI) / 180;
    float dx = 700 * std::sin(heading), height = 0, dz = 700 * std::cos(heading);
    Call("PlaceCamera", {&dx, &height, &dz});
    Face(350);
    Call("FaceTarget");
    EXPECT_TRUE(Playing("turn_left")) << State();
    EXPECT_NE(State().find("state 3"), std::string::npos) << State();
    // The turn itself follows over the late updates.
    Seconds(1.5);
    EXPECT_NEAR(*static_cast<float*>(mono_object_unbox(Call("CreatureYaw"))), 10.0f, 2.0f);
}

TEST_F(CreatureTest, IdleFidgetsAreVariantsTwoToFourWithTheIdleQueuedAfter)
{
    std::string seen;
    for (int frame = 0; frame < 16 * 60; ++frame)
    {
        Frames(1);
        const std::string state = State();
        for (const char* fidget : {"idle2", "idle3", "idle4"})
            if (state.find(fidget) != std::string::npos && seen.find(fidget) == std::string::npos)
                seen += fidget;
        // A fidget ends in the idle loop, never in silence.
        ASSERT_NE(state.find(" idle"), std::string::npos) << frame << ": " << state;
    }
    EXPECT_FALSE(seen.empty());
}

TEST_F(CreatureTest, ThePausedFlagsFreezeTheUpdateButNotTheGlide)
{
    // The marker in view: only the displays' pause hides the body.
    int tracked = 3;
    Call("MarkerStatus", {&tracked});
    for (int which = 0; which < 2; ++which)
    {
        MonoBoolean hud = which == 0, scan = which == 1;
        Call("SetPaused", {&hud, &scan});
        Frames(1);
        EXPECT_FALSE(*static_cast<MonoBoolean*>(mono_object_unbox(Call("BodyShown"))));
        Hold(160, 240, 0.1);
        EXPECT_NE(State().find("state 0"), std::string::npos) << State();
        float x = which == 0 ? 50.0f : 0.0f, z = 0;
        Call("MoveCreature", {&x, &z});
        Frames(1);
        EXPECT_TRUE(*static_cast<MonoBoolean*>(mono_object_unbox(Call("CreatureWalking"))));
        Seconds(1.0);
        MonoBoolean off = false;
        Call("SetPaused", {&off, &off});
        Frames(1);
        EXPECT_TRUE(*static_cast<MonoBoolean*>(mono_object_unbox(Call("BodyShown"))));
    }
}

TEST_F(CreatureTest, TheBodyStaysHiddenWhileTheMarkerIsLostAndShowsWhenItIsFoundAgain)
{
    const auto shown = [&] { return *static_cast<MonoBoolean*>(mono_object_unbox(Call("BodyShown"))) != 0; };
    for (int status : {3, -1, 2, 1, 3})
    {
        Call("MarkerStatus", {&status});
        // Unpaused, the pause toggle runs every frame and must not show it again.
        Frames(3);
        EXPECT_EQ(shown(), status == 2 || status == 3) << status;
    }
}
