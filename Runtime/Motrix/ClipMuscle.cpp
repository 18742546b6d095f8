/*
 * Makes the muscle clip's records in a caller's allocator and carries a whole constant through
 * four transfers. A single template walks the fields in one fixed order, and the transfer type
 * decides at compile time whether a visit writes, reads or describes a field, so writer, reader
 * and type tree cannot drift apart. The walk recurses from the constant into its clip and from
 * there into the binding, creating linked records on the way. Blocks stay with the allocator;
 * nothing here frees them.
 */
#include "Runtime/Motrix/ClipMuscle.h"
#include <algorithm>
#include <cstring>
#include <new>
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace motrix
{
// The pose and the offset pointers are absent from this list and take their own default
// construction.
ClipMuscleConstant::ClipMuscleConstant()
    : m_StartX(xformIdentity()), m_LeftFootStartX(xformIdentity()), m_RightFootStartX(xformIdentity()),
      m_MotionStartX(xformIdentity()), m_MotionStopX(xformIdentity()), m_AverageSpeed(0.0f), m_StartTime(0.0f),
      m_StopTime(1.0f), m_OrientationOffsetY(0.0f), m_Level(0.0f), m_CycleOffset(0.0f), m_AverageAngularSpeed(0.0f),
      m_AdditionalCurveIndexCount(0), m_ValueArrayDeltaCount(0), m_Mirror(false), m_LoopBlend(false),
      m_LoopBlendOrientation(false), m_LoopBlendPositionY(false), m_LoopBlendPositionXZ(false),
      m_KeepOriginalOrientation(false), m_KeepOriginalPositionY(true), m_KeepOriginalPositionXZ(false),
      m_HeightFromFeet(false)
{
    std::fill(m_IndexArray, m_IndexArray + kIndexArrayCount, -1);
}

// Runs the constructor on the raw block, because this record's defaults are not zero: identity
// transforms, stop time 1 and indices of -1. The caller gets a pointer into the allocator's
// memory, so it must not be deleted.
ClipMuscleConstant* CreateClipMuscleConstant(memory::Allocator& allocator, size_t alignment)
{
    allocator.Bookkeeping(sizeof(ClipMuscleConstant), 1, alignment, kAllocationSite, 0, 0);
    void* p = allocator.Allocate(sizeof(ClipMuscleConstant), alignment);
    return p == nullptr ? nullptr : new (p) ClipMuscleConstant();
}

Clip* CreateClip(memory::Allocator& allocator, size_t alignment)
{
    return CreateZeroedRecord<Clip>(allocator, alignment);
}

ValueArrayConstant* CreateValueArrayConstant(memory::Allocator& allocator, size_t alignment)
{
    return CreateZeroedRecord<ValueArrayConstant>(allocator, alignment);
}

ValueDelta* CreateValueDeltaArray(memory::Allocator& allocator, size_t count, size_t alignment)
{
    return CreateZeroedArray<ValueDelta>(allocator, count, alignment);
}

ValueConstant* CreateValueConstantArray(memory::Allocator& allocator, size_t count, size_t alignment)
{
    ValueConstant* values = CreateArray<ValueConstant>(allocator, count, alignment);
    // The null test sits in the loop condition, so a refused block skips the filling and is
    // returned as null.
    for (size_t i = 0; values != nullptr && i < count; ++i)
        values[i] = ValueConstant{0, 0, 6, 0};
    return values;
}

namespace
{
template <class T>
T* CreateStoredElements(memory::Allocator& allocator, size_t count)
{
    // Chooses the creator by element type, so that value constants and deltas get their own
    // starting values. Other element types are plain numbers that the reader fills straight after.
    if constexpr (std::is_same_v<T, ValueConstant>)
        return CreateValueConstantArray(allocator, count, 4);
    else if constexpr (std::is_same_v<T, ValueDelta>)
        return CreateValueDeltaArray(allocator, count, 4);
    else
        return CreateArray<T>(allocator, count, 4);
}

// Walks the constant in stream order for one transfer kind: the writer puts
// counts and items, the reader takes them into fresh blocks of the
// transfer's allocator, the type-tree builder adds one node per field.
template <class TF>
class ConstantWalker
{
public:
    // A compile-time constant, so the calls that only the tree builder offers are never compiled
    // for the stream transfers.
    static constexpr bool kTree = TF::IsBuildingTypeTree();

    // The transfer holds its allocator untyped, so it must have been set as a memory::Allocator.
    // It may be null: Linked then falls back to a stack record and StoredArray leaves its field
    // empty.
    ConstantWalker(TF& transfer) : m_T(transfer), m_Allocator(static_cast<memory::Allocator*>(transfer.GetAllocator()))
    {
    }

    // The order of these calls is the stream format. Moving, adding or dropping one changes what
    // is written and what is expected on reading, so existing data would no longer line up.
    void Constant(ClipMuscleConstant& c)
    {
        Pose(c.m_DeltaPose, "m_DeltaPose");
        Xform(c.m_StartX, "m_StartX");
        Xform(c.m_LeftFootStartX, "m_LeftFootStartX");
        Xform(c.m_RightFootStartX, "m_RightFootStartX");
        Xform(c.m_MotionStartX, "m_MotionStartX");
        Xform(c.m_MotionStopX, "m_MotionStopX");
        Float4(c.m_AverageSpeed, "m_AverageSpeed");
        ClipPointer(c.m_Clip);
        Float(c.m_StartTime, "m_StartTime");
        Float(c.m_StopTime, "m_StopTime");
        Float(c.m_OrientationOffsetY, "m_OrientationOffsetY");
        Float(c.m_Level, "m_Level");
        Float(c.m_CycleOffset, "m_CycleOffset");
        Float(c.m_AverageAngularSpeed, "m_AverageAngularSpeed");
        StaticArray(c.m_IndexArray, ClipMuscleConstant::kIndexArrayCount, "m_IndexArray", "SInt32", 4, Int32());
        StoredArray(c.m_AdditionalCurveIndexCount, c.m_AdditionalCurveIndexArray, "m_AdditionalCurveIndexArray",
                    "SInt32", Int32());
        // Only the writer and the tree builder run this element walk. The reader copies the whole
        // block at once, so the walk must name the fields in their memory order.
        StoredArray(c.m_ValueArrayDeltaCount, c.m_ValueArrayDelta, "m_ValueArrayDelta", "ValueDelta",
                    [this](ValueDelta& d, const char* name) {
                        Begin(name, "ValueDelta", &d);
                        Float(d.m_Start, "m_Start");
                        Float(d.m_Stop, "m_Stop");
                        End();
                    });
        Bool(c.m_Mirror, "m_Mirror");
        Bool(c.m_LoopBlend, "m_LoopBlend");
        Bool(c.m_LoopBlendOrientation, "m_LoopBlendOrientation");
        Bool(c.m_LoopBlendPositionY, "m_LoopBlendPositionY");
        Bool(c.m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
        Bool(c.m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
        Bool(c.m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
        Bool(c.m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
        Bool(c.m_HeightFromFeet, "m_HeightFromFeet");
        // The nine bools above are the constant's only fields narrower than four bytes, so a
        // single align after them is enough.
        m_T.AlignField();
    }

private:
    template <class T>
    void Scalar(T& v, const char* name, const char* type)
    {
        // Name and type matter only to the tree. For the streams one call serves both directions,
        // since the transfer itself knows whether it reads or writes.
        if constexpr (kTree)
            m_T.AddLeaf(name, type, &v, int32_t(sizeof(T)), 0);
        else
            m_T.TransferBasicData(v);
    }
    void Float(float& v, const char* name) { Scalar(v, name, "float"); }
    void Bool(bool& v, const char* name) { Scalar(v, name, "bool"); }
    // Static, so the lambda has no walker to capture and takes it as an argument instead; Call
    // tells the two forms apart.
    static auto Int32()
    {
        return [](auto& walker, int32_t& v, const char* name) { walker.Scalar(v, name, "SInt32"); };
    }
    // Leaves no trace in the streams. For the tree every Begin needs its End, or later fields
    // would land under the wrong parent.
    void Begin(const char* name, const char* type, const void* data)
    {
        if constexpr (kTree)
            m_T.AddNode(name, type, data, 0);
    }
    void End()
    {
        if constexpr (kTree)
            m_T.EndNode();
    }

    void Float4(float4& v, const char* name)
    {
        Begin(name, "float4", &v);
        Float(v.x, "x");
        Float(v.y, "y");
        Float(v.z, "z");
        Float(v.w, "w");
        End();
    }
    void Xform(xform& x, const char* name)
    {
        Begin(name, "xform", &x);
        Float4(x.t, "t");
        Float4(x.q, "q");
        Float4(x.s, "s");
        End();
    }
    void Hand(HandPose& h, const char* name)
    {
        Begin(name, "HandPose", &h);
        Xform(h.m_GrabX, "m_GrabX");
        StaticArray(h.m_DoFArray, HandPose::kFingerDoFCount, "m_DoFArray", "float", 4, FloatItem());
        Float(h.m_Override, "m_Override");
        Float(h.m_CloseOpen, "m_CloseOpen");
        Float(h.m_InOut, "m_InOut");
        Float(h.m_Grab, "m_Grab");
        End();
    }
    static auto FloatItem()
    {
        return [](auto& walker, float& v, const char* name) { walker.Float(v, name); };
    }
    void Pose(HumanPose& p, const char* name)
    {
        Begin(name, "HumanPose", &p);
        Xform(p.m_RootX, "m_RootX");
        Float4(p.m_LookAtPosition, "m_LookAtPosition");
        Float4(p.m_LookAtWeight, "m_LookAtWeight");
        // 56 is the stream size of one goal: three float4 in the transform make 48 bytes and the
        // two weights add 8. It must follow any change to the fields below, as the reader checks
        // the stored count against it.
        StaticArray(p.m_GoalArray, HumanPose::kGoalCount, "m_GoalArray", "HumanGoal", 56,
                    [](auto& walker, HumanGoal& g, const char* goalName) {
                        walker.Begin(goalName, "HumanGoal", &g);
                        walker.Xform(g.m_X, "m_X");
                        walker.Float(g.m_WeightT, "m_WeightT");
                        walker.Float(g.m_WeightR, "m_WeightR");
                        walker.End();
                    });
        Hand(p.m_LeftHandPose, "m_LeftHandPose");
        Hand(p.m_RightHandPose, "m_RightHandPose");
        StaticArray(p.m_DoFArray, HumanPose::kDoFCount, "m_DoFArray", "float", 4, FloatItem());
        End();
    }

    // A record behind an offset pointer, made from the allocator when null
    // (a stack record when there is no allocator, or for the type tree).
    template <class R, class Create, class Walk>
    void Linked(OffsetPtr<R>& pointer, const char* name, const char* type, Create create, Walk walk)
    {
        // Declared at function scope because the walk below may still be using it as the record.
        R local{};
        R* record = kTree ? &local : pointer.Get();
        // This also runs when writing: a null pointer gets a default record linked into the
        // constant, which is why the writer takes a constant it may change.
        if (record == nullptr && m_Allocator != nullptr)
        {
            record = create(*m_Allocator, 4);
            pointer = record;
        }
        // Without a record the walk still goes through the local one, so a reader consumes the
        // same bytes and the next field starts at the right place. What was read into it is
        // dropped on return.
        if (record == nullptr)
            record = &local;
        Begin(name, "OffsetPtr", &pointer);
        Begin("data", type, record);
        walk(*record);
        End();
        End();
    }

    void ClipPointer(OffsetPtr<Clip>& pointer)
    {
        Linked(pointer, "m_Clip", "Clip", &CreateClip, [this](Clip& clip) {
            StreamedClip& s = clip.m_StreamedClip;
            Begin("m_StreamedClip", "StreamedClip", &s);
            // The word count is not a field of its own: it travels as the array's count, ahead of
            // the words, and curveCount follows them.
            StoredArray(s.dataSize, s.data, "data", "UInt32",
                        [](auto& walker, uint32_t& v, const char* name) { walker.Scalar(v, name, "UInt32"); });
            Scalar(s.curveCount, "curveCount", "UInt32");
            End();
            DenseClip& d = clip.m_DenseClip;
            Begin("m_DenseClip", "DenseClip", &d);
            Scalar(d.m_FrameCount, "m_FrameCount", "int");
            Scalar(d.m_CurveCount, "m_CurveCount", "UInt32");
            Float(d.m_SampleRate, "m_SampleRate");
            Float(d.m_BeginTime, "m_BeginTime");
            StoredArray(d.m_SampleArraySize, d.m_SampleArray, "m_SampleArray", "float", FloatItem());
            End();
            // Nested inside the clip's walk, so the binding is reached through a clip record that
            // already exists and its bytes lie within the clip's.
            Linked(clip.m_Binding, "m_Binding", "ValueArrayConstant", &CreateValueArrayConstant,
                   [this](ValueArrayConstant& binding) {
                       StoredArray(binding.m_Count, binding.m_ValueArray, "m_ValueArray", "ValueConstant",
                                   [](auto& walker, ValueConstant& v, const char* name) {
                                       walker.Begin(name, "ValueConstant", &v);
                                       walker.Scalar(v.m_ID, "m_ID", "UInt32");
                                       walker.Scalar(v.m_TypeID, "m_TypeID", "UInt32");
                                       walker.Scalar(v.m_Type, "m_Type", "UInt32");
                                       walker.Scalar(v.m_Index, "m_Index", "UInt32");
                                       walker.End();
                                   });
                   });
        });
    }

    template <class E, class Each>
    void ArrayNode(const char* name, const char* type, Each each)
    {
        Begin(name, type, nullptr);
        m_T.AddArrayNode("Array", "Array", nullptr, 0);
        // One default element is walked to describe the items, since the tree records the layout
        // and not the contents.
        E element{};
        Call(each, element, "data");
        // Closes the inner Array node as one of variable size; the End after it closes the named
        // node around it.
        m_T.EndNodeVariableSize();
        End();
    }
    template <class Each, class E>
    void Call(Each& each, E& element, const char* name)
    {
        // Lambdas that captured the walker take two arguments, the static ones take it as a third
        // in front. Testing for the longer form lets both be passed to the same array functions.
        if constexpr (std::is_invocable_v<Each&, ConstantWalker&, E&, const char*>)
            each(*this, element, name);
        else
            each(element, name);
    }

    // Fixed capacity inside the record: written at full capacity; a larger
    // stored count keeps the first capacity items and skips the rest.
    template <class E, class Each>
    void StaticArray(E* items, uint32_t capacity, const char* name, const char* elementType, size_t streamSize,
                     Each each)
    {
        if constexpr (kTree)
            ArrayNode<E>(name, "staticvector", each);
        else if constexpr (TF::IsWriting())
        {
            m_T.WriteUInt32(capacity);
            for (uint32_t i = 0; i < capacity; ++i)
                Call(each, items[i], "data");
        }
        else
        {
            // streamSize has to be the bytes one item takes in the stream, or the check of the
            // count against the remaining bytes would be off.
            const uint32_t count = m_T.ReadCheckedCount(streamSize);
            for (uint32_t i = 0; i < count; ++i)
            {
                // With a capacity of 134 and a stored count of 140, items 134 to 139 are read into
                // this throwaway so that the stream moves past them. With a stored count of 100,
                // items 100 to 133 keep the values they had before the read.
                E skipped{};
                Call(each, i < capacity ? items[i] : skipped, "data");
            }
        }
        (void)elementType;
    }

    // A count and a block of plain items in the allocator; the stream form
    // of each element is its memory form.
    template <class E, class Each>
    void StoredArray(uint32_t& count, OffsetPtr<E>& items, const char* name, const char* elementType, Each each)
    {
        (void)elementType;
        if constexpr (kTree)
            ArrayNode<E>(name, "vector", each);
        else if constexpr (TF::IsWriting())
        {
            // A null pointer writes a count of 0 whatever the count field says, so no item is read
            // through it.
            const uint32_t n = items.IsNull() ? 0 : count;
            m_T.WriteUInt32(n);
            for (uint32_t i = 0; i < n; ++i)
                Call(each, items.Get()[i], "data");
        }
        else
        {
            // The block is filled as raw bytes below, which is allowed only for types that can be
            // copied that way.
            static_assert(std::is_trivially_copyable_v<E>, "stored arrays hold plain items");
            const uint32_t n = m_T.ReadCheckedCount(sizeof(E));
            // Stays null for an empty array, for a missing allocator and for a refused block; the
            // test after it separates the first case from the two failures.
            E* block = n != 0 && m_Allocator != nullptr ? CreateStoredElements<E>(*m_Allocator, n) : nullptr;
            if (n != 0 && block == nullptr)
            {
                ErrorStringMsg("Could not allocate memory for %u elements while reading a muscle clip. The field is "
                               "left empty.",
                               n);
                // Steps over the items that found no room, so the following fields still read
                // correctly: 10 deltas of 8 bytes skip 80.
                m_T.GetCursor().Skip(size_t(n) * sizeof(E));
            }
            else if (n != 0)
                m_T.ReadDirect(block, size_t(n) * sizeof(E));
            // Count and pointer are set together, so a reader of the constant never finds a count
            // above 0 beside a null pointer. A block linked earlier is only unlinked and remains
            // the allocator's.
            count = block != nullptr ? n : 0;
            items = block;
        }
    }

    TF& m_T;
    // Null is allowed; the tree builder never allocates from it.
    memory::Allocator* m_Allocator;
};
} // namespace

void TransferClipMuscleConstant(ClipMuscleConstant& constant, StreamWriteTransfer& transfer)
{
    ConstantWalker<StreamWriteTransfer>(transfer).Constant(constant);
}

void TransferClipMuscleConstant(ClipMuscleConstant& constant, StreamReadTransfer& transfer)
{
    ConstantWalker<StreamReadTransfer>(transfer).Constant(constant);
}

void TransferClipMuscleConstant(ClipMuscleConstant&, ReferenceRemapTransfer&)
{
    // No object references inside.
}

void TransferClipMuscleConstant(ClipMuscleConstant& constant, TypeTreeBuildTransfer& transfer, const char* name)
{
    // The walker adds only the fields, so the enclosing node is opened and closed here, under the
    // name the caller gives.
    transfer.AddNode(name, "ClipMuscleConstant", &constant, 0);
    ConstantWalker<TypeTreeBuildTransfer>(transfer).Constant(constant);
    transfer.EndNode();
}
} // namespace motrix
