#pragma once
// The component that makes its camera draw GUI elements (class 92): after the
// camera has rendered, every enabled element of the camera's culling layers,
// back to front by local z; and the hit test that finds the front-most
// element under a screen point.
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Vector3.h"

class GUIElement;

class GUILayer : public Behaviour
{
    RAROD_DECLARE_CLASS(GUILayer, Behaviour)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    GUILayer(MemLabelId label, ObjectCreationMode mode);

    static void RenderElements(GUILayer& layer);
    // Null when nothing is hit, the point is outside the viewport or the
    // layer's object has no camera.
    static GUIElement* HitTest(GUILayer& layer, const Vector3f& screenPoint);
};

// The element registry: pending (add, instance ID) changes and the ordered set.
void QueueGUIElementChange(bool add, int instanceID);
void ApplyPendingGUIElementChanges();
size_t GetRegisteredGUIElementCount();
