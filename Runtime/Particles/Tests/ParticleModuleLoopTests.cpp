// The modules' loops, chosen once per call by curve and gradient form, give
// the columns that evaluating every particle in full gives, to the byte.
#include <cstring>
#include <random>
#include "Runtime/Particles/ParticleCurveLoops.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"

namespace
{
// Runs the rotation, velocity clamp, force and colour modules over one range of particles and
// compares their output, byte for byte, with references worked out here one particle at a time.
// The fixture fills a single set of particles; modules and references start from copies of it, and
// the references take ages, speeds and seeds from the set itself. Whole columns are compared, so
// particles outside [kFirst, kEnd) have to stay as they were. An exact match also depends on the
// order of the float operations, so the helpers' arithmetic must not be rearranged.
const size_t kParticles = 300, kFirst = 7, kEnd = 293; // more than one force chunk, unaligned ends

void FillParticles(ParticleArrays& p)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> v(-3.0f, 3.0f), life(0.5f, 4.0f), share(0.0f, 1.0f);
    p.EnableRotationSpeed();
    ASSERT_TRUE(p.Resize(kParticles));
    for (size_t i = 0; i < kParticles; ++i)
    {
        p.position[i] = Vector3f(v(rng), v(rng), v(rng));
        p.velocity[i] = Vector3f(v(rng), v(rng), v(rng));
        p.moduleVelocity[i] = Vector3f(v(rng), v(rng), v(rng)) * 0.1f;
        p.startLifetime[i] = life(rng);
        p.lifetime[i] = p.startLifetime[i] * share(rng);
        p.rotation[i] = p.size[i] = 0.0f;
        p.rotationSpeed[i] = v(rng);
        p.randomSeed[i] = uint32_t(rng());
        p.color[i] = ColorRGBA32(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng()));
    }
}

// Elapsed share of the lifetime: a start of 4 with 1 left gives (4 - 1) / 4 = 0.75. The start
// lifetime must not be 0; the fill keeps it at 0.5 or more.
float Age(const ParticleArrays& p, size_t i)
{
    return (p.startLifetime[i] - p.lifetime[i]) / p.startLifetime[i];
}

float SpeedTime(const ParticleArrays& p, size_t i, const Vector2f& range)
{
    const float f = 1.0f / (range.y - range.x);
    const float t = Magnitude(p.velocity[i] + p.moduleVelocity[i]) * f - range.x * f;
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

// Draw k, counted from 0, of a generator seeded for one particle and one module. The offset gives
// modules different draws from one particle seed, and the sum may wrap, being unsigned.
float Draw(uint32_t seed, uint32_t offset, int k)
{
    ParticleRandom r(seed + offset);
    for (int j = 0; j < k; ++j)
        r.Get();
    return r.GetFloat();
}

// The sizes are compared first so that memcmp stays within both arrays. Bytes are stricter than
// ==: 0.0f and -0.0f do not match.
template <class T> bool SameBytes(const dynamic_array<T>& a, const dynamic_array<T>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

struct CurveCase
{
    const char* name;
    int16_t state;
    std::vector<std::pair<float, float>> maxKeys, minKeys;
    // The loop the sampler should choose; checked before the results, so a case cannot pass by way
    // of another loop.
    CurveLoop loop;
};

// A fourth key does not fit the polynomial, and in a pair of curves one such curve sends both to
// the general loop. The force test combines entries by index.
const CurveCase kCurves[] = {
    {"constant", kMMCScalar, {{0, 7}, {1, 9}}, {}, CurveLoop::kConstant},
    {"two constants", kMMCTwoConstants, {{0, 3}, {1, 5}}, {{0, -1}, {1, 0}}, CurveLoop::kTwoConstants},
    {"two constants, no keys", kMMCTwoConstants, {}, {{0, -1}}, CurveLoop::kTwoConstants},
    {"curve", kMMCCurve, {{0, 0}, {0.5f, 2}, {1, 1}}, {}, CurveLoop::kMaxPolynomial},
    {"curve of four keys", kMMCCurve, {{0, 0}, {0.3f, 2}, {0.6f, -1}, {1, 1}}, {}, CurveLoop::kGeneral},
    {"two curves", kMMCTwoCurves, {{0, 1}, {1, 3}}, {{0, -2}, {0.4f, 0}, {1, -1}}, CurveLoop::kBlendedPolynomial},
    {"two curves, one of four keys", kMMCTwoCurves, {{0, 1}, {1, 3}}, {{0, 0}, {0.2f, 1}, {0.7f, 0}, {1, 2}},
     CurveLoop::kGeneral},
};

void SetKeys(AnimationCurve<float>& curve, const std::vector<std::pair<float, float>>& keys)
{
    std::vector<Keyframe<float>> k(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
    {
        k[i].time = keys[i].first;
        k[i].value = keys[i].second;
        k[i].inSlope = k[i].outSlope = 0.0f;
    }
    curve.SetKeys(k.data(), int(k.size()));
}

void MakeCurve(MinMaxCurve& c, const CurveCase& k, float scalar)
{
    c.SetState(k.state);
    c.SetScalar(scalar);
    SetKeys(c.GetMaxCurve(), k.maxKeys);
    SetKeys(c.GetMinCurve(), k.minKeys);
    // Comes last, as it works from what is set above. The result is ignored because for curves of
    // four keys it is expected to be false.
    c.BuildPolynomials();
}

class ParticleModuleLoopTest : public ParticleTest
{
  protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        FillParticles(in);
        // A turn of 45 degrees about y, the quaternion holding the sine and cosine of 22.5
        // degrees, so that converted and unconverted forces differ.
        state.localToWorld.SetTRS(Vector3f(1, 2, 3), Quaternionf(0, 0.3826834f, 0, 0.9238795f), Vector3f(1, 1, 1));
        InvertAffineMatrix(state.localToWorld, state.worldToLocal);
    }

    // A fresh copy of the particles for one run.
    ParticleArrays& Fresh(ParticleArrays& out)
    {
        out.EnableRotationSpeed();
        out.Resize(in.Count());
        out.Append(in, 0, false, false);
        return out;
    }

    ParticleArrays in;
    ParticleSystemSettings settings;
    ParticleSystemState state;
};
} // namespace

TEST_F(ParticleModuleLoopTest, EveryCurveFormGivesTheFullEvaluationsColumns)
{
    for (const CurveCase& k : kCurves)
    {
        SCOPED_TRACE(k.name);
        MinMaxCurve curve;
        MakeCurve(curve, k, 1.5f);
        ASSERT_EQ(k.loop, CurveSampler(curve).loop);
        // One optimized curve is its maximum polynomial, whatever the random value.
        if (k.loop == CurveLoop::kMaxPolynomial)
        {
            EXPECT_EQ(curve.maxPolynomial.Evaluate(0.3f), curve.Evaluate(0.3f, 0.37f));
        }

        ParticleArrays run, expected;
        RotationModule rotation;
        rotation.curve = curve;
        rotation.Update(settings, state, Fresh(run), kFirst, kEnd);
        Fresh(expected);
        for (size_t i = kFirst; i < kEnd; ++i)
            expected.rotationSpeed[i] += curve.Evaluate(Age(in, i), Draw(in.randomSeed[i], kParticleSeedRotation, 0));
        EXPECT_TRUE(SameBytes(expected.rotationSpeed, run.rotationSpeed)) << "rotation";

        RotationBySpeedModule bySpeed;
        bySpeed.curve = curve;
        bySpeed.range = Vector2f(0.5f, 4.0f);
        bySpeed.Update(settings, state, Fresh(run), kFirst, kEnd);
        Fresh(expected);
        for (size_t i = kFirst; i < kEnd; ++i)
            expected.rotationSpeed[i] += curve.Evaluate(SpeedTime(in, i, bySpeed.range),
                                                        Draw(in.randomSeed[i], kParticleSeedRotationBySpeed, 0));
        EXPECT_TRUE(SameBytes(expected.rotationSpeed, run.rotationSpeed)) << "rotation by speed";

        ClampVelocityModule clamp;
        clamp.magnitude = curve;
        clamp.dampen = 0.75f;
        clamp.Update(settings, state, Fresh(run), kFirst, kEnd);
        Fresh(expected);
        for (size_t i = kFirst; i < kEnd; ++i)
        {
            // The limit applies to the total speed, but only the particle's own part is stored,
            // hence the module velocity added here and taken off at the end.
            const Vector3f v = in.velocity[i] + in.moduleVelocity[i];
            float s = Magnitude(v);
            // Up to 1e-5 the direction is taken as zero instead of dividing by almost nothing;
            // what is left is the negated module velocity.
            const Vector3f n = s > 1e-5f ? v / s : Vector3f(0, 0, 0);
            const float L = curve.Evaluate(Age(in, i), Draw(in.randomSeed[i], kParticleSeedClampVelocity, 0));
            // Dampen 0.75 moves the speed three quarters of the way to the limit: 4 with a limit
            // of 2 becomes 1 + 1.5 = 2.5. Speeds under the limit stay.
            if (L < s)
                s = s * 0.25f + L * 0.75f;
            expected.velocity[i] = n * s - in.moduleVelocity[i];
        }
        EXPECT_TRUE(SameBytes(expected.velocity, run.velocity)) << "clamp";
    }
}

// The force: each axis in its own form, all axes alike or mixed, the per-particle
// or the module's random values, with and without the space conversion.
TEST_F(ParticleModuleLoopTest, ForceAxesInAnyFormsGiveTheFullEvaluationsColumns)
{
    const size_t n = std::size(kCurves);
    for (size_t a = 0; a < n; ++a)
        for (size_t shift : {size_t(0), size_t(1), size_t(3)})
            for (bool perFrame : {false, true})
            {
                // Shift 0 gives all axes one form; 1 and 3 mix them, wrapping round the seven
                // cases: a = 5 with shift 3 takes 5, 1 and 4.
                const CurveCase* axes[3] = {&kCurves[a], &kCurves[(a + shift) % n], &kCurves[(a + 2 * shift) % n]};
                SCOPED_TRACE(testing::Message() << axes[0]->name << " / " << axes[1]->name << " / " << axes[2]->name
                                                << (perFrame ? ", per frame" : ""));
                ForceModule force;
                MinMaxCurve* curves[3] = {&force.x, &force.y, &force.z};
                for (int k = 0; k < 3; ++k)
                    MakeCurve(*curves[k], *axes[k], 0.5f + float(k));
                force.randomizePerFrame = perFrame;
                settings.moveWithTransform = shift != 1; // world simulation: local forces turned by localToWorld
                force.random.Seed(99);
                // Copied before Update, which moves the module's own generator on when it draws
                // per frame.
                ParticleRandom generator = force.random;

                ParticleArrays run, expected;
                force.Update(settings, state, Fresh(run), kFirst, kEnd, 0.02f);
                Fresh(expected);
                for (size_t i = kFirst; i < kEnd; ++i)
                {
                    float u[3];
                    // Per frame, one generator serves all particles, so the order counts: x, y, z,
                    // then the next particle, with a draw even for an axis whose form is constant.
                    // Otherwise each axis has its own draw from the particle's seed.
                    for (int k = 0; k < 3; ++k)
                        u[k] = perFrame ? generator.GetFloat() : Draw(in.randomSeed[i], kParticleSeedForce, k);
                    Vector3f F(force.x.Evaluate(Age(in, i), u[0]), force.y.Evaluate(Age(in, i), u[1]),
                               force.z.Evaluate(Age(in, i), u[2]));
                    if (!settings.moveWithTransform)
                        F = state.localToWorld.MultiplyVector3(F);
                    expected.velocity[i] += F * 0.02f;
                }
                EXPECT_TRUE(SameBytes(expected.velocity, run.velocity));
                // Per frame both have made 286 x 3 = 858 draws; otherwise the module's generator
                // must not have moved.
                EXPECT_EQ(generator.w, force.random.w);
            }
}

TEST_F(ParticleModuleLoopTest, EveryGradientModeGivesTheFullEvaluationsColours)
{
    GradientColorKey keys[3] = {{ColorRGBAf(1, 0, 0.2f, 1), 0.0f}, {ColorRGBAf(0, 1, 0.5f, 1), 0.4f},
                                {ColorRGBAf(0.3f, 0.1f, 1, 1), 1.0f}};
    GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.2f, 1.0f}};
    GradientColorKey otherKeys[2] = {{ColorRGBAf(0, 0.9f, 1, 1), 0.0f}, {ColorRGBAf(1, 0.2f, 0, 1), 1.0f}};
    for (int16_t mode : {kMMGColor, kMMGGradient, kMMGTwoColors, kMMGTwoGradients})
    {
        SCOPED_TRACE(mode);
        MinMaxGradient g;
        g.minMaxState = mode;
        g.maxColor = ColorRGBA32(250, 10, 128, 200);
        g.minColor = ColorRGBA32(3, 240, 127, 255);
        g.maxGradient.SetKeys(keys, 3, alphas, 2);
        g.minGradient.SetKeys(otherKeys, 2, alphas, 2);
        OptimizedGradient hi, lo;
        hi.Build(g.maxGradient);
        lo.Build(g.minGradient);
        // The colour modules' own evaluation, channel by channel.
        auto reference = [&](float t, uint32_t b) {
            if (mode == kMMGGradient)
                return EvaluateOptimizedGradient(hi, t);
            if (mode != kMMGTwoGradients)
                return g.Evaluate(t, b);
            const ColorRGBA32 l = EvaluateOptimizedGradient(lo, t), h = EvaluateOptimizedGradient(hi, t);
            ColorRGBA32 out;
            // The shift rounds down, also for negative differences: from 240 to 10 with b = 1,
            // -230 >> 8 is -1 and gives 239.
            for (int k = 0; k < 4; ++k)
                out[k] = uint8_t(int(l[k]) + (((int(h[k]) - int(l[k])) * int(b)) >> 8));
            return out;
        };
        auto byte = [&](size_t i, uint32_t offset) {
            return ParticleWordToByte(ParticleFirstWord(in.randomSeed[i] + offset));
        };

        ColorModule color;
        color.gradient = g;
        // UpdateColor multiplies into the array it is given, so both start from the particles'
        // colours.
        dynamic_array<ColorRGBA32> run = in.color, expected = in.color;
        color.UpdateColor(in, run.data(), kFirst, kEnd);
        for (size_t i = kFirst; i < kEnd; ++i)
            expected[i] = MultiplyColor32(expected[i], reference(Age(in, i), byte(i, kParticleSeedColor)));
        EXPECT_TRUE(SameBytes(expected, run)) << "colour";

        ColorBySpeedModule bySpeed;
        bySpeed.gradient = g;
        bySpeed.range = Vector2f(1.0f, 3.0f);
        run = in.color;
        expected = in.color;
        bySpeed.UpdateColor(in, run.data(), kFirst, kEnd);
        for (size_t i = kFirst; i < kEnd; ++i)
            expected[i] = MultiplyColor32(expected[i], reference(SpeedTime(in, i, bySpeed.range),
                                                                 byte(i, kParticleSeedColorBySpeed)));
        EXPECT_TRUE(SameBytes(expected, run)) << "colour by speed";
    }
}

TEST(ParticleColourBlend, PackedBlendMatchesTheChannelBlendForEveryByte)
{
    // The pairs have channels that rise and fall side by side or differ by only one, where a carry
    // between packed channels would show.
    const ColorRGBA32 pairs[][2] = {{ColorRGBA32(0, 255, 17, 200), ColorRGBA32(255, 0, 18, 1)},
                                    {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(0, 0, 0, 0)},
                                    {ColorRGBA32(9, 90, 199, 128), ColorRGBA32(9, 91, 198, 255)}};
    for (const auto& pair : pairs)
        for (uint32_t b = 0; b < 256; ++b)
        {
            ColorRGBA32 expected;
            // Rounding down is one-sided: 17 to 18 is still 17 at b = 255, while 199 to 198 is
            // already 198 at b = 1.
            for (int k = 0; k < 4; ++k)
                expected[k] = uint8_t(int(pair[0][k]) + (((int(pair[1][k]) - int(pair[0][k])) * int(b)) >> 8));
            ASSERT_EQ(expected, BlendColor32Packed(pair[0], pair[1], b)) << b;
        }
}
