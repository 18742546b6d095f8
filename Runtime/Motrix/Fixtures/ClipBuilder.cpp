/*
 * Builds clips in memory from a ClipDescription. BuildClipMuscleConstant wraps the result of
 * BuildClip and adds the channel-to-curve map. BuildClip stores either streamed or dense curve
 * data, with MakeStreamedClipData encoding the streamed form, and then adds a binding with one
 * value per curve. A failed allocation makes the builders return null.
 */
#include "Runtime/Motrix/Fixtures/ClipBuilder.h"
#include <algorithm>
#include <cstring>
#include <limits>

namespace motrix
{
namespace
{
// Copies the bit pattern without converting the value: 1.0f becomes 0x3F800000.
uint32_t FloatWord(float f)
{
    uint32_t w;
    memcpy(&w, &f, sizeof w);
    return w;
}

template <class T> bool CopyInto(memory::Allocator& allocator, const std::vector<T>& items, uint32_t& count,
                                 OffsetPtr<T>& block)
{
    // Count and pointer are reset first and set together after the copy, so they agree on every
    // path. An empty vector is a success with 0 and null.
    count = 0;
    block = nullptr;
    if (items.empty())
        return true;
    T* p = CreateArray<T>(allocator, items.size(), 4);
    if (p == nullptr)
        return false;
    // A byte copy, so T must be trivially copyable.
    memcpy(static_cast<void*>(p), items.data(), items.size() * sizeof(T));
    count = uint32_t(items.size());
    block = p;
    return true;
}
} // namespace

// Each distinct time becomes a frame: time, key count, then five words per key (curve index and
// four coefficients). Two curves with a segment at 0, one of them with another at 1, give 12 + 7
// words plus 2 for the end frame, 21 in all.
std::vector<uint32_t> MakeStreamedClipData(const std::vector<std::vector<CurveSegment>>& curves)
{
    struct Key
    {
        float time;
        uint32_t curve;
        const CurveSegment* segment;
    };
    std::vector<Key> keys;
    for (uint32_t curve = 0; curve < curves.size(); ++curve)
        for (const CurveSegment& s : curves[curve])
            keys.push_back({s.time, curve, &s});
    // Stable, so keys with equal times stay in ascending curve order.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& x, const Key& y) { return x.time < y.time; });

    std::vector<uint32_t> words;
    for (size_t i = 0; i < keys.size();)
    {
        // Finds the end of the run of keys sharing this time. The comparison is exact, so times
        // that differ slightly form separate frames.
        size_t end = i;
        while (end < keys.size() && keys[end].time == keys[i].time)
            ++end;
        words.push_back(FloatWord(keys[i].time));
        words.push_back(uint32_t(end - i));
        for (; i < end; ++i)
        {
            const CurveSegment& s = *keys[i].segment;
            words.insert(words.end(), {keys[i].curve, FloatWord(s.a), FloatWord(s.b), FloatWord(s.c), FloatWord(s.d)});
        }
    }
    // The closing frame has no keys and a time later than any finite one. It is written even when
    // there are no segments.
    words.push_back(FloatWord(std::numeric_limits<float>::infinity()));
    words.push_back(0);
    return words;
}

Clip* BuildClip(const ClipDescription& description, memory::Allocator& allocator)
{
    Clip* clip = CreateClip(allocator, 4);
    ValueArrayConstant* binding = CreateValueArrayConstant(allocator, 4);
    if (clip == nullptr || binding == nullptr)
        return nullptr;
    // One segment in any curve selects the streamed form, and the dense fields of the description
    // are then ignored.
    const bool streamed = std::any_of(description.streamedCurves.begin(), description.streamedCurves.end(),
                                      [](const std::vector<CurveSegment>& c) { return !c.empty(); });
    uint32_t curveCount = 0;
    if (streamed)
    {
        StreamedClip& s = clip->m_StreamedClip;
        if (!CopyInto(allocator, MakeStreamedClipData(description.streamedCurves), s.dataSize, s.data))
            return nullptr;
        // Curves without segments count too, so the curve indexes in the stream stay valid.
        s.curveCount = uint32_t(description.streamedCurves.size());
        curveCount = s.curveCount;
    }
    else
    {
        DenseClip& d = clip->m_DenseClip;
        d.m_FrameCount = description.denseFrameCount;
        d.m_CurveCount = description.denseCurveCount;
        d.m_SampleRate = description.sampleRate;
        d.m_BeginTime = description.beginTime;
        if (!CopyInto(allocator, description.denseSamples, d.m_SampleArraySize, d.m_SampleArray))
            return nullptr;
        curveCount = d.m_CurveCount;
    }
    std::vector<ValueConstant> values(curveCount);
    // Curves beyond the given IDs fall back to k + 1: IDs {7} with three curves give 7, 2, 3.
    for (uint32_t k = 0; k < curveCount; ++k)
        values[k] = ValueConstant{k < description.valueIDs.size() ? description.valueIDs[k] : k + 1, 0, kFloatType, k};
    if (!CopyInto(allocator, values, binding->m_Count, binding->m_ValueArray))
        return nullptr;
    clip->m_Binding = binding;
    return clip;
}

ClipMuscleConstant* BuildClipMuscleConstant(const ClipDescription& description, memory::Allocator& allocator)
{
    ClipMuscleConstant* constant = CreateClipMuscleConstant(allocator, 16);
    Clip* clip = constant != nullptr ? BuildClip(description, allocator) : nullptr;
    if (clip == nullptr)
        return nullptr;
    constant->m_Clip = clip;
    // Channels outside the index array are skipped; those not listed keep the value
    // CreateClipMuscleConstant gave them.
    for (const auto& [channel, curve] : description.channels)
        if (channel >= 0 && channel < ClipMuscleConstant::kIndexArrayCount)
            constant->m_IndexArray[channel] = curve;
    return constant;
}
} // namespace motrix
