#pragma once
// The cursors of the stream transfers: a pointer into the locked block of a
// cache reader or writer, with inline fast paths for accesses that stay inside
// the block and out-of-line slow paths for block crossings.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/Serialize/CacheReader.h"

class BlockWriteCursor
{
public:
    BlockWriteCursor() : m_Cur(nullptr), m_BlockStart(nullptr), m_BlockEnd(nullptr), m_Block(0), m_Writer(nullptr) {}

    void Attach(CacheWriterBase& writer);
    size_t GetPosition() const { return size_t(m_Cur - m_BlockStart) + size_t(m_Block) * BlockSize(); }
    void SetPosition(size_t position);
    void Write(const void* bytes, size_t size);
    void WriteAcrossBlocks(const void* bytes, size_t size);
    void Align4();
    // Unlocks and completes the writer with the final position; true on success.
    bool Finish();

    template <class T>
    void WriteValue(const T& value)
    {
        if (m_Cur + sizeof(T) < m_BlockEnd)
        {
            memcpy(m_Cur, &value, sizeof(T));
            m_Cur += sizeof(T);
        }
        else
            WriteAcrossBlocks(&value, sizeof(T));
    }
    void WriteByte(uint8_t v) { WriteValue(v); }
    void WriteInt16(uint16_t v) { WriteValue(v); }
    void WriteInt32(uint32_t v) { WriteValue(v); }
    void WriteInt64(uint64_t v) { WriteValue(v); }
    void WriteFourInt32(const void* sixteenBytes)
    {
        struct Four { uint32_t v[4]; } f;
        memcpy(&f, sixteenBytes, sizeof(f));
        WriteValue(f);
    }

    int GetLockedBlock() const { return m_Block; }
    CacheWriterBase* GetWriter() const { return m_Writer; }

private:
    size_t BlockSize() const { return m_Writer ? size_t(m_Writer->GetCacheSize()) : 1; }

    uint8_t* m_Cur;
    uint8_t* m_BlockStart;
    uint8_t* m_BlockEnd;
    int m_Block;
    CacheWriterBase* m_Writer;
};

class BlockReadCursor
{
public:
    BlockReadCursor()
        : m_Cur(nullptr), m_BlockStart(nullptr), m_BlockEnd(nullptr), m_Reader(nullptr), m_Block(-1), m_BlockSize(1),
          m_MinPos(0), m_MaxPos(0), m_AlignBias(0), m_OutOfRange(false)
    {
    }

    // Readable range [position, position + size). Alignment is counted from
    // alignOrigin, where the file that was written starts inside the reader
    // (non-zero for a file embedded in a larger buffer).
    void Attach(CacheReaderBase& reader, size_t position, size_t size, size_t alignOrigin = 0);
    size_t GetPosition() const { return size_t(m_Cur - m_BlockStart) + size_t(m_Block) * size_t(m_BlockSize); }
    void SetPosition(size_t position);
    void Read(void* buffer, size_t size);
    void ReadAcrossBlocks(void* buffer, size_t size);
    void Skip(size_t size);
    void Align4();
    // Unlocks the block and returns the final absolute position.
    size_t Finish();

    // Checks [position, position + size) against the file and the readable
    // range; the first failure is reported and from then on every read yields
    // zeros. Returns true when the range may be read.
    bool RangeCheck(size_t position, size_t size);
    // Bytes between the current position and the end of what may be read.
    size_t BytesLeft() const;

    template <class T>
    void ReadValue(T& value)
    {
        if (m_Cur + sizeof(T) <= m_BlockEnd)
        {
            memcpy(&value, m_Cur, sizeof(T));
            m_Cur += sizeof(T);
        }
        else
            ReadAcrossBlocks(&value, sizeof(T));
    }
    void ReadByte(uint8_t& v) { ReadValue(v); }
    void ReadInt16(uint16_t& v) { ReadValue(v); }
    void ReadInt32(uint32_t& v) { ReadValue(v); }
    void ReadInt64(uint64_t& v) { ReadValue(v); }
    void ReadFourInt32(void* sixteenBytes)
    {
        struct Four { uint32_t v[4]; } f;
        ReadValue(f);
        memcpy(sixteenBytes, &f, sizeof(f));
    }

    bool IsOutOfRange() const { return m_OutOfRange; }
    int GetLockedBlock() const { return m_Block; }
    CacheReaderBase* GetReader() const { return m_Reader; }

private:
    void LockBlock(int block);
    void MarkOutOfRange();

    uint8_t* m_Cur;
    uint8_t* m_BlockStart;
    uint8_t* m_BlockEnd;
    CacheReaderBase* m_Reader;
    int m_Block;
    int m_BlockSize;
    size_t m_MinPos;
    size_t m_MaxPos;
    // alignOrigin mod 4; block starts are multiples of 4, so this is all the
    // origin adds to a block-relative alignment.
    size_t m_AlignBias;
    bool m_OutOfRange;
};
