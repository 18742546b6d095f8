/*
 * Keeps the kit's one controller manager, with the allocator it draws on, in a single shared
 * state, and turns the kit's controller hits into records. Create has to come before the manager
 * is used and Release ends its life; between the two GetManager hands out the same pointer. The
 * hit report is a separate shared object: the kit calls it back, it gathers records, and they stay
 * until ClearHits.
 */
#include "Runtime/Physics/CharacterControllerGlue.h"
#include <cstdlib>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Physics/Collider.h"

namespace
{
struct HolderState
{
    NxControllerManager* manager = nullptr;
    ControllerManagerAllocator* allocator = nullptr;
    dynamic_array<NxController*> controllers{kMemPhysics};
};

// A local static, built at the first call, so it does not depend on the order in which other
// files' statics are set up.
HolderState& Holder()
{
    static HolderState state;
    return state;
}
} // namespace

void* ControllerManagerAllocator::mallocDEBUG(size_t size, const char*, int)
{
    // Inside the class this name finds the member malloc, not the library's, so the overloads all
    // end in the one below.
    return malloc(size);
}

void* ControllerManagerAllocator::mallocDEBUG(size_t size, const char*, int, const char*, int)
{
    return malloc(size);
}

void* ControllerManagerAllocator::malloc(size_t size)
{
    // The std:: is needed: without it the function would call itself without end.
    return std::malloc(size);
}

void* ControllerManagerAllocator::malloc(size_t size, int)
{
    return malloc(size);
}

void* ControllerManagerAllocator::realloc(void* memory, size_t size)
{
    return std::realloc(memory, size);
}

void ControllerManagerAllocator::free(void* memory)
{
    std::free(memory);
}

void ControllerManagerHolder::Create()
{
    HolderState& holder = Holder();
    // A second Create keeps the manager and allocator already there instead of leaking them.
    if (holder.manager != nullptr)
        return;
    holder.allocator = new ControllerManagerAllocator;
    holder.manager = NxCreateControllerManager(holder.allocator);
    holder.controllers.clear();
}

void ControllerManagerHolder::Release()
{
    HolderState& holder = Holder();
    holder.controllers.clear(); // frees its storage too
    // The manager goes before its allocator, because its memory is given back through that
    // allocator.
    NxReleaseControllerManager(holder.manager);
    holder.manager = nullptr;
    delete holder.allocator;
    holder.allocator = nullptr;
}

NxControllerManager* ControllerManagerHolder::GetManager()
{
    return Holder().manager;
}

const dynamic_array<NxController*>& ControllerManagerHolder::GetControllers()
{
    return Holder().controllers;
}

ControllerHitReport& ControllerHitReport::Get()
{
    static ControllerHitReport report;
    return report;
}

NxControllerAction ControllerHitReport::onShapeHit(const NxControllerShapeHit& hit)
{
    // The controller's userData is read as its owning Component. A missing controller, owner or
    // game object means no record.
    Component* owner = hit.controller != nullptr ? static_cast<Component*>(hit.controller->userData) : nullptr;
    GameObject* go = owner != nullptr ? owner->GetGameObjectPtr() : nullptr;
    if (go != nullptr && go->AnyComponentHandles(kControllerColliderHit))
    {
        ControllerHit record;
        record.collider = hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr;
        record.point = Vector3f(float(hit.worldPos.x), float(hit.worldPos.y), float(hit.worldPos.z));
        record.normal = Vector3f(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z);
        record.motionDirection = Vector3f(hit.dir.x, hit.dir.y, hit.dir.z);
        record.motionLength = hit.length;
        m_Hits.push_back(record);
    }
    return NX_ACTION_NONE;
}

NxControllerAction ControllerHitReport::onControllerHit(const NxControllersHit&)
{
    return NX_ACTION_NONE;
}
