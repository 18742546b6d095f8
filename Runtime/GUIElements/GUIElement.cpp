/*
 * Elements join and leave the registry by instance ID through the behaviour's manager hooks, and
 * are hit-tested against the rectangle their derived class supplies.
 */
#include "Runtime/GUIElements/GUIElement.h"
#include "Runtime/GUIElements/GUILayer.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

RAROD_IMPLEMENT_CLASS(GUIElement, true)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(GUIElement)

void GUIElement::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

GUIElement::GUIElement(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

void GUIElement::AddToManager()
{
    QueueGUIElementChange(true, GetInstanceID());
}

void GUIElement::RemoveFromManager()
{
    QueueGUIElementChange(false, GetInstanceID());
}

bool GUIElement::HitTest(const Vector2f& p, const Rectf& cameraRect)
{
    // The rectangle is asked for on each call and not cached here; p must be in the same pixel
    // space as it.
    return GetScreenRect(cameraRect).Contains(p.x, p.y);
}
