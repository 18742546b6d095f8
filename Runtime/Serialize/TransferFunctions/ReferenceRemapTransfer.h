#pragma once
// The reference-remap transfer: visits every object reference of one object
// in stream order and hands its instance ID, with the field's accumulated
// meta flags, to a functor that may replace it.
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"
#include "Runtime/Utilities/dynamic_array.h"

class GenerateIDFunctor
{
public:
    virtual int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) = 0;
    virtual ~GenerateIDFunctor() {}
};

class ReferenceRemapTransfer
{
public:
    ReferenceRemapTransfer(uint32_t flags, bool writeBack);

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapping() { return true; }
    static constexpr bool IsBuildingTypeTree() { return false; }

    uint32_t GetFlags() const { return m_Flags; }
    bool IsObjectStateOnly() const { return (m_Flags & kTransferObjectStateOnly) != 0; }
    bool IsWritingBack() const { return m_WriteBack; }
    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_Functor = functor; }
    GenerateIDFunctor* GetGenerateIDFunctor() const { return m_Functor; }
    void* GetAllocator() const { return m_Allocator; }
    void SetAllocator(void* allocator) { m_Allocator = allocator; }

    void PushFieldFlags(uint32_t flags);
    void PopFieldFlags();
    uint32_t GetCurrentMetaFlags() const { return m_CurrentMetaFlags; }

    // Fields without references are not visited at all.
    template <class T>
    void Transfer(T& data, const char* /*name*/, uint32_t metaFlags = 0)
    {
        if constexpr (SerializeTraits<T>::MightContainPPtr())
        {
            if (metaFlags != 0)
                PushFieldFlags(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            if (metaFlags != 0)
                PopFieldFlags();
        }
    }
    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char*, uint32_t metaFlags = 0)
    {
        Transfer(data, name, metaFlags);
    }

    template <class T>
    void TransferBasicData(T&)
    {
    }
    template <class String>
    void TransferString(String&)
    {
    }
    void AlignField() {}

    void TransferReference(int32_t& instanceID, uint32_t metaFlags = 0);

    template <class Vector>
    void TransferSTLStyleArray(Vector& data)
    {
        for (auto& element : data)
            Transfer(element, "data");
    }
    template <class T, size_t Align>
    void TransferDynamicArray(dynamic_array<T, Align>& data)
    {
        for (T& element : data)
            Transfer(element, "data");
    }
    // Keys stay as they are (they order the map); values are remapped.
    template <class Map>
    void TransferSTLStyleMap(Map& data)
    {
        for (auto& element : data)
        {
            typename Map::key_type key(element.first);
            Transfer(key, "first");
            Transfer(element.second, "second");
        }
    }
    template <class Set>
    void TransferSTLStyleSet(Set& data)
    {
        for (const auto& element : data)
        {
            typename Set::key_type key(element);
            Transfer(key, "data");
        }
    }
    template <class Vector>
    void TransferSortedVectorMap(Vector& data)
    {
        TransferSTLStyleArray(data);
    }
    template <size_t Align>
    void TransferTypelessData(dynamic_array<uint8_t, Align>&, const char*, uint32_t = 0)
    {
    }

private:
    GenerateIDFunctor* m_Functor;
    dynamic_array<uint32_t> m_MetaFlagStack;
    uint32_t m_CurrentMetaFlags;
    uint32_t m_Flags;
    bool m_WriteBack;
    void* m_Allocator;
};
