#pragma once
// Whole-curve edits: range cuts, loop keys, rotation continuity and building
// vector and rotation curves from per-component float curves.
#include <cmath>
#include "Runtime/Animation/AnimationCurve.h"

// Keys a curve evaluates on without overflow: finite times within
// ±kMaxKeyTime in ascending order, values within ±kMaxKeyValue, slopes within
// the same bound or +infinity (which steps the segment). What the clip
// reader keeps and a script may set.
const float kMaxKeyTime = 1e7f;
const float kMaxKeyValue = 1e15f;
template <class T>
bool KeysAreSound(const AnimationCurve<T>& curve);
// Every component of a key's value is a finite number.
inline bool IsFiniteValue(float v)
{
    return std::isfinite(v);
}
template <class T>
bool IsFiniteValue(const T& v)
{
    for (int i = 0; i < curve_detail::ComponentCount<T>(); ++i)
        if (!std::isfinite(curve_detail::Component(v, i)))
            return false;
    return true;
}

template <class T>
int FindNearestKeyIndex(const AnimationCurve<T>& curve, float time);
// A key at the time, on the segment between the two keys.
template <class T>
Keyframe<T> InterpolateKey(const Keyframe<T>& k0, const Keyframe<T>& k1, float time);
// The source between start and end, shifted so that start becomes 0; false
// (destination untouched) when the source has fewer than two keys, either
// bound is not finite or the clamped range is shorter than 0.001.
template <class T>
bool CopyKeyRange(const AnimationCurve<T>& source, AnimationCurve<T>& destination, float start, float end);
template <class T>
void AddLoopKey(AnimationCurve<T>& curve, float time);
template <class T>
void SmoothKeyTangentsLooped(AnimationCurve<T>& curve, int index, float bias);
// v / s per component, zero when |s| <= 1e-5.
template <class T>
T SafeDivide(const T& v, float s);
// Keeps neighbouring rotation keys in one hemisphere.
void EnsureContinuity(AnimationCurveQuat& curve);
void AlignLoopKey(AnimationCurveQuat& curve);
// Writes the float curve into component (0 x, 1 y, 2 z, 3 w) of the target.
template <class T>
AnimationCurve<T>& CombineComponentCurve(const AnimationCurveFloat& source, int component, AnimationCurve<T>& target);
