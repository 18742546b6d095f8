#pragma once
// Screen-space 2D components placed by their transform in normalised
// viewport coordinates, drawn and hit by the GUILayer of a camera rather than
// by the renderer scene (class 133, abstract). Enabled elements join the
// element registry lazily: the change is queued and applied at the next render.
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

class GUIElement : public Behaviour
{
    RAROD_DECLARE_CLASS(GUIElement, Behaviour)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    GUIElement(MemLabelId label, ObjectCreationMode mode);

    // In the camera's pixel rectangle (origin lower left, y upwards).
    virtual void Draw(const Rectf& cameraRect) = 0;
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;
    bool HitTest(const Vector2f& screenPoint, const Rectf& cameraRect);

  protected:
    void AddToManager() override;
    void RemoveFromManager() override;
};

// No fields of its own: the behaviour's.
template <class TransferFunction>
void GUIElement::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
