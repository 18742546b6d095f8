#pragma once
// The muscle clip of an animation clip: the clip data the Animator evaluates
// (streamed keys, dense samples and the value binding) with the clip's root
// and foot motion and its loop settings. A tree of plain records linked by
// offset pointers, all made in one allocator (the clip's chained allocator)
// and freed together with it.
#include <cstddef>
#include <cstdint>
#include "Runtime/Motrix/Allocator.h"
#include "Runtime/Motrix/HumanPose.h"
#include "Runtime/Motrix/OffsetPtr.h"
#include "Runtime/Motrix/ValueArray.h"

class StreamWriteTransfer;
class StreamReadTransfer;
class ReferenceRemapTransfer;
class TypeTreeBuildTransfer;

namespace motrix
{
struct StreamedClip
{
    uint32_t dataSize;
    OffsetPtr<uint32_t> data; // the streamed key data
    uint32_t curveCount;
};

struct DenseClip
{
    int32_t m_FrameCount;
    uint32_t m_CurveCount;
    float m_SampleRate;
    float m_BeginTime;
    uint32_t m_SampleArraySize;
    OffsetPtr<float> m_SampleArray;
};

struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    OffsetPtr<ValueArrayConstant> m_Binding;
};

struct ValueDelta
{
    float m_Start;
    float m_Stop;
};

struct alignas(16) ClipMuscleConstant
{
    static const int kIndexArrayCount = 134;

    HumanPose m_DeltaPose;
    xform m_StartX;
    xform m_LeftFootStartX;
    xform m_RightFootStartX;
    xform m_MotionStartX;
    xform m_MotionStopX;
    float4 m_AverageSpeed;
    OffsetPtr<Clip> m_Clip;
    float m_StartTime;
    float m_StopTime;
    float m_OrientationOffsetY;
    float m_Level;
    float m_CycleOffset;
    float m_AverageAngularSpeed;
    int32_t m_IndexArray[kIndexArrayCount];
    uint32_t m_AdditionalCurveIndexCount;
    OffsetPtr<int32_t> m_AdditionalCurveIndexArray;
    uint32_t m_ValueArrayDeltaCount;
    OffsetPtr<ValueDelta> m_ValueArrayDelta;
    bool m_Mirror;
    bool m_LoopBlend;
    bool m_LoopBlendOrientation;
    bool m_LoopBlendPositionY;
    bool m_LoopBlendPositionXZ;
    bool m_KeepOriginalOrientation;
    bool m_KeepOriginalPositionY;
    bool m_KeepOriginalPositionXZ;
    bool m_HeightFromFeet;

    // Identity transforms, stop time 1, every index -1, no clip, only
    // m_KeepOriginalPositionY set.
    ClipMuscleConstant();
};

// Each creation announces the request ("unknow", line 0) and then allocates;
// null when the allocator gives nothing.
ClipMuscleConstant* CreateClipMuscleConstant(memory::Allocator& allocator, size_t alignment);
Clip* CreateClip(memory::Allocator& allocator, size_t alignment);
ValueArrayConstant* CreateValueArrayConstant(memory::Allocator& allocator, size_t alignment);
// Stored-array elements; null for a count of 0. Value constants start as
// (0, 0, 6, 0), deltas as (0, 0).
ValueDelta* CreateValueDeltaArray(memory::Allocator& allocator, size_t count, size_t alignment);
ValueConstant* CreateValueConstantArray(memory::Allocator& allocator, size_t count, size_t alignment);

// The constant's four transfers. They take their allocator from the
// transfer's allocator slot (a memory::Allocator*), which the clip fills.
// A null clip or binding is filled with a default record first, so the
// stream always holds both. Static arrays are written at full capacity; a
// stored count larger than the bytes left fails the read as a truncated
// stream does, before anything is allocated.
void TransferClipMuscleConstant(ClipMuscleConstant& constant, StreamWriteTransfer& transfer);
void TransferClipMuscleConstant(ClipMuscleConstant& constant, StreamReadTransfer& transfer);
void TransferClipMuscleConstant(ClipMuscleConstant& constant, ReferenceRemapTransfer& transfer);
// Adds the "m_MuscleClip"-style node of the given name and its children.
void TransferClipMuscleConstant(ClipMuscleConstant& constant, TypeTreeBuildTransfer& transfer, const char* name);
} // namespace motrix
