#pragma once
// Counts the fewest stream bytes a structure's transfer can take: every
// container and string empty, no alignment padding, no resource image. The
// stream read checks a count of structures against the bytes left with it,
// so that an impossible count is refused before anything is allocated.
#include <algorithm>
#include <type_traits>
#include <utility>
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"

class MinimumSizeTransfer
{
public:
    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }
    static constexpr bool IsRemapping() { return false; }
    static constexpr bool IsBuildingTypeTree() { return false; }
    uint32_t GetFlags() const { return 0; }
    bool IsObjectStateOnly() const { return false; }
    size_t GetSize() const { return m_Size; }

    template <class T>
    void Transfer(T& data, const char*, uint32_t = 0)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    template <class T>
    void TransferWithTypeString(T& data, const char*, const char*, uint32_t = 0)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    template <class T>
    void TransferBasicData(T&)
    {
        m_Size += sizeof(T);
    }
    void AlignField() {}
    void SetActiveResourceImage(int) {}
    template <class String>
    void TransferString(String&)
    {
        m_Size += 4;
    }
    void TransferReference(int32_t&, uint32_t = 0) { m_Size += 8; }
    template <class Container>
    void TransferSTLStyleArray(Container&)
    {
        m_Size += 4;
    }
    template <class Container>
    void TransferDynamicArray(Container&)
    {
        m_Size += 4;
    }
    template <class Container>
    void TransferSTLStyleMap(Container&)
    {
        m_Size += 4;
    }
    template <class Container>
    void TransferSTLStyleSet(Container&)
    {
        m_Size += 4;
    }
    template <class Container>
    void TransferSortedVectorMap(Container&)
    {
        m_Size += 4;
    }
    template <class Container>
    void TransferStringVector(Container&)
    {
        m_Size += 4;
    }
    template <class Container>
    void TransferByteVector(Container&)
    {
        m_Size += 4;
    }
    template <class Bytes>
    void TransferTypelessData(Bytes&, const char*, uint32_t = 0)
    {
        m_Size += 4;
    }
    void TransferRawBytesCount(uint32_t& count)
    {
        count = 0;
        m_Size += 4;
    }
    void TransferRawBytes(uint32_t, void*) {}

private:
    size_t m_Size = 0;
};

// The fewest stream bytes one element of T takes (at least 1): the type's own
// figure where it states one, else measured once from a default element.
template <class T>
constexpr bool IsMeasuredStructure()
{
    if constexpr (requires { SerializeTraits<T>::IsStructure(); })
        return SerializeTraits<T>::IsStructure() && !serialize_detail::HasMinimumStreamSize<T>::value;
    else
        return false;
}

template <class T>
struct IsStdPair : std::false_type
{
};
template <class A, class B>
struct IsStdPair<std::pair<A, B>> : std::true_type
{
};

template <class T>
size_t MinimumStreamBytes()
{
    if constexpr (IsStdPair<T>::value)
        return MinimumStreamBytes<typename T::first_type>() + MinimumStreamBytes<typename T::second_type>();
    else if constexpr (IsMeasuredStructure<T>())
    {
        static const size_t s_Size = [] {
            T element{};
            MinimumSizeTransfer transfer;
            SerializeTraits<T>::Transfer(element, transfer);
            return std::max<size_t>(transfer.GetSize(), 1);
        }();
        return s_Size;
    }
    else
        return SerializeTraits<T>::MinimumStreamSize();
}
