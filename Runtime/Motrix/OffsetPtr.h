#pragma once
// The self-relative pointer of every motrix record: a pointer-wide byte
// offset from the field itself to its target (0 = null), held as two 32-bit
// words (low word first) so the field keeps 4-byte alignment and 8 bytes.
// Nothing is cached: the target is recomputed on every use, so a record works
// wherever its block is copied, and readers of shared constants write nothing.
// Blocks linked this way may lie anywhere in the address space; inside a blob
// every offset is positive and below 2 GB, so the high word is 0.
#include <cstdint>

namespace motrix
{
template <class T> class OffsetPtr
{
  public:
    typedef T value_type;

    OffsetPtr() : m_Low(0), m_High(0) {}
    // A copy points at the same target from its own address.
    OffsetPtr(const OffsetPtr& other) : OffsetPtr() { Set(other.Get()); }
    OffsetPtr& operator=(const OffsetPtr& other)
    {
        Set(other.Get());
        return *this;
    }
    OffsetPtr& operator=(T* target)
    {
        Set(target);
        return *this;
    }

    T* Get() const
    {
        int64_t offset = Offset();
        if (offset == 0)
            return nullptr;
        return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(this) + uintptr_t(offset));
    }
    void Set(T* target)
    {
        uint64_t offset =
            target ? uint64_t(reinterpret_cast<uintptr_t>(target) - reinterpret_cast<uintptr_t>(this)) : 0;
        m_Low = uint32_t(offset);
        m_High = uint32_t(offset >> 32);
    }
    int64_t Offset() const { return int64_t(uint64_t(m_Low) | (uint64_t(m_High) << 32)); }
    bool IsNull() const { return m_Low == 0 && m_High == 0; }

    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    T& operator[](uint32_t i) const { return Get()[i]; }

  private:
    uint32_t m_Low;
    uint32_t m_High;
};
static_assert(sizeof(OffsetPtr<int>) == 8 && alignof(OffsetPtr<int>) == 4, "offset pointers are two words");
} // namespace motrix
