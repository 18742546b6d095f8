#pragma once
// The internal calls of the managed RarodEngine.Rigidbody, RarodEngine.Physics
// and RarodEngine.Collider, and the managed form of a contact record.
#include "Runtime/Physics/CollisionMessages.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// Registers them with the managed runtime, and the collision factory with
// the script-message receiver.
void RegisterPhysicsBindings();

// A new managed Collision for the side the record is being delivered to.
MonoObject* CreateManagedCollision(const ContactRecord& record);
