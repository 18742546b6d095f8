#pragma once
// The lossy file form of a rotation curve in a compressed clip: key times in
// hundredths of a second, each key's quaternion in 32 bits, the slopes in
// 6 bits each. In memory a clip always holds ordinary rotation curves.
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Meshes/PackedBitVector.h"
#include "Runtime/Utilities/EngineString.h"

struct QuaternionCurve;

struct CompressedAnimationCurve
{
    CompressedAnimationCurve() = default;
    PackedIntVector m_Times;
    PackedQuatVector m_Values;
    PackedFloatVector m_Slopes; // in-slopes, then out-slopes unless they are all equal
    int m_PreInfinity = 0;
    int m_PostInfinity = 0;
    EngineString m_Path;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    static constexpr bool MightContainPPtr() { return false; }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Path, "m_Path");
        transfer.Transfer(m_Times, "m_Times");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Slopes, "m_Slopes");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    }

    // Whether the three vectors agree: as many times as values, 4 or 8 slope
    // items a key, and every vector holding the bits of its items.
    bool IsConsistent() const;

    static void CompressQuaternionCurve(CompressedAnimationCurve& output, const QuaternionCurve& source);
    // Replaces the keys, wraps and path. An inconsistent record gives a curve
    // without keys (wraps and path kept) and false.
    static bool DecompressQuaternionCurve(const CompressedAnimationCurve& source, QuaternionCurve& output);
    static void CompressTimes(PackedIntVector& output, const AnimationCurveQuat& source);
    // Resizes the keys to the vector's item count: the caller has checked it
    // (IsConsistent); false when the vector does not hold its bits.
    static bool DecompressTimes(const PackedIntVector& source, AnimationCurveQuat& output);
};
