/*
 * Converts rotation curves to and from their packed form. Compression flattens the keys into
 * separate runs of times, values and slopes and packs each run; decompression unpacks the runs and
 * deals them back to the keys. The two directions share one slope layout, four components a key
 * with the in-slopes first, and the item count alone tells whether out-slopes follow.
 * Decompression checks the counts before it sizes anything from them.
 */
#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Runtime/Animation/AnimationClip.h"

namespace
{
const int kSlopeBits = 6;
}

bool CompressedAnimationCurve::IsConsistent() const
{
    // The products are taken in 64 bits: in 32 bits a count of 0x20000000 times 8 would wrap to 0
    // and match an empty slope vector.
    const uint64_t n = m_Values.m_NumItems;
    return m_Times.m_NumItems == n && (m_Slopes.m_NumItems == 4 * n || m_Slopes.m_NumItems == 8 * n) &&
           m_Times.HoldsItsItems() && m_Values.HoldsItsItems() && m_Slopes.HoldsItsItems();
}

void CompressedAnimationCurve::CompressTimes(PackedIntVector& output, const AnimationCurveQuat& source)
{
    PackKeyTimes(output, source.GetKeys(), size_t(source.GetKeyCount()));
}

bool CompressedAnimationCurve::DecompressTimes(const PackedIntVector& source, AnimationCurveQuat& output)
{
    if (!source.HoldsItsItems())
        return false;
    AnimationCurveQuat::KeyframeContainer& keys = output.GetKeyContainer();
    keys.resize_initialized(source.m_NumItems);
    return UnpackKeyTimes(source, keys.data(), keys.size());
}

void CompressedAnimationCurve::CompressQuaternionCurve(CompressedAnimationCurve& output, const QuaternionCurve& source)
{
    const AnimationCurveQuat& curve = source.curve;
    const size_t n = size_t(curve.GetKeyCount());
    CompressTimes(output.m_Times, curve);

    dynamic_array<Quaternionf> values(kMemAnimation);
    values.resize_uninitialized(n);
    dynamic_array<float> slopes(kMemAnimation);
    slopes.resize_uninitialized(8 * n);
    bool slopesEqual = true;
    for (size_t i = 0; i < n; ++i)
    {
        const AnimationCurveQuat::KeyframeType& key = curve.GetKey(int(i));
        values[i] = key.value;
        for (int c = 0; c < 4; ++c)
        {
            slopes[4 * i + c] = key.inSlope[c];
            slopes[4 * n + 4 * i + c] = key.outSlope[c];
            // The comparison is exact, so a single differing component, or a NaN, makes the curve
            // store both halves.
            slopesEqual = slopesEqual && key.inSlope[c] == key.outSlope[c];
        }
    }
    PackedQuatVector::Pack(output.m_Values, values.data(), n);
    PackedBitVector::PackFloats(output.m_Slopes, slopes.data(), 1, sizeof(float), slopesEqual ? 4 * n : 8 * n,
                                kSlopeBits, false);
    output.m_PreInfinity = curve.GetPreInfinity();
    output.m_PostInfinity = curve.GetPostInfinity();
    output.m_Path = source.path;
}

bool CompressedAnimationCurve::DecompressQuaternionCurve(const CompressedAnimationCurve& source, QuaternionCurve& output)
{
    AnimationCurveQuat& curve = output.curve;
    AnimationCurveQuat::KeyframeContainer& keys = curve.GetKeyContainer();
    const bool consistent = source.IsConsistent();
    // The check runs first, so the keys are resized only to a count that the vector's bits back.
    // On failure the output's earlier keys are cleared too.
    if (!consistent || !DecompressTimes(source.m_Times, curve))
        keys.clear();
    else
    {
        const size_t n = keys.size();
        dynamic_array<Quaternionf> values(kMemAnimation);
        values.resize_uninitialized(n);
        dynamic_array<float> slopes(kMemAnimation);
        slopes.resize_uninitialized(source.m_Slopes.m_NumItems);
        PackedQuatVector::Unpack(source.m_Values, values.data());
        PackedBitVector::UnpackFloats(source.m_Slopes, slopes.data(), 1, sizeof(float), 0, -1);
        // With 3 keys, 24 items put the out-slopes at 12, while 12 items give base 0 and each
        // out-slope repeats its in-slope.
        const size_t outBase = source.m_Slopes.m_NumItems == 8 * n ? 4 * n : 0;
        for (size_t i = 0; i < n; ++i)
        {
            keys[i].value = values[i];
            for (int c = 0; c < 4; ++c)
            {
                keys[i].inSlope[c] = slopes[4 * i + c];
                keys[i].outSlope[c] = slopes[outBase + 4 * i + c];
            }
        }
    }
    curve.SetPreInfinity(source.m_PreInfinity);
    curve.SetPostInfinity(source.m_PostInfinity);
    output.path = source.m_Path;
    output.keyHash = 0; // the cache was the old path's
    return consistent;
}
