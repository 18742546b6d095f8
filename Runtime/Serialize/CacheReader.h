#pragma once
// Block-structured byte sources and sinks under the stream transfers. A reader
// hands out fixed-size blocks, each locked while a cursor works in it, and can
// copy ranges directly; a writer hands out blocks to fill and is completed
// with the final size.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/Utilities/EngineString.h"
#include "Runtime/Utilities/dynamic_array.h"

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() {}
    // Copies size bytes at the absolute position without the block cache.
    virtual void UncachedRead(void* buffer, size_t position, size_t size) = 0;
    // The block's bytes [start, end); valid until unlocked.
    virtual void LockCacheBlock(int block, uint8_t** start, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int block) = 0;
    virtual int GetCacheSize() const = 0;
    virtual EngineString GetPathName() const = 0;
    virtual size_t GetFileLength() const = 0;
    virtual uint8_t* GetAddressOfMemory();
};

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() {}
    virtual bool CompleteWriting(size_t size) = 0;
    virtual bool Reserved() { return false; } // kept for slot order; nothing calls it
    virtual void LockCacheBlock(int block, uint8_t** start, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int block) = 0;
    virtual int GetCacheSize() const = 0;
    virtual EngineString GetPathName() const = 0;
    virtual size_t GetFileLength() const = 0;
    virtual uint8_t* GetAddressOfMemory();
};

// A file on disk read through a small least-recently-used block cache.
class FileCacherRead : public CacheReaderBase
{
public:
    FileCacherRead(const EngineString& path, int blockSize, int maxCachedBlocks);
    ~FileCacherRead() override;

    void UncachedRead(void* buffer, size_t position, size_t size) override;
    void LockCacheBlock(int block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int block) override;
    int GetCacheSize() const override { return m_BlockSize; }
    EngineString GetPathName() const override { return m_PathName; }
    size_t GetFileLength() const override { return m_FileSize; }

    size_t GetCachedBlockCount() const { return m_Cached.size(); }
    bool IsBlockCached(int block) const { return m_Cached.count(block) != 0; }

private:
    struct CacheEntry
    {
        uint8_t* data;
        int block;
        int lockCount;
        uint32_t lastUse;
    };
    typedef std::map<int, CacheEntry, std::less<int>, stl_allocator<std::pair<const int, CacheEntry>, kMemFileId>>
        CacheMap;

    size_t BlockLength(int block) const;
    void EvictOne();

    CacheMap m_Cached;
    int m_BlockSize;
    int m_MaxCachedBlocks;
    size_t m_FileSize;
    uint32_t m_UseCounter;
    EngineString m_PathName;
    FILE* m_File;
};

// A serialized file held in memory as an array of equal blocks (not owned).
class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    MemoryCacherReadBlocks(uint8_t** blocks, size_t totalSize, int blockSize);

    void UncachedRead(void* buffer, size_t position, size_t size) override;
    void LockCacheBlock(int block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int) override {}
    int GetCacheSize() const override { return m_BlockSize; }
    EngineString GetPathName() const override { return "none"; }
    size_t GetFileLength() const override { return m_TotalSize; }
    uint8_t* GetAddressOfMemory() override { return m_Blocks ? m_Blocks[0] : nullptr; }

private:
    uint8_t** m_Blocks;
    size_t m_TotalSize;
    int m_BlockSize;
};

enum
{
    kMemoryCacheBlockSize = 256
};

// What a byte array's reader and writer share: the array (not owned) in
// 256-byte blocks.
template<class Base>
class MemoryCacheArray : public Base
{
public:
    explicit MemoryCacheArray(dynamic_array<uint8_t>& data) : m_Data(data), m_LockCount(0) {}

    void UnlockCacheBlock(int) override { --m_LockCount; }
    int GetCacheSize() const override { return kMemoryCacheBlockSize; }
    EngineString GetPathName() const override { return "MemoryStream"; }
    size_t GetFileLength() const override { return m_Data.size(); }
    uint8_t* GetAddressOfMemory() override { return m_Data.data(); }

protected:
    dynamic_array<uint8_t>& m_Data;
    int m_LockCount;
};

// A byte array read in 256-byte blocks (not owned).
class MemoryCacheReader : public MemoryCacheArray<CacheReaderBase>
{
public:
    using MemoryCacheArray::MemoryCacheArray;

    void UncachedRead(void* buffer, size_t position, size_t size) override;
    void LockCacheBlock(int block, uint8_t** start, uint8_t** end) override;
};

// A growable byte array written in 256-byte blocks (not owned).
class MemoryCacheWriter : public MemoryCacheArray<CacheWriterBase>
{
public:
    using MemoryCacheArray::MemoryCacheArray;

    bool CompleteWriting(size_t size) override;
    void LockCacheBlock(int block, uint8_t** start, uint8_t** end) override;
};

// Copies a range through the reader's blocks.
void ReadFileCache(CacheReaderBase& reader, void* buffer, size_t position, size_t size);

// Characters from the cursor up to the first zero byte or end; the cursor is
// left one past that point.
bool ReadNullTerminatedString(EngineString& out, const uint8_t*& cursor, const uint8_t* end);
