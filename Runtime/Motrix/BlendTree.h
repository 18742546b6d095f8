#pragma once
// Blend trees: a tree of nodes whose leaves are clips and whose inner nodes
// share their weight among their children by one or two float parameters.
// Evaluation turns the current parameters into a short list of weighted
// leaves and their blended duration.
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Vector2.h"
#include "Runtime/Motrix/Allocator.h"
#include "Runtime/Motrix/OffsetPtr.h"
#include "Runtime/Motrix/ValueArray.h"

namespace motrix
{
enum BlendTreeType : uint32_t
{
    kBlend1d = 0,
    kBlend2dSimpleDirectional = 1,
    kBlend2dFreeformDirectional = 2,
    kBlend2dFreeformCartesian = 3
};

struct BlendTree1dData
{
    uint32_t m_ChildThresholdCount;
    OffsetPtr<float> m_ChildThresholdArray; // ascending, one per child

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_ChildThresholdCount, "m_ChildThresholdCount");
        transfer.Array(m_ChildThresholdCount, m_ChildThresholdArray, "m_ChildThresholdArray");
    }
};

// The children that limit one child's influence.
struct MotionNeighborList
{
    uint32_t m_Count;
    OffsetPtr<uint32_t> m_NeighborArray;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_Count, "m_Count");
        transfer.Array(m_Count, m_NeighborArray, "m_NeighborArray");
    }
};

// Pair entries (i, j) of n children sit at i + j x n.
struct BlendTree2dData
{
    uint32_t m_ChildPositionCount;
    OffsetPtr<Vector2f> m_ChildPositionArray;
    uint32_t m_ChildMagnitudeCount;
    OffsetPtr<float> m_ChildMagnitudeArray;
    uint32_t m_ChildPairVectorCount;
    OffsetPtr<Vector2f> m_ChildPairVectorArray;
    uint32_t m_ChildPairAvgMagInvCount;
    OffsetPtr<float> m_ChildPairAvgMagInvArray;
    uint32_t m_ChildNeighborListCount;
    OffsetPtr<MotionNeighborList> m_ChildNeighborListArray;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_ChildPositionCount, "m_ChildPositionCount");
        transfer.Array(m_ChildPositionCount, m_ChildPositionArray, "m_ChildPositionArray");
        transfer.Field(m_ChildMagnitudeCount, "m_ChildMagnitudeCount");
        transfer.Array(m_ChildMagnitudeCount, m_ChildMagnitudeArray, "m_ChildMagnitudeArray");
        transfer.Field(m_ChildPairVectorCount, "m_ChildPairVectorCount");
        transfer.Array(m_ChildPairVectorCount, m_ChildPairVectorArray, "m_ChildPairVectorArray");
        transfer.Field(m_ChildPairAvgMagInvCount, "m_ChildPairAvgMagInvCount");
        transfer.Array(m_ChildPairAvgMagInvCount, m_ChildPairAvgMagInvArray, "m_ChildPairAvgMagInvArray");
        transfer.Field(m_ChildNeighborListCount, "m_ChildNeighborListCount");
        transfer.Array(m_ChildNeighborListCount, m_ChildNeighborListArray, "m_ChildNeighborListArray");
    }
};

struct BlendTreeNodeConstant
{
    uint32_t m_BlendType;
    uint32_t m_BlendEventID;  // X parameter
    uint32_t m_BlendEventYID; // Y parameter (two-dimensional types)
    uint32_t m_ChildCount;
    OffsetPtr<uint32_t> m_ChildIndices;
    OffsetPtr<BlendTree1dData> m_Blend1dData;
    OffsetPtr<BlendTree2dData> m_Blend2dData;
    int32_t m_ClipID; // -1 for an inner node
    float m_Duration; // seconds; negative plays the clip backwards
    float m_CycleOffset;
    bool m_Mirror;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_BlendType, "m_BlendType");
        transfer.Field(m_BlendEventID, "m_BlendEventID");
        transfer.Field(m_BlendEventYID, "m_BlendEventYID");
        transfer.Field(m_ChildCount, "m_ChildCount");
        transfer.Array(m_ChildCount, m_ChildIndices, "m_ChildIndices");
        transfer.Field(m_Blend1dData, "m_Blend1dData");
        transfer.Field(m_Blend2dData, "m_Blend2dData");
        transfer.Field(m_ClipID, "m_ClipID");
        transfer.Field(m_Duration, "m_Duration");
        transfer.Field(m_CycleOffset, "m_CycleOffset");
        transfer.Field(m_Mirror, "m_Mirror");
    }
};

// Node 0 is the root; a child always has a larger index than its parent.
struct BlendTreeConstant
{
    uint32_t m_NodeCount;
    OffsetPtr<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;
    OffsetPtr<ValueArrayConstant> m_BlendEventArrayConstant; // null when no parameter is read

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(m_NodeCount, "m_NodeCount");
        transfer.Array(m_NodeCount, m_NodeArray, "m_NodeArray");
        transfer.Field(m_BlendEventArrayConstant, "m_BlendEventArrayConstant");
    }
};

static_assert(sizeof(BlendTree1dData) == 12 && sizeof(MotionNeighborList) == 12 && sizeof(BlendTree2dData) == 60,
              "blend tree data layout");
static_assert(offsetof(BlendTreeNodeConstant, m_ClipID) == 40 && offsetof(BlendTreeNodeConstant, m_Mirror) == 52,
              "blend tree node layout");

// Per-Animator records of one blend tree.
struct BlendTreeMemory
{
    ValueArray* m_BlendEventArray; // the binding's values; null without a binding
};

struct BlendTreeOutputEntry
{
    float m_BlendValue;
    int32_t m_ID; // clip identifier, -1 when the entry is not in use
    bool m_Reverse;
    bool m_Mirror;
    float m_CycleOffset;
};

struct BlendTreeOutput
{
    BlendTreeOutputEntry* m_OutputBlendArray;
    uint32_t m_MaxBlendedClip;
    float m_Duration;
};

struct BlendTreeWorkspace
{
    uint32_t m_NodeCount;
    float* m_BlendArray;               // node weights
    float* m_ChildBlendArray;          // one node's child weights
    uint32_t* m_ChildIndexArray;       // scratch
    Vector2f* m_ChildInputVectorArray; // angle and magnitude difference per child (freeform directional)
};

BlendTreeMemory* CreateBlendTreeMemory(const BlendTreeConstant* constant, memory::Allocator& allocator);
void DestroyBlendTreeMemory(BlendTreeMemory* memory, memory::Allocator& allocator);
BlendTreeOutput* CreateBlendTreeOutput(const BlendTreeConstant* constant, uint32_t maxBlendedClip,
                                       memory::Allocator& allocator);
void DestroyBlendTreeOutput(BlendTreeOutput* output, memory::Allocator& allocator);
BlendTreeWorkspace* CreateBlendTreeWorkspace(const BlendTreeConstant* constant, memory::Allocator& allocator);
void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator);

// The most leaves that can weigh at once (0 for an empty tree).
uint32_t GetMaxBlendCount(const BlendTreeConstant* constant);

// Fills the output from the memory's parameters; returns the entries in use.
uint32_t EvaluateBlendTree(const BlendTreeConstant* constant, const BlendTreeMemory* memory, BlendTreeOutput* output,
                           BlendTreeWorkspace* workspace);

// The node's child weights by its blend type (one per child).
void GetBlendTreeNodeWeights(const BlendTreeNodeConstant* node, BlendTreeWorkspace* workspace, float* weightArray,
                             float x, float y);
void GetWeights1d(const BlendTree1dData* data, float* weightArray, float x);
void GetWeightsSimpleDirectional(const BlendTree2dData* data, float* weightArray, float x, float y);
void GetWeightsFreeformDirectional(const BlendTree2dData* data, float* weightArray, Vector2f* scratch, float x,
                                   float y);
void GetWeightsFreeformCartesian(const BlendTree2dData* data, float* weightArray, float x, float y);
} // namespace motrix
