/*
 * Answers which components a class needs and whether it may be added twice, and forwards script
 * questions to installed hooks. The name rows are turned into class ID sets on first use through
 * Tables, so the classes must be registered before the first query. Those sets are kept sorted,
 * which the binary searches rely on. The script functions share one hook pointer and return null
 * or false while it is unset.
 */
#include "Runtime/Misc/ComponentRequirement.h"
#include <algorithm>
#include <map>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
struct RequirementRow
{
    const char* requiring;
    const char* required;
};

// Rows name classes; a name this engine does not register has no effect.
const RequirementRow kRequirementRows[] = {
    {"Renderer", "Transform"},
    {"MeshFilter", "Transform"},
    {"ParticleAnimator", "Transform"},
    {"EllipsoidParticleEmitter", "Transform"},
    {"WorldParticleCollider", "Transform"},
    {"ParticleSystem", "Transform"},
    {"ParticleSystemRenderer", "Transform"},
    {"Camera", "Transform"},
    {"Light", "Transform"},
    {"Rigidbody", "Transform"},
    {"GUIElement", "Transform"},
    {"AudioSource", "Transform"},
    {"AudioListener", "Transform"},
    {"AudioReverbZone", "Transform"},
    {"AudioLowPassFilter", "AudioBehaviour"},
    {"AudioEchoFilter", "AudioBehaviour"},
    {"AudioDistortionFilter", "AudioBehaviour"},
    {"AudioReverbFilter", "AudioBehaviour"},
    {"AudioHighPassFilter", "AudioBehaviour"},
    {"AudioChorusFilter", "AudioBehaviour"},
    {"TextMesh", "Transform"},
    {"TextMesh", "MeshRenderer"},
    {"Collider", "Transform"},
    {"Joint", "Rigidbody"},
    {"ConstantForce", "Rigidbody"},
    {"FlareLayer", "Camera"},
    {"GUILayer", "Camera"},
    {"Halo", "Transform"},
    {"Cloth", "Transform"},
    {"ClothRenderer", "InteractiveCloth"},
    {"SkinnedCloth", "SkinnedMeshRenderer"},
};

// A derived class needs its own name here, which is why the joints are listed one by one.
const char* const kMultipleAllowedNames[] = {"HingeJoint",  "FixedJoint", "CharacterJoint", "ConfigurableJoint",
                                             "AudioSource", "Skybox",     "MonoBehaviour",  "NetworkView"};

typedef std::map<int, dynamic_array<int>, std::less<int>,
                 stl_allocator<std::pair<const int, dynamic_array<int>>, kMemResourceId>>
    RequirementMap;

struct RequirementTables
{
    RequirementMap required;
    dynamic_array<int> multipleAllowed{kMemResource}; // sorted
    bool built = false;
};

RequirementTables* g_Tables;

// Keeps the set ascending and free of duplicates: adding 4 to {2, 5} gives {2, 4, 5}, and adding 5
// again changes nothing.
void SortedInsert(dynamic_array<int>& set, int value)
{
    int* it = std::lower_bound(set.begin(), set.end(), value);
    if (it != set.end() && *it == value)
        return;
    set.insert(it, value);
}

RequirementTables& Tables()
{
    if (g_Tables == nullptr)
        CreateComponentRequirementTables();
    // A separate flag records the build because the sets could rightly be empty if none of the
    // names were registered.
    if (!g_Tables->built)
        BuildComponentRequirementTables();
    return *g_Tables;
}

RegisterRuntimeInitializeAndCleanup s_RequirementCallbacks(&CreateComponentRequirementTables,
                                                           &DestroyComponentRequirementTables);
} // namespace

void CreateComponentRequirementTables()
{
    if (g_Tables == nullptr)
        g_Tables = RAROD_NEW(RequirementTables, kMemResource);
}

void DestroyComponentRequirementTables()
{
    RAROD_DELETE(g_Tables, kMemResource);
    g_Tables = nullptr;
}

void BuildComponentRequirementTables()
{
    CreateComponentRequirementTables();
    RequirementTables& tables = *g_Tables;
    // Clearing first lets the tables be rebuilt after more classes are registered. References
    // handed out earlier by RequiredComponentsOfClass become invalid here.
    tables.required.clear();
    tables.multipleAllowed.clear();
    tables.built = true;

    dynamic_array<int> derived(kMemResource);
    for (const RequirementRow& row : kRequirementRows)
    {
        const int requiring = GetClassIDForName(row.requiring);
        const int required = GetClassIDForName(row.required);
        // A negative ID marks a name that is not registered. The row is skipped whole, as half a
        // requirement has no meaning.
        if (requiring < 0 || required < 0)
            continue;
        derived.clear();
        CollectDerivedClassIDs(requiring, derived, false);
        // A requirement passes down to derived classes, and several rows add up: TextMesh gets
        // both Transform and MeshRenderer. Rows are not chained, however: the FlareLayer row adds
        // Camera but not the Transform that Camera needs.
        for (int classID : derived)
            SortedInsert(tables.required[classID], required);
        // The requiring class is added by itself; should the collected list already hold it,
        // SortedInsert drops the repeat.
        SortedInsert(tables.required[requiring], required);
    }
    for (const char* name : kMultipleAllowedNames)
    {
        const int classID = GetClassIDForName(name);
        if (classID >= 0)
            SortedInsert(tables.multipleAllowed, classID);
    }
}

const dynamic_array<int>& RequiredComponentsOfClass(int classID)
{
    RequirementMap& map = Tables().required;
    RequirementMap::iterator it = map.find(classID);
    // A class without requirements gets an empty set stored, so that there is something to return
    // by reference. Map nodes do not move on insertion, so earlier references stay valid. The
    // first query for a class can therefore write to the map.
    if (it == map.end())
        it = map.emplace(classID, dynamic_array<int>(kMemResource)).first;
    return it->second;
}

bool AllowsMultipleInclusion(int classID)
{
    const dynamic_array<int>& set = Tables().multipleAllowed;
    return std::binary_search(set.begin(), set.end(), classID);
}

bool CheckRequiredClassIsConcrete(GameObject& gameObject, int requiredClassID, EngineString& text)
{
    const ClassRecord* record = FindClassRecord(requiredClassID);
    // An ID without a record passes too, and text is left untouched on success.
    if (record == nullptr || !record->isAbstract)
        return true;
    dynamic_array<int> concrete(kMemResource);
    CollectDerivedClassIDs(requiredClassID, concrete, true);
    EngineString list;
    // Builds the choice for the message: two concrete classes A and B give 'A' or 'B', each in its
    // own quotes.
    for (size_t i = 0; i < concrete.size(); ++i)
    {
        if (i != 0)
            list += " or ";
        list += "'";
        list += GetClassNameForID(concrete[i]);
        list += "'";
    }
    text = FormatToString("Adding component failed. Add required component of type %s to the game object '%s' first.",
                          list.c_str(), gameObject.GetName())
               .c_str();
    return false;
}

bool ComponentMatchesManagedClass(Component& component, ScriptingClassPtr klass)
{
    const ScriptComponentHooks* hooks = GetScriptComponentHooks();
    if (hooks == nullptr || klass == nullptr || hooks->componentManagedClass == nullptr)
        return false;
    ScriptingClassPtr own = hooks->componentManagedClass(component);
    if (own == nullptr)
        return false;
    // Equality is tested first, so an exact match works even when the classDerivesFrom hook is not
    // set.
    return own == klass || (hooks->classDerivesFrom != nullptr && hooks->classDerivesFrom(own, klass));
}

// ---------------------------------------------------------------------------

namespace
{
// Holds the caller's pointer, not a copy, so the hooks must outlive their use here or be replaced
// through SetScriptComponentHooks.
const ScriptComponentHooks* g_ScriptHooks;
}

void SetScriptComponentHooks(const ScriptComponentHooks* hooks)
{
    g_ScriptHooks = hooks;
}

const ScriptComponentHooks* GetScriptComponentHooks()
{
    return g_ScriptHooks;
}

ScriptingClassPtr ScriptClassOfComponent(Component& component)
{
    // The class ID is compared exactly, so a component of another class gives null without
    // reaching the hooks.
    if (g_ScriptHooks == nullptr || component.GetClassIDOfInstance() != CLASS_MonoBehaviour)
        return nullptr;
    // Goes in two steps, from component to script and from script to class; a missing hook or
    // script at either step ends in null.
    MonoScript* script = g_ScriptHooks->behaviourScript ? g_ScriptHooks->behaviourScript(component) : nullptr;
    return script != nullptr && g_ScriptHooks->scriptClass ? g_ScriptHooks->scriptClass(script) : nullptr;
}

MonoScript* ScriptOfBehaviour(Component& behaviour)
{
    // Makes no class check, unlike ScriptClassOfComponent: the component goes straight to the
    // hook, so callers should pass a script behaviour.
    if (g_ScriptHooks == nullptr || g_ScriptHooks->behaviourScript == nullptr)
        return nullptr;
    return g_ScriptHooks->behaviourScript(behaviour);
}
