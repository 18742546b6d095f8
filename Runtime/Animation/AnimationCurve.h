#pragma once
// An animation curve: a time-sorted list of Hermite keys with the wrap modes
// that apply before the first and after the last key. The two segment caches
// are kept for evaluation and are never serialized.
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"
#include "Runtime/Utilities/dynamic_array.h"

// Wrap modes of clips, states and scripts.
enum WrapMode
{
    kWrapModeDefault = 0,
    kWrapModeOnce = 1,
    kWrapModeLoop = 2,
    kWrapModePingPong = 4,
    kWrapModeClampForever = 8
};

// A curve's own wrap values.
enum CurveWrap
{
    kCurveWrapPingPong = 0,
    kCurveWrapRepeat = 1,
    kCurveWrapClamp = 2
};

int CurveWrapFromWrapMode(int wrapMode);
// A key array the memory manager could not give while a curve was read.
void ReportKeysNotAllocated(uint32_t count);
int WrapModeFromCurveWrap(int curveWrap);

namespace curve_detail
{
// Per-component access, so one set of formulas serves all three value types.
template <class T> constexpr int ComponentCount();
template <> inline constexpr int ComponentCount<float>() { return 1; }
template <> inline constexpr int ComponentCount<Vector3f>() { return 3; }
template <> inline constexpr int ComponentCount<Quaternionf>() { return 4; }
inline float& Component(float& v, int) { return v; }
inline float Component(const float& v, int) { return v; }
inline float& Component(Vector3f& v, int i) { return v[i]; }
inline float Component(const Vector3f& v, int i) { return v[i]; }
inline float& Component(Quaternionf& v, int i) { return v[i]; }
inline float Component(const Quaternionf& v, int i) { return v[i]; }

template <class T>
T Zero()
{
    T v;
    for (int i = 0; i < ComponentCount<T>(); ++i)
        Component(v, i) = 0.0f;
    return v;
}

} // namespace curve_detail

template <class T>
struct Keyframe
{
    float time = 0.0f;
    T value{};
    T inSlope{};
    T outSlope{};

    Keyframe() = default;
    Keyframe(float t, const T& v) : time(t), value(v), inSlope(), outSlope() {}

    static const char* GetTypeString() { return "Keyframe"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
        transfer.Transfer(inSlope, "inSlope");
        transfer.Transfer(outSlope, "outSlope");
    }
};

template <class T>
struct SerializeTraits<Keyframe<T>>
{
    typedef Keyframe<T> value_type;
    static const char* GetTypeString() { return "Keyframe"; }
    static constexpr bool MightContainPPtr() { return false; }
    // Packed: the time and three values, no padding.
    static constexpr size_t MinimumStreamSize() { return 4 + 3 * sizeof(T); }
    static constexpr bool IsPlainBytes() { return false; }
    template <class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

template <class T>
struct CurveSegmentCache
{
    int32_t index = 0;
    float time = std::numeric_limits<float>::infinity();
    float timeEnd = 0.0f;
    // The span of local times the coefficients hold for: far from 0 the
    // local time loses its precision and is kept within it.
    float length = std::numeric_limits<float>::infinity();
    T coeff[4] = {};

    // The +infinity start makes every lookup miss.
    void Invalidate()
    {
        index = 0;
        time = std::numeric_limits<float>::infinity();
    }
};

template <class T>
class AnimationCurve
{
public:
    typedef Keyframe<T> KeyframeType;
    typedef dynamic_array<KeyframeType> KeyframeContainer;

    AnimationCurve() : m_Curve(kMemDynamicArray), m_PreInfinity(kCurveWrapClamp), m_PostInfinity(kCurveWrapClamp)
    {
        InvalidateCache();
    }

    void InvalidateCache()
    {
        m_Cache.Invalidate();
        m_ClampCache.Invalidate();
    }

    int GetKeyCount() const { return int(m_Curve.size()); }
    const KeyframeType& GetKey(int index) const { return m_Curve[size_t(index)]; }
    const KeyframeType* GetKeys() const { return m_Curve.data(); }
    KeyframeType& GetKey(int index) { return m_Curve[size_t(index)]; }
    KeyframeContainer& GetKeyContainer() { return m_Curve; }
    const KeyframeContainer& GetKeyContainer() const { return m_Curve; }
    // Replaces the keys by a copy, sorted by time.
    void SetKeys(const KeyframeType* keys, int count);

    // (first key time, last key time); (+inf, -inf) without keys.
    std::pair<float, float> GetRange() const;
    // With pre and post wrap (float curves only).
    float Evaluate(float time) const requires std::is_same_v<T, float>;
    // Constant outside the keys; without keys zero (identity for rotations).
    T EvaluateClamped(float time) const;
    void FindSegment(const CurveSegmentCache<T>& cache, float time, int& left, int& right) const;
    void FillSegmentCache(CurveSegmentCache<T>& cache, int left, int right, float timeOffset) const;
    float WrapTime(float time) const requires std::is_same_v<T, float>;
    float EvaluatePingPong(float time) const requires std::is_same_v<T, float>;
    // Left index of the segment strictly inside the keys, else -1.
    int FindIndex(float time) const;
    // Searched from a caller-held hint, which the caller stores the result into.
    int FindSegmentIndex(int hint, float time) const;
    // Index of the new key, or -1 when its time is already present.
    int InsertKey(const KeyframeType& key);
    void RemoveKeys(int first, int last) requires std::is_same_v<T, float>;
    int AddKeySmoothed(float time, const T& value) requires std::is_same_v<T, float>;
    // New index, or -1 when a remaining key has the new time; a refused
    // move puts the key back where it was.
    int MoveKey(int index, const KeyframeType& key) requires std::is_same_v<T, float>;
    void SmoothKeyTangents(int index, float bias) requires (!std::is_same_v<T, Vector3f>);

    int GetPreInfinity() const { return m_PreInfinity; }
    int GetPostInfinity() const { return m_PostInfinity; }
    void SetPreInfinity(int wrap)
    {
        m_PreInfinity = wrap;
        InvalidateCache();
    }
    void SetPostInfinity(int wrap)
    {
        m_PostInfinity = wrap;
        InvalidateCache();
    }
    void SetPreWrapFromWrapMode(int mode) { SetPreInfinity(CurveWrapFromWrapMode(mode)); }
    void SetPostWrapFromWrapMode(int mode) { SetPostInfinity(CurveWrapFromWrapMode(mode)); }
    int GetPreWrapAsWrapMode() const { return WrapModeFromCurveWrap(m_PreInfinity); }
    int GetPostWrapAsWrapMode() const { return WrapModeFromCurveWrap(m_PostInfinity); }

    const CurveSegmentCache<T>& GetEvaluationCache() const { return m_Cache; }
    const CurveSegmentCache<T>& GetClampedEvaluationCache() const { return m_ClampCache; }

    static const char* GetTypeString() { return "AnimationCurve"; }
    // The keys and both wraps under the node the caller opened; reading
    // replaces them and invalidates the caches.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (requires { transfer.SetVersion(2); })
            transfer.SetVersion(2);
        if constexpr (TransferFunction::IsReading() && requires { transfer.ReadCheckedCount(size_t(1)); })
            ReadKeysAsOneBlock(transfer);
        else
            transfer.Transfer(m_Curve, "m_Curve", 1);
        transfer.Transfer(m_PreInfinity, "m_PreInfinity", 1);
        transfer.Transfer(m_PostInfinity, "m_PostInfinity", 1);
        if constexpr (TransferFunction::IsReading())
            InvalidateCache();
    }
    template <class TransferFunction>
    void TransferWrite(TransferFunction& transfer) { Transfer(transfer); }
    template <class TransferFunction>
    void TransferRead(TransferFunction& transfer) { Transfer(transfer); }
    template <class TransferFunction>
    void TransferTypeTree(TransferFunction& transfer) { Transfer(transfer); }

private:
    // The keys' memory form is their stream form: time, then the three values.
    template <class TransferFunction>
    void ReadKeysAsOneBlock(TransferFunction& transfer)
    {
        static_assert(sizeof(KeyframeType) == 4 + 3 * sizeof(T) && std::is_trivially_copyable_v<KeyframeType>,
                      "keys are packed floats");
        const uint32_t count = transfer.ReadCheckedCount(sizeof(KeyframeType));
        const size_t bytes = size_t(count) * sizeof(KeyframeType);
        m_Curve.resize_uninitialized(count);
        if (m_Curve.size() != count)
        {
            ReportKeysNotAllocated(count);
            m_Curve.clear();
            transfer.GetCursor().Skip(bytes);
        }
        else if (count != 0)
            transfer.ReadDirect(m_Curve.data(), bytes);
    }

    mutable CurveSegmentCache<T> m_Cache;
    mutable CurveSegmentCache<T> m_ClampCache;
    KeyframeContainer m_Curve;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
};

template <class T>
struct SerializeTraits<AnimationCurve<T>>
{
    typedef AnimationCurve<T> value_type;
    static const char* GetTypeString() { return "AnimationCurve"; }
    static constexpr bool MightContainPPtr() { return false; }
    static constexpr size_t MinimumStreamSize() { return 12; }
    static constexpr bool IsPlainBytes() { return false; }
    template <class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

typedef Keyframe<float> KeyframeFloat;
typedef AnimationCurve<float> AnimationCurveFloat;
typedef AnimationCurve<Vector3f> AnimationCurveVec3;
typedef AnimationCurve<Quaternionf> AnimationCurveQuat;

extern template class AnimationCurve<float>;
extern template class AnimationCurve<Vector3f>;
extern template class AnimationCurve<Quaternionf>;
