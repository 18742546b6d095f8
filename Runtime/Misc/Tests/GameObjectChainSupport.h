#pragma once
// A chain of game objects, each the only child of the one before, linked the
// way a file stores them (no awake, no hierarchy operation): root first,
// each game object followed by its transform.
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"

inline std::vector<Object*> MakeGameObjectChain(int depth, const char* rootName = "", const char* name = "")
{
    std::vector<Object*> objects;
    objects.reserve(size_t(2 * depth));
    Transform* previous = nullptr;
    for (int i = 0; i < depth; ++i)
    {
        GameObject* go =
            static_cast<GameObject*>(CreateObjectOfClass(CLASS_GameObject, 0, kMemBaseObject, kCreateObjectDefault));
        go->SetDefaults();
        go->SetName(i == 0 ? rootName : name);
        go->SetSelfActiveInternal(true);
        Transform* t = static_cast<Transform*>(CreateObjectOfClass(CLASS_Transform, 0, kMemBaseObject, kCreateObjectDefault));
        t->SetDefaults();
        go->AppendComponent(t);
        if (previous != nullptr)
        {
            t->GetParentInternal().SetPointer(previous);
            previous->GetChildrenInternal().push_back(TaggedObjectPointer<Transform>(t));
        }
        previous = t;
        objects.push_back(go);
        objects.push_back(t);
    }
    return objects;
}
