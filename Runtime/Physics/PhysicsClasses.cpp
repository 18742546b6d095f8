/*
 * Declares the physics classes to the class system, once per process, guarded by a static flag.
 * Collider comes before MeshCollider, which derives from it.
 */
#include "Runtime/Physics/PhysicsClasses.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"

void RegisterPhysicsClasses()
{
    static bool declared = false;
    if (declared)
        return;
    declared = true;
    PhysicsManager::DeclareClass();
    PhysicMaterial::DeclareClass();
    Rigidbody::DeclareClass();
    Collider::DeclareClass();
    BoxCollider::DeclareClass();
    SphereCollider::DeclareClass();
    CapsuleCollider::DeclareClass();
    MeshCollider::DeclareClass();
}
