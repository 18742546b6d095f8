// The play scene's effects: the bonus target placed from the third stage,
// struck, dismissed and removed; the small scene scripts.
#include <cmath>
#include "Game/Tests/PlaySceneTestSupport.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/RarodEngineMathBindings.h"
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
    const double length = std::hypot(EffectsLook::kAim[0], EffectsLook::kAim[2]);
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
    MonoObject* Probe(const char* name, std::vector<void*> args = {}) { return Call(name, std::move(args), "EffectProbe"); }

    std::string ProbeText(const char* name, std::vector<void*> args = {})
    {
        MonoObject* text = Probe(name, std::move(args));
        return text ? std::string(ManagedStringToEngineString(reinterpret_cast<MonoString*>(text)).c_str()) : "?";
    }

    int ProbeInt(const char* name, std::vector<void*> args = {})
    {
        MonoObject* value = Probe(name, std::move(args));
        return value ? *static_cast<int*>(mono_object_unbox(value)) : -9999;
    }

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
}
