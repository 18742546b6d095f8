#pragma once
// The module loops over particle ranges pick their curve and gradient
// evaluation once per call: a loop of its own for each form, so no particle
// tests a mode. Every form gives exactly what MinMaxCurve::Evaluate and the
// colour modules' gradient evaluation give.
#include <cstdint>
#include <cstring>
#include <type_traits>
#include "Runtime/Particles/ParticleCurves.h"

enum class CurveLoop
{
    kConstant,         // state 0: the scalar, no time, no random
    kTwoConstants,     // state 3: a random blend of two constants
    kMaxPolynomial,    // one optimized curve: the maximum polynomial only
    kBlendedPolynomial, // state 2 optimized: both polynomials, blended
    kGeneral,          // the full evaluation
};

struct CurveSampler
{
    explicit CurveSampler(const MinMaxCurve& c) : curve(c), lo(c.GetScalar()), hi(c.GetScalar())
    {
        switch (c.GetState())
        {
        case kMMCScalar:
            loop = CurveLoop::kConstant;
            break;
        case kMMCTwoConstants:
            loop = CurveLoop::kTwoConstants;
            lo = c.GetScalar() * FirstKey(c.GetMinCurve());
            hi = c.GetScalar() * FirstKey(c.GetMaxCurve());
            break;
        default:
            loop = !c.IsOptimized()                   ? CurveLoop::kGeneral
                   : c.GetState() == kMMCTwoCurves ? CurveLoop::kBlendedPolynomial
                                                     : CurveLoop::kMaxPolynomial;
            break;
        }
    }
    static float FirstKey(const AnimationCurve<float>& k) { return k.GetKeyCount() > 0 ? k.GetKey(0).value : 0.0f; }

    const MinMaxCurve& curve;
    CurveLoop loop;
    float lo, hi;
};

constexpr bool CurveLoopNeedsTime(CurveLoop l)
{
    return l != CurveLoop::kConstant && l != CurveLoop::kTwoConstants;
}

constexpr bool CurveLoopNeedsRandom(CurveLoop l)
{
    return l != CurveLoop::kConstant && l != CurveLoop::kMaxPolynomial;
}

// The curve's value; time() and random() are called only when the form reads them.
template <CurveLoop L, class Time, class Random>
inline float SampleCurve(const CurveSampler& s, Time&& time, Random&& random)
{
    if constexpr (L == CurveLoop::kConstant)
        return s.lo;
    else if constexpr (L == CurveLoop::kTwoConstants)
    {
        const float r = random();
        return (1.0f - r) * s.lo + r * s.hi;
    }
    else if constexpr (L == CurveLoop::kMaxPolynomial)
        return s.curve.maxPolynomial.Evaluate(time());
    else if constexpr (L == CurveLoop::kBlendedPolynomial)
    {
        const float t = time();
        const float r = random();
        const float vmax = s.curve.maxPolynomial.Evaluate(t);
        const float vmin = s.curve.minPolynomial.Evaluate(t);
        return (1.0f - r) * vmin + r * vmax;
    }
    else
    {
        const float t = time();
        return s.curve.Evaluate(t, random());
    }
}

template <CurveLoop L> using CurveLoopTag = std::integral_constant<CurveLoop, L>;

// Runs body(CurveLoopTag<form>{}) with the sampler's form as a constant.
template <class Body> inline void DispatchCurveLoop(CurveLoop loop, Body&& body)
{
    switch (loop)
    {
    case CurveLoop::kConstant:
        return body(CurveLoopTag<CurveLoop::kConstant>{});
    case CurveLoop::kTwoConstants:
        return body(CurveLoopTag<CurveLoop::kTwoConstants>{});
    case CurveLoop::kMaxPolynomial:
        return body(CurveLoopTag<CurveLoop::kMaxPolynomial>{});
    case CurveLoop::kBlendedPolynomial:
        return body(CurveLoopTag<CurveLoop::kBlendedPolynomial>{});
    default:
        return body(CurveLoopTag<CurveLoop::kGeneral>{});
    }
}

