#include "Runtime/Serialize/TransferFunctions/BlockCursors.h"
#include <algorithm>
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Utilities/LogAssert.h"

void BlockWriteCursor::Attach(CacheWriterBase& writer)
{
    m_Writer = &writer;
    m_Block = 0;
    m_Writer->LockCacheBlock(0, &m_BlockStart, &m_BlockEnd);
    m_Cur = m_BlockStart;
}

void BlockWriteCursor::SetPosition(size_t position)
{
    size_t blockSize = BlockSize();
    int block = int(position / blockSize);
    if (block != m_Block)
    {
        m_Writer->UnlockCacheBlock(m_Block);
        m_Block = block;
        m_Writer->LockCacheBlock(block, &m_BlockStart, &m_BlockEnd);
    }
    m_Cur = m_BlockStart + (position - size_t(block) * blockSize);
}

void BlockWriteCursor::WriteAcrossBlocks(const void* bytes, size_t size)
{
    const uint8_t* src = static_cast<const uint8_t*>(bytes);
    size_t lead = std::min(size, size_t(m_BlockEnd - m_Cur));
    if (lead)
        memcpy(m_Cur, src, lead);
    // Ending exactly at the block's end still moves on: the cursor never rests there.
    SetPosition(GetPosition() + size);
    size_t rest = size - lead;
    if (rest)
        memcpy(m_BlockStart, src + lead, rest);
}

void BlockWriteCursor::Write(const void* bytes, size_t size)
{
    if (size == 0)
        return;
    if (m_Cur + size < m_BlockEnd)
    {
        memcpy(m_Cur, bytes, size);
        m_Cur += size;
        return;
    }
    const uint8_t* src = static_cast<const uint8_t*>(bytes);
    size_t blockSize = BlockSize();
    while (size > 0)
    {
        size_t n = std::min(size, blockSize);
        WriteAcrossBlocks(src, n);
        src += n;
        size -= n;
    }
}

void BlockWriteCursor::Align4()
{
    size_t pad = size_t(m_BlockStart - m_Cur) & 3;
    for (size_t i = 0; i < pad; ++i)
        WriteByte(0);
}

bool BlockWriteCursor::Finish()
{
    size_t position = GetPosition();
    m_Writer->UnlockCacheBlock(m_Block);
    return m_Writer->CompleteWriting(position);
}

// ---------------------------------------------------------------------------

void BlockReadCursor::LockBlock(int block)
{
    if (m_Block >= 0)
        m_Reader->UnlockCacheBlock(m_Block);
    m_Block = block;
    m_Reader->LockCacheBlock(block, &m_BlockStart, &m_BlockEnd);
    if (m_BlockStart == nullptr)
    {
        // A block past the data: an empty block, so that pointer arithmetic stays defined.
        static uint8_t s_EmptyBlock[4];
        m_BlockStart = m_BlockEnd = s_EmptyBlock;
    }
    if (m_BlockEnd < m_BlockStart)
        m_BlockEnd = m_BlockStart;
}

void BlockReadCursor::Attach(CacheReaderBase& reader, size_t position, size_t size, size_t alignOrigin)
{
    m_Reader = &reader;
    m_AlignBias = alignOrigin & 3;
    m_BlockSize = std::max(reader.GetCacheSize(), 1);
    m_MinPos = position;
    m_MaxPos = position + size;
    m_OutOfRange = false;
    int block = int(position / size_t(m_BlockSize));
    LockBlock(block);
    // The first block ends where the readable range ends.
    size_t blockBegin = size_t(block) * size_t(m_BlockSize);
    size_t available = size_t(m_BlockEnd - m_BlockStart);
    if (blockBegin + available > m_MaxPos)
        m_BlockEnd = m_BlockStart + (m_MaxPos > blockBegin ? m_MaxPos - blockBegin : 0);
    m_Cur = m_BlockStart + (position - blockBegin);
    SetPosition(position);
}

void BlockReadCursor::MarkOutOfRange()
{
    m_OutOfRange = true;
    // Every later access takes the slow path, which yields zeros.
    m_BlockEnd = m_BlockStart;
}

bool BlockReadCursor::RangeCheck(size_t position, size_t size)
{
    if (m_OutOfRange)
        return false;
    size_t end = position + size;
    const char* relation = nullptr;
    size_t bound = 0;
    if (size > m_Reader->GetFileLength() || end > m_Reader->GetFileLength())
    {
        relation = ">";
        bound = m_Reader->GetFileLength();
    }
    else if (end > m_MaxPos)
    {
        relation = ">";
        bound = m_MaxPos;
    }
    else if (position < m_MinPos)
    {
        relation = "<";
        bound = m_MinPos;
    }
    if (relation == nullptr)
        return true;
    EngineString path = m_Reader->GetPathName();
    EmitLogMessage(FormatToString("The file '%s' is corrupted! Remove it and launch rarod again!\n[Position out of "
                                  "bounds! %zu %s %zu]",
                                  path.c_str(), end, relation, bound)
                       .c_str(),
                   0, "", __LINE__, kCorruptedFileLogMode, 0, 0);
    MarkOutOfRange();
    return false;
}

size_t BlockReadCursor::BytesLeft() const
{
    if (m_OutOfRange)
        return 0;
    size_t position = GetPosition();
    size_t limit = std::min(m_MaxPos, m_Reader->GetFileLength());
    return position < limit ? limit - position : 0;
}

void BlockReadCursor::SetPosition(size_t position)
{
    if (!RangeCheck(position, 0))
        return;
    int block = int(position / size_t(m_BlockSize));
    if (block != m_Block)
        LockBlock(block);
    m_Cur = m_BlockStart + (position - size_t(block) * size_t(m_BlockSize));
}

void BlockReadCursor::ReadAcrossBlocks(void* buffer, size_t size)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t position = GetPosition();
    if (!RangeCheck(position, size))
    {
        memset(out, 0, size);
        return;
    }
    SetPosition(position);
    size_t available = m_BlockEnd > m_Cur ? size_t(m_BlockEnd - m_Cur) : 0;
    size_t first = std::min(size, available);
    if (first)
        memcpy(out, m_Cur, first);
    if (first == size)
    {
        m_Cur += size;
        return;
    }
    SetPosition(position + size);
    size_t rest = size - first;
    size_t inBlock = m_BlockEnd > m_BlockStart ? size_t(m_BlockEnd - m_BlockStart) : 0;
    size_t copy = std::min(rest, inBlock);
    if (copy)
        memcpy(out + first, m_BlockStart, copy);
    if (copy < rest)
        memset(out + first + copy, 0, rest - copy);
}

void BlockReadCursor::Read(void* buffer, size_t size)
{
    if (size == 0)
        return;
    if (m_Cur + size <= m_BlockEnd)
    {
        memcpy(buffer, m_Cur, size);
        m_Cur += size;
        return;
    }
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t position = GetPosition();
    if (!RangeCheck(position, size))
    {
        memset(out, 0, size);
        return;
    }
    size_t blockSize = size_t(m_BlockSize);
    size_t remaining = size;
    if (position % blockSize != 0)
    {
        size_t n = std::min(remaining, blockSize - position % blockSize);
        ReadAcrossBlocks(out, n);
        out += n;
        position += n;
        remaining -= n;
    }
    size_t limit = std::min(m_Reader->GetFileLength(), position + remaining);
    size_t whole = limit > position ? (limit - position) / blockSize : 0;
    if (whole >= 1)
    {
        // Whole blocks go straight into the destination, past the block cache.
        m_Reader->UncachedRead(out, position, whole * blockSize);
        m_Cur += whole * blockSize;
        out += whole * blockSize;
        position += whole * blockSize;
        remaining -= whole * blockSize;
    }
    while (remaining > 0)
    {
        size_t n = std::min(remaining, blockSize);
        ReadAcrossBlocks(out, n);
        out += n;
        remaining -= n;
    }
}

void BlockReadCursor::Skip(size_t size)
{
    if (m_Cur + size <= m_BlockEnd)
        m_Cur += size;
    else
        SetPosition(GetPosition() + size);
}

void BlockReadCursor::Align4()
{
    const size_t offset = size_t(m_Cur - m_BlockStart);
    m_Cur += (m_AlignBias - offset) & 3;
}

size_t BlockReadCursor::Finish()
{
    size_t position = GetPosition();
    RangeCheck(position, 0);
    if (m_Block >= 0)
        m_Reader->UnlockCacheBlock(m_Block);
    m_Block = -1;
    return position;
}
