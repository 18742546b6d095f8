#pragma once
// A reference with the file form of PPtr<T> ("PPtr<name>", m_FileID and
// m_PathID) to an engine class that this library does not link: the render
// texture and the shader asset live in libraries above the cameras' own
// dependencies so far. Resolving yields the object only when it is of that
// class or derives from it.
#include <cstddef>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include <string>

template <int ClassIDValue>
struct ClassReference
{
    int instanceID = 0;

    ClassReference() = default;
    explicit ClassReference(const Object* object) : instanceID(object != nullptr ? object->GetInstanceID() : 0) {}
    static ClassReference FromInstanceID(int id)
    {
        ClassReference r;
        r.instanceID = id;
        return r;
    }
    int GetInstanceID() const { return instanceID; }
    Object* Resolve() const
    {
        if (instanceID == 0)
            return nullptr;
        Object* object = ResolveInstanceID(instanceID);
        return object != nullptr && object->IsDerivedFromClassID(ClassIDValue) ? object : nullptr;
    }
    bool operator==(const ClassReference& o) const { return instanceID == o.instanceID; }

    static const char* GetTypeString()
    {
        static const std::string s_Name = std::string("PPtr<") + FindEngineClassTableRow(ClassIDValue)->name + ">";
        return s_Name.c_str();
    }
    static constexpr bool MightContainPPtr() { return true; }
    static constexpr size_t kMinimumStreamSize = 8;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferReference(instanceID);
    }
};
