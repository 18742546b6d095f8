// The throw on the play scene: gestures measured from touches, the pooled
// projectiles in Bullet, the launcher turning gestures into throws, and one
// throw from a swipe into the creature's mouth.
#include <cmath>
#include "Game/Tests/PlaySceneTestSupport.h"
#include "Platform/SystemInfo.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Trails/TrailRenderer.h"

using namespace playtest;

namespace
{
// The screen the touches are given in.
constexpr float kWidth = 320, kHeight = 480;
const float kDiagonal = std::sqrt(kWidth * kWidth + kHeight * kHeight);

GameObject& Named(const char* path)
{
    Transform* found = FindGameObjectByPath(path);
    EXPECT_NE(found, nullptr) << path;
    return found->GetGameObject();
}

Vector3f WorldPosition(const char* path)
{
    return Named(path).QueryComponent<Transform>()->GetWorldPosition();
}

Rigidbody& Body(int index)
{
    return *Named(("Projectile " + std::to_string(index + 1)).c_str()).QueryComponent<Rigidbody>();
}

float Lerp(float a, float b, float t)
{
    t = std::min(std::max(t, 0.0f), 1.0f);
    return a + (b - a) * t;
}

// The throw's force from the launcher's height and its distance to the
// creature, as the launcher should compute it.
float ExpectedForce(float speed)
{
    const Vector3f launcher = WorldPosition("ARCamera/LauncherMount/Launcher");
    const Vector3f creature = WorldPosition("Creature");
    const float distance = std::hypot(creature.x - launcher.x, creature.z - launcher.z);
    float force = std::min(std::max(speed * 0.8f, 80.0f), 400.0f);
    force *= Lerp(1.0f, 500.0f / std::max(launcher.y, 1.0f), 0.4f);
    return force * Lerp(1.0f, distance / 750.0f, 0.5f);
}

class ThrowTest : public PlaySceneTest
{
  protected:
    void SetUp() override
    {
        PlaySceneTest::SetUp();
        Call("ResetStatics", {}, "LauncherProbe");
        m_Gravity = GetPhysicsManager().GetGravity();
    }

    void TearDown() override
    {
        GetPhysicsManager().SetGravity(m_Gravity);
        GetAudioManager().SetPause(false);
    }

    Vector3f m_Gravity;

    std::string Heard() { return ProbeText("Heard"); }
    std::string ProbeText(const char* name, std::vector<void*> args = {})
    {
        MonoObject* text = Call(name, std::move(args), "LauncherProbe");
        return text ? std::string(ManagedStringToEngineString(reinterpret_cast<MonoString*>(text)).c_str()) : "?";
    }
    template <typename T> T Probe(const char* name, std::vector<void*> args = {})
    {
        MonoObject* value = Call(name, std::move(args), "LauncherProbe");
        return value ? *static_cast<T*>(mono_object_unbox(value)) : T();
    }

    void Listen(int mode) { Call("ListenToGestures", {&mode}, "LauncherProbe"); }
    void Play(int mode)
    {
        Call("Play", {&mode}, "LauncherProbe");
        Frames(2);
    }
    void PlaceCamera(float distance, float height)
    {
        Call("PlaceCamera", {&distance, &height}, "LauncherProbe");
        Frames(1);
    }

    // A finger down at a view point, moved by a step each frame, lifted.
    void Drag(float x, float y, float dx, float dy, int steps)
    {
        Touch(kTouchBegan, x, y);
        Frames(1);
        for (int i = 1; i <= steps; ++i)
        {
            Touch(kTouchMoved, x + dx * i, y + dy * i);
            Frames(1);
        }
        Touch(kTouchEnded, x + dx * steps, y + dy * steps);
        Frames(1);
        ReleaseTouches();
        Frames(1);
    }

    // No gravity and no drag: a thrown body keeps the velocity its impulse gave.
    void StillAir()
    {
        GetPhysicsManager().SetGravity(Vector3f(0, 0, 0));
        for (int i = 0; i < 3; ++i)
            Body(i).SetDrag(0.0f);
    }

    Vector3f Velocity(int index) { return Body(index).GetVelocity(); }
};

// Percent of the diagonal a move of so many pixels covers in one 60th of a second.
float SpeedOf(float pixels, bool)
{
    return pixels / kDiagonal * 100.0f / float(kFrame);
}
int SpeedOf(float pixels)
{
    return int(SpeedOf(pixels, false));
}
} // namespace

TEST_F(ThrowTest, GesturesAreMeasuredAndSentByMode)
{
    struct Case
    {
        int mode;
        float dx, dy; // view points a frame; y grows downwards
        std::string expected;
    };
    // Start at view (160, 300), screen (160, 180); five moves.
    const std::string hold5 = " 0.100;";
    const Case cases[] = {
        // Moves of 1 % of the diagonal or less keep no sample: speed 1.
        {0, 0, -5, "swipe 1 0.00 0.0521 160,180" + hold5},
        {1, 0, -5, "hold 1 0.00 0.0521 160,180" + hold5},
        // Horizontal: angle and length 0.
        {0, 20, 0, "swipe " + std::to_string(SpeedOf(20)) + " 0.00 0.0000 160,180" + hold5},
        // 45 degrees reads as 60, negative to the left.
        {0, -20, -20, "swipe " + std::to_string(SpeedOf(20 * std::sqrt(2.0f))) + " -60.00 0.2083 160,180" + hold5},
        {0, 20, -20, "swipe " + std::to_string(SpeedOf(20 * std::sqrt(2.0f))) + " 60.00 0.2083 160,180" + hold5},
        // Pulled down, a release; up, a cancel. Every sample counts while pulling.
        // The lift's own sample of no move counts too.
        {2, 0, 5, "pull " + std::to_string(int(SpeedOf(5.0f, false) * 5 / 6)) + " 0.00 0.0521 160,180" + hold5},
        {2, 0, -30, "cancelled;"},
    };
    for (const Case& c : cases)
    {
        Listen(c.mode);
        Drag(160, 300, c.dx, c.dy, 5);
        EXPECT_EQ(Heard(), "began 160,180;" + c.expected) << "mode " << c.mode << " by " << c.dx << "," << c.dy;
    }
}

TEST_F(ThrowTest, AMoveLongerThanTheHoldLimitEndsTheSwipeAndTheLiftSendsNothing)
{
    Listen(0);
    Touch(kTouchBegan, 160, 400);
    Frames(1);
    std::string heard;
    int endedAfter = 0;
    for (int i = 1; i <= 45; ++i)
    {
        Touch(kTouchMoved, 160, 400 - 8 * i);
        Frames(1);
        const std::string now = Heard();
        if (now.find("swipe") != std::string::npos)
            endedAfter = i;
        heard += now;
    }
    Touch(kTouchEnded, 160, 40);
    Frames(2);
    heard += Heard();
    // The hold starts at the first move; the swipe ends once 0.5 s have passed since.
    EXPECT_TRUE(endedAfter == 31 || endedAfter == 32) << endedAfter << ": " << heard;
    EXPECT_EQ(heard.find("swipe"), heard.rfind("swipe")) << heard;
}

TEST_F(ThrowTest, WithTwoFingersTheLastOneDrives)
{
    Listen(0);
    static const PlatformView view = {320, 480};
    PlatformTouch fingers[2] = {};
    auto feed = [&](int phase0, float y0, int phase1, float y1) {
        const float ys[2] = {y0, y1};
        const int phases[2] = {phase0, phase1};
        const float xs[2] = {60, 260};
        for (int i = 0; i < 2; ++i)
        {
            PlatformTouch& f = fingers[i];
            f.previousLocation[0] = phases[i] == kTouchBegan ? xs[i] : f.location[0];
            f.previousLocation[1] = phases[i] == kTouchBegan ? ys[i] : f.location[1];
            f.location[0] = xs[i];
            f.location[1] = ys[i];
            f.phase = phases[i];
            f.tapCount = 1;
            f.timestamp = Now();
            f.view = &view;
        }
        const PlatformTouch* all[2] = {&fingers[0], &fingers[1]};
        UpdateTouchSlots(all, 2, all, 2);
        Frames(1);
    };
    feed(kTouchBegan, 300, kTouchBegan, 300);
    // The first finger goes down the screen, the last one up.
    for (int i = 1; i <= 5; ++i)
        feed(kTouchMoved, 300 + 20 * i, kTouchMoved, 300 - 20 * i);
    feed(kTouchEnded, 400, kTouchEnded, 200);
    ReleaseTouches();
    const std::string heard = Heard();
    EXPECT_NE(heard.find("began 260,180;swipe " + std::to_string(SpeedOf(20)) + " 0.00 0.2083 260,180"),
              std::string::npos)
        << heard;
    EXPECT_EQ(heard.find(" 60,"), std::string::npos) << heard;
}

TEST_F(ThrowTest, OutsideTheDeviceAClickIsAFullHeightSwipeFromTheBottomCentre)
{
    Listen(1);
    // On the device the press is only a touch.
    Touch(kTouchBegan, 100, 100);
    Frames(1);
    EXPECT_EQ(Heard(), "began 100,380;");
    Touch(kTouchEnded, 100, 100);
    Frames(1);
    ReleaseTouches();
    Frames(1);
    Heard();
    Call("OnTheDesk", {}, "LauncherProbe");
    Touch(kTouchBegan, 100, 100);
    Frames(1);
    EXPECT_EQ(Heard(), "began 100,380;swipe 300 0.00 1.0000 160,24 0.000;");
    Frames(1);
    EXPECT_EQ(Heard(), "");
}

TEST_F(ThrowTest, AProjectileThatNeverLandsFadesFromThreeAndAHalfSecondsAndRestsAtFour)
{
    // Kinematic where it rests: flying, but never touching the ground.
    int index = 0;
    Call("LaunchInPlace", {&index}, "LauncherProbe");
    Frames(208);
    EXPECT_EQ(ProbeText("ProjectileState", {&index}), "flying 1 landed 0 alpha 1.00 shadow 1 faded 0 colour 1.00 home 1");
    Frames(4);
    std::string state = ProbeText("ProjectileState", {&index});
    EXPECT_NE(state.find("shadow 0 faded 1"), std::string::npos) << state;
    EXPECT_EQ(state.find("alpha 1.00"), std::string::npos) << state;
    Frames(26);
    EXPECT_NE(ProbeText("ProjectileState", {&index}).find("flying 1"), std::string::npos);
    Frames(4);
    EXPECT_EQ(ProbeText("ProjectileState", {&index}), "flying 0 landed 0 alpha 1.00 shadow 1 faded 0 colour 1.00 home 1");

    // The shadow lies on the ground under the projectile.
    const Vector3f at = WorldPosition("Projectile 1");
    const Vector3f shadow = WorldPosition("Projectile 1 Shadow");
    EXPECT_FLOAT_EQ(shadow.x, at.x);
    EXPECT_FLOAT_EQ(shadow.y, 0.0f);
    EXPECT_FLOAT_EQ(shadow.z, at.z);
}

TEST_F(ThrowTest, AFlightPlaysOneLandingSound)
{
    // Paused, the sound system keeps every one-shot it is given.
    GetAudioManager().SetPause(true);
    AudioSource& sound = *Named("Sound").QueryComponent<AudioSource>();
    const size_t before = sound.GetOneShotCount();
    int index = 1;
    Call("LaunchInPlace", {&index}, "LauncherProbe");
    for (int drop = 0; drop < 2; ++drop)
    {
        float height = 200;
        Call("Drop", {&index, &height}, "LauncherProbe");
        Seconds(1.0);
        EXPECT_NE(ProbeText("ProjectileState", {&index}).find("landed 1"), std::string::npos);
    }
    EXPECT_EQ(sound.GetOneShotCount(), before + 1);
    // A new flight lands anew.
    Call("ResetProjectile", {&index}, "LauncherProbe");
    Call("LaunchInPlace", {&index}, "LauncherProbe");
    float height = 200;
    Call("Drop", {&index, &height}, "LauncherProbe");
    Seconds(1.0);
    EXPECT_EQ(sound.GetOneShotCount(), before + 2);
}

TEST_F(ThrowTest, TheVariantHasItsTrailAndDecorationUntilTheReset)
{
    int index = 2;
    TrailRenderer& trail = *Named("Projectile 3").QueryComponent<TrailRenderer>();
    const int plain = trail.GetMaterial(0).GetInstanceID();
    MonoBoolean on = true;
    Call("SetVariant", {&index, &on}, "LauncherProbe");
    EXPECT_FLOAT_EQ(trail.m_Time, 0.5f);
    EXPECT_FLOAT_EQ(trail.m_StartWidth, 120.0f);
    EXPECT_FLOAT_EQ(trail.m_EndWidth, 90.0f);
    EXPECT_NE(trail.GetMaterial(0).GetInstanceID(), plain);
    EXPECT_TRUE(Probe<MonoBoolean>("DecorationShown", {&index}));
    Call("ResetProjectile", {&index}, "LauncherProbe");
    EXPECT_FLOAT_EQ(trail.m_Time, 0.3f);
    EXPECT_FLOAT_EQ(trail.m_StartWidth, 70.0f);
    EXPECT_FLOAT_EQ(trail.m_EndWidth, 30.0f);
    EXPECT_EQ(trail.GetMaterial(0).GetInstanceID(), plain);
    EXPECT_FALSE(trail.GetEnabled());
    EXPECT_FALSE(Probe<MonoBoolean>("DecorationShown", {&index}));
}

TEST_F(ThrowTest, NormalizingMakesTheLargerHorizontalComponentTheNormalSpeed)
{
    int index = 0;
    float x = 3, y = 0, z = 4;
    EXPECT_EQ(ProbeText("Normalize", {&index, &x, &y, &z}), "225.0,0.0,300.0 225.0,0.0,300.0");
    x = -8, y = 2, z = 4;
    EXPECT_EQ(ProbeText("Normalize", {&index, &x, &y, &z}), "-300.0,75.0,150.0 -300.0,75.0,150.0");
    // Captured before the impulse acted: no horizontal speed, left as it is.
    x = 0, y = -2, z = 0;
    EXPECT_EQ(ProbeText("Normalize", {&index, &x, &y, &z}), "0.0,-2.0,0.0 -300.0,75.0,150.0");
}

TEST_F(ThrowTest, ZonesLeaveOutTheBottomCorners)
{
    Play(0);
    struct Point
    {
        float x, y; // screen, origin bottom left
        bool zone, lower;
    };
    // The zone's radius on this (tablet) device is 0.9 of half the width: 144.
    const Point points[] = {
        {300, 10, false, false}, {20, 10, false, false}, {160, 10, true, true},   {160, 143, true, true},
        {160, 145, false, true}, {260, 100, true, true}, {300, 100, false, true}, {160, 300, false, false},
    };
    for (const Point& p : points)
    {
        float x = p.x, y = p.y;
        EXPECT_EQ(Probe<MonoBoolean>("InThrowZone", {&x, &y}) != 0, p.zone) << x << "," << y;
        EXPECT_EQ(Probe<MonoBoolean>("InLowerHalf", {&x, &y}) != 0, p.lower) << x << "," << y;
    }
    // A swipe from a bottom corner throws nothing.
    Drag(300, 470, 0, -20, 6);
    EXPECT_EQ(Probe<int>("NextIndex"), 0);
    EXPECT_TRUE(Probe<MonoBoolean>("Shown"));
}

TEST_F(ThrowTest, TheForceHasItsFloorAndCeilingThenTheHeightAndDistanceFactors)
{
    Play(0);
    for (float distance : {300.0f, 700.0f, 1300.0f})
    {
        PlaceCamera(distance, 300);
        for (float speed : {20.0f, 99.0f, 100.0f, 300.0f, 500.0f, 900.0f})
            EXPECT_NEAR(Probe<float>("Force", {&speed}), ExpectedForce(speed), 1e-3f * ExpectedForce(speed))
                << distance << " " << speed;
    }
    // At the marker's plane or below it the height counts as one unit.
    for (float height : {40.0f, 0.0f, -300.0f})
    {
        PlaceCamera(700, height);
        float speed = 300;
        const float force = Probe<float>("Force", {&speed});
        EXPECT_TRUE(std::isfinite(force));
        EXPECT_NEAR(force, ExpectedForce(speed), 1e-3f * ExpectedForce(speed)) << height;
    }
}

TEST_F(ThrowTest, HoldsAndPullsThrowWithTheirSpeeds)
{
    StillAir();
    PlaceCamera(700, 300);
    Play(1);
    struct Hold
    {
        int frames;
        float speed;
    };
    // Half a second gives 200, anything from a second on 400.
    int projectile = 0;
    for (const Hold& hold : {Hold{30, 200.0f}, Hold{180, 400.0f}})
    {
        Touch(kTouchBegan, 160, 400);
        Frames(hold.frames);
        const float expected = ExpectedForce(hold.speed);
        Touch(kTouchEnded, 160, 400);
        Frames(1);
        ReleaseTouches();
        Frames(1);
        EXPECT_NEAR(Magnitude(Velocity(projectile)) * Body(projectile).GetMass(), expected, 2e-3f * expected) << hold.frames;
        Send("OnFlickResolved");
        Frames(2);
        ++projectile;
    }

    // A pull of a quarter of the height or more gives 480; pulled left, it flies right.
    int pull = 2;
    Call("Play", {&pull}, "LauncherProbe");
    Frames(2);
    const float expected = ExpectedForce(480);
    Drag(160, 350, -5, 20, 6);
    const Vector3f v = Velocity(2);
    EXPECT_NEAR(Magnitude(v) * Body(2).GetMass(), expected, 2e-3f * expected);
    EXPECT_GT(v.x, 0.0f);
    EXPECT_EQ(Probe<int>("NextIndex"), 0);
}

TEST_F(ThrowTest, ThePitchDropsWhenTheCreatureIsNearerThanTheLauncherIsHigh)
{
    StillAir();
    Play(1);
    int projectile = 0;
    for (float distance : {250.0f, 900.0f})
    {
        PlaceCamera(distance, 400);
        const Vector3f forward = Named("ARCamera/LauncherMount/Launcher").QueryComponent<Transform>()->TransformDirection(Vector3f(0, 0, 1));
        Touch(kTouchBegan, 160, 420);
        Frames(30);
        Touch(kTouchEnded, 160, 420);
        Frames(1);
        ReleaseTouches();
        Frames(1);
        const Vector3f v = Normalize(Velocity(projectile));
        const float degrees = std::acos(std::min(1.0f, Dot(v, forward))) * 180.0f / float(M_PI);
        EXPECT_NEAR(degrees, distance < 400 ? 15.0f : 0.0f, 0.05f) << distance;
        if (distance < 400)
        {
            EXPECT_LT(v.y, forward.y);
        }
        Send("OnFlickResolved");
        Frames(2);
        ++projectile;
    }
}

TEST_F(ThrowTest, AntiAliasingStaysOnTheOlderModelsAndIsTwoElsewhere)
{
    const std::pair<const char*, int> models[] = {
        {"iPhone2,1", 0}, {"iPod4,1", 0}, {"iPad1,1", 0}, {"iPhone3,1", 0}, {"iPhone3,3", 0},
        {"iPhone4,1", 2}, {"iPad3,4", 2}, {"iPod5,1", 2}, {"iPhone1,2", 2}, {"x86_64", 2},
    };
    for (const auto& [model, expected] : models)
    {
        QualitySettingsInstance().SetCurrentAntiAliasing(0);
        int generation = DeviceGenerationFromModel(model);
        Call("ApplyAntiAliasing", {&generation}, "LauncherProbe");
        EXPECT_EQ(QualitySettingsInstance().GetCurrent().antiAliasing, expected) << model;
    }
}

TEST_F(ThrowTest, WhileTheMarkerIsLostTheLauncherLeavesTheViewAndComesBackWhenFound)
{
    Send("OnStartGame");
    for (int i = 0; i < 3; ++i)
    {
        Frames(1);
        EXPECT_EQ(ProbeText("Aim"), "1000.0 270.0");
        EXPECT_FALSE(Probe<MonoBoolean>("Shown"));
    }
    // The scan display closes first; play resumes once it has.
    Send("OnTargetFound");
    Seconds(0.75);
    const Vector3f mount = WorldPosition("ARCamera/LauncherMount");
    const Vector3f launcher = WorldPosition("ARCamera/LauncherMount/Launcher");
    EXPECT_NEAR(launcher.y, mount.y, 1e-3f);
    EXPECT_EQ(ProbeText("Aim").substr(ProbeText("Aim").find(' ')), " 0.0");
    EXPECT_TRUE(Probe<MonoBoolean>("Shown"));
    Send("OnTargetLost");
    Frames(1);
    EXPECT_EQ(ProbeText("Aim"), "1000.0 270.0");
    EXPECT_FALSE(Probe<MonoBoolean>("Shown"));
}

TEST_F(ThrowTest, TheModeButtonCyclesTwoZeroOneTwo)
{
    Play(2);
    std::string modes = std::to_string(Probe<int>("Mode"));
    for (int press = 0; press < 3; ++press)
    {
        Call("PressModeButton", {}, "LauncherProbe");
        const int mode = Probe<int>("Mode");
        EXPECT_EQ(Probe<int>("GestureMode"), mode);
        EXPECT_EQ(Probe<MonoBoolean>("ModeObjectShown") != 0, mode == 2);
        modes += " " + std::to_string(mode);
    }
    EXPECT_EQ(modes, "2 0 1 2");
}

TEST_F(ThrowTest, AThrowFromBelowTheMarkersPlaneGoesForwardWithAFiniteImpulse)
{
    StillAir();
    Play(1);
    PlaceCamera(700, 10);
    ASSERT_LT(WorldPosition("ARCamera/LauncherMount/Launcher").y, 0.0f);
    Touch(kTouchBegan, 160, 420);
    Frames(30);
    Touch(kTouchEnded, 160, 420);
    Frames(2);
    const Vector3f v = Velocity(0);
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    EXPECT_GT(v.z, 0.0f);
}

TEST_F(ThrowTest, OneSwipeThrowsIntoTheCreatureAndScoresByTheDistanceAtLaunch)
{
    Call("AddStageListener");
    Play(0);
    Frames(60);
    ASSERT_TRUE(Probe<MonoBoolean>("Shown"));
    const int distance = Int("MeasureDistance");
    // Up 200 pixels from the bottom centre in a sixth of a second.
    Drag(160, 420, 0, -20, 10);
    EXPECT_EQ(Probe<int>("NextIndex"), 1);
    EXPECT_FALSE(Probe<MonoBoolean>("Shown"));
    // No second throw while the first one is in the air.
    Drag(160, 420, 0, -20, 3);
    EXPECT_EQ(Probe<int>("NextIndex"), 1);
    std::string heard;
    for (int i = 0; i < 120 && heard.find("hit") == std::string::npos; ++i)
    {
        Frames(1);
        heard += Text("StageLog");
        ASSERT_EQ(heard.find("miss"), std::string::npos) << heard;
    }
    ASSERT_NE(heard.find("hit"), std::string::npos) << heard;
    int points = distance;
    EXPECT_EQ(Text("FlickPoints").substr(0, 3), std::to_string(Int("PointsFor", {&points})) + ",");
    // Caught: the projectile is home; the launcher is back once the flick is resolved.
    int first = 0;
    EXPECT_NE(ProbeText("ProjectileState", {&first}).find("flying 0"), std::string::npos);
    for (int i = 0; i < 120 && !Probe<MonoBoolean>("Shown"); ++i)
        Frames(1);
    EXPECT_NE(Text("StageLog").find("resolved"), std::string::npos);
    EXPECT_TRUE(Probe<MonoBoolean>("Shown"));
}

TEST_F(ThrowTest, TheSampleSwipeReachesTheCreatureFromThreeHundredToThirteenHundred)
{
    Call("AddStageListener");
    for (float distance : {300.0f, 550.0f, 800.0f, 1050.0f, 1300.0f})
    {
        // Each the first flick of a game: the creature stays home in stage 1.
        Play(0);
        PlaceCamera(distance, 300);
        for (int i = 0; i < 120 && !Probe<MonoBoolean>("Shown"); ++i)
            Frames(1);
        ASSERT_TRUE(Probe<MonoBoolean>("Shown")) << distance;
        Text("StageLog");
        Drag(160, 420, 0, -20, 10);
        std::string heard;
        for (int i = 0; i < 120 && heard.find("hit") == std::string::npos && heard.find("miss") == std::string::npos; ++i)
        {
            Frames(1);
            heard += Text("StageLog");
        }
        EXPECT_NE(heard.find("hit"), std::string::npos) << distance << ": " << heard;
    }
}

TEST_F(ThrowTest, APulledObjectFollowsTheFingerAndItsStretchSoundFadesWhenItRests)
{
    Play(2);
    Transform& held = *Named("ARCamera/LauncherMount/Launcher/Held").QueryComponent<Transform>();
    AudioSource& stretch = *Named("ARCamera/LauncherMount/Launcher").QueryComponent<AudioSource>();
    const Vector3f rest = held.GetWorldPosition();
    Touch(kTouchBegan, 160, 350);
    Frames(1);
    // Grabbed, it goes where the finger meets the surface, then down with it.
    float lastY = 1e9f;
    for (int i = 1; i <= 6; ++i)
    {
        Touch(kTouchMoved, 160, 350 + 10 * i);
        Frames(1);
        EXPECT_LT(held.GetWorldPosition().y, lastY) << i;
        lastY = held.GetWorldPosition().y;
    }
    EXPECT_TRUE(stretch.IsPlaying());
    // At rest the sound fades out in tenths and pauses at full volume.
    Seconds(1.0);
    EXPECT_FALSE(stretch.IsPlaying());
    EXPECT_TRUE(stretch.IsPausedBySource());
    EXPECT_FLOAT_EQ(stretch.GetVolume(), 1.0f);
    // Let go of the screen away from the surface's objects: the held object is back at its anchor.
    Send("OnPause");
    Touch(kTouchEnded, 160, 410);
    Frames(1);
    ReleaseTouches();
    Frames(1);
    EXPECT_NEAR(Magnitude(held.GetWorldPosition() - rest), 0.0f, 1e-3f);
}

TEST_F(ThrowTest, PausesOverlaysAndTheGameOverHideTheLauncherUntilTheirEnd)
{
    struct Step
    {
        const char* message;
        bool shown, gestures;
    };
    const Step steps[] = {
        {"OnPause", false, false},       {"OnResume", true, true},          {"OnOverlayShown", false, false},
        {"OnOverlayHidden", true, true}, {"OnOverlayShown", false, false},  {"OnResume", true, true},
        {"OnGameOver", false, false},    {"OnOverlayHidden", false, false}, {"OnRestartGame", true, true},
        {"OnPause", false, false},       {"OnPlayPressed", true, true},
    };
    Play(2);
    ASSERT_TRUE(Probe<MonoBoolean>("Shown"));
    for (const Step& step : steps)
    {
        Send(step.message);
        Frames(1);
        EXPECT_EQ(Probe<MonoBoolean>("Shown") != 0, step.shown) << step.message;
        EXPECT_EQ(Probe<MonoBoolean>("GesturesOn") != 0, step.gestures) << step.message;
    }
}

TEST_F(ThrowTest, WhileTheAlternateIsOnTheLauncherShowsItsIndicatorAndThrowsTheVariant)
{
    Play(1);
    Send("OnAlternateOn");
    // The next throw is the variant; shown again, the launcher shows the indicator.
    TrailRenderer& first = *Named("Projectile 1").QueryComponent<TrailRenderer>();
    Touch(kTouchBegan, 160, 420);
    Frames(10);
    Touch(kTouchEnded, 160, 420);
    Frames(1);
    ReleaseTouches();
    int index = 0;
    EXPECT_TRUE(Probe<MonoBoolean>("DecorationShown", {&index}));
    EXPECT_FLOAT_EQ(first.m_StartWidth, 120.0f);
    EXPECT_TRUE(first.GetEnabled());
    Send("OnFlickResolved");
    Frames(2);
    EXPECT_TRUE(Probe<MonoBoolean>("Shown"));
    EXPECT_TRUE(Probe<MonoBoolean>("IndicatorShown"));
    Send("OnAlternateOff");
    Send("OnPause");
    Frames(1);
    Send("OnResume");
    Frames(1);
    EXPECT_FALSE(Probe<MonoBoolean>("IndicatorShown"));
}
