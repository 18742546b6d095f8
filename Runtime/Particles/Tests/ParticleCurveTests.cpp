// Curves, gradients, the integrated forms and the cubic solver.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include "Runtime/Particles/ParticleCurves.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"

namespace
{
// Checks curves, their polynomial and integrated forms, the cubic solver, gradients and the random
// generator against hand-worked values or a slower second method. Curves are made from keys,
// turned into polynomials and compared with the plain curve or with a Simpson integration of it.
// Polynomials are derived data: they have to be built after the keys are set, and integrating one
// replaces it, so a test that needs both integrals copies it first.
void SetKeys(AnimationCurve<float>& curve, std::initializer_list<Keyframe<float>> keys)
{
    std::vector<Keyframe<float>> k(keys);
    curve.SetKeys(k.data(), int(k.size()));
}

Keyframe<float> Key(float t, float v, float slopeIn, float slopeOut)
{
    Keyframe<float> k;
    k.time = t;
    k.value = v;
    k.inSlope = slopeIn;
    k.outSlope = slopeOut;
    return k;
}

// Simpson's rule over [0, x] with many panels.
double Integrate(const std::function<double(double)>& f, double x)
{
    // Must stay even: the weights run 1, 4, 2, ..., 4, 1, and an odd count would end on a 2.
    const int n = 2000;
    // For x = 0 the step is 0 and so is the result, which the nested integrals use at their lower
    // end.
    const double h = x / n;
    double sum = f(0) + f(x);
    for (int i = 1; i < n; ++i)
        sum += f(i * h) * (i % 2 ? 4 : 2);
    return sum * h / 3;
}
} // namespace

TEST(MinMaxCurve, EvaluatesEachStateAndTreatsAnEmptyCurveAsZero)
{
    MinMaxCurve c;
    for (float t : {0.0f, 0.3f, 1.0f})
        for (float r : {0.0f, 0.5f, 1.0f})
            EXPECT_FLOAT_EQ(1.0f, c.Evaluate(t, r));

    // Random between two constants: 2 x (0.75 x 1 + 0.25 x 3).
    c.SetScalar(2.0f);
    c.SetState(kMMCTwoConstants);
    SetCurveKeys(c.GetMinCurve(), {{0, 1}, {1, 1}});
    SetCurveKeys(c.GetMaxCurve(), {{0, 3}, {1, 3}});
    EXPECT_FLOAT_EQ(3.0f, c.Evaluate(0.5f, 0.25f));
    EXPECT_FLOAT_EQ(2.0f, c.GetRange().x);
    EXPECT_FLOAT_EQ(6.0f, c.GetRange().y);

    // A file may hold curves without keys.
    c.GetMinCurve().SetKeys(nullptr, 0);
    c.GetMaxCurve().SetKeys(nullptr, 0);
    EXPECT_FLOAT_EQ(0.0f, c.Evaluate(0.5f, 0.25f));
    EXPECT_FLOAT_EQ(0.0f, c.GetRange().x);
    EXPECT_FLOAT_EQ(0.0f, c.GetRange().y);
    c.SetState(kMMCTwoCurves);
    // Curves without keys still count as optimized, and the evaluation after the build has to stay
    // zero.
    EXPECT_TRUE(c.BuildPolynomials());
    EXPECT_FLOAT_EQ(0.0f, c.Evaluate(0.5f, 0.25f));
}

TEST(MinMaxCurve, ThePolynomialFormFollowsTheCurveOrIsNotBuilt)
{
    MinMaxCurve c;
    c.SetState(kMMCCurve);
    c.SetScalar(1.5f);
    SetKeys(c.GetMaxCurve(), {Key(0, 0, 0, 2), Key(0.5f, 1, 0.5f, -1), Key(1, 0, -3, 0)});
    ASSERT_TRUE(c.BuildPolynomials());
    EXPECT_FLOAT_EQ(0.5f, c.maxPolynomial.splitTime);
    // 0.5 is on segment 0: its end value.
    EXPECT_NEAR(1.5f, c.Evaluate(0.5f, 1.0f), 1e-5f);
    for (float t = 0.0f; t <= 1.0f; t += 0.05f)
        EXPECT_NEAR(1.5f * c.GetMaxCurve().Evaluate(t), c.Evaluate(t, 0.3f), 1e-5f) << t;

    struct Case
    {
        std::vector<std::pair<float, float>> keys;
        // The result expected of BuildPolynomials: a first key at 0.1 or a fourth key rules the
        // form out, while a last key at 0.99995 passes as 1.
        bool optimized;
        // The N form holds more: a late first key and four keys fit, nine keys do not.
        bool fitsN;
    } cases[] = {
        {{{0.1f, 1}, {1, 2}}, false, true},
        {{{0, 1}, {0.3f, 2}, {0.6f, 0}, {1, 2}}, false, true},
        {{{0, 1}, {0.99995f, 2}}, true, true},
        {{{0, 0}, {0.1f, 1}, {0.2f, 0}, {0.3f, 1}, {0.4f, 0}, {0.5f, 1}, {0.6f, 0}, {0.7f, 1}, {0.8f, 0}}, false, false},
    };
    for (const Case& k : cases)
    {
        std::vector<Keyframe<float>> keys;
        for (auto& p : k.keys)
            keys.push_back(Key(p.first, p.second, 0, 0));
        c.GetMaxCurve().SetKeys(keys.data(), int(keys.size()));
        EXPECT_EQ(k.optimized, c.BuildPolynomials()) << k.keys.size();
        EXPECT_EQ(k.fitsN, c.FitsPolynomialN()) << k.keys.size();
        // Unoptimized evaluation is the curve itself.
        for (float t : {0.0f, 0.05f, 0.45f, 1.0f})
            EXPECT_NEAR(1.5f * c.GetMaxCurve().Evaluate(t), c.Evaluate(t, 1.0f), 1e-5f);
    }

    // Keys at 0.1 and 1: a leading constant segment, then the cubic.
    SetCurveKeys(c.GetMaxCurve(), {{0.1f, 1}, {1, 2}});
    CurvePolynomialN n;
    BuildCurvePolynomialN(n, c.GetMaxCurve(), 1.0f);
    EXPECT_EQ(2, n.segmentCount);
    EXPECT_FLOAT_EQ(0.1f, n.times[0]);
    EXPECT_FLOAT_EQ(1.0f, n.coeff[0][3]);
    // The last segment ends a little past 1, so a time of exactly 1 still lies inside it.
    EXPECT_FLOAT_EQ(1.01f, n.times[1]);
}

TEST(MinMaxCurve, IntegratedFormsMatchNumericIntegration)
{
    AnimationCurve<float> curve;
    // The keys leave both ends of [0, 1] open, so samples such as 0.1 and 0.9 test the stretches
    // before the first and after the last key.
    SetKeys(curve, {Key(0.2f, 1, 0, 3), Key(0.5f, 2, -1, -1), Key(0.8f, -1, 2, 0)});
    const float scale = 2.0f;
    auto f = [&](double x) { return double(scale * curve.Evaluate(float(x))); };
    CurvePolynomialN once, twice;
    BuildCurvePolynomialN(once, curve, scale);
    // Copied while still the plain cubic, because each integration changes the object in place.
    twice = once;
    once.Integrate();
    twice.DoubleIntegrate();
    for (float x : {0.1f, 0.2f, 0.35f, 0.5f, 0.7f, 0.9f, 1.0f})
    {
        EXPECT_NEAR(Integrate(f, x), once.EvaluateIntegral(x), 2e-4) << x;
        auto inner = [&](double y) { return Integrate(f, y); };
        // Coarser than the inner rule because each panel runs that rule twice: 2 x 200 x 2000 is
        // already about 800,000 curve evaluations for one x.
        const int n = 200;
        double sum = 0; // the double integral by the trapezoid rule over the inner one
        for (int i = 0; i < n; ++i)
            sum += 0.5 * (inner(x * i / n) + inner(x * (i + 1) / n)) * (x / n);
        EXPECT_NEAR(sum, twice.EvaluateDoubleIntegral(x), 5e-4) << x;
    }

    // The two-segment form of a three-key curve over [0, 1].
    AnimationCurve<float> three;
    SetKeys(three, {Key(0, 0, 0, 4), Key(0.4f, 1, 0, 0), Key(1, -2, -1, 0)});
    auto g = [&](double x) { return double(three.Evaluate(float(x))); };
    CurvePolynomial p;
    ASSERT_TRUE(BuildCurvePolynomial(p, three, 1.0f));
    CurvePolynomial q = p;
    p.Integrate();
    q.DoubleIntegrate();
    for (float x : {0.2f, 0.4f, 0.7f, 1.0f})
    {
        EXPECT_NEAR(Integrate(g, x), p.EvaluateIntegral(x), 2e-4) << x;
        auto inner = [&](double y) { return Integrate(g, y); };
        EXPECT_NEAR(Integrate(inner, x), q.EvaluateDoubleIntegral(x), 5e-4) << x;
    }

    // The range of the integral holds every sampled value up to the last
    // segment's end (1.01).
    MinMaxCurve c;
    c.SetState(kMMCCurve);
    // The curve is 6t^2 - 12t + 3 and its integral 2t^3 - 6t^2 + 3t. That peaks at about 0.41 near
    // t = 0.29 and is down to -1 at t = 1, so the upper limit lies inside the curve and the end
    // values alone would miss it.
    SetKeys(c.GetMaxCurve(), {Key(0, 3, 0, -12), Key(1, -3, 0, 0)});
    const Vector2f range = c.GetIntegralRange();
    float lo = 0, hi = 0;
    for (int i = 0; i <= 101; ++i)
    {
        const double v = Integrate([&](double x) { return double(c.GetMaxCurve().Evaluate(float(x))); }, i / 100.0);
        lo = std::min(lo, float(v));
        hi = std::max(hi, float(v));
    }
    EXPECT_NEAR(lo, range.x, 2e-3f);
    EXPECT_NEAR(hi, range.y, 2e-3f);
}

TEST(CubicSolver, FindsTheRealRootsOfKnownCubics)
{
    struct Case
    {
        // Highest power first: a x^3 + b x^2 + c x + d = 0. Leading zeros lower the degree, down
        // to no equation at all.
        double a, b, c, d;
        std::vector<float> roots;
    } cases[] = {
        {1, -6, 11, -6, {1, 2, 3}},     // (x - 1)(x - 2)(x - 3)
        {1, 0, 0, -1, {1}},             // x^3 = 1: one real root
        {2, -4, -2, 4, {-1, 1, 2}},     // 2 (x + 1)(x - 1)(x - 2)
        {0, 2, 0, -8, {-2, 2}},         // a quadratic
        {0, 0, 4, -2, {0.5f}},          // a line
        {0, 1, 0, 1, {}},               // no real root
        {0, 0, 0, 1, {}},               // nothing to solve
    };
    for (const Case& k : cases)
    {
        float roots[3];
        const int n = SolveCubic(k.a, k.b, k.c, k.d, roots);
        std::vector<float> got(roots, roots + n);
        std::sort(got.begin(), got.end());
        ASSERT_EQ(k.roots.size(), got.size()) << k.a << " " << k.b << " " << k.c << " " << k.d;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(k.roots[i], got[i], 1e-4f);
    }
}

TEST(MinMaxGradient, BlendsInFixedPoint)
{
    MinMaxGradient g;
    g.minMaxState = kMMGTwoColors;
    g.minColor = ColorRGBA32(0, 255, 10, 128);
    g.maxColor = ColorRGBA32(255, 0, 10, 64);
    EXPECT_EQ(g.minColor, g.Evaluate(0.3f, 0));
    // 255/256 of the way: one step short where the channels differ.
    EXPECT_EQ(ColorRGBA32(254, 1, 10, 65), g.Evaluate(0.3f, 255));
    g.minMaxState = kMMGColor;
    EXPECT_EQ(g.maxColor, g.Evaluate(0.9f, 17));

    // The colour modules' fast table agrees with the plain gradient.
    GradientNEW gradient;
    // Colour has a key at 0.4 where alpha has none, so the table has to agree with two sets of key
    // times.
    GradientColorKey keys[3] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 0.4f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    gradient.SetKeys(keys, 3, alphas, 2);
    OptimizedGradient fast;
    fast.Build(gradient);
    // A step of 1/16 is exact in binary, so the loop ends on t = 1 itself after 17 samples.
    for (float t = 0.0f; t <= 1.0f; t += 0.0625f)
    {
        ColorRGBA32 plain;
        EvaluateGradientColor32(plain, gradient, t);
        const ColorRGBA32 quick = EvaluateOptimizedGradient(fast, t);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(plain[k], quick[k], 1) << t << " " << k;
    }
}

TEST(ParticleRandom, SeedsDrawsAndTheUnitFloat)
{
    ParticleRandom r;
    // x is the seed itself, as the ResetSeed checks below use it; the other words are fixed here
    // because a change in them would change what a seeded system replays.
    EXPECT_EQ(0u, r.x);
    EXPECT_EQ(1u, r.y);
    EXPECT_EQ(0x6C078966u, r.z);
    EXPECT_EQ(0x714ACB3Fu, r.w);
    // The one-step first draw is the seeded generator's first draw.
    for (uint32_t seed : {0u, 1u, 0x1338u, 0xDEADBEEFu, 0xFFFFFFFFu})
    {
        ParticleRandom g(seed);
        EXPECT_EQ(g.Get(), ParticleFirstWord(seed)) << seed;
    }
    // Only the low 23 bits count and both ends are reachable: all ones give exactly 1, all zeros
    // 0, whatever the upper nine bits are.
    EXPECT_EQ(1.0f, ParticleWordToFloat(0x007FFFFFu));
    EXPECT_EQ(1.0f, ParticleWordToFloat(0xFFFFFFFFu));
    EXPECT_EQ(0.0f, ParticleWordToFloat(0xFF800000u));
    // The byte is the top eight of those 23 bits, bits 15 to 22.
    EXPECT_EQ(0x55u, ParticleWordToByte(0x55u << 15));

    // Systems without a seed take the process-wide counter's next values.
    const uint32_t first = NextParticleSystemSeed();
    // The starting value can be checked only when this test runs alone; other tests may already
    // have taken seeds.
    if (testing::UnitTest::GetInstance()->test_to_run_count() == 1) {
        EXPECT_EQ(0x1338u, first);
    }
    InitialModule initial;
    ParticleSystemSettings settings;
    initial.ResetSeed(settings);
    EXPECT_EQ(first + 1, initial.random.x);
    initial.ResetSeed(settings);
    EXPECT_EQ(first + 2, initial.random.x);
    settings.randomSeed = 7;
    initial.ResetSeed(settings);
    EXPECT_EQ(ParticleRandom(7).w, initial.random.w);
}
