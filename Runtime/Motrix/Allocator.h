#pragma once
// The allocators every motrix record is made and freed through, and the small
// creation functions over them. Each creation first announces the request
// (bookkeeping with the site name "unknow"), then allocates.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include "Runtime/Allocator/MemoryLabels.h"

namespace motrix
{
namespace memory
{
// Four operations, in this slot order; no virtual destructor (records and
// allocators are never deleted through the interface).
class Allocator
{
  public:
    // value + ((-value) & (alignment - 1)), alignment a power of two.
    virtual uintptr_t Align(uintptr_t value, size_t alignment) const;
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* p) = 0;
    // Called before every allocation of the creation functions; the three
    // allocators below keep no books.
    virtual void Bookkeeping(size_t size, size_t count, size_t alignment, const char* site, int line, int extra);

  protected:
    ~Allocator() = default;
};

// The engine's labelled heap.
class MotrixAllocator : public Allocator
{
  public:
    explicit MotrixAllocator(MemLabelId label) : m_Label(label) {}
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    MemLabelId GetLabel() const { return m_Label; }

  private:
    MemLabelId m_Label;
};

// Bump allocation inside a caller's buffer; null once a request does not fit.
class InPlaceAllocator : public Allocator
{
  public:
    InPlaceAllocator(void* buffer, size_t size)
        : m_Current(static_cast<uint8_t*>(buffer)), m_Start(static_cast<uint8_t*>(buffer)), m_Size(size)
    {
    }
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}

  private:
    uint8_t* m_Current;
    uint8_t* m_Start;
    size_t m_Size;
};

// Bump allocation from a chain of large chunks; single requests are never
// freed, releasing the allocator frees every chunk.
class ChainedAllocator : public Allocator
{
  public:
    struct Chunk
    {
        Chunk* next;
        uint8_t* dataStart; // first 16-byte-aligned address after the header
        size_t capacity;
    };
    static const size_t kChunkAlignment = 16;

    explicit ChainedAllocator(size_t blockSize)
        : m_First(nullptr), m_Current(nullptr), m_Position(nullptr), m_BlockSize(blockSize)
    {
    }
    ~ChainedAllocator() { Release(); }
    ChainedAllocator(const ChainedAllocator&) = delete;
    ChainedAllocator& operator=(const ChainedAllocator&) = delete;

    // Null (the chain unchanged) when the memory manager refuses a chunk.
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}
    // Adds a block that holds size bytes and makes it current: exactly size
    // for the first block, else the larger of the block size and size.
    // Nothing for 0; false (the chain unchanged) when the block is refused.
    bool Reserve(size_t size);
    void Release();

    const Chunk* FirstChunk() const { return m_First; }
    const Chunk* CurrentChunk() const { return m_Current; }

  private:
    Chunk* NewChunk(size_t capacity);

    Chunk* m_First;
    Chunk* m_Current;
    uint8_t* m_Position;
    size_t m_BlockSize;
};
} // namespace memory

// The site name every creation announces.
extern const char* const kAllocationSite;

// n elements, not initialised; null (and no call) for n 0.
template <class T> T* CreateArray(memory::Allocator& allocator, size_t n, size_t alignment)
{
    if (n == 0)
        return nullptr;
    allocator.Bookkeeping(n * sizeof(T), n, alignment, kAllocationSite, 0, 0);
    return static_cast<T*>(allocator.Allocate(n * sizeof(T), alignment));
}

// n value-initialised (zeroed) elements; null for n 0.
template <class T> T* CreateZeroedArray(memory::Allocator& allocator, size_t n, size_t alignment)
{
    T* p = CreateArray<T>(allocator, n, alignment);
    if (p != nullptr)
    {
        memset(static_cast<void*>(p), 0, n * sizeof(T));
        for (size_t i = 0; i < n; ++i)
            new (p + i) T();
    }
    return p;
}

// One zeroed record (its count 1); null when the allocator has no block.
template <class T> T* CreateZeroedRecord(memory::Allocator& allocator, size_t alignment)
{
    allocator.Bookkeeping(sizeof(T), 1, alignment, kAllocationSite, 0, 0);
    void* p = allocator.Allocate(sizeof(T), alignment);
    if (p == nullptr)
        return nullptr;
    memset(p, 0, sizeof(T));
    return new (p) T();
}

template <class T> void DestroyArray(memory::Allocator& allocator, T* p)
{
    if (p != nullptr)
        allocator.Deallocate(p);
}
} // namespace motrix
