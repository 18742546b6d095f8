/*
 * Keeps one shared set of registered GUI elements and draws or hit-tests them for a layer's
 * camera. Changes are queued as instance IDs and reach the set only in
 * ApplyPendingGUIElementChanges, which RenderElements calls first; HitTest works on the set as
 * last applied. Both resolve the IDs anew, filter by the camera's culling mask and compare local
 * z: drawing runs from low to high, and the hit is the highest.
 */
#include "Runtime/GUIElements/GUILayer.h"
#include <algorithm>
#include <limits>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/GUIElements/GUIElement.h"
#include "Runtime/GUIElements/GUITexture.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/SetNodePool.h"
#include "Runtime/Utilities/dynamic_array.h"

RAROD_IMPLEMENT_CLASS(GUILayer, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(GUILayer)

namespace
{
struct ElementRegistry
{
    PooledIntSet registered;
    dynamic_array<std::pair<bool, int>> pending{kMemRenderer};
};
ElementRegistry* g_Registry = nullptr;

void CreateElementRegistry()
{
    if (g_Registry == nullptr)
        g_Registry = RAROD_NEW(ElementRegistry, kMemRenderer);
}

void DestroyElementRegistry()
{
    RAROD_DELETE(g_Registry, kMemRenderer);
    g_Registry = nullptr;
}

Camera* LayerCamera(GUILayer& layer)
{
    GameObject* go = layer.GetGameObjectPtr();
    return go ? static_cast<Camera*>(go->FindComponentDerivedFrom(CLASS_Camera)) : nullptr;
}

float LocalZ(GUIElement& element)
{
    Transform* t = element.GetGameObject().QueryComponent<Transform>();
    return t ? t->GetLocalPosition().z : 0.0f;
}

bool InMask(uint32_t mask, uint32_t layer)
{
    // Shifting a 32-bit value by 32 or more is undefined, so such a layer counts as in no mask;
    // for layer 5 the bit tested is 0x20.
    return layer < 32 && (mask & (1u << layer)) != 0;
}
} // namespace

void QueueGUIElementChange(bool add, int instanceID)
{
    // Makes the registry when the class callback has not run yet or it has been destroyed; an
    // existing one is kept.
    CreateElementRegistry();
    g_Registry->pending.push_back(std::make_pair(add, instanceID));
}

void ApplyPendingGUIElementChanges()
{
    if (g_Registry == nullptr)
        return;
    // Replayed in queue order, so the last change for an ID wins: (true, 7) followed by (false, 7)
    // leaves 7 out.
    for (const std::pair<bool, int>& change : g_Registry->pending)
    {
        if (change.first)
            g_Registry->registered.insert(change.second);
        else
            g_Registry->registered.erase(change.second);
    }
    g_Registry->pending.clear();
}

size_t GetRegisteredGUIElementCount()
{
    return g_Registry ? g_Registry->registered.size() : 0;
}

void GUILayer::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, &CreateElementRegistry, nullptr, &DestroyElementRegistry);
}

GUILayer::GUILayer(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

template <class TransferFunction>
void GUILayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

void GUILayer::RenderElements(GUILayer& layer)
{
    ApplyPendingGUIElementChanges();
    if (g_Registry == nullptr || g_Registry->registered.empty())
        return;
    Camera* camera = LayerCamera(layer);
    if (camera == nullptr)
        return;
    dynamic_array<GUIElement*> elements(kMemSTLTemp);
    // IDs that resolve to nothing or to another type are skipped here, but stay in the set until a
    // removal is applied.
    for (int id : g_Registry->registered)
        if (GUIElement* element = dynamic_cast<GUIElement*>(ResolveInstanceID(id)))
            elements.push_back(element);
    std::sort(elements.begin(), elements.end(), [](GUIElement* a, GUIElement* b) {
        return LocalZ(*a) < LocalZ(*b);
    });
    const uint32_t mask = camera->GetCullingMask();
    const Rectf rect = camera->ComputePixelRect(false);
    for (GUIElement* element : elements)
        if (InMask(mask, element->GetGameObject().GetLayer()))
            element->Draw(rect);
}

GUIElement* GUILayer::HitTest(GUILayer& layer, const Vector3f& screenPoint)
{
    Camera* camera = LayerCamera(layer);
    if (camera == nullptr || g_Registry == nullptr)
        return nullptr;
    const Vector3f v = camera->ScreenToViewportPoint(screenPoint);
    // Written as a negation so that a NaN coordinate, which fails every comparison, is turned away
    // too; 0 counts as inside and 1 as outside.
    if (!(v.x >= 0.0f && v.x < 1.0f && v.y >= 0.0f && v.y < 1.0f))
        return nullptr;
    const Rectf rect = camera->ComputePixelRect(false);
    const Rectf& window = CameraManagerInstance().GetWindowRect();
    const Vector2f p(v.x * window.width, v.y * window.height);
    // Layer 2 is drawn when the camera's mask has it but is never hit: a mask of 0x7 becomes 0x3
    // here.
    const uint32_t mask = camera->GetCullingMask() & ~(1u << 2);
    GUIElement* best = nullptr;
    float bestZ = -std::numeric_limits<float>::infinity();
    for (int id : g_Registry->registered)
    {
        GUIElement* element = dynamic_cast<GUIElement*>(ResolveInstanceID(id));
        if (element == nullptr || !InMask(mask, element->GetGameObject().GetLayer()) || !element->HitTest(p, rect))
            continue;
        const float z = LocalZ(*element);
        // Strictly greater, so among elements of equal z the one met first in the set stays the
        // hit.
        if (z > bestZ)
        {
            bestZ = z;
            best = element;
        }
    }
    return best;
}
