/*
 * Checks how the block cursors move over 256-byte cache blocks: when they lock the next block,
 * when they bypass the cache, how they align, and where they notice a position outside their
 * range. Recording subclasses of the memory reader and writer log each call before passing it on,
 * so tests can compare block numbers as well as data. Range tests pair a cursor with a report
 * capture, since an overrun shows up as a report and zeros rather than as a return value.
 */
#include <vector>
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
// A memory reader that records how it is used.
class RecordingReader : public MemoryCacheReader
{
public:
    explicit RecordingReader(dynamic_array<uint8_t>& data) : MemoryCacheReader(data) {}
    // Logs position and size, then lets the base class do the read, so the data stays real.
    void UncachedRead(void* buffer, size_t position, size_t size) override
    {
        uncached.push_back({position, size});
        MemoryCacheReader::UncachedRead(buffer, position, size);
    }
    void LockCacheBlock(int block, uint8_t** start, uint8_t** end) override
    {
        locked.push_back(block);
        MemoryCacheReader::LockCacheBlock(block, start, end);
    }
    std::vector<std::pair<size_t, size_t>> uncached;
    std::vector<int> locked;
};

// Keeps the blocks in the order they were locked, which shows when the cursor moved on.
class RecordingWriter : public MemoryCacheWriter
{
public:
    explicit RecordingWriter(dynamic_array<uint8_t>& data) : MemoryCacheWriter(data) {}
    void LockCacheBlock(int block, uint8_t** start, uint8_t** end) override
    {
        locked.push_back(block);
        MemoryCacheWriter::LockCacheBlock(block, start, end);
    }
    std::vector<int> locked;
};

// Within 256 consecutive bytes no value repeats, because 13 is odd. A read shifted by less than a
// block therefore shows up as a mismatch.
dynamic_array<uint8_t> Sequence(size_t n)
{
    dynamic_array<uint8_t> a;
    for (size_t i = 0; i < n; ++i)
        a.push_back(uint8_t(i * 13 + 1));
    return a;
}
} // namespace

TEST(BlockCursor, WriteEndingAtBlockEndLocksTheNextBlockButReadDoesNot)
{
    dynamic_array<uint8_t> bytes;
    RecordingWriter writer(bytes);
    BlockWriteCursor out;
    out.Attach(writer);
    for (uint32_t i = 0; i < 64; ++i) // 256 bytes: the last write ends at the block's end
        out.WriteInt32(i);
    // 64 writes of 4 bytes fill block 0 exactly, and the writer has already moved to block 1
    // although nothing has been written there.
    EXPECT_EQ(writer.locked, (std::vector<int>{0, 1}));
    EXPECT_EQ(out.GetLockedBlock(), 1);
    EXPECT_EQ(out.GetPosition(), 256u);
    out.WriteInt32(64);
    EXPECT_TRUE(out.Finish());
    // The 65th integer brings the length to 260; Finish cuts the second block down to what was
    // used.
    ASSERT_EQ(bytes.size(), 260u);

    RecordingReader reader(bytes);
    BlockReadCursor in;
    in.Attach(reader, 0, bytes.size());
    uint32_t v = 0;
    for (uint32_t i = 0; i < 64; ++i)
    {
        in.ReadInt32(v);
        ASSERT_EQ(v, i);
    }
    // The reader has also consumed 256 bytes but stays on block 0 until another byte is asked for.
    EXPECT_EQ(reader.locked, (std::vector<int>{0}));
    EXPECT_EQ(in.GetPosition(), 256u);
    in.ReadInt32(v);
    EXPECT_EQ(v, 64u);
    EXPECT_EQ(reader.locked, (std::vector<int>{0, 1}));
    EXPECT_EQ(in.Finish(), 260u);
}

TEST(BlockCursor, BulkReadGoesAroundTheCacheForWholeBlocks)
{
    dynamic_array<uint8_t> bytes = Sequence(256 * 6);
    RecordingReader reader(bytes);
    BlockReadCursor in;
    in.Attach(reader, 0, bytes.size());
    // Starts 6 bytes before the end of block 0. The 778 bytes split into 6 + 768 + 4 and end at
    // position 1028, which is 4 bytes into block 4.
    in.SetPosition(256 - 6);
    std::vector<uint8_t> out(3 * 256 + 10);
    in.Read(out.data(), out.size());
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], bytes[250 + i]);
    // 6 bytes through the cache, 3 whole blocks directly, 4 bytes through the cache.
    EXPECT_EQ(reader.uncached, (std::vector<std::pair<size_t, size_t>>{{256, 768}}));
    // Blocks 1 to 3 were copied straight to the destination and never locked.
    EXPECT_EQ(reader.locked, (std::vector<int>{0, 4}));
    EXPECT_EQ(in.GetPosition(), 256u - 6 + out.size());
    // One more byte shows that the cursor's pointer and position still agree after the direct
    // read.
    uint8_t next = 0;
    in.ReadByte(next);
    EXPECT_EQ(next, bytes[250 + out.size()]);
    in.Finish();
}

TEST(BlockCursor, ReadingPastTheRangeReportsOnceAndYieldsZeros)
{
    dynamic_array<uint8_t> bytes = Sequence(600);
    MemoryCacheReader reader(bytes);
    BlockReadCursor in;
    in.Attach(reader, 100, 412); // readable [100, 512)
    uint8_t buffer[410];
    ReportCapture reports;
    // Moves from 100 to 508, leaving exactly one integer before the end of the range.
    in.Read(buffer, 408);
    EXPECT_EQ(buffer[407], bytes[507]);
    uint32_t v = 0xFFFFFFFF;
    in.ReadInt32(v); // [508, 512): still inside
    EXPECT_EQ(v, uint32_t(bytes[508] | bytes[509] << 8 | bytes[510] << 16 | uint32_t(bytes[511]) << 24));
    EXPECT_FALSE(in.IsOutOfRange());
    // Would need [512, 516), which starts at a block boundary, so the cursor has to change blocks
    // and notices the overrun at once.
    in.ReadInt32(v);
    EXPECT_EQ(v, 0u);
    EXPECT_TRUE(in.IsOutOfRange());
    // The filler makes the zeros below prove that the cursor wrote them.
    memset(buffer, 0xEE, sizeof(buffer));
    in.Read(buffer, 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(buffer[i], 0);
    uint8_t b = 0xEE;
    in.ReadByte(b);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(in.Finish(), 512u); // the cursor stayed where it was
    EXPECT_EQ(reports.Count("The file 'MemoryStream' is corrupted! Remove it and launch rarod again!\n[Position out of "
                            "bounds! 516 > 512]"),
              1);
    // The later failed reads add no further report.
    EXPECT_EQ(reports.Count("corrupted"), 1);
}

TEST(BlockCursor, OverrunInsideABlockIsCaughtByFinish)
{
    dynamic_array<uint8_t> bytes = Sequence(600);
    MemoryCacheReader reader(bytes);
    BlockReadCursor in;
    in.Attach(reader, 100, 300); // ends inside block 1, whose end is not clamped
    uint8_t buffer[296];
    ReportCapture reports;
    // Reaches 396; the first integer then ends exactly at the limit of 400 and the second passes
    // it.
    in.Read(buffer, 296);
    uint32_t v;
    in.ReadInt32(v);
    in.ReadInt32(v); // [400, 404): inside the locked block, so not checked here
    // Block 1 covers [256, 512), so no block change has triggered a check yet. Callers must call
    // Finish to learn of such an overrun.
    EXPECT_FALSE(in.IsOutOfRange());
    EXPECT_EQ(in.Finish(), 404u);
    EXPECT_EQ(reports.Count("[Position out of bounds! 404 > 400]"), 1);
}

TEST(BlockCursor, PositionBeforeTheRangeIsReported)
{
    dynamic_array<uint8_t> bytes = Sequence(600);
    MemoryCacheReader reader(bytes);
    BlockReadCursor in;
    in.Attach(reader, 300, 100);
    ReportCapture reports;
    // The range is [300, 400); moving before its start is reported right away, without a read.
    in.SetPosition(200);
    EXPECT_TRUE(in.IsOutOfRange());
    in.Finish();
    EXPECT_EQ(reports.Count("[Position out of bounds! 200 < 300]"), 1);
}

TEST(BlockCursor, AlignmentCountsTheAbsolutePosition)
{
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter writer(bytes);
    BlockWriteCursor out;
    out.Attach(writer);
    out.WriteByte(1);
    // Pads from 1 to 4. The next byte and the 16-bit value reach 7, and the second alignment adds
    // one zero to make 8.
    out.Align4();
    out.WriteByte(2);
    out.WriteInt16(3);
    out.Align4();
    out.Align4(); // already aligned: nothing
    EXPECT_TRUE(out.Finish());
    EXPECT_EQ(ToVector(bytes), (std::vector<uint8_t>{1, 0, 0, 0, 2, 3, 0, 0}));

    MemoryCacheReader reader(bytes);
    BlockReadCursor in;
    in.Attach(reader, 1, 7); // starts unaligned: alignment is still of the absolute position
    // Moves from 1 to 4, past the padding; counted from the range start it would have stayed at 1.
    in.Align4();
    uint8_t b = 0;
    in.ReadByte(b);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(in.Finish(), 5u);

    // The same bytes behind a 3-byte prefix, read with the origin where they
    // start: alignment is counted from the origin.
    dynamic_array<uint8_t> shifted = Bytes({9, 9, 9});
    for (uint8_t v : bytes)
        shifted.push_back(v);
    MemoryCacheReader shiftedReader(shifted);
    BlockReadCursor at;
    at.Attach(shiftedReader, 3, 8, 3);
    at.ReadByte(b);
    EXPECT_EQ(b, 1);
    // Position 4 is 1 past the origin, so this moves to 7, where the 2 lies. By absolute position
    // 4 would already be aligned and the next byte would be padding.
    at.Align4();
    at.ReadByte(b);
    EXPECT_EQ(b, 2);
    at.Align4(); // from 3 + 5 to 3 + 8
    EXPECT_EQ(at.Finish(), 11u);
    EXPECT_FALSE(at.IsOutOfRange());
}
