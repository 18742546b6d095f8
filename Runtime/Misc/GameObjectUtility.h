#pragma once
// Adding components with their requirements, making game objects and
// primitives, checked destruction, and queries over game objects.
#include <cstdint>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Misc/ComponentRequirement.h"
#include "Runtime/Utilities/EngineString.h"
#include "Runtime/Utilities/dynamic_array.h"

class EngineMessage;
struct MessageData;
class MonoScript;
class Behaviour;

// Adding components. Refusals return null and put the reason into error when
// it is asked for; only failing required components are logged.
Component* AddComponentChecked(GameObject& gameObject, int classID, MonoScript* script, EngineString* error);
Component* AddComponentByName(GameObject& gameObject, const char* name, EngineString* error);
// Names end with null; each failure is logged and the next name is tried.
void AddComponentsByNames(GameObject& gameObject, const char* first, ...);
// Produces the component with defaults, attaches it, sets the script of a
// script component and awakes it (mode 4).
Component* ProduceAndAttachComponent(GameObject& gameObject, int classID, MonoScript* script, EngineString* error);

// An active game object with the named components (names end with null).
GameObject* CreateGameObjectWithComponents(const char* name, ...);

enum PrimitiveType
{
    kPrimitiveSphere = 0,
    kPrimitiveCapsule = 1,
    kPrimitiveCylinder = 2,
    kPrimitiveCube = 3,
    kPrimitivePlane = 4,
    kPrimitiveQuad = 5
};
// Null for a type above 5.
GameObject* CreatePrimitiveGameObject(int type);

// What the mesh, physics and rendering code do to a fresh primitive. Each
// subsystem installs its part; a missing part leaves its component at defaults.
struct PrimitiveHooks
{
    void (*assignMesh)(Component& meshFilter, int meshInstanceID);
    void (*setCapsuleHeight)(Component& capsuleCollider, float height);
    void (*setMaterialAt)(Component& renderer, int slot, int materialInstanceID);
    int (*defaultMaterialInstanceID)();
};
void SetPrimitiveHooks(const PrimitiveHooks* hooks);
// The installed hooks, or null; a subsystem adds its part to a copy.
const PrimitiveHooks* GetPrimitiveHooks();

// SetDefaults, FitDefaultsToContext, then AwakeAfterLoad with mode 0.
void ResetObjectToDefaults(Object& object);

// Destruction.
void DestroyObjectChecked(Object* object, bool forced = false);
bool CanRemoveComponent(Component& component, EngineString* error);
void DestroyGameObjectHierarchy(GameObject& root);
void ScheduleObjectDestroy(Object* object, float delay);
void DestroyObjectsByInstanceID(const int* instanceIDs, int count);

// Queries and broadcast.
GameObject* FindFirstGameObjectWithTag(uint16_t tag);
void CollectGameObjectsWithTag(uint16_t tag, dynamic_array<GameObject*>& out);
// The enabled Camera of the first game object tagged "MainCamera" that has one.
Behaviour* FindMainCameraObject();
Component* FindComponentForScript(GameObject& gameObject, int classID, MonoScript* script);
void DescribeObjectForScripting(EngineString& out, Object* object);
void BroadcastMessageToActiveGameObjects(const EngineMessage& message, MessageData& data);

