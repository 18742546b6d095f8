// The play scene's effects: the bonus target placed from the third stage,
// struck, dismissed and removed; the small scene scripts.
#include <cmath>
#include "Game/Tests/PlaySceneTestSupport.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/RarodEngineMathBindings.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/TimeManager.h"
#include "Tools/DataAuthoring/AuthorEffects.h"

using namespace playtest;

namespace
{
// The scripts' generator, worked out here: xorshift over 128 bits.
struct Draws
{
    uint32_t x, y, z, w;
    explicit Draws(uint32_t seed) : x(seed), y(x * 1812433253u + 1u), z(y * 1812433253u + 1u), w(z * 1812433253u + 1u)
    {
    }
    uint32_t Next()
    {
        uint32_t t = x ^ (x << 11);
        t ^= t >> 8;
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t;
        return w;
    }
    int Range(int min, int max) { return min + int(Next() % uint32_t(max - min)); }
};

struct Place
{
    int angle, distance, height;
    double x, z;
};

// The spawner's draws for a seed and where they put the target: the aim's
// direction from the world origin turned about the world's downward axis.
Place ExpectedPlace(Draws& draws)
{
    Place p;
    p.angle = draws.Range(0, 15);
    if (draws.Range(0, 2) == 1)
        p.angle = -p.angle;
    p.distance = draws.Range(520, 690);
    p.height = draws.Range(300, 500);
    // The forward of a look at the aim: its ground part is what counts.
    const double length = std::sqrt(EffectsLook::kAim[0] * EffectsLook::kAim[0] +
                                     EffectsLook::kAim[1] * EffectsLook::kAim[1] +
                                     EffectsLook::kAim[2] * EffectsLook::kAim[2]);
    const double fx = EffectsLook::kAim[0] / length, fz = EffectsLook::kAim[2] / length;
    // About (0, -1, 0) by a: about +y by -a.
    const double a = -p.angle * M_PI / 180.0;
    p.x = (fx * std::cos(a) + fz * std::sin(a)) * p.distance;
    p.z = (-fx * std::sin(a) + fz * std::cos(a)) * p.distance;
    return p;
}

class EffectTest : public PlaySceneTest
{
  protected:
    // The creature's first turn plays out: its return to idle is a resolved
    // flick, which places a new target.
    void SetUp() override
    {
        PlaySceneTest::SetUp();
        Seconds(1.0);
    }

    MonoObject* Probe(const char* name, std::vector<void*> args = {}) { return Call(name, std::move(args), "EffectProbe"); }

    std::string ProbeText(const char* name, std::vector<void*> args = {})
    {
        return Text(name, std::move(args), "EffectProbe");
    }

    int ProbeInt(const char* name, std::vector<void*> args = {}) { return Int(name, std::move(args), "EffectProbe"); }

    void Stage(int stage) { Probe("Stage", {&stage}); }

    // The target's place, yaw and tilt as the probe reports them.
    void ExpectTargetAt(const Place& p)
    {
        double x, y, z, yaw, tiltX, tiltZ;
        const std::string seen = ProbeText("Target");
        ASSERT_EQ(6, std::sscanf(seen.c_str(), "%lf %lf %lf yaw %lf tilt %lf %lf", &x, &y, &z, &yaw, &tiltX, &tiltZ))
            << seen;
        EXPECT_NEAR(p.x, x, 0.05) << seen;
        EXPECT_EQ(p.height, y) << seen;
        EXPECT_NEAR(p.z, z, 0.05) << seen;
        // Upright, facing the spawner's origin at the world origin.
        const double facing = std::fmod(std::atan2(-p.x, -p.z) * 180.0 / M_PI + 360.0, 360.0);
        EXPECT_NEAR(facing, yaw, 0.01) << seen;
        EXPECT_NEAR(0.0, tiltX, 1e-3) << seen;
        EXPECT_NEAR(0.0, tiltZ, 1e-3) << seen;
    }
};
} // namespace

TEST_F(EffectTest, FromTheThirdStageEachResolvedFlickPlacesATargetAtTheSeededPlace)
{
    Send("OnStartGame");
    for (int stage : {1, 2})
    {
        Stage(stage);
        Send("OnFlickResolved");
        EXPECT_EQ("none", ProbeText("Target")) << "stage " << stage;
    }
    Stage(3);
    int angles[2] = {15, -15}, distances[2] = {1000, 0}, heights[2] = {1000, 0};
    for (uint32_t seed = 1; seed <= 40; ++seed)
    {
        SetScriptRandomSeed(seed);
        Draws draws(seed);
        const Place p = ExpectedPlace(draws);
        Send("OnFlickResolved");
        ExpectTargetAt(p);
        angles[0] = std::min(angles[0], p.angle), angles[1] = std::max(angles[1], p.angle);
        distances[0] = std::min(distances[0], p.distance), distances[1] = std::max(distances[1], p.distance);
        heights[0] = std::min(heights[0], p.height), heights[1] = std::max(heights[1], p.height);
    }
    EXPECT_GE(angles[0], -14);
    EXPECT_LE(angles[1], 14);
    EXPECT_GE(distances[0], 520);
    EXPECT_LE(distances[1], 689);
    EXPECT_GE(heights[0], 300);
    EXPECT_LE(heights[1], 499);
    // In front of the creature on the player's side, close to the line from
    // the player to it.
    SetScriptRandomSeed(3);
    for (int i = 0; i < 40; ++i)
    {
        Send("OnFlickResolved");
        double x, y, z;
        ASSERT_EQ(3, std::sscanf(ProbeText("Target").c_str(), "%lf %lf %lf", &x, &y, &z));
        EXPECT_LE(std::fabs(x), 42.0);
        EXPECT_TRUE(z >= -173 && z <= -125) << z;
    }
}

TEST_F(EffectTest, ANewSpawnDismissesTheOldAndAGameOverRefreshRemovesTheOneOnShow)
{
    Send("OnStartGame");
    Stage(3);
    Send("OnFlickResolved");
    Seconds(0.6);
    EXPECT_EQ("current:;", ProbeText("TargetClips"));
    Send("OnFlickResolved");
    Frames(1);
    EXPECT_EQ(2, ProbeInt("Targets"));
    // The new one enters; the old one plays its dismiss clip and goes 0.5 s later.
    const std::string clips = ProbeText("TargetClips");
    EXPECT_NE(std::string::npos, clips.find("old: dismiss;")) << clips;
    EXPECT_NE(std::string::npos, clips.find("current: entrance;")) << clips;
    Seconds(0.5);
    EXPECT_EQ(1, ProbeInt("Targets"));
    Seconds(0.2);

    MonoBoolean over = true;
    Probe("SetGameOver", {&over});
    Send("OnGameOver");
    EXPECT_EQ("none", ProbeText("Target"));
    Frames(1);
    // Removed without the dismiss clip, gone after half a second.
    EXPECT_EQ(1, ProbeInt("Targets"));
    Seconds(0.5);
    EXPECT_EQ(0, ProbeInt("Targets"));
    // No target while the game is over, whatever the stage.
    Send("OnFlickResolved");
    EXPECT_EQ("none", ProbeText("Target"));
}

// A ball through the target strikes it: the burst plays and emits for the
// emitter's longest particle life, the combo is sent and the next hit
// carries it; the face spins at -0.1 rad a second and the part on the
// ground stays there. The creature wandering through it meanwhile strikes
// nothing.
TEST_F(EffectTest, StrikingTheTargetBurstsAndTheNextHitCarriesTheCombo)
{
    Send("OnStartGame");
    Stage(3);
    Send("OnFlickResolved");
    Frames(1);
    EXPECT_FLOAT_EQ(0.0f, *static_cast<float*>(mono_object_unbox(Probe("GroundedHeight"))));
    const float spinBefore = *static_cast<float*>(mono_object_unbox(Probe("SpinAngle")));
    Frames(60);
    const float spinAfter = *static_cast<float*>(mono_object_unbox(Probe("SpinAngle")));
    EXPECT_NEAR(-0.1, spinAfter - spinBefore, 1e-4);

    int id = ProbeInt("EmitterID");
    ParticleEmitter* emitter = dynamic_cast<ParticleEmitter*>(ResolveInstanceID(id));
    ASSERT_NE(nullptr, emitter);
    EXPECT_FALSE(emitter->GetEmit());
    EXPECT_EQ(0, ProbeInt("Combo"));
    int generation = 8;
    Probe("Device", {&generation});
    ProbeText("ShapePlaces");
    ParticleSystem* shape = dynamic_cast<ParticleSystem*>(ResolveInstanceID(ProbeInt("ShapeSystemID")));
    ASSERT_NE(nullptr, shape);
    Transform& shapeTransform = *shape->GetGameObject().QueryComponent<Transform>();
    shapeTransform.SetLocalPosition(Vector3f(0, 0, -1));
    float speed = 3000;
    Probe("ShootThroughTarget", {&speed});
    int frames = 0;
    while (!emitter->GetEmit() && frames < 30)
        Frames(1), ++frames;
    ASSERT_TRUE(emitter->GetEmit()) << "never struck";
    // The combo plays the shape effect at its last place.
    EXPECT_EQ(Vector3f(24, 37, 100), shapeTransform.GetLocalPosition());
    EXPECT_NE(std::string::npos, ProbeText("TargetClips").find("current: burst;")) << ProbeText("TargetClips");
    EXPECT_EQ(5, ProbeInt("Combo"));
    Seconds(EffectsLook::kBurstMaxEnergy - 2 * kFrame);
    EXPECT_TRUE(emitter->GetEmit());
    Frames(3);
    EXPECT_FALSE(emitter->GetEmit());

    MonoBoolean hit = true, comboFirst = false;
    Call("Throw", {&hit, &comboFirst});
    EXPECT_EQ(Text("FlickCombos"), "5,0,0,0,0,0,0,0,0,0");
}

namespace
{
struct ShapeCase
{
    int generation;
    const char* rule;
    float x[5], y[5];
};

float Scaled(float v, float a, float b = 1.0f)
{
    volatile float first = v * a;
    volatile float second = first * b;
    return second;
}
} // namespace

// The last rule that holds wins: C over B on generation 16, D over A on
// 15, F over E on 9; a non-retina phone keeps zeros.
TEST_F(EffectTest, TheShapeEffectPlaysAtTheDevicesFivePlaces)
{
    const float ax[5] = {-22.5f, -11.5f, -1, 10, 20.5f}, ay[5] = {29, 32, 33, 32, 29};
    const float ex[5] = {-25.5f, -13, -1, 11.5f, 24}, ey[5] = {37, 42, 43, 42, 37};
    std::vector<ShapeCase> cases = {
        {7, "A", {}, {}},  {12, "B", {}, {}}, {16, "C", {}, {}}, {15, "D", {}, {}}, {8, "E", {}, {}},
        {9, "F", {}, {}},  {13, "G", {-20, -10, -0.5f, 8.5f, 18.5f}, {36.5f, 39, 40, 39, 36.5f}},
        {3, "none", {}, {}}, {99, "B", {}, {}},
    };
    for (ShapeCase& c : cases)
        for (int i = 0; i < 5; ++i)
        {
            const std::string rule = c.rule;
            if (rule == "A")
                c.x[i] = ax[i], c.y[i] = ay[i];
            else if (rule == "B")
                c.x[i] = Scaled(ax[i], 1.3f), c.y[i] = Scaled(ay[i], 1.3f);
            else if (rule == "C")
                c.x[i] = Scaled(ax[i], 1.3f, 0.9f), c.y[i] = Scaled(ay[i], 1.3f, 0.9f);
            else if (rule == "D")
                c.x[i] = Scaled(ax[i], 1.15f), c.y[i] = Scaled(ay[i], 1.15f);
            else if (rule == "E")
                c.x[i] = ex[i], c.y[i] = ey[i];
            else if (rule == "F")
                c.x[i] = Scaled(ex[i], 0.83f), c.y[i] = Scaled(ey[i], 0.83f);
        }
    // The Part's own figures for two of the scaled rows.
    EXPECT_NEAR(-26.325f, Scaled(ax[0], 1.3f, 0.9f), 1e-5);
    EXPECT_NEAR(30.71f, Scaled(ey[0], 0.83f), 1e-5);

    ParticleSystem* system = dynamic_cast<ParticleSystem*>(ResolveInstanceID(ProbeInt("ShapeSystemID")));
    ASSERT_NE(nullptr, system);
    for (const ShapeCase& c : cases)
    {
        int generation = c.generation;
        Probe("Device", {&generation});
        const std::string places = ProbeText("ShapePlaces");
        float seen[15];
        ASSERT_EQ(15, std::sscanf(places.c_str(), "%f %f %f;%f %f %f;%f %f %f;%f %f %f;%f %f %f;", &seen[0], &seen[1],
                                  &seen[2], &seen[3], &seen[4], &seen[5], &seen[6], &seen[7], &seen[8], &seen[9],
                                  &seen[10], &seen[11], &seen[12], &seen[13], &seen[14]))
            << places;
        for (int i = 0; i < 5; ++i)
        {
            const bool zero = std::string(c.rule) == "none";
            EXPECT_EQ(zero ? 0.0f : c.x[i], seen[3 * i]) << "generation " << c.generation << " rule " << c.rule;
            EXPECT_EQ(zero ? 0.0f : c.y[i], seen[3 * i + 1]) << "generation " << c.generation << " rule " << c.rule;
            EXPECT_EQ(zero ? 0.0f : 100.0f, seen[3 * i + 2]);
        }
        EXPECT_TRUE(system->IsPlaying());
        EXPECT_EQ(5.0f, system->GetSettings().speed);
    }
}

// The bus's moments play the effect at their own places on the retina
// phone: a new stage (a repeated one plays nothing) and the final flick; a
// new game clears it. (A struck target's combo: the strike test.)
TEST_F(EffectTest, StagesAndTheFinalFlickPlayTheShapeEffectAtTheirPlaces)
{
    int generation = 8;
    Probe("Device", {&generation});
    ProbeText("ShapePlaces"); // the places for this device
    ParticleSystem* system = dynamic_cast<ParticleSystem*>(ResolveInstanceID(ProbeInt("ShapeSystemID")));
    ASSERT_NE(nullptr, system);
    Transform& effect = *system->GetGameObject().QueryComponent<Transform>();
    const Vector3f unplayed(0, 0, -1);
    const float ex[5] = {-25.5f, -13, -1, 11.5f, 24}, ey[5] = {37, 42, 43, 42, 37};
    struct Case
    {
        int stage; // 0: the message instead
        const char* message;
        int place; // -1: does not play
    };
    const Case cases[] = {{1, "", -1}, {2, "", 1}, {2, "", -1}, {3, "", 2}, {3, "", -1},
                          {0, "OnFinalFlick", 3}, {1, "", -1}, {3, "", 2}};
    for (const Case& c : cases)
    {
        system->Clear();
        effect.SetLocalPosition(unplayed);
        if (c.stage > 0)
            Stage(c.stage);
        else
            Send(c.message);
        const Vector3f at = effect.GetLocalPosition();
        const Vector3f expected = c.place < 0 ? unplayed : Vector3f(ex[c.place], ey[c.place], 100);
        EXPECT_EQ(expected, at) << "stage " << c.stage << " " << c.message;
    }
    Frames(2);
    EXPECT_GT(system->GetParticleCount(), 0u);
    Send("OnStartGame");
    EXPECT_EQ(0u, system->GetParticleCount());
}

TEST_F(EffectTest, APoolOfThreeHandsThemOutInTurn)
{
    int draws = 5;
    EXPECT_EQ("p0 p1 p2 p0 p1 ", ProbeText("PoolOrder", {&draws}));
}

// Rate 18 at 60 frames a second moves 0.3 of the way a frame; a frame of
// no time moves nothing and the jump made in it is undone.
TEST_F(EffectTest, TheFollowerSmoothsJumpsAndAFrameOfNoTimeKeepsItWhereItWas)
{
    float x = 0;
    Probe("MakeFollower", {&x});
    Frames(1);
    x = 100;
    Probe("MoveFollower", {&x});
    Frames(1);
    const float after = *static_cast<float*>(mono_object_unbox(Probe("FollowerX")));
    EXPECT_NEAR(100 * 18 * kFrame, after, 1e-3);
    x = 500;
    Probe("MoveFollower", {&x});
    TimeManagerInstance().SetTimeScale(0.0f);
    Frames(1);
    TimeManagerInstance().SetTimeScale(1.0f);
    EXPECT_FLOAT_EQ(after, *static_cast<float*>(mono_object_unbox(Probe("FollowerX"))));
}

// The panel lists the three folders' prefabs, their looped clones parented
// and off; a category press moves the choice, which cannot be switched
// off; one looped entry of a list stays on, and a new category turns it off.
TEST_F(EffectTest, TheEffectBrowserListsTheFoldersAndKeepsOneChoice)
{
    Probe("MakeBrowser");
    Frames(1);
    EXPECT_EQ("2 Glow-1 Smoke-1 | Dust- category 0", ProbeText("BrowserLists"));
    int press = 1;
    Probe("BrowserPress", {&press});
    EXPECT_NE(std::string::npos, ProbeText("BrowserLists").find("category 2"));
    press = -1;
    Probe("BrowserPress", {&press});
    EXPECT_NE(std::string::npos, ProbeText("BrowserLists").find("category 2"));
    Frames(1);
    int entry = 0;
    MonoBoolean on = true;
    Probe("BrowserLoop", {&entry, &on});
    EXPECT_EQ("2 Glow+1 Smoke-1 | Dust- category 2", ProbeText("BrowserLists"));
    entry = 1;
    Probe("BrowserLoop", {&entry, &on});
    // The first goes off when its toggle next reads false.
    entry = 0;
    on = false;
    Probe("BrowserLoop", {&entry, &on});
    EXPECT_EQ("2 Glow-1 Smoke+1 | Dust- category 2", ProbeText("BrowserLists"));
    press = 2;
    Probe("BrowserPress", {&press});
    Frames(1);
    EXPECT_EQ("2 Glow-1 Smoke-1 | Dust- category 3", ProbeText("BrowserLists"));
}

// The panel's row of category toggles starts at the top left: a tap on
// its first toggle chooses the first category.
TEST_F(EffectTest, ATapOnThePanelsFirstToggleChoosesTheFirstCategory)
{
    Probe("MakeBrowser");
    Frames(2);
    EXPECT_NE(std::string::npos, ProbeText("BrowserLists").find("category 0"));
    Touch(kTouchBegan, 12, 10);
    Frames(1);
    Touch(kTouchEnded, 12, 10);
    Frames(2);
    EXPECT_NE(std::string::npos, ProbeText("BrowserLists").find("category 1")) << ProbeText("BrowserLists");
}

// The panel under taps, at the places its automatic layout gives it: the
// toggles (4, 0, 74, 21), (82, 0, 73, 21), (158, 0, 88, 21) in a row, the
// scroll view at (0, 45, 250, 550) with its first entry 4 pixels in. A tap on
// a looped entry plays it, another category switches it off, and a one-shot
// button makes a clone that goes ten seconds later.
TEST_F(EffectTest, TapsOnThePanelPlayTheListedEffects)
{
    Probe("MakeBrowser");
    Frames(2);
    auto tap = [&](int x, int y) {
        Touch(kTouchBegan, x, y);
        Frames(1);
        Touch(kTouchEnded, x, y);
        Frames(2);
    };
    tap(120, 10);
    EXPECT_EQ("2 Glow-1 Smoke-1 | Dust- category 2", ProbeText("BrowserLists"));
    tap(120, 58);
    EXPECT_EQ("2 Glow+1 Smoke-1 | Dust- category 2", ProbeText("BrowserLists"));
    tap(200, 10);
    EXPECT_EQ("2 Glow-1 Smoke-1 | Dust- category 3", ProbeText("BrowserLists"));
    tap(12, 10);
    EXPECT_EQ("none", ProbeText("OneShotClone"));
    tap(120, 60);
    const std::string clone = ProbeText("OneShotClone");
    EXPECT_NE("none", clone);
    Seconds(9.5);
    EXPECT_EQ(clone, ProbeText("OneShotClone"));
    Seconds(1.0);
    EXPECT_EQ("none", ProbeText("OneShotClone"));
}

// The debug panel's seven buttons stand one below the other from the top
// left, as wide as the widest caption (170): a tap on the third lists the
// textures (one log write), on the last the game objects, the panel's own
// among them; below the panel nothing. The taps fall right of the launcher's
// mode button (0, 90, 150, 150), which takes its own taps.
TEST_F(EffectTest, TapsOnTheDebugPanelsButtonsListTheirKinds)
{
    Call("MakeInspector");
    Frames(2);
    struct Case
    {
        int y;
        size_t writes;
        bool listsPanel;
    };
    const Case cases[] = {{68, 1, false}, {182, 1, true}, {230, 0, false}};
    for (const Case& c : cases)
    {
        LogLines().clear();
        Touch(kTouchBegan, 160, c.y);
        Frames(1);
        Touch(kTouchEnded, 160, c.y);
        Frames(1);
        EXPECT_EQ(LogLines().size(), c.writes) << c.y;
        EXPECT_EQ(LogHas(": ProbeInspector"), c.listsPanel) << c.y;
    }
}

TEST_F(EffectTest, TheRollLockKeepsOnlyZAndTheDelayedDestroyLetsChildrenGoWhenAsked)
{
    Probe("MakeLocked");
    Frames(1);
    float x, y, z;
    ASSERT_EQ(3, std::sscanf(ProbeText("LockedAngles").c_str(), "%f %f %f", &x, &y, &z));
    EXPECT_NEAR(0, x, 1e-3);
    EXPECT_NEAR(0, y, 1e-3);
    EXPECT_NEAR(50, z, 1e-3);

    for (MonoBoolean detach : {false, true})
    {
        float delay = 0.5f;
        Probe("MakeDelayed", {&delay, &detach});
        Seconds(0.4);
        EXPECT_EQ("parent child", ProbeText("Delayed"));
        Seconds(0.2);
        EXPECT_EQ(detach ? "- child" : "- -", ProbeText("Delayed"));
    }
}
