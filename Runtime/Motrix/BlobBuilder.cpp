/*
 * Grows a byte array into a relocatable blob through a stack of open blocks, each with its own
 * write cursor. BeginData reserves room at the end of the array, the write calls fill the top
 * block and advance its cursor, and EndData returns to the block below. A pointer field is written
 * before its target exists, so WriteOffsetPointer works out where the next block will start.
 * ShareIdenticalData can afterwards drop that target and link the field to equal earlier bytes.
 */
#include "Runtime/Motrix/BlobBuilder.h"
#include <algorithm>
#include "Runtime/Serialize/SerializedFile.h"

namespace motrix
{
MotrixBlobBuilder::MotrixBlobBuilder(dynamic_array<uint8_t>& output, uint32_t options, int buildTarget)
    : m_Output(output), m_Options(options), m_BuildTarget(buildTarget), m_StartNewBlock(true),
      m_ShareIdenticalData(false), m_EightByteOffsets(BuildTargetUses64BitPointers(buildTarget)),
      m_SwapBytes((options & kSwapBytes) != 0), m_TransferFlags(0)
{
}

void MotrixBlobBuilder::BeginData(size_t size, const void* source, size_t alignment)
{
    size_t start = detail::AlignUp(m_Output.size(), alignment);
    m_Blocks.push_back(Block{start, 0, source, size});
    // Reserves the whole block at once, so targets appended while it is open land behind it.
    // Alignment padding is zeroed too.
    ResizeBlob(start + size, 0);
    m_StartNewBlock = false;
}

void MotrixBlobBuilder::EndData()
{
    m_Blocks.pop_back();
}

void MotrixBlobBuilder::ResizeBlob(size_t size, uint8_t fill)
{
    size_t old = m_Output.size();
    if (size > m_Output.capacity())
        m_Output.reserve(std::max(size, m_Output.capacity() * 2));
    m_Output.resize_uninitialized(size);
    if (size > old)
        memset(m_Output.data() + old, fill, size - old);
}

size_t MotrixBlobBuilder::AlignTop(size_t alignment)
{
    Block& top = m_Blocks.back();
    // Aligns the position in the blob, then converts back to the block: start 20 and written 1 at
    // alignment 4 give 24 - 20 = 4.
    top.written = detail::AlignUp(top.start + top.written, alignment) - top.start;
    return top.written;
}

void MotrixBlobBuilder::WriteByte(uint8_t value)
{
    Block& top = m_Blocks.back();
    m_Output[top.start + top.written] = value;
    top.written += 1;
}

void MotrixBlobBuilder::WriteNumber(uint32_t value)
{
    Block& top = m_Blocks.back();
    if (m_SwapBytes)
        value = __builtin_bswap32(value);
    memcpy(m_Output.data() + top.start + top.written, &value, 4);
    top.written += 4;
}

void MotrixBlobBuilder::WriteWord(size_t offset, uint32_t low, uint32_t high)
{
    uint8_t* p = m_Output.data() + offset;
    if (m_EightByteOffsets)
    {
        // Swapped output also puts the high half first; swapping each half alone would not reverse
        // all eight bytes.
        uint32_t first = m_SwapBytes ? __builtin_bswap32(high) : low;
        uint32_t second = m_SwapBytes ? __builtin_bswap32(low) : high;
        memcpy(p, &first, 4);
        memcpy(p + 4, &second, 4);
    }
    else
    {
        if (m_SwapBytes)
            low = __builtin_bswap32(low);
        memcpy(p, &low, 4);
    }
}

// For the running engine the word after the offset is the high half of this
// build's pointer-wide offset: 0 for every forward link, all ones only when
// shared data is reached backwards.
void MotrixBlobBuilder::WritePointerWord(size_t position, int64_t offset)
{
    uint32_t high = offset < 0 ? 0xFFFFFFFFu : 0;
    WriteWord(position, uint32_t(uint64_t(offset)), high);
    if (ForRunningEngine() && !m_EightByteOffsets)
        memcpy(m_Output.data() + position + 4, &high, 4);
}

void MotrixBlobBuilder::WriteOffsetPointer(bool nonNull, PointerRecord& record, size_t targetAlignment)
{
    m_StartNewBlock = nonNull;
    // Must equal the start BeginData computes next, so both need the same alignment and no growth
    // in between. A field at 8 in a 21-byte blob with alignment 4 gets target 24 and offset 16.
    size_t target = detail::AlignUp(m_Output.size(), targetAlignment);
    Block& top = m_Blocks.back();
    size_t position = top.start + top.written;
    WritePointerWord(position, nonNull ? int64_t(target) - int64_t(position) : 0);
    if (nonNull)
        record = PointerRecord{position, target, m_Output.size()};
    else
        record = PointerRecord{kNullRecordWord, kNullRecordWord, kNullRecordWord};
    m_Blocks.back().written += PointerSize();
}

void MotrixBlobBuilder::ShareIdenticalData(const PointerRecord& record, size_t stride)
{
    if (!m_ShareIdenticalData || record.position == kNullRecordWord)
        return;
    const size_t length = m_Output.size() - record.target;
    const uint8_t* data = m_Output.data();
    // Earlier bytes that lie wholly inside the blob as it was before the target.
    for (size_t at = 0; at < record.target && at + length <= record.blobSize; at += stride)
    {
        if (memcmp(data + at, data + record.target, length) != 0)
            continue;
        WritePointerWord(record.position, int64_t(at) - int64_t(record.position));
        // Cuts back to the size before the target's padding, which removes the target and
        // everything appended after it.
        ResizeBlob(record.blobSize, 0);
        return;
    }
}
} // namespace motrix
