/*
 * Builds motrix memory records by hand, compacts them into one byte array and checks the result
 * both as raw words at computed offsets and as live records read through their links. The larger
 * graph comes from Graph, which owns its blocks in one chained allocator; the smaller cases create
 * records from a heap and give them back at the end. Compact produces the blob, BlobCopy moves it
 * to another address, and Flatten or Words turns source and copy into word lists that can be
 * compared. The remaining cases pin sizes, alignments, byte order, link width and the sharing of
 * equal blocks, and the last checks the constructed state of a human pose.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Motrix/AvatarMemory.h"
#include "Runtime/Motrix/BlobBuilder.h"
#include "Runtime/Motrix/Tests/BlobTestUtility.h"
#include "Runtime/Motrix/Tests/MotrixTestUtility.h"

using namespace motrix;
using namespace motrix_test;

namespace
{
// Copies the four bytes out, so the offset needs no alignment, and reads them in the byte order of
// the machine running the test. There is no bounds check: at + 4 must not exceed the blob's size.
uint32_t WordAt(const dynamic_array<uint8_t>& blob, size_t at)
{
    uint32_t w;
    memcpy(&w, blob.data() + at, 4);
    return w;
}

// The Animator's memory graph, built by hand from a chained allocator so its
// blocks lie apart.
struct Graph
{
    // Owns every record and array made below, so nothing is freed one by one; a single Release
    // drops the whole graph.
    memory::ChainedAllocator allocator{1024};
    AvatarMemory* avatar = nullptr;
    ValueArrayConstant* constant = nullptr;
    // The fixed seed gives the same floats and transforms on every run.
    Random rng{17};

    template <class T> T* Record(size_t alignment) { return CreateZeroedRecord<T>(allocator, alignment); }
    // The list lives only for the duration of the call, so its items are copied into allocator
    // memory. The stored count is not set here; callers set the matching count field themselves.
    template <class T> T* Array(std::initializer_list<T> items, size_t alignment)
    {
        T* p = CreateArray<T>(allocator, items.size(), alignment);
        std::copy(items.begin(), items.end(), p);
        return p;
    }
    // Needs at least one state, because the current state index is states - 1 and would wrap for
    // 0. State i gets duration 2 + i, so a machine of three states has durations 2, 3 and 4.
    StateMachineMemory* StateMachine(uint32_t states, std::initializer_list<float> motionWeights)
    {
        StateMachineMemory* m = Record<StateMachineMemory>(4);
        m->m_MotionSetCount = uint32_t(motionWeights.size());
        // With no weights the array link stays null beside a count of 0, which gives the graph an
        // empty array to compact as well as filled ones.
        if (motionWeights.size() != 0)
            m->m_MotionSetAutoWeightArray = Array<float>(motionWeights, 4);
        m->m_StateMemoryCount = states;
        // Zeroed so that each link is null until the loop points it at its state.
        m->m_StateMemoryArray = CreateZeroedArray<OffsetPtr<StateMemory>>(allocator, states, 4);
        for (uint32_t i = 0; i < states; ++i)
        {
            StateMemory* s = Record<StateMemory>(4);
            s->m_PreviousTime = 0.1f * float(i + 1);
            s->m_Duration = 2.0f + float(i);
            m->m_StateMemoryArray[i] = s;
        }
        m->m_CurrentStateIndex = states - 1;
        m->m_NextStateIndex = 0;
        m->m_TransitionId = 0xABCDEF01u;
        m->m_TransitionTime = 0.3f;
        m->m_TransitionDuration = 0.25f;
        m->m_TransitionOffset = -1.5f;
        // True for the machine of one state and false for the machine of three, so both values of
        // the flag pass through the blob.
        m->m_InInterruptedTransition = states == 1;
        m->m_InTransition = true;
        return m;
    }
    // Takes its block sizes from the shared constant, which must therefore be filled in before the
    // first call. Each call makes a separate array; the random floats differ between arrays while
    // the bools and ints repeat.
    ValueArray* Values()
    {
        ValueArray* v = CreateValueArray(constant, allocator);
        for (uint32_t i = 0; i < v->m_BoolCount; ++i)
            v->m_BoolValues[i] = uint8_t(i & 1);
        for (uint32_t i = 0; i < v->m_IntCount; ++i)
            v->m_IntValues[i] = -int32_t(i) - 7;
        for (uint32_t i = 0; i < v->m_FloatCount; ++i)
            v->m_FloatValues[i] = rng.Range(-1, 1);
        for (uint32_t i = 0; i < v->m_VectorCount; ++i)
            v->m_VectorValues[i] = float4(rng.Range(-1, 1), 2, 3, 4);
        return v;
    }
    // Fills a layer in place inside an already zeroed array. Values depend on the index, so mixing
    // up two layers would show, and withConstant decides whether the constant link is set or stays
    // null.
    void Layer(BlendingState& layer, int index, bool withConstant)
    {
        HumanPose* pose = Record<HumanPose>(16);
        // Layer 1 holds 100 + i, so its entry 51 is 151, the number the read-back test looks for.
        for (int i = 0; i < HumanPose::kDoFCount; ++i)
            pose->m_DoFArray[i] = float(index * 100 + i);
        pose->m_GoalArray[2].m_WeightT = 0.5f + float(index);
        pose->m_RightHandPose.m_DoFArray[19] = -float(index + 1);
        pose->m_RootX = rng.Xform();
        layer.m_Pose = pose;
        SkeletonPose* skeletonPose = CreateZeroedRecord<SkeletonPose>(allocator, 16);
        skeletonPose->m_Count = 3;
        skeletonPose->m_X = CreateArray<xform>(allocator, 3, 16);
        for (int i = 0; i < 3; ++i)
            skeletonPose->m_X[i] = rng.Xform();
        layer.m_SkeletonPose = skeletonPose;
        // Must equal the number of mask words given on the next line, since a walk of the blob
        // trusts the count.
        layer.m_SkeletonPoseMaskCount = 3;
        layer.m_SkeletonPoseMask = Array<uint32_t>({kInLayerMaskBit, kAnimatedBit, uint32_t(index)}, 4);
        layer.m_DX = rng.Xform();
        layer.m_TargetX = rng.Xform();
        layer.m_PrevLeftFootX = rng.Xform();
        layer.m_PrevRightFootX = rng.Xform();
        layer.m_GravityWeight = 0.75f;
        layer.m_BlendFactor = float(index);
        // Covers the two entries of the index array below; the value array itself is sized by the
        // constant, not by this count.
        layer.m_AdditionalValueCount = 2;
        if (withConstant)
            layer.m_AdditionalValueConstant = constant;
        layer.m_AdditionalValue = Values();
        layer.m_AdditionalValueIndexArray = Array<int32_t>({1, -1}, 4);
    }

    // The value constant comes first because Values and Layer read it. The avatar comes last and
    // only has to link to the finished controller.
    Graph()
    {
        constant = Record<ValueArrayConstant>(4);
        // Written by hand, so it has to change together with the number of entries in the list
        // below.
        constant->m_Count = 7;
        constant->m_ValueArray = Array<ValueConstant>({{11, 0, kBoolType, 0},
                                                       {12, 0, kFloatType, 0},
                                                       {13, 0, kVectorType, 0},
                                                       {14, 5, kInt32Type, 0},
                                                       {15, 0, kBoolType, 1},
                                                       {16, 0, kFloatType, 1},
                                                       {17, 0, 2, 0}},
                                                      4);
        ControllerMemory* controller = Record<ControllerMemory>(4);
        controller->m_StateMachineCount = 2;
        // Both slots start as null links and are filled by the two lines after it: one machine
        // with three states and two weights, one with a single state and none.
        controller->m_StateMachineMemory = CreateZeroedArray<OffsetPtr<StateMachineMemory>>(allocator, 2, 4);
        controller->m_StateMachineMemory[0] = StateMachine(3, {0.25f, 0.75f});
        controller->m_StateMachineMemory[1] = StateMachine(1, {});
        controller->m_HumanLayerCount = 2;
        BlendingState* layers = CreateZeroedArray<BlendingState>(allocator, 2, 16);
        Layer(layers[0], 0, true);
        Layer(layers[1], 1, false);
        controller->m_InteruptedTransitionsBlendingStateArray = layers;
        controller->m_LayerWeights = Array<float>({1.0f, 0.5f}, 4);
        // Only slot 0 receives a mask; slot 1 stays null to test a null link inside an array of
        // links.
        controller->m_LayerSkeletonMask = CreateZeroedArray<OffsetPtr<SkeletonMask>>(allocator, 2, 4);
        const SkeletonMaskElement elements[] = {{0, 1.0f}, {2, 0.25f}};
        controller->m_LayerSkeletonMask[0] = CreateSkeletonMask(2, elements, allocator);
        controller->m_AdditionalCount = 3;
        // Three one-byte elements end off a word boundary, so a block of words written after them
        // needs padding.
        controller->m_IsAdditionalArray = Array<bool>({true, false, true}, 1);
        controller->m_Values = Values();

        avatar = Record<AvatarMemory>(16);
        avatar->m_ControllerMemory = controller;
        avatar->m_AvatarX = rng.Xform();
        avatar->m_LeftFootX = rng.Xform();
        avatar->m_RightFootX = rng.Xform();
        avatar->m_Pivot = float4(1, 2, 3, 0);
        avatar->m_PivotWeight = 0.5f;
        avatar->m_FirstEval = true;
    }
};
} // namespace

// Covers the smallest useful graph, where the expected bytes can be worked out by hand: avatar at
// 0, controller at 192, value array at 252, end at 300.
TEST(MotrixBlobBuilder, EmptyControllerCompactsToThreeRecords)
{
    memory::MotrixAllocator heap(kMemAnimation);
    AvatarMemory* avatar = CreateZeroedRecord<AvatarMemory>(heap, 16);
    ControllerMemory* controller = CreateZeroedRecord<ControllerMemory>(heap, 4);
    // A constant with no entries still yields a value array record, with every count 0, which is
    // why a third record appears in the blob.
    ValueArrayConstant none{};
    controller->m_Values = CreateValueArray(&none, heap);
    avatar->m_ControllerMemory = controller;
    avatar->m_AvatarX = xformIdentity();
    avatar->m_PivotWeight = 0.5f;
    avatar->m_FirstEval = true;

    dynamic_array<uint8_t> blob = Compact(*avatar);
    // The blob carries the dynamic array label, not the animation label of the heap that holds the
    // source records.
    EXPECT_EQ(blob.label(), kMemDynamicArray);
    ASSERT_EQ(blob.size(), 192u + 60u + 48u);
    // Each link is (offset, 0): the avatar's to 192, the controller's values
    // field (at 192 + 52) to 252; every other link of the controller is 0.
    EXPECT_EQ(WordAt(blob, 0), 192u);
    EXPECT_EQ(WordAt(blob, 4), 0u);
    // ORs the low and high word of each link, so one comparison shows that both are 0. The field
    // numbers are offsets within the controller, which starts at 192.
    for (size_t field : {4u, 16u, 24u, 32u, 44u})
        EXPECT_EQ(WordAt(blob, 192 + field) | WordAt(blob, 196 + field), 0u) << field;
    // A link holds the distance from its own field to its target: the field is at 192 + 52 = 244
    // and the value array at 252, which leaves 8.
    EXPECT_EQ(WordAt(blob, 244), 8u);
    EXPECT_EQ(WordAt(blob, 248), 0u);
    // The whole value array record is 0, because its counts are 0 and its links are null.
    for (size_t at = 252; at < 300; at += 4)
        EXPECT_EQ(WordAt(blob, at), 0u) << at;
    EXPECT_EQ(memcmp(blob.data() + 16, &avatar->m_AvatarX, 48), 0);
    EXPECT_EQ(blob[180], 1);
    // The three bytes after the flag are padding and must be 0, or equal graphs could give
    // different blobs.
    EXPECT_EQ(blob[181] | blob[182] | blob[183], 0);

    // The copy is usable in place.
    BlobCopy copy(blob);
    // Links are relative to their own fields, so they still hold after the bytes have moved to
    // another address.
    const AvatarMemory* moved = copy.As<AvatarMemory>();
    EXPECT_EQ(moved->m_PivotWeight, 0.5f);
    EXPECT_EQ(moved->m_ControllerMemory->m_Values->m_FloatCount, 0u);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(moved->m_ControllerMemory->m_Values.Get()) - copy.data(), 252);

    // Writing appends at the next 16-byte boundary.
    dynamic_array<uint8_t> two;
    // The empty constant takes 12 bytes, a count and an eight-byte link. The avatar then starts at
    // 16, giving 16 + 300 bytes in total.
    MotrixBlobBuilder(two, 0, MotrixBlobBuilder::kRunningEngine).Write(none, "Base");
    MotrixBlobBuilder(two, 0, MotrixBlobBuilder::kRunningEngine).Write(*avatar, "Base");
    EXPECT_EQ(two.size(), 16u + 300u);
    // Still 192 although the avatar now starts at 16, since the distance to the controller has not
    // changed.
    EXPECT_EQ(WordAt(two, 16), 192u);

    // The value array is reached through the controller, so it has to go before the controller is
    // deallocated.
    DestroyValueArray(controller->m_Values.Get(), heap);
    heap.Deallocate(controller);
    heap.Deallocate(avatar);
}

TEST(MotrixBlobBuilder, PopulatedGraphCompactsAndReadsBackEqual)
{
    Graph graph;
    dynamic_array<uint8_t> blob = Compact(*graph.avatar);
    dynamic_array<uint8_t> again = Compact(*graph.avatar); // the second words are 0, so writes repeat
    EXPECT_EQ(std::vector<uint8_t>(blob.begin(), blob.end()), std::vector<uint8_t>(again.begin(), again.end()));

    BlobCopy copy(blob);
    const AvatarMemory* moved = copy.As<AvatarMemory>();
    // Given the blob's bounds, the walk checks every link it follows for direction, range,
    // alignment and order while it collects the words.
    Flatten check(copy.data(), copy.size());
    // The cast is needed because Transfer works on non-const records; this walk only reads them.
    check.Value(*const_cast<AvatarMemory*>(moved));
    EXPECT_EQ(check.problems, std::vector<std::string>());
    EXPECT_EQ(check.end, copy.size()); // nothing behind the last block
    // The source is walked without bounds, as its blocks lie wherever the allocator put them. Only
    // contents, counts and null links are compared.
    EXPECT_EQ(check.words, Words(*graph.avatar));

    // A few values through the typed path.
    const ControllerMemory* c = moved->m_ControllerMemory.Get();
    EXPECT_EQ(c->m_StateMachineMemory[0]->m_StateMemoryArray[2]->m_Duration, 4.0f);
    EXPECT_EQ(c->m_StateMachineMemory[1]->m_MotionSetAutoWeightArray.IsNull(), true);
    EXPECT_EQ(c->m_InteruptedTransitionsBlendingStateArray[1].m_Pose->m_DoFArray[51], 151.0f);
    EXPECT_EQ(c->m_InteruptedTransitionsBlendingStateArray[1].m_AdditionalValueConstant.IsNull(), true);
    EXPECT_EQ(c->m_InteruptedTransitionsBlendingStateArray[0].m_AdditionalValueConstant->m_ValueArray[3].m_TypeID, 5u);
    EXPECT_EQ(c->m_LayerSkeletonMask[1].IsNull(), true);
    EXPECT_EQ(c->m_LayerSkeletonMask[0]->m_Data[1].m_Weight, 0.25f);
    EXPECT_EQ(c->m_IsAdditionalArray[2], true);

    // The blob works on its own: freeing the source graph leaves it intact.
    std::vector<uint32_t> before = check.words;
    // The moved records live in the copy's own block, so any link still leading into the graph
    // would now read released memory.
    graph.allocator.Release();
    // A fresh walk is needed because words accumulate over calls. Without bounds it collects words
    // and skips the link checks.
    Flatten after;
    after.Value(*const_cast<AvatarMemory*>(moved));
    EXPECT_EQ(after.words, before);
}

// Bools (and bytes) align to 1, vectors and what holds them to 16; sizes for
// the running engine are the records' own.
TEST(MotrixBlobBuilder, AlignmentsAndSizes)
{
    dynamic_array<uint8_t> scratch;
    MotrixBlobBuilder running(scratch, 0, MotrixBlobBuilder::kRunningEngine);
    EXPECT_EQ(MotrixBlobBuilder::AlignmentOf<bool>(), 1u);
    EXPECT_EQ(MotrixBlobBuilder::AlignmentOf<uint8_t>(), 1u);
    EXPECT_EQ(MotrixBlobBuilder::AlignmentOf<float4>(), 16u);
    EXPECT_EQ(MotrixBlobBuilder::AlignmentOf<xform>(), 16u);
    EXPECT_EQ(MotrixBlobBuilder::AlignmentOf<BlendingState>(), 16u);
    // A link aligns to 4 whatever it points at; the 16-byte alignment applies to the target block.
    EXPECT_EQ(MotrixBlobBuilder::AlignmentOf<OffsetPtr<xform>>(), 4u);
    EXPECT_EQ(running.PointerSize(), 8u);
    EXPECT_EQ(running.SizeOf(AvatarMemory()), sizeof(AvatarMemory));
    EXPECT_EQ(running.SizeOf(ControllerMemory()), 60u);
    EXPECT_EQ(running.SizeOf(StateMachineMemory()), 52u);
    EXPECT_EQ(running.SizeOf(BlendingState()), 272u);
    EXPECT_EQ(running.SizeOf(HumanPose()), 832u);
    EXPECT_EQ(running.SizeOf(SkeletonPose()), 16u);
    EXPECT_EQ(running.SizeOf(SkeletonMask()), 12u);
    EXPECT_EQ(running.SizeOf(ValueArray()), 48u);
    // These two targets differ in link width, four bytes against eight. The controller has six
    // links, so it shrinks by 6 * 4 = 24 bytes, from 60 to 36.
    MotrixBlobBuilder narrow(scratch, 0, 9), wide(scratch, 0, 19);
    EXPECT_EQ(narrow.SizeOf(ControllerMemory()), 36u);
    EXPECT_EQ(narrow.SizeOf(BlendingState()), 240u);
    EXPECT_EQ(wide.SizeOf(ControllerMemory()), 60u);

    // A value array whose byte block ends off a word boundary: the int block
    // follows at the next 4, the vector block at the next 16.
    ValueArrayConstant kinds{};
    ValueConstant entries[] = {{1, 0, kBoolType, 0}, {2, 0, kInt32Type, 0}, {3, 0, kVectorType, 0}};
    kinds.m_Count = 3;
    // The link points at a local array, so entries must stay alive for as long as kinds is read.
    kinds.m_ValueArray = entries;
    memory::MotrixAllocator heap(kMemAnimation);
    ValueArray* values = CreateValueArray(&kinds, heap);
    values->m_BoolValues[0] = 1;
    values->m_IntValues[0] = 0x01020304;
    values->m_VectorValues[0] = float4(1, 2, 3, 4);
    dynamic_array<uint8_t> blob = Compact(*values);
    // Record 48, bool byte 1, padding 3 up to 52, int 4 up to 56, padding 8 up to 64, vector 16:
    // 80 bytes.
    ASSERT_EQ(blob.size(), 48u + 1u + 3u + 4u + 8u + 16u);
    EXPECT_EQ(blob[48], 1);
    EXPECT_EQ(WordAt(blob, 52), 0x01020304u);
    // The int link sits at 16 and its block at 52, so it stores 36; on the next line the vector
    // link at 40 stores 24 to reach 64.
    EXPECT_EQ(WordAt(blob, 16), 52u - 16u);
    EXPECT_EQ(WordAt(blob, 40), 64u - 40u);
    float x;
    // The vector starts at 64, so its fourth component is at 64 + 12 = 76.
    memcpy(&x, blob.data() + 76, 4);
    EXPECT_EQ(x, 4.0f);
    DestroyValueArray(values, heap);
}

// Byte swapping and offset widths against words worked out by hand, for a
// constant of one entry.
TEST(MotrixBlobBuilder, TargetOptions)
{
    // The four bytes of the first field all differ, so a missing or partial swap shows in the
    // output.
    ValueConstant entry{0x11223344u, 2, 1, 5};
    ValueArrayConstant constant{};
    constant.m_Count = 1;
    constant.m_ValueArray = &entry;
    struct Case
    {
        uint32_t options;
        int target;
        std::vector<uint8_t> bytes;
    };
    const std::vector<uint8_t> littleEntry = {0x44, 0x33, 0x22, 0x11, 2, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0};
    const std::vector<uint8_t> bigEntry = {0x11, 0x22, 0x33, 0x44, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 5};
    auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Option 0x200 swaps the bytes of each word. An eight-byte link at 4 has its target at 12 and
    // stores 8; a four-byte link has it at 8 and stores 4. Word order depends on the target as
    // well: with the swap, the running engine keeps the low word first (0 0 0 8, then zeros),
    // while target 25 puts the high word first (zeros, then 0 0 0 8).
    const Case cases[] = {
        {0, MotrixBlobBuilder::kRunningEngine, join({1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0}, littleEntry)},
        {0x200, MotrixBlobBuilder::kRunningEngine, join({0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0, 0}, bigEntry)},
        {0, 9, join({1, 0, 0, 0, 4, 0, 0, 0}, littleEntry)},
        {0x200, 9, join({0, 0, 0, 1, 0, 0, 0, 4}, bigEntry)},
        {0, 19, join({1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0}, littleEntry)},
        {0x200, 25, join({0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 8}, bigEntry)},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> blob = Compact(constant, c.options, c.target);
        EXPECT_EQ(std::vector<uint8_t>(blob.begin(), blob.end()), c.bytes)
            << "options " << c.options << " target " << c.target;
    }

    // The pointer records and the word writer themselves.
    dynamic_array<uint8_t> blob;
    MotrixBlobBuilder builder(blob, 0x200, 22);
    // Opens a zero-offset block of 16 bytes, room for the two eight-byte links written below.
    // EndData closes it.
    builder.BeginData(16, nullptr, 16);
    MotrixBlobBuilder::PointerRecord record;
    // With false there is no target and the record keeps its marker values, but the link still
    // takes its eight bytes, so the next one lands at position 8.
    builder.WriteOffsetPointer(false, record, 16);
    EXPECT_EQ(record.position, 0xFFFFFu);
    EXPECT_EQ(record.target, 0xFFFFFu);
    builder.WriteOffsetPointer(true, record, 16);
    EXPECT_EQ(record.position, 8u);
    EXPECT_EQ(record.target, 16u);
    EXPECT_EQ(record.blobSize, 16u);
    // Overwrites the first link. For this target the last argument comes out first, and each word
    // is byte swapped.
    builder.WriteWord(0, 0x01020304u, 0x0A0B0C0Du);
    EXPECT_EQ(std::vector<uint8_t>(blob.begin(), blob.begin() + 8),
              (std::vector<uint8_t>{0x0A, 0x0B, 0x0C, 0x0D, 0x01, 0x02, 0x03, 0x04}));
    builder.EndData();
    // Growing fills the new bytes with the given value, and shrinking below just cuts the end off.
    builder.ResizeBlob(20, 0x5A);
    EXPECT_EQ(blob.size(), 20u);
    EXPECT_EQ(blob[19], 0x5A);
    builder.ResizeBlob(4, 0);
    EXPECT_EQ(blob.size(), 4u);
}

// With sharing asked for, a block equal to earlier bytes is not written
// again: the link reaches back and the blob still reads the same.
TEST(MotrixBlobBuilder, SharingIdenticalData)
{
    ValueArrayConstant kinds{};
    ValueConstant entries[] = {
        {1, 0, kInt32Type, 0}, {2, 0, kInt32Type, 1}, {3, 0, kFloatType, 0}, {4, 0, kFloatType, 1}};
    kinds.m_Count = 4;
    kinds.m_ValueArray = entries;
    memory::MotrixAllocator heap(kMemAnimation);
    ValueArray* values = CreateValueArray(&kinds, heap);
    // The int bits equal those of the floats below, so the two eight-byte blocks are identical
    // although their types differ.
    values->m_IntValues[0] = 0x3F800000; // the bits of 1.0f
    values->m_IntValues[1] = 0x40000000; // 2.0f
    values->m_FloatValues[0] = 1.0f;
    values->m_FloatValues[1] = 2.0f;

    dynamic_array<uint8_t> plain = Compact(*values);
    // Without sharing, both blocks are written: 48 + 8 + 8 = 64 bytes.
    EXPECT_EQ(plain.size(), 48u + 8u + 8u);
    dynamic_array<uint8_t> shared;
    {
        MotrixBlobBuilder builder(shared, 0, MotrixBlobBuilder::kRunningEngine);
        // Has to be set before Write; Compact leaves sharing at its default, so the builder is
        // used directly here.
        builder.SetShareIdenticalData(true);
        builder.Write(*values, "Base");
    }
    ASSERT_EQ(shared.size(), 48u + 8u);
    BlobCopy copy(shared);
    const ValueArray* moved = copy.As<ValueArray>();
    // Both links reach the single block at 48, which is read as ints through one and as floats
    // through the other.
    EXPECT_EQ(moved->m_FloatValues.Get(), reinterpret_cast<const float*>(moved->m_IntValues.Get()));
    EXPECT_EQ(moved->m_FloatValues[1], 2.0f);
    // Compared without bounds on purpose: a walk that checks links would report the float block,
    // which starts at 48, as not lying after the int block, which ends at 56.
    EXPECT_EQ(Words(*moved), Words(*values));
    DestroyValueArray(values, heap);
}

// A human pose made by a creation function is constructed: identity root,
// goals and grab xforms, every weight, scalar and muscle 0.
TEST(MotrixRecords, HumanPoseConstructsToIdentity)
{
    memory::MotrixAllocator heap(kMemAnimation);
    alignas(16) uint8_t garbage[sizeof(HumanPose)];
    // Every byte is non-zero beforehand, so a field the constructor leaves unset cannot pass as 0.
    memset(garbage, 0x7F, sizeof(garbage));
    HumanPose* pose = new (garbage) HumanPose();
    // Zeroed memory alone would not do, because an identity transform is not all zero bits; the
    // creation function must also run the constructor.
    HumanPose* made = CreateZeroedRecord<HumanPose>(heap, 16);
    for (HumanPose* p : {pose, made})
    {
        const DX id = ToD(xformIdentity());
        // A tolerance of 0 asks for the exact identity, since the constructor assigns values and
        // computes nothing.
        EXPECT_TRUE(NearX(p->m_RootX, id, 0));
        EXPECT_TRUE(Near4(p->m_LookAtPosition, {0, 0, 0, 0}, 0));
        EXPECT_TRUE(Near4(p->m_LookAtWeight, {0, 0, 0, 0}, 0));
        for (const HumanGoal& g : p->m_GoalArray)
        {
            EXPECT_TRUE(NearX(g.m_X, id, 0));
            EXPECT_EQ(g.m_WeightT + g.m_WeightR, 0.0f);
        }
        for (const HandPose* hand : {&p->m_LeftHandPose, &p->m_RightHandPose})
        {
            EXPECT_TRUE(NearX(hand->m_GrabX, id, 0));
            EXPECT_TRUE(std::all_of(std::begin(hand->m_DoFArray), std::end(hand->m_DoFArray),
                                    [](float f) { return f == 0.0f; }));
            EXPECT_EQ(hand->m_Override + hand->m_CloseOpen + hand->m_InOut + hand->m_Grab, 0.0f);
        }
        EXPECT_TRUE(std::all_of(std::begin(p->m_DoFArray), std::end(p->m_DoFArray), [](float f) { return f == 0.0f; }));
    }
    // Only this pose came from the heap; the other lives in the local buffer and must not be
    // deallocated.
    heap.Deallocate(made);
}
