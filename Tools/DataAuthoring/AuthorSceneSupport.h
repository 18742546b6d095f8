#pragma once
// What the scene authors share: a file being filled with objects at local
// IDs, behaviours attached as a stored file holds them, and plain nodes.
#include <string>
#include <utility>
#include <vector>
#include "Runtime/Utilities/EngineString.h"

class Object;
class MonoScript;
namespace Rarod { class Component; }
using Rarod::Component;
namespace Rarod { class GameObject; }
using Rarod::GameObject;

class FileAuthor
{
public:
    explicit FileAuthor(const char* name) : m_Path(name), m_NextLocalID(1) {}
    // At the next free local ID when localID is 0; null is skipped.
    void Add(Object* object, int localID = 0);
    // Game object, its components, then its children.
    void AddHierarchy(GameObject& go);
    void SetNextLocalID(int id) { m_NextLocalID = id; }
    bool Write();

private:
    EngineString m_Path;
    int m_NextLocalID;
};

// Behaviours are written as a stored file holds them: attached with their
// script but never awoken, so no script code (Start, coroutines) runs in the
// tool, which has no player loop. The behaviour, or null.
Object* AttachStoredBehaviour(GameObject& gameObject, MonoScript* script);
// The same behaviour as a component; null, with an error naming the class.
Component* AttachStoredScript(GameObject& gameObject, MonoScript* script, const char* className);
// A component of the named class; null, with an error, when it cannot be added.
Component* AddComponentReported(GameObject& gameObject, const char* component);

// A game object with a transform, under the parent when there is one.
GameObject* MakeNode(const char* name, GameObject* parent);

// Attaches behaviours of one assembly's classes with one script asset per
// class; each new asset is added to `scripts`.
class ScriptAttacher
{
public:
    ScriptAttacher(Object& monoManager, std::string dataFolder, std::string assembly, std::vector<Object*>& scripts)
        : m_Manager(monoManager), m_Folder(std::move(dataFolder)), m_Assembly(std::move(assembly)), m_Scripts(scripts)
    {
    }
    // Null, with an error naming the class, when it cannot be attached.
    Component* Attach(GameObject& gameObject, const char* className);

private:
    Object& m_Manager;
    std::string m_Folder;
    std::string m_Assembly;
    std::vector<Object*>& m_Scripts;
    std::vector<std::pair<std::string, MonoScript*>> m_Made;
};
