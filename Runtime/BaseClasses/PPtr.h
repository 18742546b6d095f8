#pragma once
// References between objects. A PPtr holds an instance ID and dereferences it
// on every use; a TaggedObjectPointer holds a pointer, or an instance ID with
// bit 0 set until it is first resolved.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include "Runtime/BaseClasses/BaseObject.h"

template <class T>
inline T* CastResolvedObject(Object* object)
{
    if constexpr (std::is_same<T, Object>::value)
        return object;
    else
        return dynamic_cast<T*>(object);
}

template <class T>
class PPtr
{
public:
    typedef T value_type;

    PPtr() : m_InstanceID(0) {}
    PPtr(const T* object) : m_InstanceID(object ? object->GetInstanceID() : 0) {}
    template <class U, class = typename std::enable_if<std::is_base_of<T, U>::value>::type>
    PPtr(const PPtr<U>& other) : m_InstanceID(other.GetInstanceID())
    {
    }
    static PPtr FromInstanceID(int instanceID)
    {
        PPtr p;
        p.m_InstanceID = instanceID;
        return p;
    }

    int GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }
    // The serialization layer reads and writes the ID in place.
    int& GetInstanceIDRef() { return m_InstanceID; }

    // The object, or null (also when it is not a T).
    T* Resolve() const { return m_InstanceID == 0 ? nullptr : CastResolvedObject<T>(ResolveInstanceID(m_InstanceID)); }
    operator T*() const { return Resolve(); }
    T* operator->() const { return Resolve(); }
    T& operator*() const { return *Resolve(); }
    bool IsNull() const { return Resolve() == nullptr; }

    // Two references are equal when they hold the same ID; against a pointer
    // the reference is resolved.
    friend bool operator==(const PPtr& a, const PPtr& b) { return a.m_InstanceID == b.m_InstanceID; }
    friend bool operator==(const PPtr& a, const T* b) { return a.Resolve() == b; }
    friend bool operator==(const PPtr& a, T* b) { return a.Resolve() == b; }
    friend bool operator==(const PPtr& a, std::nullptr_t) { return a.Resolve() == nullptr; }
    bool operator<(const PPtr& o) const { return m_InstanceID < o.m_InstanceID; }

    static const char* GetClassName() { return T::GetClassStringStatic(); }

    // The serialization layer supplies TransferPPtr(transfer, instanceID,
    // class name) for each transfer kind.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferPPtr(transfer, m_InstanceID, T::GetClassStringStatic());
    }

private:
    int m_InstanceID;
};

template <class T>
class TaggedObjectPointer
{
public:
    TaggedObjectPointer() : m_Word(0) {}
    TaggedObjectPointer(T* object) : m_Word(reinterpret_cast<intptr_t>(object)) {}

    // An unresolved reference: the ID with bit 0 set.
    void SetInstanceID(int instanceID) { m_Word = instanceID == 0 ? 0 : intptr_t(instanceID) + 1; }
    void SetPointer(T* object) { m_Word = reinterpret_cast<intptr_t>(object); }
    bool IsUnresolved() const { return (m_Word & 1) != 0; }
    intptr_t GetWord() const { return m_Word; }

    int GetInstanceID() const
    {
        if (m_Word == 0 || (m_Word & 1))
            return int(m_Word & ~intptr_t(1));
        return reinterpret_cast<T*>(m_Word)->GetInstanceID();
    }

    // Resolves once: the result (object or null) replaces the ID for good.
    // An entry of a list that the load may shorten resolves through
    // ResolveListEntry instead.
    T* Resolve()
    {
        while (m_Word & 1)
        {
            const intptr_t tagged = m_Word;
            T* object = CastResolvedObject<T>(ResolveInstanceID(int(tagged & ~intptr_t(1))));
            if (m_Word == tagged)
            {
                m_Word = reinterpret_cast<intptr_t>(object);
                return object;
            }
        }
        return reinterpret_cast<T*>(m_Word);
    }

    // Resolves only against objects already in memory: an object still on
    // disk keeps its ID and yields null. *notLoaded (when given) tells that
    // case apart from a reference to nothing or to an object of another class.
    T* ResolveIfLoaded(bool* notLoaded = nullptr)
    {
        if (notLoaded != nullptr)
            *notLoaded = false;
        if ((m_Word & 1) && FindObjectByInstanceID(int(m_Word & ~intptr_t(1))) == nullptr)
        {
            if (notLoaded != nullptr)
                *notLoaded = true;
            return nullptr;
        }
        return Resolve();
    }

    operator T*() { return Resolve(); }
    T* operator->() { return Resolve(); }

private:
    intptr_t m_Word;
};

// The entry at index of a list of tagged pointers. The load that resolving
// may start can check links and drop entries of that very list: the result
// is stored only while the list still holds the same reference at index,
// else the entry now there is resolved; an index the list no longer reaches
// gives null, so a dropped last entry is neither written nor handed out.
template <class T, class List>
T* ResolveListEntry(List& list, size_t index)
{
    while (index < list.size() && list[index].IsUnresolved())
    {
        const intptr_t tagged = list[index].GetWord();
        T* object = CastResolvedObject<T>(ResolveInstanceID(int(tagged & ~intptr_t(1))));
        if (index < list.size() && list[index].GetWord() == tagged)
        {
            list[index].SetPointer(object);
            return object;
        }
    }
    return index < list.size() ? reinterpret_cast<T*>(list[index].GetWord()) : nullptr;
}
