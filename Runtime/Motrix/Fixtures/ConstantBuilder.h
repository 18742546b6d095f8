#pragma once
// Builds the read-only constants the controller evaluation reads (blend
// trees, state machines, controllers, avatars) from plain descriptions, for
// the tests' fixtures: the records are laid out on a scratch heap, then
// compacted through the blob builder into one relocatable block.
#include <cstddef>
#include <cstdint>
#include <vector>
#include "Runtime/Motrix/Allocator.h"
#include "Runtime/Motrix/BlendTree.h"
#include "Runtime/Motrix/BlobBuilder.h"
#include "Runtime/Motrix/EvaluationRecords.h"
#include "Runtime/Motrix/StateMachine.h"

namespace motrix
{
// A 16-byte-aligned block of compacted constant data with T at its start.
template <class T> class ConstantBlob
{
  public:
    ConstantBlob() = default;
    explicit ConstantBlob(const dynamic_array<uint8_t>& bytes);
    ~ConstantBlob();
    ConstantBlob(ConstantBlob&& other) noexcept : m_Data(other.m_Data), m_Size(other.m_Size)
    {
        other.m_Data = nullptr;
        other.m_Size = 0;
    }
    ConstantBlob& operator=(ConstantBlob&& other) noexcept;
    ConstantBlob(const ConstantBlob&) = delete;
    ConstantBlob& operator=(const ConstantBlob&) = delete;

    const T* Get() const { return reinterpret_cast<const T*>(m_Data); }
    const T* operator->() const { return Get(); }
    size_t Size() const { return m_Size; }

  private:
    uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
};

void* AllocateConstantBlock(size_t size);
void FreeConstantBlock(void* block);

template <class T> ConstantBlob<T>::ConstantBlob(const dynamic_array<uint8_t>& bytes) : m_Size(bytes.size())
{
    m_Data = static_cast<uint8_t*>(AllocateConstantBlock(m_Size));
    memcpy(m_Data, bytes.data(), m_Size);
}
template <class T> ConstantBlob<T>::~ConstantBlob()
{
    FreeConstantBlock(m_Data);
}
template <class T> ConstantBlob<T>& ConstantBlob<T>::operator=(ConstantBlob&& other) noexcept
{
    if (this != &other)
    {
        FreeConstantBlock(m_Data);
        m_Data = other.m_Data;
        m_Size = other.m_Size;
        other.m_Data = nullptr;
        other.m_Size = 0;
    }
    return *this;
}

// Compacts a record graph for the running engine.
template <class T> ConstantBlob<T> CompactConstant(const T& root)
{
    dynamic_array<uint8_t> bytes;
    MotrixBlobBuilder builder(bytes, 0, MotrixBlobBuilder::kRunningEngine);
    builder.Write(root, "Base");
    return ConstantBlob<T>(bytes);
}

struct BlendTreeNodeDesc
{
    uint32_t type = kBlend1d;
    uint32_t x = 0, y = 0; // parameter identifiers
    std::vector<uint32_t> children;
    std::vector<float> thresholds;                 // one-dimensional
    std::vector<Vector2f> positions;               // two-dimensional
    std::vector<std::vector<uint32_t>> neighbours; // freeform: per child, the limiting children
    int32_t clip = -1;
    float duration = 1.0f;
    float cycleOffset = 0.0f;
    bool mirror = false;

    static BlendTreeNodeDesc Leaf(int32_t clip, float duration = 1.0f)
    {
        BlendTreeNodeDesc node;
        node.clip = clip;
        node.duration = duration;
        return node;
    }
};

struct BlendTreeDesc
{
    std::vector<BlendTreeNodeDesc> nodes;
    // The float parameters the tree reads; each gets the float slot of its
    // position. None gives a null binding.
    std::vector<uint32_t> parameters;
};

// A controller parameter; the builder gives each its slot in its kind's block.
struct ParameterDesc
{
    uint32_t id;
    uint32_t type = kFloatType;
    float value = 0.0f; // the default (ints and bools converted)
};

struct ConditionDesc
{
    uint32_t mode;
    uint32_t id = 0;
    float threshold = 0.0f;
    float exitTime = 0.0f;
};

struct TransitionDesc
{
    std::vector<ConditionDesc> conditions;
    uint32_t destination = 0;
    float duration = 0.0f;
    float offset = 0.0f;
    bool atomic = false;
};

struct StateDesc
{
    std::vector<TransitionDesc> transitions;
    std::vector<int32_t> motionSetTrees; // per motion set, into trees; -1 for none
    std::vector<BlendTreeDesc> trees;
    float speed = 1.0f;
    float cycleOffset = 0.0f;
    bool ikOnFeet = false;
    bool mirror = false;
};

// Each state's leaf clip lists are its trees' leaves in node order; their
// rows follow the earlier states' leaves of the same motion set.
struct StateMachineDesc
{
    std::vector<StateDesc> states;
    std::vector<TransitionDesc> anyStateTransitions;
    uint32_t defaultState = 0;
    uint32_t motionSetCount = 1;
};

struct LayerDesc
{
    uint32_t stateMachine = 0;
    uint32_t motionSet = 0;
    HumanPoseMask bodyMask = HumanPoseMask::Full();
    std::vector<SkeletonMaskElement> skeletonMask; // none: a null mask
    uint32_t blendingMode = kLayerBlendingOverride;
    float defaultWeight = 1.0f;
    bool ikPass = false;
    bool affectsTiming = false;
};

struct ControllerDesc
{
    std::vector<LayerDesc> layers;
    std::vector<StateMachineDesc> stateMachines;
    std::vector<ParameterDesc> parameters;
};

// An avatar skeleton by parents (identity default pose) and, for a human,
// a chain of humanNodes nodes; humanNodes 0 with human set gives an empty
// human skeleton.
struct AvatarDesc
{
    std::vector<int32_t> parents = {-1};
    bool human = false;
    uint32_t humanNodes = 0;
    std::vector<uint32_t> humanToAvatar;
    bool leftHand = false, rightHand = false;
    float scale = 1.0f;
    float feetSpacing = 0.0f;
    int32_t rootMotionNode = -1;
};

// Scratch records with heap links; released with the arena.
class ConstantArena
{
  public:
    ConstantArena() : m_Allocator(4096) {}

    template <class T> T* Record() { return CreateZeroedRecord<T>(m_Allocator, alignof(T)); }
    template <class T> T* Array(const std::vector<T>& items)
    {
        T* p = CreateArray<T>(m_Allocator, items.size(), alignof(T));
        for (size_t i = 0; i < items.size(); ++i)
            new (p + i) T(items[i]);
        return p;
    }
    template <class T> OffsetPtr<T>* Pointers(size_t n) { return CreateZeroedArray<OffsetPtr<T>>(m_Allocator, n, 4); }
    template <class T> void SetArray(uint32_t& count, OffsetPtr<T>& pointer, const std::vector<T>& items)
    {
        count = uint32_t(items.size());
        pointer = Array(items);
    }

    BlendTreeConstant* BlendTree(const BlendTreeDesc& desc);
    TransitionConstant* Transition(const TransitionDesc& desc);
    StateMachineConstant* StateMachine(const StateMachineDesc& desc);
    ValueArrayConstant* Parameters(const std::vector<ParameterDesc>& parameters);
    ControllerConstant* Controller(const ControllerDesc& desc);
    Skeleton* Chain(const std::vector<int32_t>& parents);
    AvatarConstant* Avatar(const AvatarDesc& desc);

  private:
    memory::ChainedAllocator m_Allocator;
};

// The pair vectors and factors of two-dimensional data from the positions.
void ComputeBlendTree2dPairs(uint32_t blendType, const std::vector<Vector2f>& positions, std::vector<Vector2f>& vectors,
                             std::vector<float>& factors);

ConstantBlob<BlendTreeConstant> BuildBlendTree(const BlendTreeDesc& desc);
ConstantBlob<StateMachineConstant> BuildStateMachine(const StateMachineDesc& desc);
ConstantBlob<ControllerConstant> BuildController(const ControllerDesc& desc);
ConstantBlob<AvatarConstant> BuildAvatar(const AvatarDesc& desc);
ConstantBlob<ValueArrayConstant> BuildParameters(const std::vector<ParameterDesc>& parameters);
// Writes the parameters' defaults into values laid out by their constant.
void SetParameterValues(const std::vector<ParameterDesc>& parameters, const ValueArrayConstant* constant,
                        ValueArray* values);
} // namespace motrix
