/*
 * Works on whole keys of a curve: cuts out a time range, closes a loop, fixes quaternion signs,
 * and merges float curves into a vector or rotation curve. InterpolateKey is the shared core,
 * making a key with value and slopes between two neighbours; range copying and merging both build
 * their new keys with it. Lookups by time use binary search and so need ascending key times, which
 * KeysAreSound checks. Keys written directly through the container or GetKey require the curve's
 * segment caches to be invalidated afterwards, or evaluation could use coefficients of the old
 * keys.
 */
#include "Runtime/Animation/AnimationCurveUtility.h"
#include <algorithm>
#include <cmath>
#include <limits>

using namespace curve_detail;

namespace
{
// As a slope, +infinity marks a stepped segment that holds its left value.
const float kInf = std::numeric_limits<float>::infinity();
const float kRangeTolerance = 0.001f;
const float kComponentTolerance = 2e-6f;

// Index of the first key at or after time, or the key count when all keys are earlier.
template <class T>
int LowerBound(const AnimationCurve<T>& curve, float time)
{
    const auto& keys = curve.GetKeyContainer();
    return int(std::lower_bound(keys.begin(), keys.end(), time,
                                [](const Keyframe<T>& k, float t) { return k.time < t; }) - keys.begin());
}
} // namespace

template <class T>
int FindNearestKeyIndex(const AnimationCurve<T>& curve, float time)
{
    const int count = curve.GetKeyCount();
    const int p = LowerBound(curve, time);
    if (p >= count)
        return count - 1;
    const int q = std::max(p - 1, 0);
    return std::fabs(curve.GetKey(p).time - time) < std::fabs(curve.GetKey(q).time - time) ? p : q;
}

template <class T>
Keyframe<T> InterpolateKey(const Keyframe<T>& k0, const Keyframe<T>& k1, float time)
{
    Keyframe<T> out;
    out.time = time;
    const float dx = k1.time - k0.time;
    const float t = (time - k0.time) / dx;
    // Outside the segment the nearer end's value is held with flat slopes, while the key keeps the
    // requested time. The small margin lets rounding at the ends through.
    if (t < -1e-5f || t > 1.00001f)
    {
        out.value = t < 0.0f ? k0.value : k1.value;
        out.inSlope = out.outSlope = Zero<T>();
        return out;
    }
    const float t2 = t * t, t3 = t2 * t;
    bool anyStep = false;
    for (int i = 0; i < ComponentCount<T>(); ++i)
    {
        const float v0 = Component(k0.value, i), v1 = Component(k1.value, i);
        const float m0 = Component(k0.outSlope, i), m1 = Component(k1.inSlope, i);
        // A step must bypass the polynomial, where an infinite slope times a zero weight would
        // give NaN. Both new slopes are infinite too, so the halves of a split step still step.
        if (m0 == kInf || m1 == kInf)
        {
            anyStep = true;
            Component(out.value, i) = v0;
            Component(out.inSlope, i) = Component(out.outSlope, i) = kInf;
            continue;
        }
        // The derivative is by t, so dividing it by dx gives the slope per unit of time. From
        // value 0 to 1 over dx = 2 with flat slopes, t = 0.5 gives d = 1.5, slope 0.75 and value
        // 0.5.
        const float d = v0 * (6 * t2 - 6 * t) + dx * m0 * (3 * t2 - 4 * t + 1) + dx * m1 * (3 * t2 - 2 * t) +
                        v1 * (-6 * t2 + 6 * t);
        const float slope = dx > 1.7453293e-7f ? d / dx : 5729578.0f;
        Component(out.inSlope, i) = Component(out.outSlope, i) = slope;
        Component(out.value, i) = (3 * t2 - 2 * t3) * v1 + dx * m1 * (t3 - t2) + dx * m0 * (t + t3 - 2 * t2) +
                                  v0 * (2 * t3 - 3 * t2 + 1);
    }
    // A rotation steps as a whole.
    if constexpr (std::is_same_v<T, Quaternionf>)
        if (anyStep)
            out.value = k0.value;
    return out;
}

// NaN fails both comparisons of inRange and is therefore rejected. Slopes may be +infinity but not
// -infinity, equal neighbouring times pass, and an empty curve is sound.
template <class T>
bool KeysAreSound(const AnimationCurve<T>& curve)
{
    const auto inRange = [](float v, float bound) { return v >= -bound && v <= bound; };
    const auto slopeInRange = [&](float v) { return v == kInf || inRange(v, kMaxKeyValue); };
    float previous = -kInf;
    for (int i = 0; i < curve.GetKeyCount(); ++i)
    {
        const Keyframe<T>& key = curve.GetKey(i);
        if (!inRange(key.time, kMaxKeyTime) || key.time < previous)
            return false;
        for (int c = 0; c < ComponentCount<T>(); ++c)
            if (!inRange(Component(key.value, c), kMaxKeyValue) || !slopeInRange(Component(key.inSlope, c)) ||
                !slopeInRange(Component(key.outSlope, c)))
                return false;
        previous = key.time;
    }
    return true;
}

// Expects start before end. On false the destination is untouched; on success its keys are
// replaced but its wrap modes stay. With keys at 0, 1, 2 and 3, the range 0.5 to 2.25 gives i = 1
// and j = 3, so keys 1 and 2 are kept between two interpolated ends, and the new times are 0, 0.5,
// 1.5 and 1.75.
template <class T>
bool CopyKeyRange(const AnimationCurve<T>& source, AnimationCurve<T>& destination, float start, float end)
{
    if (source.GetKeyCount() < 2 || !std::isfinite(start) || !std::isfinite(end))
        return false;
    const auto range = source.GetRange();
    const float s = std::clamp(start, range.first, range.second);
    const float e = std::clamp(end, range.first, range.second);
    if (std::fabs(s - e) < kRangeTolerance)
        return false;
    int i = FindNearestKeyIndex(source, s);
    int j = FindNearestKeyIndex(source, e);
    auto onCurve = [&source](float time) {
        const int left = std::max(source.FindIndex(time), 0);
        return InterpolateKey(source.GetKey(left), source.GetKey(left + 1), time);
    };
    Keyframe<T> first, last;
    // A key this close to the cut is reused with its own slopes, and i moves past it so that the
    // loop below does not copy it twice.
    if (std::fabs(s - source.GetKey(i).time) < kRangeTolerance)
    {
        first = source.GetKey(i);
        ++i;
    }
    else
    {
        first = onCurve(s);
        if (s > source.GetKey(i).time)
            ++i;
    }
    if (std::fabs(e - source.GetKey(j).time) < kRangeTolerance)
        last = source.GetKey(j);
    else
    {
        last = onCurve(e);
        // j is the exclusive end of the inner keys, so it advances when the nearest key lies
        // before the cut.
        if (e > source.GetKey(j).time)
            ++j;
    }
    dynamic_array<Keyframe<T>> keys(kMemDynamicArray);
    keys.push_back(first);
    for (int k = i; k < j; ++k)
        keys.push_back(source.GetKey(k));
    keys.push_back(last);
    // Shifts by the requested start, not the clamped one: a start of -1 on a curve beginning at 0
    // puts the first key at 1.
    for (Keyframe<T>& key : keys)
        key.time -= start;
    destination.GetKeyContainer().assign(keys.begin(), keys.end());
    destination.InvalidateCache();
    return true;
}

// Gives zero for a divisor within 1e-5 of 0, so keys at nearly the same time yield a flat slope
// instead of a huge one.
template <class T>
T SafeDivide(const T& v, float s)
{
    T out = Zero<T>();
    if (std::fabs(s) > 1e-5f)
        for (int i = 0; i < ComponentCount<T>(); ++i)
            Component(out, i) = Component(v, i) / s;
    return out;
}

template <class T>
void SmoothKeyTangentsLooped(AnimationCurve<T>& curve, int index, float bias)
{
    const int n = curve.GetKeyCount();
    if (n < 2)
        return;
    const int previous = index == 0 ? n - 2 : index - 1;
    const int next = index == n - 1 ? 1 : index + 1;
    const Keyframe<T>& key = curve.GetKey(index);
    auto slope = [&](const Keyframe<T>& a, const Keyframe<T>& b) {
        T diff;
        for (int i = 0; i < ComponentCount<T>(); ++i)
            Component(diff, i) = Component(b.value, i) - Component(a.value, i);
        return SafeDivide(diff, b.time - a.time);
    };
    const T left = slope(curve.GetKey(previous), key);
    const T right = slope(key, curve.GetKey(next));
    T s;
    // Bias 0 averages both sides, 1 takes the left slope alone and -1 the right; 0.5 weighs them
    // 0.75 to 0.25.
    for (int i = 0; i < ComponentCount<T>(); ++i)
        Component(s, i) = (1.0f + bias) * 0.5f * Component(left, i) + (1.0f - bias) * 0.5f * Component(right, i);
    curve.GetKey(index).inSlope = s;
    curve.GetKey(index).outSlope = s;
    curve.InvalidateCache();
}

// The new key repeats the first key's value and becomes the closing key only if time lies after
// the last key. It goes in before the smoothing, which picks neighbours from the key count.
template <class T>
void AddLoopKey(AnimationCurve<T>& curve, float time)
{
    if (curve.GetKeyCount() < 2)
        return;
    Keyframe<T> key(time, curve.GetKey(0).value);
    key.inSlope = key.outSlope = curve.GetKey(0).outSlope;
    curve.InsertKey(key);
    SmoothKeyTangentsLooped(curve, 0, 0.0f);
    SmoothKeyTangentsLooped(curve, curve.GetKeyCount() - 1, 0.0f);
}

// q and -q are the same rotation, but interpolating components between opposite signs takes the
// long way round. A key is negated when its dot product with the one before is negative.
void EnsureContinuity(AnimationCurveQuat& curve)
{
    const int n = curve.GetKeyCount();
    if (n < 2)
        return;
    Quaternionf previous = curve.GetKey(n - 1).value;
    for (int i = 0; i < n; ++i)
    {
        Quaternionf& value = curve.GetKey(i).value;
        if (Dot(previous, value) < 0.0f)
            value = -value;
        // Stored after the flip, so the next key is compared with the sign actually kept.
        previous = value;
    }
    // Slopes computed from the old signs no longer fit, so they are rebuilt once all the values
    // are settled.
    for (int i = 0; i < n; ++i)
        curve.SmoothKeyTangents(i, 0.0f);
}

void AlignLoopKey(AnimationCurveQuat& curve)
{
    const int n = curve.GetKeyCount();
    if (n < 2)
        return;
    // Matches the last key's sign to its predecessor's, then recomputes that key's slopes, as they
    // depend on its sign.
    Quaternionf& last = curve.GetKey(n - 1).value;
    if (Dot(last, curve.GetKey(n - 2).value) < 0.0f)
        last = -last;
    SmoothKeyTangentsLooped(curve, n - 1, 0.0f);
}

// Writes source into component c of target, called once per component. If x has keys at 0 and 1
// and y at 0, 0.5 and 1, merging y adds a key at 0.5 with x interpolated, then sets y on all three
// keys.
template <class T>
AnimationCurve<T>& CombineComponentCurve(const AnimationCurveFloat& source, int c, AnimationCurve<T>& target)
{
    if (c == 0)
    {
        target.SetPreWrapFromWrapMode(source.GetPreWrapAsWrapMode());
        target.SetPostWrapFromWrapMode(source.GetPostWrapAsWrapMode());
    }
    auto& keys = target.GetKeyContainer();
    // The first non-empty source defines the keys; the other components stay zero until their own
    // curves are merged.
    if (keys.empty())
    {
        for (int k = 0; k < source.GetKeyCount(); ++k)
        {
            const KeyframeFloat& from = source.GetKey(k);
            Keyframe<T> key;
            key.time = from.time;
            key.value = key.inSlope = key.outSlope = Zero<T>();
            Component(key.value, c) = from.value;
            Component(key.inSlope, c) = from.inSlope;
            Component(key.outSlope, c) = from.outSlope;
            keys.push_back(key);
        }
        target.InvalidateCache();
        return target;
    }
    // Union of key times.
    int hint = 0;
    for (int k = 0; k < source.GetKeyCount(); ++k)
    {
        const float t = source.GetKey(k).time;
        // One key forms no segment to search, so its constant value is copied to the new time.
        // InsertKey refuses a time already present.
        if (target.GetKeyCount() == 1)
        {
            Keyframe<T> copy = target.GetKey(0);
            copy.time = t;
            target.InsertKey(copy);
            continue;
        }
        hint = target.FindSegmentIndex(hint, t);
        const Keyframe<T>& left = target.GetKey(hint);
        const Keyframe<T>& right = target.GetKey(hint + 1);
        if (std::fabs(t - left.time) > kComponentTolerance && std::fabs(t - right.time) > kComponentTolerance)
        {
            // Built as a local copy before insertion, which can move the keys that left and right
            // refer to.
            const Keyframe<T> key = InterpolateKey(left, right, t);
            target.InsertKey(key);
            hint = 0;
        }
    }
    // The component's values at every target key.
    int sourceHint = 0;
    for (int k = 0; k < target.GetKeyCount(); ++k)
    {
        Keyframe<T>& key = target.GetKey(k);
        KeyframeFloat from(key.time, 0.0f);
        if (source.GetKeyCount() >= 2)
        {
            sourceHint = source.FindSegmentIndex(sourceHint, key.time);
            const KeyframeFloat& left = source.GetKey(sourceHint);
            const KeyframeFloat& right = source.GetKey(sourceHint + 1);
            // Near a source key the key itself is copied, keeping separate in and out slopes;
            // InterpolateKey would give both the same slope.
            if (std::fabs(key.time - left.time) <= kComponentTolerance)
                from = left;
            else if (std::fabs(key.time - right.time) <= kComponentTolerance)
                from = right;
            else
                from = InterpolateKey(left, right, key.time);
        }
        else if (source.GetKeyCount() == 1)
            from.value = source.GetKey(0).value;
        Component(key.value, c) = from.value;
        Component(key.inSlope, c) = from.inSlope;
        Component(key.outSlope, c) = from.outSlope;
    }
    target.InvalidateCache();
    return target;
}

// The template bodies live in this .cpp, so a value type other callers need must be instantiated
// here.
#define INSTANTIATE(T)                                                                                   \
    template bool KeysAreSound(const AnimationCurve<T>&);                                                \
    template int FindNearestKeyIndex(const AnimationCurve<T>&, float);                                   \
    template Keyframe<T> InterpolateKey(const Keyframe<T>&, const Keyframe<T>&, float);                  \
    template bool CopyKeyRange(const AnimationCurve<T>&, AnimationCurve<T>&, float, float);              \
    template void AddLoopKey(AnimationCurve<T>&, float);                                                 \
    template void SmoothKeyTangentsLooped(AnimationCurve<T>&, int, float);
INSTANTIATE(float)
INSTANTIATE(Vector3f)
INSTANTIATE(Quaternionf)
#undef INSTANTIATE
template Vector3f SafeDivide(const Vector3f&, float);
template Quaternionf SafeDivide(const Quaternionf&, float);
template AnimationCurveVec3& CombineComponentCurve(const AnimationCurveFloat&, int, AnimationCurveVec3&);
template AnimationCurveQuat& CombineComponentCurve(const AnimationCurveFloat&, int, AnimationCurveQuat&);
