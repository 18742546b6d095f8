#pragma once
// Skeletons (constant bone hierarchies) and skeleton poses (one xform per
// bone), with the pose algebra the layers, blend trees and IK steps use.
#include <cstddef>
#include <cstdint>
#include "Runtime/Motrix/Allocator.h"
#include "Runtime/Motrix/OffsetPtr.h"
#include "Runtime/Motrix/Xform.h"

namespace motrix
{
struct SkeletonNode
{
    int32_t m_ParentId; // -1 for a root; a parent always precedes its children
    int32_t m_AxesId;   // into the skeleton's axes, -1 when the bone has none

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_ParentId, "m_ParentId");
        transfer.Field(m_AxesId, "m_AxesId");
    }
};

// A joint's frame and limits (pre- and post-rotation, per-axis signs and
// limits in radians, bone length, kind of angle combination).
struct alignas(16) JointAxes
{
    float4 m_PreQ;
    float4 m_PostQ;
    float4 m_Sgn;
    float4 m_Min;
    float4 m_Max;
    float m_Length;
    uint32_t m_Type;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_PreQ, "m_PreQ");
        transfer.Field(m_PostQ, "m_PostQ");
        transfer.Field(m_Sgn, "m_Sgn");
        transfer.Field(m_Min, "m_Min");
        transfer.Field(m_Max, "m_Max");
        transfer.Field(m_Length, "m_Length");
        transfer.Field(m_Type, "m_Type");
    }
};
static_assert(sizeof(JointAxes) == 96, "joint axes are 96 bytes");

struct Skeleton
{
    uint32_t m_Count;
    OffsetPtr<SkeletonNode> m_Node;
    OffsetPtr<uint32_t> m_ID;
    uint32_t m_AxesCount;
    OffsetPtr<JointAxes> m_AxesArray;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_Count, "m_Count");
        transfer.Array(m_Count, m_Node, "m_Node");
        transfer.Array(m_Count, m_ID, "m_ID");
        transfer.Field(m_AxesCount, "m_AxesCount");
        transfer.Array(m_AxesCount, m_AxesArray, "m_AxesArray");
    }
};

struct alignas(16) SkeletonPose
{
    uint32_t m_Count;
    OffsetPtr<xform> m_X;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_Count, "m_Count");
        transfer.Array(m_Count, m_X, "m_X");
    }
};
static_assert(sizeof(SkeletonPose) == 16 && alignof(SkeletonPose) == 16, "skeleton pose header");

struct SkeletonMaskElement
{
    uint32_t m_Index;
    float m_Weight; // the node takes part when above 0

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_Index, "m_Index");
        transfer.Field(m_Weight, "m_Weight");
    }
};

struct SkeletonMask
{
    uint32_t m_Count;
    OffsetPtr<SkeletonMaskElement> m_Data;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_Count, "m_Count");
        transfer.Array(m_Count, m_Data, "m_Data");
    }
};
static_assert(sizeof(SkeletonMask) == 12 && alignof(SkeletonMask) == 4, "skeleton mask header");

// Bits of the caller's per-bone mask words that the pose operations test.
enum SkeletonPoseMaskBits : uint32_t
{
    kInLayerMaskBit = 0x1000000, // bit 24: inside the current layer's skeleton mask
    kAnimatedBit = 0x2000000     // bit 25: animated by the current layer
};

// A zeroed skeleton-mask header (12 bytes).
SkeletonMask* CreateSkeletonMaskRecord(memory::Allocator& allocator, size_t alignment);

// A pose of the skeleton's node count, every xform identity. An empty
// skeleton, or an array the allocator cannot give, leaves the pose empty.
SkeletonPose* CreateSkeletonPose(const Skeleton* skeleton, memory::Allocator& allocator);
void DestroySkeletonPose(SkeletonPose* pose, memory::Allocator& allocator);
SkeletonMask* CreateSkeletonMask(uint32_t count, const SkeletonMaskElement* elements, memory::Allocator& allocator);
void DestroySkeletonMask(SkeletonMask* mask, memory::Allocator& allocator);

void SkeletonPoseCopy(const SkeletonPose* source, SkeletonPose* destination);
// Copies the bones whose mask word has bit 24.
void SkeletonPoseCopyMasked(const SkeletonPose* source, SkeletonPose* destination, const uint32_t* mask);
// destination[indices[i]] = source[i] for i < count.
void SkeletonPoseCopyRemapped(const SkeletonPose* source, SkeletonPose* destination, uint32_t count,
                              const int32_t* indices);

int32_t SkeletonFindNode(const Skeleton* skeleton, uint32_t id);
// ORs bits into the words of the node and its ancestors up to and including
// the stop node (or the root).
void SkeletonMarkChain(const Skeleton* skeleton, uint32_t* mask, int32_t node, int32_t stop, uint32_t bits);

// All bones: global[i] = global[parent] x local[i].
void SkeletonPoseComputeGlobal(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global);
// The chain from node up to and including stop (or the root); the global of
// stop's parent is used as it is, other bones are not touched.
void SkeletonPoseComputeGlobal(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global, int32_t node,
                               int32_t stop);
void SkeletonPoseComputeGlobalQ(const Skeleton* skeleton, const SkeletonPose* local, SkeletonPose* global, int32_t node,
                                int32_t stop);
void SkeletonPoseComputeLocal(const Skeleton* skeleton, const SkeletonPose* global, SkeletonPose* local, int32_t node,
                              int32_t stop);
void SkeletonPoseComputeLocalQ(const Skeleton* skeleton, const SkeletonPose* global, SkeletonPose* local, int32_t node,
                               int32_t stop);

// destination[i] = b[i]^-1 x a[i], for the destination's bones.
void SkeletonPoseSub(SkeletonPose* destination, const SkeletonPose* a, const SkeletonPose* b);

// Weighted blend of count poses, each with at least the destination's bones.
// Translations sum, rotations sum sign-aligned (the missing weight goes to
// identity) and are normalised, scales multiply as |s|^w with, per
// component, the sign of the weighted sum of the sources' signs.
void SkeletonPoseWeightedBlend(SkeletonPose* destination, const SkeletonPose* const* sources, const float* weights,
                               uint32_t count);
// Override and additive mix of the source by weight.x into the bones whose
// mask word has bits 24 and 25; nothing unless weight.x > 0.
void SkeletonPoseBlendMasked(SkeletonPose* destination, const SkeletonPose* source, const float4& weight,
                             const uint32_t* mask);
void SkeletonPoseAddMasked(SkeletonPose* destination, const SkeletonPose* source, const float4& weight,
                           const uint32_t* mask);
} // namespace motrix
