#include "Runtime/Animation/Fuzz/AnimationCurveFuzzEntry.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/AnimationCurveUtility.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"

namespace
{
const float kInf = std::numeric_limits<float>::infinity();

// Times around every key, between neighbours, whole repetitions of the
// range away on both sides, and the far and odd values.
template <class T>
std::vector<float> TimesFor(const AnimationCurve<T>& curve)
{
    std::vector<float> times = {0.0f, -1.0f, 1.0f, 1e9f, -1e9f, 3e38f, -3e38f, kInf, -kInf,
                                std::numeric_limits<float>::quiet_NaN()};
    const int count = curve.GetKeyCount();
    // Keys beyond the first few add time, not paths.
    for (int i = 0; i < count && i < 16; ++i)
    {
        const float t = curve.GetKey(i).time;
        times.insert(times.end(), {t, std::nextafter(t, -kInf), std::nextafter(t, kInf)});
        if (i + 1 < count)
            times.push_back(0.5f * (t + curve.GetKey(i + 1).time));
    }
    if (count > 0)
    {
        const float first = curve.GetKey(0).time, last = curve.GetKey(count - 1).time;
        const float range = last - first;
        for (int k = -3; k <= 3; ++k)
            times.insert(times.end(), {first + float(k) * range, last + float(k) * range,
                                       std::nextafter(first + float(k) * range, -kInf)});
    }
    return times;
}

// A curve of sound keys (what the clip reader keeps and scripts may set)
// evaluates to finite values at every finite time; one that is not is still
// evaluated, for what it may read or write.
template <class T>
void CheckFinite(const AnimationCurve<T>& curve, float time, const T& value, const char* what)
{
    if (IsFiniteValue(time) && !IsFiniteValue(value) && KeysAreSound(curve))
    {
        std::fprintf(stderr, "%s: a curve of %d sound keys gives a value that is not finite at time %g\n", what,
                     curve.GetKeyCount(), double(time));
        std::abort();
    }
}

template <class T>
bool ReadCurve(const uint8_t* data, size_t size, AnimationCurve<T>& curve)
{
    dynamic_array<uint8_t> bytes(kMemSerializationTemp);
    bytes.assign(data, data + size);
    MemoryCacheReader reader(bytes);
    StreamReadTransfer transfer(0);
    transfer.SetReader(reader, 0, bytes.size());
    curve.Transfer(transfer);
    const bool read = !transfer.IsOutOfRange();
    transfer.Finish();
    return read;
}

// Every evaluation a clip, a particle module, an audio source or a script
// makes of a float curve, under each of the wraps and a wrap no caller knows.
void ExerciseFloatCurve(AnimationCurve<float>& curve)
{
    // The wraps as read first, then each wrap before and after the keys.
    static const int kWraps[][2] = {{kCurveWrapPingPong, kCurveWrapRepeat},
                                    {kCurveWrapRepeat, kCurveWrapPingPong},
                                    {kCurveWrapClamp, 7}};
    const std::vector<float> times = TimesFor(curve);
    volatile float sink = 0.0f;
    for (int w = -1; w < 3; ++w)
    {
        if (w >= 0)
        {
            curve.SetPreInfinity(kWraps[w][0]);
            curve.SetPostInfinity(kWraps[w][1]);
        }
        for (float t : times)
        {
            const float wrapped = curve.Evaluate(t), clamped = curve.EvaluateClamped(t);
            CheckFinite(curve, t, wrapped, "Evaluate");
            CheckFinite(curve, t, clamped, "EvaluateClamped");
            sink = sink + wrapped + curve.WrapTime(t) + clamped;
        }
        // Backwards too: the cache's hint searches the other way.
        for (size_t i = times.size(); i-- > 0;)
            sink = sink + curve.Evaluate(times[i]);
    }
    int hint = -1;
    for (float t : times)
    {
        sink = sink + float(curve.FindIndex(t));
        if (curve.GetKeyCount() > 0)
            hint = curve.FindSegmentIndex(hint, t);
    }
    // The script's key edits.
    const int count = curve.GetKeyCount();
    for (int i = 0; i < count && i < 8; ++i)
        curve.SmoothKeyTangents(i, i % 2 == 0 ? 0.5f : -1.0f);
    if (count > 0)
    {
        KeyframeFloat moved = curve.GetKey(count / 2);
        moved.time = times[times.size() / 2];
        curve.MoveKey(count / 2, moved);
    }
    curve.AddKeySmoothed(0.25f, 2.0f);
    curve.InsertKey(KeyframeFloat(-0.5f, 1.0f));
    for (float t : times)
    {
        const float value = curve.Evaluate(t);
        CheckFinite(curve, t, value, "Evaluate after the edits");
        sink = sink + value;
    }
    if (curve.GetKeyCount() > 1)
        curve.RemoveKeys(0, curve.GetKeyCount() / 2);
    for (float t : times)
    {
        const float value = curve.Evaluate(t);
        CheckFinite(curve, t, value, "Evaluate after the removal");
        sink = sink + value;
    }
    (void)sink;
}

// The clip channels' clamped evaluation (all that these types have), with
// the hint searching both ways.
template <class T>
void ExerciseClampedCurve(AnimationCurve<T>& curve)
{
    if (curve.GetKeyCount() == 0)
        return;
    const std::vector<float> times = TimesFor(curve);
    volatile float sink = 0.0f;
    for (float t : times)
    {
        const T value = curve.EvaluateClamped(t);
        CheckFinite(curve, t, value, "EvaluateClamped");
        sink = sink + curve_detail::Component(value, 0);
    }
    for (size_t i = times.size(); i-- > 0;)
    {
        const T value = curve.EvaluateClamped(times[i]);
        CheckFinite(curve, times[i], value, "EvaluateClamped backwards");
        sink = sink + curve_detail::Component(value, 0);
    }
    if constexpr (std::is_same_v<T, Quaternionf>)
        for (int i = 0; i < curve.GetKeyCount() && i < 8; ++i)
            curve.SmoothKeyTangents(i, 0.0f);
    (void)sink;
}

template <class T>
void FuzzCurve(const uint8_t* data, size_t size)
{
    AnimationCurve<T> curve;
    if (!ReadCurve(data, size, curve))
        return;
    if constexpr (std::is_same_v<T, float>)
        ExerciseFloatCurve(curve);
    else
        ExerciseClampedCurve(curve);
}

template <class T>
std::vector<uint8_t> Seed(uint8_t type, const std::vector<Keyframe<T>>& keys, int pre, int post)
{
    AnimationCurve<T> curve;
    curve.SetKeys(keys.data(), int(keys.size()));
    curve.SetPreInfinity(pre);
    curve.SetPostInfinity(post);
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter writer(bytes);
    StreamWriteTransfer transfer(0);
    transfer.SetWriter(writer);
    curve.Transfer(transfer);
    transfer.Finish();
    std::vector<uint8_t> seed = {type};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    return seed;
}
} // namespace

int FuzzAnimationCurveInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    switch (data[0] % 3)
    {
    case 0:
        FuzzCurve<float>(data + 1, size - 1);
        break;
    case 1:
        FuzzCurve<Vector3f>(data + 1, size - 1);
        break;
    default:
        FuzzCurve<Quaternionf>(data + 1, size - 1);
        break;
    }
    return 0;
}

std::vector<std::vector<uint8_t>> MakeAnimationCurveSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    // Keys at times that do not add up in single precision, one stepped.
    KeyframeFloat a(0.1f, 0.0f), b(0.4f, 1.0f), c(0.7f, -2.0f);
    b.outSlope = kInf;
    seeds.push_back(Seed<float>(0, {a, b, c}, kCurveWrapRepeat, kCurveWrapPingPong));
    seeds.push_back(Seed<float>(0, {KeyframeFloat(2.0f, 7.0f)}, kCurveWrapClamp, kCurveWrapRepeat));
    seeds.push_back(Seed<float>(0, {}, kCurveWrapClamp, kCurveWrapClamp));
    Keyframe<Vector3f> v0(0.0f, Vector3f(0, 1, 2)), v1(1.5f, Vector3f(3, 4, 5));
    v0.outSlope = Vector3f(0, kInf, 0);
    seeds.push_back(Seed<Vector3f>(1, {v0, v1}, kCurveWrapClamp, kCurveWrapClamp));
    Keyframe<Quaternionf> q0(0.0f, Quaternionf(0, 0, 0, 1)), q1(0.5f, Quaternionf(0, 0.6f, 0, 0.8f)),
        q2(1.0f, Quaternionf(0.6f, 0, 0, 0.8f));
    seeds.push_back(Seed<Quaternionf>(2, {q0, q1, q2}, kCurveWrapRepeat, kCurveWrapRepeat));
    // Keys at the bound of what is sound, close together, steep and far apart.
    KeyframeFloat e0(-1e7f, 1e15f), e1(-1e7f + 1e-3f, -1e15f), e2(1e7f, 1e15f);
    e0.outSlope = e1.inSlope = 1e15f;
    e1.outSlope = e2.inSlope = -1e15f;
    seeds.push_back(Seed<float>(0, {e0, e1, e2}, kCurveWrapPingPong, kCurveWrapRepeat));
    return seeds;
}
