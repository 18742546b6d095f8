/*
 * Registers the class and gives the prefab test its player answer, false, which a derived class
 * can override.
 */
#include "Runtime/BaseClasses/EditorExtension.h"

RAROD_IMPLEMENT_CLASS(EditorExtension, false)

EditorExtension::EditorExtension(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}

EditorExtension::~EditorExtension() {}

bool EditorExtension::IsPrefabAsset() const
{
    return false;
}

void EditorExtension::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}
