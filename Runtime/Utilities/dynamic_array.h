#pragma once
// A growable array whose storage comes from the memory manager under its own
// label. The capacity word's top bit marks storage the array does not own
// (a view of foreign memory): it is never freed and is replaced by an owned
// block on the first growth.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>
#include "Runtime/Allocator/MemoryManager.h"

template <class T, size_t Align = alignof(T)>
class dynamic_array
{
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    static const uint32_t kNotOwnedBit = 0x80000000u;

    explicit dynamic_array(MemLabelId label = kMemDynamicArray)
        : m_Data(nullptr), m_Label(label), m_Size(0), m_Capacity(0)
    {
    }
    dynamic_array(size_t count, const T& value, MemLabelId label = kMemDynamicArray)
        : dynamic_array(label)
    {
        resize_initialized(count, value);
    }
    // A view of foreign memory: not owned, never freed.
    dynamic_array(T* foreign, size_t count, MemLabelId label)
        : m_Data(foreign), m_Label(label), m_Size(count), m_Capacity(uint32_t(count) | kNotOwnedBit)
    {
    }
    dynamic_array(const dynamic_array& other) : dynamic_array(other.m_Label) { assign(other.begin(), other.end()); }
    dynamic_array(dynamic_array&& other) noexcept
        : m_Data(other.m_Data), m_Label(other.m_Label), m_Size(other.m_Size), m_Capacity(other.m_Capacity)
    {
        other.m_Data = nullptr;
        other.m_Size = 0;
        other.m_Capacity = 0;
    }
    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this != &other)
        {
            clear();
            m_Data = other.m_Data;
            m_Label = other.m_Label;
            m_Size = other.m_Size;
            m_Capacity = other.m_Capacity;
            other.m_Data = nullptr;
            other.m_Size = 0;
            other.m_Capacity = 0;
        }
        return *this;
    }
    ~dynamic_array() { clear(); }

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    size_t capacity() const { return m_Capacity & ~kNotOwnedBit; }
    bool owns_data() const { return (m_Capacity & kNotOwnedBit) == 0; }
    MemLabelId label() const { return m_Label; }
    void set_label(MemLabelId label) { m_Label = label; }

    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    T* begin() { return m_Data; }
    T* end() { return m_Data + m_Size; }
    const T* begin() const { return m_Data; }
    const T* end() const { return m_Data + m_Size; }
    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }
    T& front() { return m_Data[0]; }
    T& back() { return m_Data[m_Size - 1]; }
    const T& back() const { return m_Data[m_Size - 1]; }

    // Frees owned storage with the array's label; foreign storage is left alone.
    void clear()
    {
        destroy_range(0, m_Size);
        if (owns_data() && m_Data != nullptr)
            LabelledFree(m_Data, m_Label);
        m_Data = nullptr;
        m_Size = 0;
        m_Capacity = 0;
    }

    // Returns false (the array unchanged) when memory cannot be had.
    bool reserve(size_t n)
    {
        if (n <= capacity())
            return true;
        // The capacity word keeps the not-owned flag in its top bit, and the
        // byte size must not wrap.
        if (n >= size_t(kNotOwnedBit) || n > SIZE_MAX / sizeof(T))
            return false;
        T* block;
        if (!owns_data() || !std::is_trivially_copyable<T>::value)
        {
            block = static_cast<T*>(LabelledAllocateAligned(n * sizeof(T), Align, m_Label, 0, "", __LINE__));
            if (block == nullptr)
                return false;
            for (size_t i = 0; i < m_Size; ++i)
            {
                new (block + i) T(std::move(m_Data[i]));
                m_Data[i].~T();
            }
            if (owns_data() && m_Data != nullptr)
                LabelledFree(m_Data, m_Label);
        }
        else
        {
            block = static_cast<T*>(LabelledReallocate(m_Data, n * sizeof(T), Align, m_Label, 0, "", __LINE__));
            if (block == nullptr)
                return false;
        }
        m_Data = block;
        m_Capacity = uint32_t(n);
        return true;
    }

    // Sets the size and reserves exactly that many.
    void resize_uninitialized(size_t n)
    {
        static_assert(std::is_trivially_copyable<T>::value, "uninitialized resize needs a trivial type");
        if (reserve(n))
            m_Size = uint32_t(n);
    }
    void resize_initialized(size_t n, const T& value = T())
    {
        if (n < m_Size)
        {
            destroy_range(n, m_Size);
            m_Size = uint32_t(n);
            return;
        }
        if (n > capacity())
        {
            T copy(value); // the value may live in this array
            if (!reserve(n))
                return;
            for (size_t i = m_Size; i < n; ++i)
                new (m_Data + i) T(copy);
        }
        else
        {
            for (size_t i = m_Size; i < n; ++i)
                new (m_Data + i) T(value);
        }
        m_Size = uint32_t(n);
    }
    void resize(size_t n) { resize_initialized(n); }

    void push_back(const T& value)
    {
        if (m_Size + 1 > capacity())
        {
            // The value may live in this array: copy it before the storage moves.
            T copy(value);
            if (grow_for_one())
            {
                new (m_Data + m_Size) T(std::move(copy));
                ++m_Size;
            }
            return;
        }
        new (m_Data + m_Size) T(value);
        ++m_Size;
    }
    template <class... Args>
    T& emplace_back(Args&&... args)
    {
        if (m_Size + 1 > capacity())
        {
            // The arguments may refer into this array: build the element first.
            T element(std::forward<Args>(args)...);
            if (!grow_for_one())
                throw std::bad_alloc();
            new (m_Data + m_Size) T(std::move(element));
            return m_Data[m_Size++];
        }
        new (m_Data + m_Size) T(std::forward<Args>(args)...);
        return m_Data[m_Size++];
    }
    void pop_back()
    {
        --m_Size;
        m_Data[m_Size].~T();
    }
    void erase(T* first, T* last)
    {
        T* e = end();
        T* out = first;
        for (T* in = last; in != e; ++in, ++out)
            *out = std::move(*in);
        size_t newSize = size_t(out - m_Data);
        destroy_range(newSize, m_Size);
        m_Size = uint32_t(newSize);
    }
    void erase(T* pos) { erase(pos, pos + 1); }
    T* insert(T* pos, const T& value)
    {
        size_t index = size_t(pos - m_Data);
        push_back(value);
        for (size_t i = m_Size - 1; i > index; --i)
            std::swap(m_Data[i], m_Data[i - 1]);
        return m_Data + index;
    }
    template <class It>
    void assign(It first, It last)
    {
        clear_elements();
        size_t n = size_t(std::distance(first, last));
        if (!reserve(n))
            return;
        for (size_t i = 0; first != last; ++first, ++i)
            new (m_Data + i) T(*first);
        m_Size = uint32_t(n);
    }

private:
    void clear_elements()
    {
        destroy_range(0, m_Size);
        m_Size = 0;
    }
    void destroy_range(size_t from, size_t to)
    {
        if (!std::is_trivially_destructible<T>::value)
            for (size_t i = from; i < to; ++i)
                m_Data[i].~T();
    }
    // Appending past the capacity reserves twice the capacity (1 when it was 0).
    bool grow_for_one()
    {
        if (m_Size + 1 > capacity())
            return reserve(capacity() == 0 ? 1 : capacity() * 2);
        return true;
    }

    T* m_Data;
    MemLabelId m_Label;
    uint32_t m_Size;
    uint32_t m_Capacity;
};
