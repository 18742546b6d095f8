#pragma once
// How each kind of field is transferred. Every transfer kind (stream write,
// stream read, reference remap, type-tree build) offers the same generic entry
// point, Transfer (data, name, meta flags), which looks the field's kind up
// here: its type name, the smallest number of stream bytes one element takes
// (used to reject impossible counts before allocating), whether it can hold an
// object reference, and how it is transferred.
//
// A structure takes part by offering
//     static const char* GetTypeString();
//     template <class TransferFunction> void Transfer(TransferFunction& transfer);
// and, optionally, static constexpr bool MightContainPPtr() (default true) and
// static constexpr size_t kMinimumStreamSize (default 1).
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Utilities/EngineString.h"
#include "Runtime/Utilities/dynamic_array.h"

template <class T, class Enable = void>
struct SerializeTraits;

namespace serialize_detail
{
template <class T, class = void>
struct HasMightContainPPtr : std::false_type
{
};
template <class T>
struct HasMightContainPPtr<T, std::void_t<decltype(T::MightContainPPtr())>> : std::true_type
{
};
template <class T, class = void>
struct HasMinimumStreamSize : std::false_type
{
};
template <class T>
struct HasMinimumStreamSize<T, std::void_t<decltype(T::kMinimumStreamSize)>> : std::true_type
{
};
} // namespace serialize_detail

// Structures with their own transfer.
template <class T, class Enable>
struct SerializeTraits
{
    static const char* GetTypeString() { return T::GetTypeString(); }
    static constexpr bool MightContainPPtr()
    {
        if constexpr (serialize_detail::HasMightContainPPtr<T>::value)
            return T::MightContainPPtr();
        else
            return true;
    }
    static constexpr size_t MinimumStreamSize()
    {
        if constexpr (serialize_detail::HasMinimumStreamSize<T>::value)
            return T::kMinimumStreamSize;
        else
            return 1;
    }
    static constexpr bool IsPlainBytes() { return false; }
    // Only structures with their own transfer: their minimum size may be
    // measured (MinimumSizeTransfer.h).
    static constexpr bool IsStructure() { return true; }
    template <class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

// Scalars: their bytes in native order.
#define RAROD_BASIC_SERIALIZE_TRAITS(Type, Name)                                                                       \
    template <>                                                                                                        \
    struct SerializeTraits<Type>                                                                                       \
    {                                                                                                                  \
        static const char* GetTypeString() { return Name; }                                                            \
        static constexpr bool MightContainPPtr() { return false; }                                                     \
        static constexpr size_t MinimumStreamSize() { return sizeof(Type); }                                           \
        static constexpr bool IsPlainBytes() { return sizeof(Type) == 1; }                                             \
        template <class TransferFunction>                                                                              \
        static void Transfer(Type& data, TransferFunction& transfer)                                                   \
        {                                                                                                              \
            transfer.TransferBasicData(data);                                                                          \
        }                                                                                                              \
    };

RAROD_BASIC_SERIALIZE_TRAITS(bool, "bool")
RAROD_BASIC_SERIALIZE_TRAITS(char, "char")
RAROD_BASIC_SERIALIZE_TRAITS(int8_t, "SInt8")
RAROD_BASIC_SERIALIZE_TRAITS(uint8_t, "UInt8")
RAROD_BASIC_SERIALIZE_TRAITS(int16_t, "SInt16")
RAROD_BASIC_SERIALIZE_TRAITS(uint16_t, "UInt16")
RAROD_BASIC_SERIALIZE_TRAITS(int32_t, "int")
RAROD_BASIC_SERIALIZE_TRAITS(uint32_t, "unsigned int")
RAROD_BASIC_SERIALIZE_TRAITS(int64_t, "SInt64")
RAROD_BASIC_SERIALIZE_TRAITS(uint64_t, "UInt64")
RAROD_BASIC_SERIALIZE_TRAITS(float, "float")
RAROD_BASIC_SERIALIZE_TRAITS(double, "double")
#undef RAROD_BASIC_SERIALIZE_TRAITS

// Strings: 32-bit length, the bytes, then alignment to 4.
template <class Traits, class Alloc>
struct SerializeTraits<std::basic_string<char, Traits, Alloc>>
{
    typedef std::basic_string<char, Traits, Alloc> value_type;
    static const char* GetTypeString() { return "string"; }
    static constexpr bool MightContainPPtr() { return false; }
    static constexpr size_t MinimumStreamSize() { return 4; }
    static constexpr bool IsPlainBytes() { return false; }
    template <class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.TransferString(data);
        transfer.AlignField();
    }
};

template <class First, class Second>
struct SerializeTraits<std::pair<First, Second>>
{
    typedef std::pair<First, Second> value_type;
    static const char* GetTypeString() { return "pair"; }
    static constexpr bool MightContainPPtr()
    {
        return SerializeTraits<First>::MightContainPPtr() || SerializeTraits<Second>::MightContainPPtr();
    }
    static constexpr size_t MinimumStreamSize()
    {
        return SerializeTraits<First>::MinimumStreamSize() + SerializeTraits<Second>::MinimumStreamSize();
    }
    static constexpr bool IsPlainBytes() { return false; }
    template <class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};

template <class T, class Alloc>
struct SerializeTraits<std::vector<T, Alloc>>
{
    static_assert(!std::is_same<T, bool>::value, "a vector of bool has no element storage to transfer");
    typedef std::vector<T, Alloc> value_type;
    typedef T element_type;
    static const char* GetTypeString() { return "vector"; }
    static constexpr bool MightContainPPtr() { return SerializeTraits<T>::MightContainPPtr(); }
    static constexpr size_t MinimumStreamSize() { return 4; }
    static constexpr bool IsPlainBytes() { return false; }
    template <class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
    }
};

template <class T, size_t Align>
struct SerializeTraits<dynamic_array<T, Align>>
{
    typedef dynamic_array<T, Align> value_type;
    typedef T element_type;
    static const char* GetTypeString() { return "vector"; }
    static constexpr bool MightContainPPtr() { return SerializeTraits<T>::MightContainPPtr(); }
    static constexpr size_t MinimumStreamSize() { return 4; }
    static constexpr bool IsPlainBytes() { return false; }
    template <class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.TransferDynamicArray(data);
    }
};

// Tree maps and sets: count, then the elements; on reading, the first of
// duplicate keys wins.
// What every kind of map says of itself: a "map" of key and value pairs.
template <class K, class V>
struct MapSerializeTraitsBase
{
    typedef std::pair<K, V> element_type;
    static const char* GetTypeString() { return "map"; }
    static constexpr bool MightContainPPtr()
    {
        return SerializeTraits<K>::MightContainPPtr() || SerializeTraits<V>::MightContainPPtr();
    }
    static constexpr size_t MinimumStreamSize() { return 4; }
    static constexpr bool IsPlainBytes() { return false; }
};

template <class K, class V, class C, class A>
struct SerializeTraits<std::map<K, V, C, A>> : MapSerializeTraitsBase<K, V>
{
    typedef std::map<K, V, C, A> value_type;
    template <class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(data);
    }
};

template <class K, class C, class A>
struct SerializeTraits<std::set<K, C, A>>
{
    typedef std::set<K, C, A> value_type;
    typedef K element_type;
    static const char* GetTypeString() { return "set"; }
    static constexpr bool MightContainPPtr() { return SerializeTraits<K>::MightContainPPtr(); }
    static constexpr size_t MinimumStreamSize() { return 4; }
    static constexpr bool IsPlainBytes() { return false; }
    template <class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleSet(data);
    }
};

// Object references: "PPtr<" + class name + ">", two 32-bit words.
template <class T>
class PPtr;

template <class T>
struct SerializeTraits<PPtr<T>>
{
    typedef PPtr<T> value_type;
    static const char* GetTypeString()
    {
        static const StaticString s_TypeName = StaticString("PPtr<") + T::GetClassStringStatic() + ">";
        return s_TypeName.c_str();
    }
    static constexpr bool MightContainPPtr() { return true; }
    static constexpr size_t MinimumStreamSize() { return 8; }
    static constexpr bool IsPlainBytes() { return false; }
    template <class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.GetInstanceIDRef());
    }
};

// The reference entry point that PPtr::Transfer calls for every transfer kind.
template <class TransferFunction>
inline void TransferPPtr(TransferFunction& transfer, int& instanceID, const char* /*className*/)
{
    transfer.TransferReference(instanceID);
}

// Whether a count of elements of T can fit into the bytes left.
template <class T>
inline bool CountFitsInBytes(uint64_t count, uint64_t bytesLeft)
{
    return count * uint64_t(SerializeTraits<T>::MinimumStreamSize()) <= bytesLeft;
}
