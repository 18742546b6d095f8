#include "Runtime/Physics/Scripting/PhysicsBindings.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingObjectConversion.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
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

template <class F> void Add(const char* name, F function)
{
    RegisterInternalCall(name, reinterpret_cast<const void*>(function));
}
} // namespace

void RegisterPhysicsBindings()
{
    Add("RarodEngine.Rigidbody::INTERNAL_get_velocity", &Rigidbody_CUSTOM_INTERNAL_get_velocity);
    Add("RarodEngine.Rigidbody::INTERNAL_set_velocity", &Rigidbody_CUSTOM_INTERNAL_set_velocity);
    Add("RarodEngine.Rigidbody::set_isKinematic", &Rigidbody_Set_Custom_PropIsKinematic);
    Add("RarodEngine.Rigidbody::INTERNAL_CALL_AddForce", &Rigidbody_CUSTOM_INTERNAL_CALL_AddForce);
    Add("RarodEngine.Rigidbody::INTERNAL_CALL_AddRelativeTorque", &Rigidbody_CUSTOM_INTERNAL_CALL_AddRelativeTorque);
    Add("RarodEngine.Physics::IgnoreLayerCollision", &Physics_CUSTOM_IgnoreLayerCollision);
}
