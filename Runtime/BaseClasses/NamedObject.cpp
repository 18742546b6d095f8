/*
 * Registers NamedObject as an abstract class, with ProduceNothing as its factory, and manages the
 * name string, which starts empty, changes through SetName and is released in the destructor.
 */
#include "Runtime/BaseClasses/NamedObject.h"
#include <cstring>
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

RAROD_IMPLEMENT_CLASS(NamedObject, true)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(NamedObject)

NamedObject::NamedObject(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode)
{
    m_Name.SetEmpty();
}

NamedObject::~NamedObject()
{
    m_Name.Release();
}

// Null becomes the empty name. Passing back the pointer from GetName compares equal, so Assign is
// not handed its own buffer.
void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    if (strcmp(name, m_Name.c_str()) != 0)
        m_Name.Assign(name, GetMemoryLabel());
}

void NamedObject::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}
