/*
 * Checks how a muscle clip constant is allocated, written, read back and described as a type tree.
 * One transfer function serves the writing, reading and tree-building transfers, so the tests hold
 * its uses against each other: bytes against fixed positions, a reread constant against the one
 * written, field names against a literal list. Records and arrays mostly come from chained
 * allocators, which free them in bulk and let the tests look at the blocks used. The corrupt-input
 * test edits a stream that was first written correctly, so just the edited part can make the read
 * differ.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Motrix/ClipMuscle.h"
#include "Runtime/Motrix/Tests/MotrixTestUtility.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

using namespace motrix;
using namespace motrix::memory;

namespace
{
// Takes the constant by non-const reference because writing can change it: a null clip and binding
// are replaced by empty records, made with the allocator set on the transfer. That allocator must
// live as long as the constant is used.
dynamic_array<uint8_t> WriteConstant(ClipMuscleConstant& constant, Allocator& allocator)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter writer(bytes);
    StreamWriteTransfer transfer(0);
    transfer.SetWriter(writer);
    transfer.SetAllocator(&allocator);
    TransferClipMuscleConstant(constant, transfer);
    // An EXPECT, since gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_TRUE(transfer.Finish());
    return bytes;
}

// False when the read ran past the bytes.
bool ReadConstant(dynamic_array<uint8_t>& bytes, ClipMuscleConstant& constant, Allocator& allocator)
{
    MemoryCacheReader reader(bytes);
    StreamReadTransfer transfer(0);
    transfer.SetReader(reader, 0, bytes.size());
    transfer.SetAllocator(&allocator);
    TransferClipMuscleConstant(constant, transfer);
    // The range state is taken before Finish, so the result describes the read alone. After a
    // false result the constant must not be assumed complete.
    const bool out = transfer.IsOutOfRange();
    transfer.Finish();
    return !out;
}

// gtest compares std::vector by content and prints the elements when two differ.
std::vector<uint8_t> ToVectorOfBytes(const dynamic_array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Little-endian stream words and bytes, read by position.
struct StreamView
{
    // A reference, so the bytes must outlive the view.
    const dynamic_array<uint8_t>& b;
    uint32_t U(size_t at) const
    {
        // memcpy reads a word at any position without an alignment or aliasing problem. The caller
        // keeps at + 4 within the bytes.
        uint32_t v;
        std::memcpy(&v, &b[at], 4);
        return v;
    }
    float F(size_t at) const
    {
        float v;
        std::memcpy(&v, &b[at], 4);
        return v;
    }
};

// Byte positions of the default constant's stream.
const size_t kPoseBytes = 80 + 4 + 4 * 56 + 2 * 148 + 4 + 52 * 4;
// An xform takes 48 bytes (three float4), a goal 56 and a hand 148, which makes the pose 816
// bytes. Five xforms and one float4 follow it, so the clip starts at 816 + 240 + 16 = 1072.
const size_t kClipAt = kPoseBytes + 5 * 48 + 16;
// An empty clip is eight words: 8 bytes of streamed part, 20 of dense part and 4 for the binding's
// count. The floats therefore start at 1104.
const size_t kFloatsAt = kClipAt + 8 + 20 + 4;
const size_t kIndexAt = kFloatsAt + 24;
// Six floats put the index array at 1128. It stores its own count, then 134 entries of four bytes,
// and the two counts after it belong to the empty additional-index and delta arrays, so the flags
// start at 1676.
const size_t kFlagsAt = kIndexAt + 4 + 134 * 4 + 4 + 4;
// Nine one-byte flags and three bytes of alignment make 12, for 1688 bytes in all. A field added
// to the transfer or removed from it moves what follows, so these positions have to change with
// it.
const size_t kDefaultBytes = kFlagsAt + 12;
} // namespace

TEST(ClipMuscle, ReserveSizesTheFirstBlockAndAddsLaterOnes)
{
    // Nothing reserved: the constant lands in a default block.
    ChainedAllocator plain(4096);
    // Reserving zero bytes succeeds without making a block, which leaves the first allocation to
    // make one of the default size.
    EXPECT_TRUE(plain.Reserve(0));
    EXPECT_EQ(nullptr, plain.FirstChunk());
    ClipMuscleConstant* c = CreateClipMuscleConstant(plain, 16);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(4096u, plain.FirstChunk()->capacity);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(c), plain.FirstChunk()->dataStart);

    // A first block of exactly n usable bytes holds the constant and its arrays.
    const size_t n = sizeof(ClipMuscleConstant) + 15 + 64;
    // n leaves up to 15 bytes of padding to reach a multiple of 16, and 64 bytes for eight int32_t
    // values that need 32. It is below the default of 4096, so a capacity of n shows that a first
    // reservation is taken as given, not rounded up.
    ChainedAllocator sized(4096);
    ASSERT_TRUE(sized.Reserve(n));
    EXPECT_EQ(n, sized.FirstChunk()->capacity);
    ClipMuscleConstant* inside = CreateClipMuscleConstant(sized, 16);
    int32_t* extra = CreateArray<int32_t>(sized, 8, 4);
    ASSERT_TRUE(inside && extra);
    EXPECT_EQ(sized.FirstChunk(), sized.CurrentChunk());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(inside) % 16);
    EXPECT_LE(reinterpret_cast<uint8_t*>(extra + 8), sized.FirstChunk()->dataStart + n);

    // On a chain that has blocks: a new current block of max(default, n).
    ASSERT_TRUE(sized.Reserve(100));
    // max(4096, 100) is 4096 and, below, max(4096, 10000) is 10000. The new block becomes current
    // even though the older one may have room, so the allocation of p starts at its first byte.
    EXPECT_EQ(4096u, sized.CurrentChunk()->capacity);
    EXPECT_EQ(sized.FirstChunk()->next, sized.CurrentChunk());
    ASSERT_TRUE(sized.Reserve(10000));
    EXPECT_EQ(10000u, sized.CurrentChunk()->capacity);
    EXPECT_EQ(sized.CurrentChunk(), sized.FirstChunk()->next->next);
    void* p = sized.Allocate(16, 16);
    EXPECT_EQ(sized.CurrentChunk()->dataStart, p);
    // Release drops the whole chain, so inside, extra and p are dangling from here on.
    sized.Release();
    EXPECT_EQ(nullptr, sized.FirstChunk());
}

TEST(ClipMuscle, CreatorsAnnounceAndSetTheirDefaults)
{
    motrix_test::RecordingAllocator recording;
    ClipMuscleConstant* c = CreateClipMuscleConstant(recording, 16);
    ASSERT_NE(nullptr, c);
    // One creation makes two calls: an announcement that carries the size, then the allocation
    // that carries the alignment. ASSERT stops the test before a shorter list is indexed.
    ASSERT_EQ(2u, recording.calls.size());
    EXPECT_EQ("bookkeeping", recording.calls[0].op);
    EXPECT_EQ("unknow", recording.calls[0].site);
    EXPECT_EQ(0, recording.calls[0].line);
    EXPECT_EQ(sizeof(ClipMuscleConstant), recording.calls[0].size);
    EXPECT_EQ(16u, recording.calls[1].alignment);
    EXPECT_EQ(1.0f, c->m_StopTime);
    // The last of the 134 entries is checked, so a fill that stops short is caught.
    EXPECT_EQ(-1, c->m_IndexArray[133]);
    EXPECT_TRUE(c->m_Clip.IsNull());
    EXPECT_TRUE(c->m_KeepOriginalPositionY);
    EXPECT_FALSE(c->m_LoopBlend || c->m_Mirror || c->m_HeightFromFeet);
    EXPECT_EQ(1.0f, c->m_StartX.q.w);

    ValueConstant* values = CreateValueConstantArray(recording, 2, 4);
    ASSERT_NE(nullptr, values);
    EXPECT_EQ(6u, values[1].m_Type);
    EXPECT_EQ(0u, values[1].m_ID);
    // A count of zero gives a null array, so this call leaves nothing to free below.
    EXPECT_EQ(nullptr, CreateValueDeltaArray(recording, 0, 4));
    Clip* clip = CreateClip(recording, 4);
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ(0u, clip->m_StreamedClip.curveCount);
    EXPECT_TRUE(clip->m_Binding.IsNull());
    // No chain frees these, so each is returned by hand. The clip and binding pointers are still
    // null, so there are no nested records to free first.
    for (void* p : {(void*)c, (void*)values, (void*)clip})
        recording.Deallocate(p);
}

TEST(ClipMuscle, DefaultConstantStreamHoldsAClipAndAnEmptyBinding)
{
    ChainedAllocator allocator(4096);
    ClipMuscleConstant* c = CreateClipMuscleConstant(allocator, 16);
    ASSERT_NE(nullptr, c);
    dynamic_array<uint8_t> bytes = WriteConstant(*c, allocator);
    ASSERT_EQ(kDefaultBytes, bytes.size());
    StreamView s{bytes};
    // An xform is stored as t, q and s of 16 bytes each, so the first one's q.w is at 16 + 12 =
    // 28, and an s.x is 32 bytes into its xform.
    EXPECT_EQ(1.0f, s.F(28));       // root q.w
    EXPECT_EQ(4u, s.U(80));         // goal count
    // The finger count follows the hand's 48-byte xform: 80 + 4 + 224 + 48 = 356.
    EXPECT_EQ(20u, s.U(80 + 4 + 4 * 56 + 48)); // left-hand finger count
    EXPECT_EQ(52u, s.U(kPoseBytes - 4 - 52 * 4));
    EXPECT_EQ(1.0f, s.F(kPoseBytes + 32)); // m_StartX.s.x
    for (size_t at = kClipAt; at < kFloatsAt; at += 4)
        EXPECT_EQ(0u, s.U(at)) << at; // empty streams, zero counts, empty binding
    EXPECT_EQ(1.0f, s.F(kFloatsAt + 4)); // stop time
    EXPECT_EQ(134u, s.U(kIndexAt));
    for (int i = 0; i < 134; ++i)
        EXPECT_EQ(0xFFFFFFFFu, s.U(kIndexAt + 4 + 4 * i));
    // Byte 6 is m_KeepOriginalPositionY, the one flag set by default. The last three bytes are
    // alignment, and comparing them too requires that they are written as zero.
    const uint8_t flags[12] = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(flags, &bytes[kFlagsAt], 12));
    // The writer linked the default clip and binding in.
    ASSERT_FALSE(c->m_Clip.IsNull());
    EXPECT_FALSE(c->m_Clip->m_Binding.IsNull());
}

TEST(ClipMuscle, ArraysRoundTripIntoFreshBlocks)
{
    ChainedAllocator allocator(4096);
    ClipMuscleConstant* c = CreateClipMuscleConstant(allocator, 16);
    Clip* clip = CreateClip(allocator, 4);
    c->m_Clip = clip;
    clip->m_StreamedClip.dataSize = 3;
    clip->m_StreamedClip.data = CreateArray<uint32_t>(allocator, 3, 4);
    for (uint32_t i = 0; i < 3; ++i)
        clip->m_StreamedClip.data[i] = 100 + i;
    clip->m_StreamedClip.curveCount = 1;
    clip->m_DenseClip.m_CurveCount = 2;
    clip->m_DenseClip.m_FrameCount = 2;
    clip->m_DenseClip.m_SampleRate = 30.0f;
    // Two curves over two frames need four samples. Size and pointer are set separately, so they
    // have to be kept in agreement by hand; the samples are 0, 0.5, 1 and 1.5.
    clip->m_DenseClip.m_SampleArraySize = 4;
    clip->m_DenseClip.m_SampleArray = CreateArray<float>(allocator, 4, 4);
    for (int i = 0; i < 4; ++i)
        clip->m_DenseClip.m_SampleArray[i] = 0.5f * i;
    ValueArrayConstant* binding = CreateValueArrayConstant(allocator, 4);
    binding->m_Count = 1;
    binding->m_ValueArray = CreateValueConstantArray(allocator, 1, 4);
    binding->m_ValueArray[0] = ValueConstant{77, 1, 1, 0};
    clip->m_Binding = binding;
    c->m_AdditionalCurveIndexCount = 2;
    c->m_AdditionalCurveIndexArray = CreateArray<int32_t>(allocator, 2, 4);
    c->m_AdditionalCurveIndexArray[0] = 5;
    c->m_AdditionalCurveIndexArray[1] = -7;
    c->m_ValueArrayDeltaCount = 1;
    c->m_ValueArrayDelta = CreateValueDeltaArray(allocator, 1, 4);
    c->m_ValueArrayDelta[0] = ValueDelta{1.5f, 2.5f};
    // Entry 51 is the last of 52 and goal 3 the last of four, so a loop that ends early loses
    // these values.
    c->m_DeltaPose.m_DoFArray[51] = 0.25f;
    c->m_DeltaPose.m_GoalArray[3].m_WeightR = 0.75f;
    c->m_LoopBlend = true;
    c->m_IndexArray[7] = 3;
    dynamic_array<uint8_t> bytes = WriteConstant(*c, allocator);

    ChainedAllocator other(4096);
    ClipMuscleConstant* back = CreateClipMuscleConstant(other, 16);
    ASSERT_TRUE(ReadConstant(bytes, *back, other));
    // Equal bytes cover the fields that have no check of their own below. They cannot show a field
    // that the transfer leaves out on both sides, which is why values are compared as well.
    EXPECT_EQ(ToVectorOfBytes(bytes), ToVectorOfBytes(WriteConstant(*back, other)));
    const Clip& b = *back->m_Clip;
    EXPECT_EQ(102u, b.m_StreamedClip.data[2]);
    EXPECT_EQ(2u, b.m_DenseClip.m_CurveCount);
    EXPECT_EQ(1.5f, b.m_DenseClip.m_SampleArray[3]);
    EXPECT_EQ(77u, b.m_Binding->m_ValueArray[0].m_ID);
    EXPECT_EQ(-7, back->m_AdditionalCurveIndexArray[1]);
    EXPECT_EQ(2.5f, back->m_ValueArrayDelta[0].m_Stop);
    EXPECT_EQ(0.25f, back->m_DeltaPose.m_DoFArray[51]);
    EXPECT_EQ(0.75f, back->m_DeltaPose.m_GoalArray[3].m_WeightR);
    EXPECT_EQ(3, back->m_IndexArray[7]);
    EXPECT_TRUE(back->m_LoopBlend);
    // Every block came from the reading side's allocator.
    const auto inOther = [&](const void* p) {
        // Walks the chain and tests the half-open range of each block. A pointer still leading
        // into the writing side's blocks would be in none of them.
        for (const ChainedAllocator::Chunk* k = other.FirstChunk(); k; k = k->next)
            if (p >= k->dataStart && p < k->dataStart + k->capacity)
                return true;
        return false;
    };
    EXPECT_TRUE(inOther(b.m_StreamedClip.data.Get()) && inOther(b.m_Binding.Get()) &&
                inOther(back->m_ValueArrayDelta.Get()));
}

TEST(ClipMuscle, CorruptCountsFailTheReadOrKeepTheCapacity)
{
    ChainedAllocator allocator(4096);
    ClipMuscleConstant* c = CreateClipMuscleConstant(allocator, 16);
    dynamic_array<uint8_t> good = WriteConstant(*c, allocator);

    // A stored count beyond the bytes left: the read fails, nothing allocated for it.
    dynamic_array<uint8_t> bytes = good;
    // As a count of four-byte elements this is 4 GiB, and its byte size wraps to zero in 32-bit
    // arithmetic, so a limit check done in 32 bits would let it through. It replaces the streamed
    // data's count, the clip's first word.
    const uint32_t huge = 0x40000000u;
    std::memcpy(&bytes[kClipAt], &huge, 4);
    ChainedAllocator other(4096);
    ClipMuscleConstant* back = CreateClipMuscleConstant(other, 16);
    {
        // The capture covers the read alone, so exactly one corruption message must come from it.
        LogCapture log;
        EXPECT_FALSE(ReadConstant(bytes, *back, other));
        EXPECT_EQ(1, log.Count("is corrupted"));
    }
    EXPECT_TRUE(back->m_Clip.IsNull() || back->m_Clip->m_StreamedClip.data.IsNull());
    EXPECT_EQ(nullptr, other.FirstChunk()->next); // one block: the constant and small records

    // A static array stored with more than its capacity: the first 134 kept,
    // the rest skipped, and the fields after it still line up.
    std::vector<uint8_t> grown(good.begin(), good.begin() + kIndexAt);
    // Two more than the capacity of 134. The reader has to step over 2 * 4 = 8 extra bytes to find
    // the next count.
    const uint32_t count = 136;
    grown.insert(grown.end(), reinterpret_cast<const uint8_t*>(&count), reinterpret_cast<const uint8_t*>(&count) + 4);
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t v = int32_t(i);
        grown.insert(grown.end(), reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + 4);
    }
    // Resumes the good stream just behind its own 134 entries, so nothing but the index array has
    // grown.
    grown.insert(grown.end(), good.begin() + kIndexAt + 4 + 134 * 4, good.end());
    // The flags are still the last 12 bytes, so they are addressed from the end. m_Mirror is off
    // by default, so it reads as true only if the fields after the array line up.
    grown[grown.size() - 12 + 0] = 1; // m_Mirror
    dynamic_array<uint8_t> grownBytes;
    grownBytes.assign(grown.begin(), grown.end());
    ChainedAllocator third(4096);
    ClipMuscleConstant* wide = CreateClipMuscleConstant(third, 16);
    ASSERT_TRUE(ReadConstant(grownBytes, *wide, third));
    EXPECT_EQ(133, wide->m_IndexArray[133]);
    EXPECT_TRUE(wide->m_Mirror);
    EXPECT_TRUE(wide->m_KeepOriginalPositionY);
}

TEST(ClipMuscle, TypeTreeNamesEveryField)
{
    ClipMuscleConstant c;
    TypeTree tree;
    TypeTreeBuildTransfer transfer(tree, 0, nullptr, 0);
    TransferClipMuscleConstant(c, transfer, "m_MuscleClip");
    EXPECT_STREQ("ClipMuscleConstant", tree.m_Type.c_str());
    std::string names;
    // Joins the children in stream order into one string, so a field that is missing, renamed,
    // retyped or moved fails the one comparison. The arrays' separate count members have no entry:
    // the vector types carry the counts.
    for (const TypeTree& child : tree.m_Children)
        names += std::string(child.m_Name.c_str()) + ":" + child.m_Type.c_str() + " ";
    EXPECT_EQ("m_DeltaPose:HumanPose m_StartX:xform m_LeftFootStartX:xform m_RightFootStartX:xform "
              "m_MotionStartX:xform m_MotionStopX:xform m_AverageSpeed:float4 m_Clip:OffsetPtr m_StartTime:float "
              "m_StopTime:float m_OrientationOffsetY:float m_Level:float m_CycleOffset:float "
              "m_AverageAngularSpeed:float m_IndexArray:staticvector m_AdditionalCurveIndexArray:vector "
              "m_ValueArrayDelta:vector m_Mirror:bool m_LoopBlend:bool m_LoopBlendOrientation:bool "
              "m_LoopBlendPositionY:bool m_LoopBlendPositionXZ:bool m_KeepOriginalOrientation:bool "
              "m_KeepOriginalPositionY:bool m_KeepOriginalPositionXZ:bool m_HeightFromFeet:bool ",
              names);
    // The flag on the last bool stands for the three alignment bytes behind the nine flags in the
    // stream.
    EXPECT_TRUE(tree.m_Children.back().m_MetaFlag & kMetaAlignAfter);
    struct Path
    {
        const char* path;
        const char* type;
    } paths[] = {
        {"m_DeltaPose.m_GoalArray.Array.data.m_X.q.w", "float"},
        {"m_DeltaPose.m_LeftHandPose.m_DoFArray.Array.data", "float"},
        {"m_DeltaPose.m_DoFArray", "staticvector"},
        {"m_Clip.data.m_StreamedClip.data.Array.data", "UInt32"},
        {"m_Clip.data.m_StreamedClip.curveCount", "UInt32"},
        {"m_Clip.data.m_DenseClip.m_FrameCount", "int"},
        {"m_Clip.data.m_DenseClip.m_SampleArray.Array.data", "float"},
        {"m_Clip.data.m_Binding", "OffsetPtr"},
        {"m_Clip.data.m_Binding.data.m_ValueArray.Array.data.m_Index", "UInt32"},
        {"m_IndexArray.Array.data", "SInt32"},
        {"m_AdditionalCurveIndexArray.Array.data", "SInt32"},
        {"m_ValueArrayDelta.Array.data.m_Stop", "float"},
    };
    // Array elements are reached through "Array.data" and the target of an OffsetPtr through
    // "data". In "m_StreamedClip.data.Array.data" the first "data" is the member itself.
    for (const Path& p : paths)
    {
        const TypeTree* node = TypeTree::FindNodeByPath(tree, p.path);
        ASSERT_NE(nullptr, node) << p.path;
        EXPECT_STREQ(p.type, node->m_Type.c_str()) << p.path;
    }
    EXPECT_STREQ("Clip", TypeTree::FindNodeByPath(tree, "m_Clip.data")->m_Type.c_str());
}
