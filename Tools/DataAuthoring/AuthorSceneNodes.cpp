/*
 * Builds game objects with a transform and appends script behaviours to them, so a scene can be
 * assembled in memory before it is stored.
 */
#include "Tools/DataAuthoring/AuthorSceneNodes.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ScriptComponentHooks.h"

GameObject* MakeNode(const char* name, GameObject* parent)
{
    GameObject* go = CreateGameObjectWithComponents(name, "Transform", nullptr);
    // Both objects must carry a transform, since the query results are used directly; with a null
    // parent the new node stays a root.
    if (go != nullptr && parent != nullptr)
        go->QueryComponent<Transform>()->ChangeParent(parent->QueryComponent<Transform>(), 0);
    return go;
}

Component* AttachStoredBehaviour(GameObject& gameObject, MonoScript* script)
{
    Component* behaviour = dynamic_cast<Component*>(
        CreateObjectOfClass(CLASS_MonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
    const ScriptComponentHooks* hooks = GetScriptComponentHooks();
    if (behaviour == nullptr || hooks == nullptr || hooks->setScript == nullptr)
        return nullptr;
    behaviour->SetDefaults();
    gameObject.AppendComponent(behaviour);
    hooks->setScript(*behaviour, script);
    return behaviour;
}
