#pragma once
// Animated particle parameters: a float over normalized time (MinMaxCurve) or
// a colour (MinMaxGradient), each a constant, a curve, or a random blend of
// two. Curves keep a two-segment polynomial form for per-particle evaluation
// and offer an eight-segment form for closed-form integration.
#include <cstdint>
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Vector2.h"

enum MinMaxCurveState : int16_t
{
    kMMCScalar = 0,
    kMMCCurve = 1,
    kMMCTwoCurves = 2,
    kMMCTwoConstants = 3,
};

// Two cubic segments; coefficients c3, c2, c1, c0 (scalar folded in).
struct CurvePolynomial
{
    float segments[2][4] = {};
    float splitTime = 1.0f;
    float integralAtSplit = 0.0f;

    float Evaluate(float t) const
    {
        const float* c = segments[0];
        if (t > splitTime)
        {
            c = segments[1];
            t -= splitTime;
        }
        return ((c[0] * t + c[1]) * t + c[2]) * t + c[3];
    }
    // The antiderivatives (no constant) in place.
    void Integrate();
    void DoubleIntegrate();
    // After Integrate / DoubleIntegrate: the integral values at x.
    float EvaluateIntegral(float x) const;
    float EvaluateDoubleIntegral(float x) const;
};

// Up to eight cubic segments, each in u = t - its start.
struct CurvePolynomialN
{
    float coeff[8][4] = {};
    float integralOffsets[8] = {};
    float doubleIntegralOffsets[8] = {};
    float times[8] = {};
    int segmentCount = 1;

    float SegmentStart(int i) const { return i == 0 ? 0.0f : times[i - 1]; }
    void Integrate();
    void DoubleIntegrate();
    // After Integrate: the integral at t; after DoubleIntegrate: the double integral.
    float EvaluateIntegral(float t) const;
    float EvaluateDoubleIntegral(float t) const;
    void GetIntegralRange(Vector2f& range) const;
    void GetDoubleIntegralRange(Vector2f& range) const;
};

// What a particle curve read from a file may hold: its scalar within
// ±kMaxParticleScalar (the longest lifetime), its keys' values and slopes
// within ±kMaxParticleKeyValue, at times within kParticleKeyTimes (a
// particle's normalized age is 0 to 1; a key far outside it makes its slope
// reach far) at least kMinParticleKeyGap apart in ascending order. Products of three such curves (a size through the
// size modules) and their integrals over a lifetime stay finite in float.
const float kMaxParticleScalar = 1e8f;
const float kMaxParticleKeyValue = 1e4f;
const float kMinParticleKeyGap = 1e-4f;
const float kParticleKeyTimes[2] = {-1.0f, 2.0f};

// a x^3 + b x^2 + c x + d = 0: the number of real roots written (0 to 3).
int SolveCubic(double a, double b, double c, double d, float roots[3]);

// The value range of a curve over its keys; an empty curve is 0.
Vector2f CalculateCurveRange(const AnimationCurve<float>& curve);

class MinMaxCurve
{
  public:
    MinMaxCurve();

    static const char* GetTypeString() { return "MinMaxCurve"; }

    float Evaluate(float t, float r = 1.0f) const;
    float EvaluateMax(float t) const { return isOptimized ? maxPolynomial.Evaluate(t) : Evaluate(t, 1.0f); }
    bool BuildPolynomials();
    // Brings a read curve into the range above: a scalar that is not finite
    // becomes 0, keys that are not finite or too close to the previous one
    // are dropped, values and slopes are clamped.
    void KeepWithinRange();
    bool IsOptimized() const { return isOptimized; }
    // Range of the values the curve can take (scalar included).
    Vector2f GetRange() const;
    bool FitsPolynomialN() const;
    // The N forms of the max and min curves, scaled by scale.
    void BuildPolynomialN(CurvePolynomialN& maxForm, CurvePolynomialN& minForm, float scale) const;
    Vector2f GetIntegralRange() const;
    Vector2f GetDoubleIntegralRange() const;

    static Vector2f RangeToUnit(float a, float b) { return Vector2f(1.0f / (b - a), -a / (b - a)); }

    int16_t GetState() const { return minMaxState; }
    void SetState(int16_t state) { minMaxState = state; }
    float GetScalar() const { return scalar; }
    void SetScalar(float value) { scalar = value; }
    AnimationCurve<float>& GetMaxCurve() { return maxCurve; }
    AnimationCurve<float>& GetMinCurve() { return minCurve; }
    const AnimationCurve<float>& GetMaxCurve() const { return maxCurve; }
    const AnimationCurve<float>& GetMinCurve() const { return minCurve; }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(scalar, "scalar");
        transfer.Transfer(maxCurve, "maxCurve");
        transfer.Transfer(minCurve, "minCurve");
        transfer.TransferWithTypeString(minMaxState, "minMaxState", "SInt16");
        transfer.AlignField();
        if constexpr (TransferFunction::IsReading())
        {
            KeepWithinRange();
            BuildPolynomials();
        }
    }

    CurvePolynomial maxPolynomial;
    CurvePolynomial minPolynomial;

  private:
    float scalar;
    int16_t minMaxState;
    bool isOptimized;
    AnimationCurve<float> maxCurve;
    AnimationCurve<float> minCurve;
};

inline void ExtendRange(Vector2f& range, float v)
{
    if (v < range.x)
        range.x = v;
    if (v > range.y)
        range.y = v;
}

// Builds the two-segment form of curve with scale s; false when it does not fit.
bool BuildCurvePolynomial(CurvePolynomial& out, const AnimationCurve<float>& curve, float s);
void BuildCurvePolynomialN(CurvePolynomialN& out, const AnimationCurve<float>& curve, float s);

enum MinMaxGradientState : int16_t
{
    kMMGColor = 0,
    kMMGGradient = 1,
    kMMGTwoColors = 2,
    kMMGTwoGradients = 3,
};

class MinMaxGradient
{
  public:
    MinMaxGradient() : minColor(0xFFFFFFFFu), maxColor(0xFFFFFFFFu), minMaxState(kMMGColor) {}

    static const char* GetTypeString() { return "MinMaxGradient"; }

    ColorRGBA32 Evaluate(float t, uint32_t r8) const;
    // The fast forms of the gradients in use, before many evaluations.
    void Prepare(OptimizedGradient& maxForm, OptimizedGradient& minForm) const;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(maxGradient, "maxGradient");
        transfer.Transfer(minGradient, "minGradient");
        transfer.Transfer(minColor, "minColor");
        transfer.Transfer(maxColor, "maxColor");
        transfer.TransferWithTypeString(minMaxState, "minMaxState", "SInt16");
        transfer.AlignField();
    }

    GradientNEW maxGradient;
    GradientNEW minGradient;
    ColorRGBA32 minColor;
    ColorRGBA32 maxColor;
    int16_t minMaxState;
};

// Per channel from + (r8 (to - from)) / 256, truncated towards zero.
ColorRGBA32 BlendColor32(ColorRGBA32 from, ColorRGBA32 to, uint32_t r8);
// The optimized table's colour at t (clamped to [0, 1]).
ColorRGBA32 EvaluateOptimizedGradient(const OptimizedGradient& gradient, float t);
// ((c + 1) x k) >> 8 per channel.
ColorRGBA32 MultiplyColor32(ColorRGBA32 c, ColorRGBA32 k);
