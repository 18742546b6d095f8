/*
 * Carries managed physics calls into the native engine and brings the results back. Instance calls
 * turn the managed receiver into its native component, raising a managed exception when that
 * fails, then forward one call. Raycasts fill a native hit first and copy it into managed memory
 * on success alone, while contact records become managed Collision objects field by field.
 * RegisterPhysicsBindings publishes the wrappers and the collision factory, so it has to run
 * before a script makes the first of these calls.
 */
#include "Runtime/Physics/Scripting/PhysicsBindings.h"
#include <cmath>
#include <cstddef>
#include <cstring>
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingObjectConversion.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
// Raises a managed exception instead of returning null, so the callers use the result unchecked. A
// null receiver, or one whose native body is destroyed, reaches the script as a
// NullReferenceException.
Rigidbody* ToRigidbodyOrThrow(MonoObject* self)
{
    return static_cast<Rigidbody*>(ScriptingObjectToObjectOfClassOrThrow(self, CLASS_Rigidbody));
}

void Rigidbody_CUSTOM_INTERNAL_get_velocity(MonoObject* self, Vector3f* value)
{
    *value = ToRigidbodyOrThrow(self)->GetVelocity();
}

void Rigidbody_CUSTOM_INTERNAL_set_velocity(MonoObject* self, const Vector3f* value)
{
    ToRigidbodyOrThrow(self)->SetVelocity(*value);
}

void Rigidbody_Set_Custom_PropIsKinematic(MonoObject* self, MonoBoolean value)
{
    ToRigidbodyOrThrow(self)->SetKinematic(value != 0);
}

void Rigidbody_CUSTOM_INTERNAL_CALL_AddForce(MonoObject* self, const Vector3f* force, int mode)
{
    ToRigidbodyOrThrow(self)->AddForce(*force, mode);
}

void Rigidbody_CUSTOM_INTERNAL_CALL_AddRelativeTorque(MonoObject* self, const Vector3f* torque, int mode)
{
    ToRigidbodyOrThrow(self)->AddRelativeTorque(*torque, mode);
}

void Physics_CUSTOM_IgnoreLayerCollision(int layer1, int layer2, MonoBoolean ignore)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->IgnoreLayerCollision(layer1, layer2, ignore != 0);
}

Collider* ToColliderOrThrow(MonoObject* self)
{
    return static_cast<Collider*>(ScriptingObjectToObjectOfClassOrThrow(self, CLASS_Collider));
}

// The managed hit holds a reference where the native one holds the collider:
// it is written whole once the reference exists, since making that may move
// managed memory, and a managed field never holds a native pointer.
void StoreManagedHit(RaycastHit* managedHit, const RaycastHit& hit, MonoObject* collider)
{
    RaycastHit copy = hit;
    copy.collider = nullptr;
    // Copies just the fields laid out before the collider, which keeps the raw memcpy off the
    // reference slot.
    std::memcpy(static_cast<void*>(managedHit), &copy, offsetof(RaycastHit, collider));
    // The destination may lie inside a heap object, so the reference goes through the write
    // barrier; a plain assignment could leave the collector unaware of it.
    mono_gc_wbarrier_generic_store(&managedHit->collider, collider);
}

MonoBoolean Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast(const Vector3f* origin, const Vector3f* direction,
                                                         RaycastHit* hit, float distance, int layerMask)
{
    // Cleared before the first return, so a miss leaves no stale collider in the caller's hit. Its
    // other fields stay as they were.
    mono_gc_wbarrier_generic_store(&hit->collider, nullptr);
    // Dividing by the length keeps the distance in world units: a direction of (0, 0, 2) is cast
    // as (0, 0, 1). The test below reads !(length > 1e-5f) because that also holds for a NaN
    // length. An infinite distance is let through, a NaN one is not.
    const float length = Magnitude(*direction);
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // A ray from no finite place, or of no length that is a number, hits nothing.
    if (!(length > 1e-5f) || !std::isfinite(length) || !IsFinite(*origin) || std::isnan(distance) ||
        manager == nullptr)
        return false;
    const Ray ray{*origin, *direction / length};
    RaycastHit found{};
    if (!manager->RaycastClosest(ray, distance, found, layerMask))
        return false;
    MonoObject* collider = ManagedWrapperOf(found.collider);
    StoreManagedHit(hit, found, collider);
    return true;
}

void Collider_Set_Custom_PropEnabled(MonoObject* self, MonoBoolean value)
{
    ToColliderOrThrow(self)->SetEnabled(value != 0);
}

MonoObject* Collider_Get_Custom_PropAttachedRigidbody(MonoObject* self)
{
    return ManagedWrapperOf(ToColliderOrThrow(self)->FindAttachedRigidbody());
}

MonoBoolean Collider_CUSTOM_INTERNAL_CALL_Internal_Raycast(MonoObject* self, const Ray* ray, RaycastHit* hit,
                                                          float distance)
{
    mono_gc_wbarrier_generic_store(&hit->collider, nullptr);
    // Checked before the receiver is resolved, so a ray that is not finite answers false without
    // touching self.
    if (!IsFinite(ray->origin) || !IsFinite(ray->direction) || std::isnan(distance))
        return false;
    RaycastHit found{};
    if (!ToColliderOrThrow(self)->RaycastShape(*ray, distance, found))
        return false;
    StoreManagedHit(hit, found, self);
    return true;
}

// The layout of the managed ContactPoint.
struct ManagedContactPoint
{
    // Field order and types have to match the managed struct, since whole elements are copied as
    // raw values into the contacts array.
    Vector3f point;
    Vector3f normal;
    MonoObject* thisCollider;
    MonoObject* otherCollider;
};

void SetField(MonoObject* object, const char* name, void* value)
{
    // For a reference field the value is the object itself, for a value type the address of the
    // data, as mono_field_set_value expects. A name the class lacks is skipped.
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(object), name);
    if (field != nullptr)
        mono_field_set_value(object, field, value);
}

MonoObject* CreateManagedCollisionFromRecord(void* data)
{
    return CreateManagedCollision(*static_cast<ContactRecord*>(data));
}

template <class F> void Add(const char* name, F function)
{
    RegisterInternalCall(name, reinterpret_cast<const void*>(function));
}
} // namespace

MonoObject* CreateManagedCollision(const ContactRecord& record)
{
    ScriptingManager* manager = CurrentScriptingManager();
    if (manager == nullptr)
        return nullptr;
    ScriptingClassPtr collisionClass = manager->GetCommonClasses().Class(kCommonCollision);
    ScriptingClassPtr pointClass = manager->GetCommonClasses().Class(kCommonContactPoint);
    if (collisionClass == nullptr || pointClass == nullptr)
        return nullptr;
    MonoObject* collision = NewManagedObject(collisionClass);
    // The receiver is this side: the record's other side is what it met.
    const int other = record.side ? 0 : 1;
    // The record's velocity is as side 1 sees it: (1, 2, 3) reaches side 1 unchanged and side 0 as
    // (-1, -2, -3). The normals below go the other way round and are negated for side 1.
    Vector3f velocity = record.side ? record.relativeVelocity : -record.relativeVelocity;
    SetField(collision, "relativeVelocity", &velocity);
    SetField(collision, "rigidbody", ManagedWrapperOf(record.rigidbody[other]));
    SetField(collision, "collider", ManagedWrapperOf(record.collider[other]));
    MonoArray* contacts = mono_array_new(mono_domain_get(), pointClass, uintptr_t(record.points.size()));
    SetField(collision, "contacts", contacts);
    for (size_t i = 0; i < record.points.size(); ++i)
    {
        const ContactPointEntry& entry = record.points[i];
        ManagedContactPoint point;
        point.point = entry.point;
        point.normal = record.side ? -entry.normal : entry.normal;
        point.thisCollider = ManagedWrapperOf(entry.collider[record.side ? 1 : 0]);
        point.otherCollider = ManagedWrapperOf(entry.collider[record.side ? 0 : 1]);
        // Copied through the runtime because the element holds two references the collector has to
        // hear about.
        mono_value_copy_array(contacts, int(i), &point, 1);
    }
    return collision;
}

void RegisterPhysicsBindings()
{
    SetManagedCollisionFactory(&CreateManagedCollisionFromRecord);
    Add("RarodEngine.Rigidbody::INTERNAL_get_velocity", &Rigidbody_CUSTOM_INTERNAL_get_velocity);
    Add("RarodEngine.Rigidbody::INTERNAL_set_velocity", &Rigidbody_CUSTOM_INTERNAL_set_velocity);
    Add("RarodEngine.Rigidbody::set_isKinematic", &Rigidbody_Set_Custom_PropIsKinematic);
    Add("RarodEngine.Rigidbody::INTERNAL_CALL_AddForce", &Rigidbody_CUSTOM_INTERNAL_CALL_AddForce);
    Add("RarodEngine.Rigidbody::INTERNAL_CALL_AddRelativeTorque", &Rigidbody_CUSTOM_INTERNAL_CALL_AddRelativeTorque);
    Add("RarodEngine.Physics::IgnoreLayerCollision", &Physics_CUSTOM_IgnoreLayerCollision);
    Add("RarodEngine.Physics::INTERNAL_CALL_Internal_Raycast", &Physics_CUSTOM_INTERNAL_CALL_Internal_Raycast);
    Add("RarodEngine.Collider::set_enabled", &Collider_Set_Custom_PropEnabled);
    Add("RarodEngine.Collider::get_attachedRigidbody", &Collider_Get_Custom_PropAttachedRigidbody);
    Add("RarodEngine.Collider::INTERNAL_CALL_Internal_Raycast", &Collider_CUSTOM_INTERNAL_CALL_Internal_Raycast);
}
