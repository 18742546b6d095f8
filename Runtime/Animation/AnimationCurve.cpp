/*
 * Evaluates and edits keyframe curves whose keys are kept sorted by time, each pair of
 * neighbouring keys forming one cubic segment. A sample is first looked up in a cached segment; on
 * a miss, the wrap mode picks a time inside the keys, the segment is found from the last index,
 * and its polynomial is stored for the next sample. Wrapped and clamped evaluation keep separate
 * caches. Evaluation is const yet writes these caches, so one curve must not be evaluated from two
 * threads at once. Since a cache hit never looks at the keys, the edits here call InvalidateCache.
 */
#include "Runtime/Animation/AnimationCurve.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Utilities/LogAssert.h"

// Only logs; leaving the field empty is up to the caller.
void ReportKeysNotAllocated(uint32_t count)
{
    ErrorStringMsg("Could not allocate memory for %u elements while reading a serialized object. The field is left "
                   "empty.",
                   count);
}

// Modes other than loop and ping-pong all become clamp, so the mapping loses information:
// converting back with WrapModeFromCurveWrap gives clamp-forever for each of them.
int CurveWrapFromWrapMode(int wrapMode)
{
    if (wrapMode == kWrapModeLoop)
        return kCurveWrapRepeat;
    if (wrapMode == kWrapModePingPong)
        return kCurveWrapPingPong;
    return kCurveWrapClamp;
}

int WrapModeFromCurveWrap(int curveWrap)
{
    if (curveWrap == kCurveWrapRepeat)
        return kWrapModeLoop;
    if (curveWrap == kCurveWrapPingPong)
        return kWrapModePingPong;
    return kWrapModeClampForever;
}

// Replaces all keys; a count of zero or less empties the curve. Keys with equal times are all
// kept, unlike in InsertKey.
template <class T>
void AnimationCurve<T>::SetKeys(const KeyframeType* keys, int count)
{
    m_Curve.assign(keys, keys + (count > 0 ? count : 0));
    InvalidateCache();
    // The binary searches below need ascending times. std::sort is not stable, so keys sharing a
    // time may end up in either order.
    std::sort(m_Curve.begin(), m_Curve.end(),
              [](const KeyframeType& a, const KeyframeType& b) { return a.time < b.time; });
    InvalidateCache();
}


using namespace curve_detail;

namespace
{
// Besides open-ended times, positive infinity in a slope marks a stepped key, which holds its
// value until the next one.
const float kInf = std::numeric_limits<float>::infinity();

// Evaluates the cubic in local time, counted from the segment start and held within [0, length].
// Components are computed independently, so a rotation is not normalized here.
template <class T>
T EvaluateCache(const CurveSegmentCache<T>& cache, float time)
{
    // An infinite time against an infinite start is not a number: it is the start.
    float u = time - cache.time;
    if (!(u > 0.0f))
        u = 0.0f;
    else if (u > cache.length)
        u = cache.length;
    T out;
    for (int i = 0; i < ComponentCount<T>(); ++i)
        Component(out, i) = ((Component(cache.coeff[0], i) * u + Component(cache.coeff[1], i)) * u +
                             Component(cache.coeff[2], i)) * u + Component(cache.coeff[3], i);
    return out;
}

// Caches a value that holds from start to end. Before the first key, callers start the window 1000
// below the requested time, so nearby earlier samples still hit: first key 0 and time -5 give
// [-1005, 0). The index is left alone and remains the hint for the next FindSegment.
template <class T>
void SetConstant(CurveSegmentCache<T>& cache, float start, float end, const T& value)
{
    cache.time = start;
    cache.timeEnd = end;
    // A constant holds at every local time: one from an infinite start is not a number.
    cache.length = 0.0f;
    cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = Zero<T>();
    cache.coeff[3] = value;
}

// Limits an index to [0, count - 1]. Passing the key count less one limits it to keys that start a
// segment: with 3 keys, ClampIndex(5, 2) gives 1.
inline int ClampIndex(int i, int count) { return i < 0 ? 0 : (i > count - 1 ? count - 1 : i); }
} // namespace

template <class T>
std::pair<float, float> AnimationCurve<T>::GetRange() const
{
    // The inverted range is neutral when ranges are merged by minimum and maximum, so an empty
    // curve does not widen the result.
    if (m_Curve.empty())
        return {kInf, -kInf};
    return {m_Curve[0].time, m_Curve.back().time};
}

// Finds the keys around a time, with left the last key at or before it. Playback usually moves a
// little at a time, so the keys near the cached index are tried before a binary search. At the
// last key, left and right are the same key; before the first key, the search gives left = -1.
template <class T>
void AnimationCurve<T>::FindSegment(const CurveSegmentCache<T>& cache, float time, int& left, int& right) const
{
    const int count = GetKeyCount();
    const int i = cache.index;
    // The index may date from before an edit that shortened the curve, so it is checked against
    // the present count.
    if (i != -1 && i >= 0 && i < count)
    {
        if (m_Curve[i].time < time)
        {
            for (int j = 0; j < 3; ++j)
                if (i + j + 1 < count && m_Curve[i + j + 1].time > time)
                {
                    left = i + j;
                    right = std::min(i + j + 1, count - 1);
                    return;
                }
        }
        else
        {
            for (int j = 0; j < 3; ++j)
            {
                const int k = i - j;
                if (k >= 0 && m_Curve[k].time <= time)
                {
                    left = k;
                    right = std::min(k + 1, count - 1);
                    return;
                }
            }
        }
    }
    // Finds the first key later than the time. For keys 0, 1, 2 and time 1 this is key 2, giving
    // the segment from key 1 to key 2.
    const auto it = std::upper_bound(m_Curve.begin(), m_Curve.end(), time,
                                     [](float t, const KeyframeType& k) { return t < k.time; });
    const int p = int(it - m_Curve.begin());
    left = p - 1;
    right = std::min(p, count - 1);
}

// Turns two keys and their slopes into cubic coefficients over local seconds. The offset moves the
// cached window to the caller's unwrapped time, so later samples in the same repeat hit it
// directly.
template <class T>
void AnimationCurve<T>::FillSegmentCache(CurveSegmentCache<T>& cache, int left, int right, float timeOffset) const
{
    const KeyframeType& k0 = m_Curve[left];
    const KeyframeType& k1 = m_Curve[right];
    cache.index = left;
    cache.time = timeOffset + k0.time;
    cache.timeEnd = timeOffset + k1.time;
    // The lower bound keeps the divisions below finite when both keys share a time or are the same
    // key.
    const float dx = std::max(k1.time - k0.time, 0.0001f);
    cache.length = dx;
    bool anyStep = false;
    for (int i = 0; i < ComponentCount<T>(); ++i)
        anyStep |= Component(k0.outSlope, i) == kInf || Component(k1.inSlope, i) == kInf;
    for (int i = 0; i < ComponentCount<T>(); ++i)
    {
        const float outSlope = Component(k0.outSlope, i);
        const float inSlope = Component(k1.inSlope, i);
        const float v0 = Component(k0.value, i);
        // A vector steps per component; a rotation steps as a whole.
        const bool stepped = std::is_same_v<T, Quaternionf> ? anyStep : (outSlope == kInf || inSlope == kInf);
        if (stepped)
        {
            Component(cache.coeff[0], i) = Component(cache.coeff[1], i) = Component(cache.coeff[2], i) = 0.0f;
            Component(cache.coeff[3], i) = v0;
            continue;
        }
        // Hermite form: the slopes are scaled by the segment length. For values 0 to 10 over 2
        // seconds with flat slopes, the coefficients are -2.5, 7.5, 0, 0, which give 5 at one
        // second and 10 at two.
        const float dy = Component(k1.value, i) - v0;
        const float m0 = outSlope * dx;
        const float m1 = inSlope * dx;
        Component(cache.coeff[0], i) = (m0 + m1 - dy - dy) / (dx * dx) / dx;
        Component(cache.coeff[1], i) = (3.0f * dy - 2.0f * m0 - m1) / (dx * dx);
        Component(cache.coeff[2], i) = outSlope;
        Component(cache.coeff[3], i) = v0;
    }
}

// Evaluates with the curve's own wrap modes. An empty curve gives 0 and a single key its value,
// both without filling the cache.
template <class T>
float AnimationCurve<T>::Evaluate(float time) const requires std::is_same_v<T, float>
{
    // Float curves only; the explicit instantiations of the other curves reach here on compilers
    // that instantiate constrained members anyway.
    if constexpr (std::is_same_v<T, float>)
    {
        if (m_Cache.time <= time && time < m_Cache.timeEnd)
            return EvaluateCache(m_Cache, time);
        const int count = GetKeyCount();
        if (count < 2)
            return count == 1 ? m_Curve[0].value : 0.0f;
        const float first = m_Curve[0].time;
        const float last = m_Curve[count - 1].time;
        int left = 0, right = 0;
        // The last key's time already counts as outside, so a repeating curve sampled exactly
        // there restarts at its first key.
        if (time >= last || time < first)
        {
            const int wrap = time >= last ? m_PostInfinity : m_PreInfinity;
            if (wrap == kCurveWrapPingPong)
                return EvaluatePingPong(time);
            // Keys sharing one time (SetKeys keeps them) have no range to repeat.
            if (wrap == kCurveWrapRepeat && last > first)
            {
                // In double precision, and kept inside the keys: a wrapped time
                // rounded below the first key would have no segment.
                const double range = double(last) - double(first);
                // With keys from 0 to 2 and time 5, wrapped is 5 - 2 * 2 = 1. The offset passed on
                // is then 4, so the segment 0 to 2 is cached as 4 to 6. An infinite time gives
                // NaN, which the negated test below turns into the first key's time.
                double wrapped = double(time) - range * std::floor((double(time) - double(first)) / range);
                if (!(wrapped >= first && wrapped < last))
                    wrapped = first;
                FindSegment(m_Cache, float(wrapped), left, right);
                FillSegmentCache(m_Cache, left, right, float(double(time) - wrapped));
            }
            else if (time >= last)
                SetConstant(m_Cache, last, kInf, m_Curve[count - 1].value);
            else
                SetConstant(m_Cache, time - 1000.0f, first, m_Curve[0].value);
        }
        else
        {
            FindSegment(m_Cache, time, left, right);
            FillSegmentCache(m_Cache, left, right, 0.0f);
        }
        return EvaluateCache(m_Cache, time);
    }
    else
        return 0.0f;
}

// Evaluates with the end values held, whatever the wrap modes say. It needs its own cache because
// m_Cache may hold a repeated segment lying beyond the keys. Exactly at the last key it gives that
// key's value, where a repeating Evaluate would give the first.
template <class T>
T AnimationCurve<T>::EvaluateClamped(float time) const
{
    if (m_ClampCache.time <= time && time < m_ClampCache.timeEnd)
        return EvaluateCache(m_ClampCache, time);
    const int count = GetKeyCount();
    if (count == 0)
    {
        // An all-zero quaternion is no rotation, so an empty rotation curve gives identity.
        if constexpr (std::is_same_v<T, Quaternionf>)
            return Quaternionf::identity();
        else
            return Zero<T>();
    }
    const float first = m_Curve[0].time;
    const float last = m_Curve[count - 1].time;
    if (time > last)
        SetConstant(m_ClampCache, last, kInf, m_Curve[count - 1].value);
    else if (time < first)
        SetConstant(m_ClampCache, time - 1000.0f, first, m_Curve[0].value);
    else
    {
        int left = 0, right = 0;
        FindSegment(m_ClampCache, time, left, right);
        FillSegmentCache(m_ClampCache, left, right, 0.0f);
    }
    return EvaluateCache(m_ClampCache, time);
}

// Maps a time outside the keys to one inside by the wrap mode of that side; times on or between
// the end keys pass unchanged, as does any time on an empty curve.
template <class T>
float AnimationCurve<T>::WrapTime(float time) const requires std::is_same_v<T, float>
{
    if constexpr (std::is_same_v<T, float>)
    {
        const int count = GetKeyCount();
        if (count == 0)
            return time;
        const float first = m_Curve[0].time;
        const float last = m_Curve[count - 1].time;
        int wrap;
        if (time < first)
            wrap = m_PreInfinity;
        else if (time > last)
            wrap = m_PostInfinity;
        else
            return time;
        const float range = last - first;
        const float d = time - first;
        // With no range to divide by, every wrap mode acts as clamp.
        if (wrap == kCurveWrapClamp || range <= 0.0f)
            return time < first ? first : last;
        // Far from the keys the float product loses the place: a wrapped
        // time outside the keys is brought back inside.
        const float wrapped = wrap == kCurveWrapPingPong
                                  ? first + (range - std::fabs(d - 2.0f * range * std::floor(d / (2.0f * range)) - range))
                                  : first + d - range * std::floor(d / range);
        // An infinite time makes wrapped NaN, which fails the comparisons and ends at the first
        // key.
        return wrapped >= first && wrapped <= last ? wrapped : (wrapped > last ? last : first);
    }
    else
        return 0.0f;
}

// Computes the mirrored sample directly and uses m_Cache only for its index hint. The cache is not
// filled, since on the way back curve time runs against the caller's time, which the forward
// polynomial cannot express. Needs at least one key; Evaluate calls it with two or more.
template <class T>
float AnimationCurve<T>::EvaluatePingPong(float time) const requires std::is_same_v<T, float>
{
    if constexpr (std::is_same_v<T, float>)
    {
        const float w = WrapTime(time);
        int l = 0, r = 0;
        FindSegment(m_Cache, w, l, r);
        const KeyframeType& left = m_Curve[l < 0 ? 0 : l];
        const KeyframeType& right = m_Curve[r];
        if (left.outSlope == kInf || right.inSlope == kInf)
            return left.value;
        const float dx = right.time - left.time;
        float t = 0.0f, m0 = 0.0f, m1 = 0.0f;
        // At the last key both sides are the same key; t stays 0 and the result is its value.
        if (dx != 0.0f)
        {
            t = (w - left.time) / dx;
            m0 = left.outSlope * dx;
            m1 = right.inSlope * dx;
        }
        // Hermite weights: at t = 0 only the left value counts, at t = 1 only the right.
        const float t2 = t * t, t3 = t2 * t;
        return (2 * t3 - 3 * t2 + 1) * left.value + (t3 - 2 * t2 + t) * m0 + (t3 - t2) * m1 + (-2 * t3 + 3 * t2) * right.value;
    }
    else
        return 0.0f;
}

// Gives the last key strictly before the time, or -1 when the time is not strictly between the end
// keys. On a key it gives the segment ending there, where FindSegment gives the one starting
// there: for keys 0, 1, 2 and time 1 it returns 0.
template <class T>
int AnimationCurve<T>::FindIndex(float time) const
{
    const int count = GetKeyCount();
    if (count == 0 || time <= m_Curve[0].time || time >= m_Curve[count - 1].time)
        return -1;
    const auto it = std::lower_bound(m_Curve.begin(), m_Curve.end(), time,
                                     [](const KeyframeType& k, float t) { return k.time < t; });
    return ClampIndex(int(it - m_Curve.begin()) - 1, count - 1);
}

// Finds the key starting the segment for a time, trying three keys on one side of the caller's
// hint before a binary search. An out-of-range hint just skips that. With two or more keys the
// result lies in [0, count - 2], so times beyond the ends give the first or last segment.
template <class T>
int AnimationCurve<T>::FindSegmentIndex(int hint, float time) const
{
    const int count = GetKeyCount();
    const int i = hint;
    if (i >= 0 && i < count)
    {
        if (m_Curve[i].time < time && i + 3 < count)
        {
            for (int j = 0; j < 3; ++j)
                if (m_Curve[i + 1 + j].time > time)
                    return i + j;
        }
        else if (m_Curve[i].time >= time && i - 3 >= 0)
        {
            for (int j = 0; j < 3; ++j)
                if (m_Curve[i - 1 - j].time < time)
                    return i - 1 - j;
        }
    }
    const auto it = std::lower_bound(m_Curve.begin(), m_Curve.end(), time,
                                     [](const KeyframeType& k, float t) { return k.time < t; });
    return ClampIndex(int(it - m_Curve.begin()) - 1, count - 1);
}

// Inserts in time order and returns the new index. A key at exactly the same time as an existing
// one is refused with -1, leaving the keys unchanged.
template <class T>
int AnimationCurve<T>::InsertKey(const KeyframeType& key)
{
    InvalidateCache();
    const auto it = std::lower_bound(m_Curve.begin(), m_Curve.end(), key.time,
                                     [](const KeyframeType& k, float t) { return k.time < t; });
    if (it != m_Curve.end() && it->time == key.time)
        return -1;
    const size_t index = size_t(it - m_Curve.begin());
    m_Curve.insert(m_Curve.begin() + index, key);
    return int(index);
}

// Removes the half-open range [first, last). The bounds are not checked, so the caller must pass
// valid ones.
template <class T>
void AnimationCurve<T>::RemoveKeys(int first, int last) requires std::is_same_v<T, float>
{
    if constexpr (std::is_same_v<T, float>)
    {
        InvalidateCache();
        m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + last);
    }
}

template <class T>
int AnimationCurve<T>::AddKeySmoothed(float time, const T& value) requires std::is_same_v<T, float>
{
    if constexpr (std::is_same_v<T, float>)
    {
        const int index = InsertKey(KeyframeType(time, value));
        if (index == -1)
            return -1;
        // The new key changes the slopes to both neighbours, so their tangents are recomputed too,
        // replacing any set by hand, steps included.
        if (index > 0)
            SmoothKeyTangents(index - 1, 0.0f);
        SmoothKeyTangents(index, 0.0f);
        if (index + 1 < GetKeyCount())
            SmoothKeyTangents(index + 1, 0.0f);
        return index;
    }
    else
        return -1;
}

// Replaces a key and returns its new index, which can differ from the old one, or -1 when refused.
// The given index must be valid.
template <class T>
int AnimationCurve<T>::MoveKey(int index, const KeyframeType& key) requires std::is_same_v<T, float>
{
    if constexpr (std::is_same_v<T, float>)
    {
        const KeyframeType old = m_Curve[index];
        // Removed first, so the key's own old time cannot count as a collision.
        RemoveKeys(index, index + 1);
        KeyframeType moved = key;
        const int b = FindIndex(key.time);
        if (b >= 0)
        {
            const int count = GetKeyCount();
            auto near = [&](int i) { return std::fabs(key.time - m_Curve[ClampIndex(i, count)].time) < 1e-5f; };
            // Too close to another key, the moved key keeps its old time but takes the new value
            // and slopes. With keys 0, 1, 2, moving key 1 to 1.999995 leaves it at time 1. Moving
            // it to exactly 2 gives b = -1, so InsertKey refuses it instead.
            if ((b > 0 && near(b - 1)) || near(b) || (b + 1 < count && near(b + 1)) || near(count - 1))
                moved.time = old.time;
        }
        const int result = InsertKey(moved);
        // A refused move loses nothing: the old key goes back in its place.
        if (result == -1)
            m_Curve.insert(m_Curve.begin() + index, old);
        return result;
    }
    else
        return -1;
}

// Sets both slopes of a key from its neighbours, which also clears a step. End keys take the slope
// of their only segment; a curve with fewer than two keys is left alone. The index must be valid.
template <class T>
void AnimationCurve<T>::SmoothKeyTangents(int index, float bias) requires (!std::is_same_v<T, Vector3f>)
{
    const int n = GetKeyCount();
    if (n < 2)
        return;
    // Keys sharing a time (as SetKeys allows) give a flat slope, never inf or NaN.
    auto slope = [this](int a, int b, float minDx) {
        const float dx = m_Curve[b].time - m_Curve[a].time;
        T s = Zero<T>();
        if (std::fabs(dx) > minDx)
            for (int i = 0; i < ComponentCount<T>(); ++i)
                Component(s, i) = (Component(m_Curve[b].value, i) - Component(m_Curve[a].value, i)) / dx;
        return s;
    };
    T s;
    if (index == 0)
        s = slope(0, 1, 0.0f);
    else if (index == n - 1)
        s = slope(n - 2, n - 1, 0.0f);
    else
    {
        const T left = slope(index - 1, index, 1e-5f);
        const T right = slope(index, index + 1, 1e-5f);
        // Bias 0 averages both sides, 1 takes only the left and -1 only the right. Slopes of 2 and
        // 0 give 1 at bias 0 and 2 at bias 1.
        for (int i = 0; i < ComponentCount<T>(); ++i)
            Component(s, i) = (1.0f + bias) * 0.5f * Component(left, i) + (1.0f - bias) * 0.5f * Component(right, i);
    }
    m_Curve[index].inSlope = s;
    m_Curve[index].outSlope = s;
    InvalidateCache();
}

// The template bodies live in this source file, so another value type needs its own instantiation
// here to link.
template class AnimationCurve<float>;
template class AnimationCurve<Vector3f>;
template class AnimationCurve<Quaternionf>;
