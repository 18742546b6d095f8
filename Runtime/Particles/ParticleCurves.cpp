/*
 * Evaluates animated particle parameters and derives closed forms from their keyframed curves. A
 * segment is read as a cubic, highest power first; short curves become a two-segment polynomial
 * for sampling, while the eight-segment form serves integrals and their ranges. Integrating
 * rewrites coefficients in place, so a form is integrated once and then answers just the matching
 * query. MinMaxCurve folds its scalar into its polynomials, so changes to scalar, state or curves
 * reach them when BuildPolynomials runs again. The colour functions blend and multiply in integer
 * arithmetic.
 */
#include "Runtime/Particles/ParticleCurves.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The cubic of the curve's segment between keys left and left + 1, in u = t - key time.
void SegmentCoefficients(const AnimationCurve<float>& curve, int left, float out[4])
{
    CurveSegmentCache<float> cache;
    curve.FillSegmentCache(cache, left, left + 1, 0.0f);
    for (int i = 0; i < 4; ++i)
        out[i] = cache.coeff[i];
}

float FirstKeyValue(const AnimationCurve<float>& curve)
{
    return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : 0.0f;
}

float Poly4(const float* c, float u)
{
    return ((c[0] * u + c[1]) * u + c[2]) * u + c[3];
}
} // namespace

// ---------------------------------------------------------------------------
// Two-segment form

void CurvePolynomial::Integrate()
{
    // Each coefficient is divided by its new exponent, u^3 by 4 and so on. One factor u stays out
    // of the stored form, so c[3] is unchanged and EvaluateIntegral multiplies by u.
    for (float* c : segments)
    {
        c[0] *= 0.25f;
        c[1] /= 3.0f;
        c[2] *= 0.5f;
    }
}

void CurvePolynomial::DoubleIntegrate()
{
    // The integral at the split needs the raw coefficients, so it is taken before the loop divides
    // them.
    const float* s0 = segments[0];
    const float p = splitTime;
    integralAtSplit = p * (s0[3] + p * (s0[2] / 2.0f + p * (s0[1] / 3.0f + p * s0[0] / 4.0f)));
    // Integrating twice divides by both new exponents: u^3 by 4 * 5 = 20, u^2 by 3 * 4 = 12, u by
    // 2 * 3 = 6, the constant by 2.
    for (float* c : segments)
    {
        c[0] /= 20.0f;
        c[1] /= 12.0f;
        c[2] /= 6.0f;
        c[3] *= 0.5f;
    }
}

float CurvePolynomial::EvaluateIntegral(float x) const
{
    // x is split into the time spent in each segment: with splitTime 0.4, x = 0.7 gives y = 0.4
    // and q = 0.3. The first term then covers the whole first segment, so no stored offset is
    // needed.
    const float y = std::min(x, splitTime);
    const float q = std::max(x - splitTime, 0.0f);
    return y * Poly4(segments[0], y) + q * Poly4(segments[1], q);
}

float CurvePolynomial::EvaluateDoubleIntegral(float x) const
{
    // The integral reached at the split acts as a constant rate from there on. A constant 2 split
    // at 0.5 gives 0.25 + 0.25 + 1 * 0.5 = 1 at x = 1.
    const float y = std::min(x, splitTime);
    const float q = std::max(x - splitTime, 0.0f);
    return y * y * Poly4(segments[0], y) + q * q * Poly4(segments[1], q) + integralAtSplit * q;
}

bool BuildCurvePolynomial(CurvePolynomial& out, const AnimationCurve<float>& curve, float s)
{
    // The reset comes first, so a curve that does not fit leaves zeros and an empty one is the
    // constant 0.
    out = CurvePolynomial();
    const int keys = curve.GetKeyCount();
    if (keys > 3)
        return false;
    // Two segments leave no room for flat stretches before the first key or after the last, so the
    // keys must span 0 to 1.
    if (keys >= 2 && (std::fabs(curve.GetKey(0).time) > 0.0001f || std::fabs(curve.GetKey(keys - 1).time - 1.0f) > 0.0001f))
        return false;
    if (keys == 0)
        return true;
    if (keys == 1)
    {
        out.segments[0][3] = out.segments[1][3] = s * curve.GetKey(0).value;
        return true;
    }
    SegmentCoefficients(curve, 0, out.segments[0]);
    // With two keys the one cubic covers 0 to 1; with three the middle key is the split, where the
    // second cubic's time restarts at 0.
    float split = 1.0f;
    if (keys == 3)
    {
        SegmentCoefficients(curve, 1, out.segments[1]);
        split = curve.GetKey(1).time;
    }
    else
        std::copy(out.segments[0], out.segments[0] + 4, out.segments[1]);
    // Scaled coefficients scale the value and its integrals alike, so users of this form must not
    // apply s again.
    for (float* c : out.segments)
        for (int i = 0; i < 4; ++i)
            c[i] *= s;
    out.splitTime = split;
    return true;
}

// ---------------------------------------------------------------------------
// Eight-segment form

void BuildCurvePolynomialN(CurvePolynomialN& out, const AnimationCurve<float>& curve, float s)
{
    out = CurvePolynomialN();
    // The last segment ends at 1.01, not 1, so that t = 1 or a slight rounding above it still
    // finds a segment. The early returns rely on this.
    out.times[0] = 1.01f;
    const int keys = curve.GetKeyCount();
    if (keys == 0)
        return;
    if (keys == 1)
    {
        out.coeff[0][3] = s * curve.GetKey(0).value;
        return;
    }
    int n = 0;
    // Adds a flat segment up to end. With eight in use it does nothing, so callers check
    // FitsPolynomialN to avoid a curve cut short.
    auto constant = [&](float value, float end) {
        if (n >= 8)
            return;
        out.coeff[n][0] = out.coeff[n][1] = out.coeff[n][2] = 0.0f;
        out.coeff[n][3] = value;
        out.times[n++] = end;
    };
    // Keys at 0.25 and 0.75 give a flat piece, a cubic and another flat piece, with times 0.25,
    // 0.75 and finally 1.01. Each cubic's u starts where the previous segment ended.
    if (curve.GetKey(0).time != 0.0f)
        constant(curve.GetKey(0).value, curve.GetKey(0).time);
    for (int i = 0; i + 1 < keys && n < 8; ++i)
    {
        SegmentCoefficients(curve, i, out.coeff[n]);
        out.times[n++] = curve.GetKey(i + 1).time;
    }
    if (curve.GetKey(keys - 1).time != 1.0f)
        constant(curve.GetKey(keys - 1).value, 1.0f);
    n = std::max(n, 1);
    out.times[n - 1] = 1.01f;
    out.segmentCount = n;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 4; ++k)
            out.coeff[i][k] *= s;
}

namespace
{
float SegmentIntegral(const float* c, float L)
{
    return L * (c[3] + L * (c[2] / 2.0f + L * (c[1] / 3.0f + L * c[0] / 4.0f)));
}

// Stores for each segment the integral of those before it. Both integrate methods call this first,
// because SegmentIntegral needs the undivided coefficients.
void AccumulateIntegralOffsets(CurvePolynomialN& p)
{
    p.integralOffsets[0] = 0.0f;
    for (int j = 1; j < p.segmentCount; ++j)
        p.integralOffsets[j] =
            p.integralOffsets[j - 1] + SegmentIntegral(p.coeff[j - 1], p.times[j - 1] - p.SegmentStart(j - 1));
}

// Takes the first segment whose end is not below t, so a border belongs to the earlier segment. A
// t past the last end, or NaN, yields -1.
int FindSegmentN(const CurvePolynomialN& p, float t)
{
    for (int i = 0; i < p.segmentCount; ++i)
        if (p.times[i] >= t)
            return i;
    return -1;
}
} // namespace

void CurvePolynomialN::Integrate()
{
    AccumulateIntegralOffsets(*this);
    for (int i = 0; i < segmentCount; ++i)
    {
        coeff[i][0] *= 0.25f;
        coeff[i][1] /= 3.0f;
        coeff[i][2] *= 0.5f;
    }
}

void CurvePolynomialN::DoubleIntegrate()
{
    AccumulateIntegralOffsets(*this);
    for (int i = 0; i < segmentCount; ++i)
    {
        coeff[i][0] /= 20.0f;
        coeff[i][1] /= 12.0f;
        coeff[i][2] /= 6.0f;
        coeff[i][3] *= 0.5f;
    }
    // This part needs the divided coefficients, so it follows the loop. Across a length L the
    // double integral gains the segment's own part plus L times the integral on entry.
    doubleIntegralOffsets[0] = 0.0f;
    for (int j = 1; j < segmentCount; ++j)
    {
        const float L = times[j - 1] - SegmentStart(j - 1);
        doubleIntegralOffsets[j] =
            L * L * Poly4(coeff[j - 1], L) + integralOffsets[j - 1] * L + doubleIntegralOffsets[j - 1];
    }
}

float CurvePolynomialN::EvaluateIntegral(float t) const
{
    const int i = FindSegmentN(*this, t);
    if (i < 0)
        return 1.0f;
    const float u = t - SegmentStart(i);
    return u * Poly4(coeff[i], u) + integralOffsets[i];
}

float CurvePolynomialN::EvaluateDoubleIntegral(float t) const
{
    const int i = FindSegmentN(*this, t);
    if (i < 0)
        return 1.0f;
    const float u = t - SegmentStart(i);
    return u * u * Poly4(coeff[i], u) + integralOffsets[i] * u + doubleIntegralOffsets[i];
}

void CurvePolynomialN::GetIntegralRange(Vector2f& range) const
{
    // Extremes of the integral lie where the integrand (its derivative) is 0.
    for (int i = 0; i < segmentCount; ++i)
    {
        // Integrate must have run: the factors 4, 3 and 2 then undo its divisions and recover the
        // curve, whose zeros are the turning points. The range is widened, not reset, so the
        // caller supplies the value at 0.
        const float start = SegmentStart(i);
        const float end = times[i];
        // Integrand of the integrated segment: d/du u (a0 u^3 + a1 u^2 + a2 u + a3).
        const float* c = coeff[i];
        float roots[3];
        const int n = SolveCubic(4.0 * c[0], 3.0 * c[1], 2.0 * c[2], c[3], roots);
        for (int k = 0; k < n; ++k)
        {
            const float t = start + roots[k];
            if (start <= t && t < end)
                ExtendRange(range, EvaluateIntegral(t));
        }
        ExtendRange(range, EvaluateIntegral(end));
    }
}

void CurvePolynomialN::GetDoubleIntegralRange(Vector2f& range) const
{
    // Samples 20 points from 0.05 to 1 instead of solving for extremes, so the range is an
    // estimate. The value at 0 is left to the caller here too.
    for (int k = 1; k <= 20; ++k)
        ExtendRange(range, EvaluateDoubleIntegral(float(k) * 0.05f));
}

// ---------------------------------------------------------------------------
// The cubic solver

namespace
{
int SolveQuadratic(float a, float b, float c, float roots[2])
{
    // A tiny a would blow up the division, so the equation is treated as linear; with b tiny as
    // well no root is reported, even if c is 0.
    if (std::fabs(a) < 0.00001f)
    {
        if (std::fabs(b) > 0.00001f)
        {
            roots[0] = -c / b;
            return 1;
        }
        return 0;
    }
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f)
        return 0;
    const float s = std::sqrt(disc);
    roots[0] = (-b + s) / (2.0f * a);
    roots[1] = (-b - s) / (2.0f * a);
    return 2;
}

// std::pow gives NaN for a negative base with a fractional exponent, so the sign is handled apart.
double CubeRoot(double v)
{
    return v < 0.0 ? -std::pow(-v, 1.0 / 3.0) : std::pow(v, 1.0 / 3.0);
}
} // namespace

int SolveCubic(double a, double b, double c, double d, float roots[3])
{
    if (std::fabs(a) < 0.0001)
        return SolveQuadratic(float(b), float(c), float(d), roots);
    // Substituting x = y - b3a removes the square term and leaves y^3 + 3 q y + 2 r = 0. The sign
    // of q^3 + r^2 then selects the method.
    const double b3a = b / (3.0 * a);
    const double q = c / (3.0 * a) - b3a * b3a;
    const double r = b3a * b3a * b3a - (c / a) * b3a / 2.0 + (d / a) / 2.0;
    double root;
    const double disc = q * q * q + r * r;
    if (disc >= 0.0)
    {
        const double s = std::sqrt(disc);
        root = CubeRoot(-r + s) + CubeRoot(-r - s) - b3a;
    }
    else
    {
        // A negative disc implies a negative q, so both square roots are defined. Rounding can
        // push the cosine just past 1, where std::acos gives NaN, hence the clamp.
        const double m = 2.0 * std::sqrt(-q);
        const double theta = std::acos(std::clamp(-r / std::sqrt(-q * q * q), -1.0, 1.0)) / 3.0;
        root = m * std::cos(theta) - b3a;
    }
    roots[0] = float(root);
    // Divide (x - root) out: a x^2 + (b + a root) x + (c + (b + a root) root).
    const float qa = float(a);
    // For x^3 - 6 x^2 + 11 x - 6 the root found is 3, which leaves x^2 - 3 x + 2 and fills the
    // other slots with 2 and 1. A double root is written twice.
    const float qb = float(b + a * root);
    const float qc = float(c + (b + a * root) * root);
    return 1 + SolveQuadratic(qa, qb, qc, roots + 1);
}

Vector2f CalculateCurveRange(const AnimationCurve<float>& curve)
{
    const int keys = curve.GetKeyCount();
    if (keys == 0)
        return Vector2f(0.0f, 0.0f);
    Vector2f range(curve.GetKey(0).value, curve.GetKey(0).value);
    for (int i = 0; i + 1 < keys; ++i)
    {
        float c[4];
        SegmentCoefficients(curve, i, c);
        const float length = curve.GetKey(i + 1).time - curve.GetKey(i).time;
        // Turning points lie where the derivative 3 c0 u^2 + 2 c1 u + c2 is 0. For 4 u - 4 u^2
        // between two keys of value 0 that is u = 0.5, so the range reaches 1.
        const float a = 3.0f * c[0], b = 2.0f * c[1], lin = c[2];
        float roots[2];
        int n = 0;
        if (std::fabs(a) < 0.00001f)
        {
            if (std::fabs(b) > 0.00001f)
            {
                roots[0] = -lin / b;
                n = 1;
            }
        }
        else
        {
            const float disc = b * b - 4.0f * a * lin;
            if (disc >= 0.0f)
            {
                const float s = std::sqrt(disc);
                roots[0] = (-b + s) / (2.0f * a);
                roots[1] = (-b - s) / (2.0f * a);
                n = 2;
            }
        }
        for (int k = 0; k < n; ++k)
            if (roots[k] >= 0.0f && roots[k] < length)
                ExtendRange(range, Poly4(c, roots[k]));
        ExtendRange(range, curve.GetKey(i + 1).value);
    }
    return range;
}

// ---------------------------------------------------------------------------
// MinMaxCurve

MinMaxCurve::MinMaxCurve() : scalar(1.0f), minMaxState(kMMCScalar), isOptimized(false)
{
    Keyframe<float> keys[2];
    keys[0].time = 0.0f;
    keys[1].time = 1.0f;
    for (Keyframe<float>& k : keys)
    {
        k.inSlope = k.outSlope = 0.0f;
        k.value = 1.0f;
    }
    maxCurve.SetKeys(keys, 2);
    keys[0].value = keys[1].value = 0.0f;
    minCurve.SetKeys(keys, 2);
}

float MinMaxCurve::Evaluate(float t, float r) const
{
    switch (minMaxState)
    {
    // r = 0 gives the minimum and r = 1 the maximum. With scalar 5 and first keys 0.2 and 0.8, r =
    // 0.5 gives 2.5.
    case kMMCTwoConstants:
        return (1.0f - r) * (scalar * FirstKeyValue(minCurve)) + r * (scalar * FirstKeyValue(maxCurve));
    case kMMCScalar:
        return scalar;
    default:
        break;
    }
    // The polynomials already contain the scalar, whereas the keyframe path further down has to
    // multiply by it.
    if (isOptimized)
    {
        // One curve is its maximum polynomial exactly, not a blend of two copies.
        const float vmax = maxPolynomial.Evaluate(t);
        if (minMaxState != kMMCTwoCurves)
            return vmax;
        const float vmin = minPolynomial.Evaluate(t);
        return (1.0f - r) * vmin + r * vmax;
    }
    // An empty curve counts as 0.
    const float v = maxCurve.GetKeyCount() > 0 ? maxCurve.Evaluate(t) * scalar : 0.0f;
    if (minMaxState == kMMCTwoCurves)
        return r * v + (1.0f - r) * (minCurve.GetKeyCount() > 0 ? minCurve.Evaluate(t) * scalar : 0.0f);
    return v;
}

namespace
{
float WithinBound(float v, float bound)
{
    return std::isfinite(v) ? std::clamp(v, -bound, bound) : 0.0f;
}

void KeepCurveWithinRange(AnimationCurve<float>& curve)
{
    std::vector<Keyframe<float>> keys;
    bool changed = false;
    for (int i = 0; i < curve.GetKeyCount(); ++i)
    {
        Keyframe<float> k = curve.GetKey(i);
        // The negated comparisons also drop a NaN time, which fails them all. The gap counts from
        // the last kept key: of times 0, 0.00005 and 0.00012 the second goes and the third stays.
        if (!(k.time >= kParticleKeyTimes[0] && k.time <= kParticleKeyTimes[1]) ||
            (!keys.empty() && !(k.time >= keys.back().time + kMinParticleKeyGap)))
        {
            changed = true;
            continue;
        }
        const Keyframe<float> read = k;
        k.value = WithinBound(k.value, kMaxParticleKeyValue);
        k.inSlope = WithinBound(k.inSlope, kMaxParticleKeyValue);
        k.outSlope = WithinBound(k.outSlope, kMaxParticleKeyValue);
        // Comparing bytes with the key as read catches a change in any field, so an unaltered
        // curve is not set again.
        changed = changed || std::memcmp(&k, &read, sizeof k) != 0;
        keys.push_back(k);
    }
    if (changed)
        curve.SetKeys(keys.data(), int(keys.size()));
}
} // namespace

void MinMaxCurve::KeepWithinRange()
{
    // A form that is none of the four would be sampled as none of them.
    if (minMaxState < kMMCScalar || minMaxState > kMMCTwoConstants)
        minMaxState = kMMCScalar;
    // On reading this precedes BuildPolynomials, which bakes the scalar and the keys into
    // coefficients.
    scalar = WithinBound(scalar, kMaxParticleScalar);
    KeepCurveWithinRange(maxCurve);
    KeepCurveWithinRange(minCurve);
}

bool MinMaxCurve::BuildPolynomials()
{
    // Both forms must fit before either is used; otherwise isOptimized is false and Evaluate reads
    // the keyframes. With one curve the minimum form repeats the maximum.
    bool ok = BuildCurvePolynomial(maxPolynomial, maxCurve, scalar);
    if (ok)
    {
        const bool two = minMaxState == kMMCTwoCurves || minMaxState == kMMCTwoConstants;
        ok = BuildCurvePolynomial(minPolynomial, two ? minCurve : maxCurve, scalar);
    }
    isOptimized = ok;
    return ok;
}

Vector2f MinMaxCurve::GetRange() const
{
    Vector2f range = CalculateCurveRange(maxCurve);
    if (minMaxState == kMMCTwoCurves || minMaxState == kMMCTwoConstants)
    {
        const Vector2f other = CalculateCurveRange(minCurve);
        ExtendRange(range, other.x);
        ExtendRange(range, other.y);
    }
    // A negative scalar swaps the ends: 0 to 1 times -2 gives a = 0 and b = -2, returned as (-2,
    // 0).
    const float a = range.x * scalar, b = range.y * scalar;
    return Vector2f(std::min(a, b), std::max(a, b));
}

namespace
{
bool CurveFitsN(const AnimationCurve<float>& curve)
{
    const int keys = curve.GetKeyCount();
    if (keys < 2)
        return true;
    // Must count as BuildCurvePolynomialN builds: one cubic between neighbouring keys plus a flat
    // piece at an end without a key. Nine keys from 0 to 1 need exactly 8.
    const int segments = (keys - 1) + (curve.GetKey(0).time != 0.0f ? 1 : 0) + (curve.GetKey(keys - 1).time != 1.0f ? 1 : 0);
    return segments <= 8;
}
} // namespace

bool MinMaxCurve::FitsPolynomialN() const
{
    if (!CurveFitsN(maxCurve))
        return false;
    if (minMaxState == kMMCTwoCurves || minMaxState == kMMCTwoConstants)
        return CurveFitsN(minCurve);
    return true;
}

void MinMaxCurve::BuildPolynomialN(CurvePolynomialN& maxForm, CurvePolynomialN& minForm, float scale) const
{
    const bool two = minMaxState == kMMCTwoCurves || minMaxState == kMMCTwoConstants;
    if (minMaxState == kMMCScalar || minMaxState == kMMCTwoConstants)
    {
        // Constants integrate as one flat segment each.
        maxForm = CurvePolynomialN();
        maxForm.times[0] = 1.01f;
        minForm = maxForm;
        maxForm.coeff[0][3] = scale * (minMaxState == kMMCScalar ? scalar : scalar * FirstKeyValue(maxCurve));
        minForm.coeff[0][3] = scale * (minMaxState == kMMCScalar ? scalar : scalar * FirstKeyValue(minCurve));
        return;
    }
    BuildCurvePolynomialN(maxForm, maxCurve, scale * scalar);
    BuildCurvePolynomialN(minForm, two ? minCurve : maxCurve, scale * scalar);
}

Vector2f MinMaxCurve::GetIntegralRange() const
{
    CurvePolynomialN maxForm, minForm;
    BuildPolynomialN(maxForm, minForm, 1.0f);
    maxForm.Integrate();
    minForm.Integrate();
    // An integral starts at 0, so 0 belongs to the range whatever the curve does. The forms are
    // local, so the sampling polynomials stay as they were.
    Vector2f range(0.0f, 0.0f);
    maxForm.GetIntegralRange(range);
    minForm.GetIntegralRange(range);
    return range;
}

Vector2f MinMaxCurve::GetDoubleIntegralRange() const
{
    CurvePolynomialN maxForm, minForm;
    BuildPolynomialN(maxForm, minForm, 1.0f);
    maxForm.DoubleIntegrate();
    minForm.DoubleIntegrate();
    Vector2f range(0.0f, 0.0f);
    maxForm.GetDoubleIntegralRange(range);
    minForm.GetDoubleIntegralRange(range);
    return range;
}

// ---------------------------------------------------------------------------
// Colours

ColorRGBA32 BlendColor32(ColorRGBA32 from, ColorRGBA32 to, uint32_t r8)
{
    ColorRGBA32 out;
    // An r8 of 0 gives from exactly, but 255 stops short of to: from 0 to 255 it yields 255 * 255
    // / 256 = 254.
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(int(from[i]) + (int(r8) * (int(to[i]) - int(from[i]))) / 256);
    return out;
}

ColorRGBA32 MultiplyColor32(ColorRGBA32 c, ColorRGBA32 k)
{
    ColorRGBA32 out;
    // Adding 1 to k lets 255 leave c unchanged while 0 still gives 0; c = 255 with k = 128 gives
    // 255 * 129 >> 8 = 128.
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t((uint32_t(c[i]) * (uint32_t(k[i]) + 1u)) >> 8);
    return out;
}

ColorRGBA32 EvaluateOptimizedGradient(const OptimizedGradient& g, float t)
{
    if (g.count <= 1)
        return g.count == 1 ? g.color[0] : ColorRGBA32(255, 255, 255, 255);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    // Time becomes 16-bit fixed point, held between the first and last key so the end colours
    // extend outwards. T is then never below time[k - 1], and the unsigned difference cannot wrap.
    uint32_t T = uint32_t(t * 65535.0f + 0.5f);
    T = std::clamp(T, g.time[0], g.time[g.count - 1]);
    int k = 1;
    while (k < g.count - 1 && g.time[k] < T)
        ++k;
    // f is the position between the two keys in 256ths; the cap at 256 keeps the blend from
    // passing c1. From 0 to 200, f = 128 gives 100.
    const uint32_t f = uint32_t((uint64_t(T - g.time[k - 1]) * g.rcp[k]) >> 16);
    ColorRGBA32 out;
    for (int i = 0; i < 4; ++i)
    {
        const int c0 = g.color[k - 1][i], c1 = g.color[k][i];
        out[i] = uint8_t(std::clamp(c0 + (((c1 - c0) * int(std::min(f, 256u))) >> 8), 0, 255));
    }
    return out;
}

ColorRGBA32 MinMaxGradient::Evaluate(float t, uint32_t r8) const
{
    ColorRGBA32 a, b;
    switch (minMaxState)
    {
    case kMMGColor:
        return maxColor;
    case kMMGGradient:
        EvaluateGradientColor32(a, maxGradient, t);
        return a;
    case kMMGTwoColors:
        return BlendColor32(minColor, maxColor, r8);
    default:
        EvaluateGradientColor32(a, minGradient, t);
        EvaluateGradientColor32(b, maxGradient, t);
        return BlendColor32(a, b, r8);
    }
}

void MinMaxGradient::Prepare(OptimizedGradient& maxForm, OptimizedGradient& minForm) const
{
    maxForm.Build(maxGradient);
    // Unless two gradients are in use, the minimum form stays as the caller passed it and must not
    // be read.
    if (minMaxState == kMMGTwoGradients)
        minForm.Build(minGradient);
}
