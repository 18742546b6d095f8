#pragma once
// An array for one call: on the stack while it needs fewer than 2000 bytes,
// else in temporary memory under "AnimationTemp", freed when it goes.
#include <cstddef>
#include <type_traits>
#include "Runtime/Allocator/MemoryManager.h"

template <class T>
class TemporaryArray
{
    static_assert(std::is_trivially_copyable_v<T>, "plain values only");

public:
    explicit TemporaryArray(size_t count)
    {
        const size_t bytes = count * sizeof(T);
        if (bytes < kStackBytes)
            m_Data = reinterpret_cast<T*>(m_Stack);
        else
        {
            m_Data = static_cast<T*>(RAROD_MALLOC(kMemAnimationTemp, bytes));
            m_Heap = true;
        }
    }
    ~TemporaryArray()
    {
        if (m_Heap)
            RAROD_FREE(kMemAnimationTemp, m_Data);
    }
    TemporaryArray(const TemporaryArray&) = delete;
    TemporaryArray& operator=(const TemporaryArray&) = delete;

    T& operator[](size_t i) { return m_Data[i]; }
    T& operator[](int i) { return m_Data[i]; }
    T* data() { return m_Data; }

private:
    static constexpr size_t kStackBytes = 2000;
    alignas(16) unsigned char m_Stack[kStackBytes];
    T* m_Data = nullptr;
    bool m_Heap = false;
};
