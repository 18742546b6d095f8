/*
 * Assembles scene objects and records where each one goes in a stored file. Nodes and behaviours
 * are built first, FileAuthor::Add or AddHierarchy then binds them to the file's path under a
 * local ID, and Write saves that path. ScriptAttacher builds on the attach functions and shares
 * one script asset among behaviours of the same class.
 */
#include "Tools/DataAuthoring/AuthorSceneSupport.h"
#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ScriptComponentHooks.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/DataAuthoring/AuthorScripts.h"

void FileAuthor::Add(Object* object, int localID)
{
    if (object == nullptr)
        return;
    if (localID == 0)
        localID = m_NextLocalID;
    // An explicit ID can move the counter forward but not back: with the next ID at 5, adding at
    // 20 makes it 21, and adding at 3 after that leaves it at 21.
    m_NextLocalID = std::max(m_NextLocalID, localID + 1);
    PersistentManagerInstance().MakeObjectPersistent(object->GetInstanceID(), m_Path, localID);
}

void FileAuthor::AddHierarchy(GameObject& go)
{
    Add(&go);
    // The order fixes the IDs: starting from 1, an object with two components takes 1, its
    // components 2 and 3, and its first child 4.
    for (int i = 0; i < go.GetComponentCount(); ++i)
        Add(go.GetComponentPtrAtIndex(i));
    if (Transform* t = go.QueryComponent<Transform>())
        for (int i = 0; i < t->GetChildrenCount(); ++i)
            AddHierarchy(t->GetChild(i).GetGameObject());
}

bool FileAuthor::Write()
{
    return PersistentManagerInstance().WriteFile(m_Path);
}

Object* AttachStoredBehaviour(GameObject& gameObject, MonoScript* script)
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

GameObject* MakeNode(const char* name, GameObject* parent)
{
    GameObject* go = CreateGameObjectWithComponents(name, "Transform", nullptr);
    if (go != nullptr && parent != nullptr)
        go->QueryComponent<Transform>()->ChangeParent(parent->QueryComponent<Transform>(), 0);
    return go;
}

Component* AttachStoredScript(GameObject& gameObject, MonoScript* script, const char* className)
{
    Component* behaviour = dynamic_cast<Component*>(AttachStoredBehaviour(gameObject, script));
    if (behaviour == nullptr)
        ErrorStringMsg("Could not add the script %s", className);
    return behaviour;
}

Component* AddComponentReported(GameObject& gameObject, const char* component)
{
    EngineString error;
    Component* made = AddComponentByName(gameObject, component, &error);
    if (made == nullptr)
        ErrorStringMsg("Could not add the %s component: %s", component, error.c_str());
    return made;
}

Component* ScriptAttacher::Attach(GameObject& gameObject, const char* className)
{
    MonoScript* script = nullptr;
    // The class name alone is the key, because manager, folder and assembly stay the same for the
    // attacher's lifetime.
    for (const auto& made : m_Made)
        if (made.first == className)
            script = made.second;
    if (script == nullptr)
    {
        script = MakeScriptAsset(m_Manager, m_Folder, m_Assembly, className);
        // A failed class is not remembered, so the next call for it tries and reports again.
        if (script == nullptr)
            return nullptr;
        m_Made.emplace_back(className, script);
        m_Scripts.push_back(ScriptAssetObject(script));
    }
    return AttachStoredScript(gameObject, script, className);
}
