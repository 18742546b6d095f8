/*
 * Adds, finds and destroys components and game objects, and enforces the rules for doing so.
 * Adding by name resolves to a class or a script, passes through AddComponentChecked, which first
 * adds what the class requires, and ends in ProduceAndAttachComponent. Destroying enters through
 * DestroyObjectChecked: a component is taken off its game object and freed alone, while a game
 * object's hierarchy is walked twice, once to notify and count and once to collect, and then freed
 * as one batch. Scripts and primitives are reached through hook tables that may be null. Callbacks
 * can destroy the object at hand, so code that goes on after them looks it up again by instance
 * ID.
 */
#include "Runtime/Misc/GameObjectUtility.h"
#include <unordered_set>
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <set>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Null until SetPrimitiveHooks is called. The pointer is kept and the table is not copied, so the
// table must outlive its use here.
const PrimitiveHooks* g_PrimitiveHooks;

// A null error means that the caller does not want the text.
void SetError(EngineString* error, const std::string& text)
{
    if (error != nullptr)
        *error = text.c_str();
}

// The pointer is compared and never followed, so it may belong to an object already freed. The ID
// must therefore be read before the callback that might destroy the object.
bool IsAlive(const Object* object, int instanceID)
{
    return FindObjectByInstanceID(instanceID) == object;
}

bool HasComponentDerivedFrom(GameObject& gameObject, int classID)
{
    return gameObject.FindComponentDerivedFrom(classID) != nullptr;
}

// Returns a format with one %s for the script's name, or null when the script can be added. The
// order decides which reason is given: a file name mismatch (-3) comes before the editor check,
// and that before the other kinds. Without a scriptKind hook the kind is 0, which passes.
const char* ScriptKindMessage(MonoScript* script, const ScriptComponentHooks& hooks)
{
    const int kind = hooks.scriptKind ? hooks.scriptKind(script) : 0;
    const bool editor = hooks.isEditorScript && hooks.isEditorScript(script);
    if (kind == -3)
        return "Can't add script behaviour %s. The scripts file name does not match the name of the class defined in "
               "the script!";
    if (editor)
        return "Can't add script behaviour %s because it is an editor script. To attach a script it needs to be "
               "outside the 'Editor' folder.";
    if (kind == -5)
        return "Can't add script behaviour %s. The script can't be an interface!";
    if (kind == -4)
        return "Can't add script behaviour %s. The script class can't be abstract!";
    if (kind == -1)
        return "Script %s has not finished compilation yet. Please wait until compilation of the script has finished "
               "and try again.";
    if (kind == -6)
        return "Can't add script behaviour %s. Generic MonoBehaviours are not supported!";
    // Any other kind ends here; -2, for example, gives the message about deriving from
    // MonoBehaviour.
    if (kind != 0)
        return "Can't add script behaviour %s. The script needs to derive from MonoBehaviour!";
    return nullptr;
}

// Adds a required component; a failure is logged and reported as false.
bool AddRequiredComponent(GameObject& gameObject, int classID, MonoScript* script)
{
    EngineString text;
    // The concrete check runs first, and the add is tried only when it passes. Whichever fails,
    // its text is logged against the game object.
    if (CheckRequiredClassIsConcrete(gameObject, classID, text) &&
        AddComponentChecked(gameObject, classID, script, &text) != nullptr)
        return true;
    RAROD_REPORT(text.c_str(), kLogModeError, gameObject.GetInstanceID());
    return false;
}

// Step 5c: the components that a script asks for through its attribute.
void AddScriptRequiredComponents(GameObject& gameObject, MonoScript* script, const ScriptComponentHooks& hooks)
{
    if (hooks.requiredComponentTypes == nullptr || hooks.scriptClass == nullptr)
        return;
    ScriptingClassPtr scriptClass = hooks.scriptClass(script);
    if (scriptClass == nullptr)
        return;
    dynamic_array<ScriptingClassPtr> types(kMemBaseObject);
    hooks.requiredComponentTypes(scriptClass, types);
    for (ScriptingClassPtr type : types)
    {
        if (type == nullptr)
            continue;
        bool present = false;
        // A component already there that matches the type satisfies the requirement. The loop ends
        // at the first match.
        for (int i = 0; i < gameObject.GetComponentCount() && !present; ++i)
            if (Component* c = gameObject.GetComponentPtrAtIndex(i))
                present = ComponentMatchesManagedClass(*c, type);
        if (present)
            continue;

        int classID = -1;
        MonoScript* requiredScript = nullptr;
        const char* ns = hooks.classNamespace ? hooks.classNamespace(type) : nullptr;
        const char* name = hooks.className ? hooks.className(type) : nullptr;
        // An engine type is added by its class ID: RarodEngine.BoxCollider becomes the native
        // BoxCollider class. Any other type, or an engine name that is no component class, leaves
        // classID at -1 and is looked up as a script below.
        if (ns != nullptr && name != nullptr && CompareStringsIgnoreCase(ns, "RarodEngine") == 0)
        {
            const int engineClass = GetClassIDForName(name);
            if (engineClass >= 0 && IsDerivedFromClassID(engineClass, CLASS_Component))
                classID = engineClass;
        }
        if (classID < 0)
        {
            requiredScript = hooks.findScriptByClass ? hooks.findScriptByClass(type) : nullptr;
            if (requiredScript == nullptr)
                continue; // no script asset for that class: nothing to add
            classID = CLASS_MonoBehaviour;
        }
        // The result is not used: a requirement that cannot be added is logged, and the script
        // that asked for it is still added. A native requirement that fails stops the add instead.
        AddRequiredComponent(gameObject, classID, requiredScript);
    }
}

// A null name ends the list. A name that fails is logged and the names after it are still tried.
void AddComponentsByNamesV(GameObject& gameObject, const char* first, va_list names)
{
    for (const char* name = first; name != nullptr; name = va_arg(names, const char*))
    {
        EngineString error;
        if (AddComponentByName(gameObject, name, &error) == nullptr)
            RAROD_REPORT(error.c_str(), kLogModeError, gameObject.GetInstanceID());
    }
}
} // namespace

// ---------------------------------------------------------------------------
// Adding components

Component* AddComponentChecked(GameObject& gameObject, int classID, MonoScript* script, EngineString* error)
{
    // The first three checks refuse before anything is changed. The native requirements are then
    // added before the script and abstract checks, so a refusal by those leaves the requirements
    // on the game object.
    const char* className = GetClassNameForID(classID);
    if (!IsDerivedFromClassID(classID, CLASS_Component))
    {
        SetError(error, FormatToString("Can't add component because '%s' is not derived from Component.", className));
        return nullptr;
    }
    // A component of a derived class counts as already present, so a base class is refused as well
    // unless it allows several.
    if (HasComponentDerivedFrom(gameObject, classID) && !AllowsMultipleInclusion(classID))
    {
        SetError(error,
                 FormatToString(
                     "Can't add component '%s' to %s because such a component is already added to the game object!",
                     className, gameObject.GetName()));
        return nullptr;
    }
    if (gameObject.IsPersistent() && (gameObject.GetHideFlags() & kNotEditable) != 0)
    {
        SetError(error,
                 FormatToString("Can't add component '%s' to %s because the game object is a generated prefab and can "
                                "only be modified through an AssetPostprocessor.",
                                className, gameObject.GetName()));
        return nullptr;
    }

    // Copy: adding a requirement may build other classes' entries.
    const dynamic_array<int> required(RequiredComponentsOfClass(classID));
    // Adding a requirement comes back through AddComponentChecked, so the requirements of a
    // requirement are added before it.
    for (int requiredClassID : required)
    {
        if (HasComponentDerivedFrom(gameObject, requiredClassID))
            continue;
        // AddRequiredComponent has already logged the reason, so error is left as the caller
        // passed it.
        if (!AddRequiredComponent(gameObject, requiredClassID, nullptr))
            return nullptr;
    }

    if (classID == CLASS_MonoBehaviour)
    {
        if (script == nullptr)
        {
            SetError(error, "Can't add script behaviour because the script couldn't be found.");
            return nullptr;
        }
        const ScriptComponentHooks* hooks = GetScriptComponentHooks();
        if (hooks == nullptr)
        {
            SetError(error, "Can't add script behaviour: scripts are not supported by this build yet.");
            return nullptr;
        }
        if (const char* message = ScriptKindMessage(script, *hooks))
        {
            const char* scriptName = hooks->scriptName ? hooks->scriptName(script) : "";
            SetError(error, FormatToString(message, scriptName));
            return nullptr;
        }
        AddScriptRequiredComponents(gameObject, script, *hooks);
    }

    // A class without a record passes this check; if no object can then be created,
    // ProduceAndAttachComponent gives the error.
    const ClassRecord* record = FindClassRecord(classID);
    if (record != nullptr && record->isAbstract)
    {
        SetError(error,
                 FormatToString("Cannot add component of type '%s' because it is abstract. Add component of type "
                                "that is derived from '%s' instead.",
                                className, className));
        return nullptr;
    }
    return ProduceAndAttachComponent(gameObject, classID, script, error);
}

// Does none of the checks of AddComponentChecked, so the caller must have made them. Returns null
// when the object cannot be created or did not survive the setting of its script.
Component* ProduceAndAttachComponent(GameObject& gameObject, int classID, MonoScript* script, EngineString* error)
{
    Object* object = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
    // The cast gives null for a null object as well as for one that is no component. In the second
    // case the object exists and has to be destroyed here.
    Component* component = dynamic_cast<Component*>(object);
    if (component == nullptr)
    {
        if (object != nullptr)
            DestroyObjectFully(object);
        SetError(error, FormatToString("Can't add component because the component '%s' can't be produced.",
                                       GetClassNameForID(classID)));
        return nullptr;
    }
    component->SetDefaults();
    gameObject.AddComponentInternal(component);
    if (classID == CLASS_MonoBehaviour)
    {
        // The ID is read before the script is set, since afterwards the component may be gone. In
        // that case null is returned without an error text.
        const int instanceID = component->GetInstanceID();
        const ScriptComponentHooks* hooks = GetScriptComponentHooks();
        if (hooks != nullptr && hooks->setScript != nullptr)
            hooks->setScript(*component, script);
        // Setting the script runs user code, which may destroy the behaviour.
        if (!IsAlive(component, instanceID))
            return nullptr;
    }
    // The defaults are set again now that the component is attached and, for a behaviour, has its
    // script. Fitting to the context and the awake call come after it, so they see those defaults.
    component->SetDefaults();
    component->FitDefaultsToContext();
    component->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return component;
}

// Tries the engine classes first and the scripts second, so an engine component wins over a script
// of the same name. A null name is treated as an empty one.
Component* AddComponentByName(GameObject& gameObject, const char* name, EngineString* error)
{
    if (name == nullptr)
        name = "";
    static const char kEnginePrefix[] = "RarodEngine.";
    // The length leaves out the terminating zero: 13 bytes of array, 12 characters compared and
    // skipped, so "RarodEngine.BoxCollider" becomes "BoxCollider". The script lookup below gets
    // the shortened name too.
    if (std::strncmp(name, kEnginePrefix, sizeof(kEnginePrefix) - 1) == 0)
        name += sizeof(kEnginePrefix) - 1;

    const int classID = GetClassIDForName(name);
    if (classID >= 0 && IsDerivedFromClassID(classID, CLASS_Component))
        return AddComponentChecked(gameObject, classID, nullptr, error);

    const ScriptComponentHooks* hooks = GetScriptComponentHooks();
    MonoScript* script = hooks && hooks->findScriptByClassName ? hooks->findScriptByClassName(name) : nullptr;
    if (script != nullptr)
        return AddComponentChecked(gameObject, CLASS_MonoBehaviour, script, error);

    // A known class ID can reach this point only when the class is not a component and no script
    // has the name either, hence the two different texts.
    if (classID < 0)
        SetError(error, FormatToString("Can't add component because class '%s' doesn't exist!", name));
    else
        SetError(error, FormatToString("Can't add component because '%s' is not derived from Component.", name));
    return nullptr;
}

// The caller must end the list with a null pointer, since nothing else marks its end.
void AddComponentsByNames(GameObject& gameObject, const char* first, ...)
{
    va_list names;
    va_start(names, first);
    AddComponentsByNamesV(gameObject, first, names);
    va_end(names);
}

// The names follow the game object's own name and end with a null pointer; a null right after the
// name gives a game object without added components. Names that fail are logged, so the result may
// lack some of them. Null is returned only when the game object itself could not be allocated.
GameObject* CreateGameObjectWithComponents(const char* name, ...)
{
    GameObject* gameObject = RAROD_NEW(GameObject, kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
    if (gameObject == nullptr)
        return nullptr;
    // The game object gets its ID, defaults and name before it awakes, and is made active before
    // the components come, so they are attached to an active game object.
    AssignNewInstanceID(gameObject);
    gameObject->SetDefaults();
    gameObject->SetName(name);
    gameObject->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    gameObject->MakeActive();

    va_list names;
    va_start(names, name);
    // AddComponentsByNamesV takes the first name apart from the rest, so it is read off the list
    // here.
    const char* first = va_arg(names, const char*);
    AddComponentsByNamesV(*gameObject, first, names);
    va_end(names);
    return gameObject;
}

void ResetObjectToDefaults(Object& object)
{
    object.SetDefaults();
    object.FitDefaultsToContext();
    object.AwakeAfterLoad(kDefaultAwakeFromLoad);
}

void SetPrimitiveHooks(const PrimitiveHooks* hooks)
{
    g_PrimitiveHooks = hooks;
}

const PrimitiveHooks* GetPrimitiveHooks()
{
    return g_PrimitiveHooks;
}

// Builds the game object from a table row, then sets the mesh, the collider and the material
// through the primitive hooks. A hook that is missing leaves its part unset. An unknown type gives
// null.
GameObject* CreatePrimitiveGameObject(int type)
{
    struct PrimitiveRow
    {
        const char* name;
        const char* collider;
        const char* mesh;
        bool capsuleHeight; // else the collider is reset to its defaults
    };
    // The type is the index of the row, so the rows must keep the order of the types: 0 is the
    // sphere, 3 the cube and 5 the quad.
    static const PrimitiveRow kPrimitives[] = {
        {"Sphere", "SphereCollider", "New-Sphere.fbx", false},
        {"Capsule", "CapsuleCollider", "New-Capsule.fbx", true},
        {"Cylinder", "CapsuleCollider", "New-Cylinder.fbx", true},
        {"Cube", "BoxCollider", "Cube.fbx", false},
        {"Plane", "MeshCollider", "New-Plane.fbx", false},
        {"Quad", "MeshCollider", "Quad.fbx", false},
    };
    if (type < 0 || type > kPrimitiveQuad)
        return nullptr;
    const PrimitiveRow& row = kPrimitives[type];
    // A component that could not be added is only logged, which is why each one is looked up and
    // tested for null below.
    GameObject* gameObject =
        CreateGameObjectWithComponents(row.name, "MeshFilter", row.collider, "MeshRenderer", nullptr);
    if (gameObject == nullptr)
        return nullptr;

    // If the mesh is not found, the mesh filter is given instance ID 0.
    Object* mesh = ResourceManager::FindBuiltinResource(ResourceManagerInstance(), CLASS_Mesh, row.mesh);
    if (Component* meshFilter = gameObject->FindComponentDerivedFrom(CLASS_MeshFilter))
        if (g_PrimitiveHooks && g_PrimitiveHooks->assignMesh)
            g_PrimitiveHooks->assignMesh(*meshFilter, mesh ? mesh->GetInstanceID() : 0);

    // The capsule and the cylinder share the capsule collider and get a height of 2 instead of the
    // reset to defaults.
    if (row.capsuleHeight)
    {
        if (Component* capsule = gameObject->FindComponentDerivedFrom(CLASS_CapsuleCollider))
            if (g_PrimitiveHooks && g_PrimitiveHooks->setCapsuleHeight)
                g_PrimitiveHooks->setCapsuleHeight(*capsule, 2.0f);
    }
    else if (Component* collider = gameObject->FindComponentDerivedFrom(CLASS_Collider))
        ResetObjectToDefaults(*collider);

    if (Component* renderer = gameObject->FindComponentDerivedFrom(CLASS_Renderer))
        if (g_PrimitiveHooks && g_PrimitiveHooks->setMaterialAt)
        {
            const int material =
                g_PrimitiveHooks->defaultMaterialInstanceID ? g_PrimitiveHooks->defaultMaterialInstanceID() : 0;
            g_PrimitiveHooks->setMaterialAt(*renderer, 0, material);
        }
    return gameObject;
}

// ---------------------------------------------------------------------------
// Destruction

namespace
{
const char kDestroyedTwice[] =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char kGameObjectBeingActivated[] = "Cannot destroy GameObject while it is being activated or deactivated.";

// The objects freed together under one lock. Sized by the prepare walk, it
// still grows when callbacks added components in between.
class ObjectDestroyBatch
{
  public:
    explicit ObjectDestroyBatch(size_t capacity) : m_Entries(kMemGarbageCollector) { m_Entries.reserve(capacity); }
    void Add(Object* object) { m_Entries.push_back(object); }
    size_t Count() const { return m_Entries.size(); }
    // One lock spans the batch, so a thread that takes the same lock does not see it half freed.
    // The list is emptied afterwards, so a second call frees nothing.
    void Destroy()
    {
        LockObjectMap();
        for (Object* object : m_Entries)
        {
            // Null entries come from DestroyObjectsByInstanceID, for IDs that have no live object.
            if (object == nullptr)
                continue;
            UnregisterObject(object);
            DestroyObjectWithoutUnregistering(object);
        }
        UnlockObjectMap();
        m_Entries.clear();
    }

  private:
    dynamic_array<Object*> m_Entries;
};

// Finds only a component listed under the exact Transform class, which is what the static cast
// rests on. ForEachTransformComponent also finds transforms listed under another class ID.
Transform* TransformOf(GameObject& gameObject)
{
    return static_cast<Transform*>(gameObject.FindComponentOfExactClass(CLASS_Transform));
}

// A game object left alive while its parent goes becomes a root.
void DetachSurvivor(Transform& transform)
{
    // The removal is given only the transform and needs its parent pointer to find the list, so
    // the pointer is cleared after it.
    Transform::RemoveFromParentChildList(transform);
    transform.GetParentInternal().SetPointer(nullptr);
}

// Every transform component of the game object: a repaired one may hold two
// (its own, listed under another class ID, and the one the repair added), and
// the children of both go with it.
template <class F>
void ForEachTransformComponent(GameObject& gameObject, F&& f)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (Transform* transform = dynamic_cast<Transform*>(gameObject.GetComponentPtrAtIndex(i)))
            f(*transform);
}

// Adds to the end of the list without clearing it, which CollectWalk relies on. Children without a
// game object are left out.
void AppendChildObjects(GameObject& gameObject, dynamic_array<GameObject*>& out)
{
    ForEachTransformComponent(gameObject, [&out](Transform& transform) {
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
        {
            Transform* child = transform.GetChildPtr(i);
            if (GameObject* childObject = child ? child->GetGameObjectPtr() : nullptr)
                out.push_back(childObject);
        }
    });
}

// The walks below run without recursion: a hierarchy may be as deep as a
// file made it.
void PrepareWalk(GameObject& root, size_t& count)
{
    dynamic_array<GameObject*> pending(kMemGarbageCollector);
    dynamic_array<GameObject*> children(kMemGarbageCollector);
    // A damaged file can make a game object its own descendant through its
    // transforms: each is visited once.
    std::unordered_set<GameObject*> visited;
    pending.push_back(&root);
    while (!pending.empty())
    {
        GameObject& gameObject = *pending.back();
        pending.pop_back();
        if (!visited.insert(&gameObject).second)
            continue;
        // A game object in the middle of its activation is skipped along with everything below it,
        // because its children are not pushed.
        if (gameObject.IsActivating())
        {
            RAROD_REPORT(kGameObjectBeingActivated, kLogModeError, gameObject.GetInstanceID());
            continue;
        }
        // The callbacks run before the components are counted and the children listed, so changes
        // they make to this game object are seen. Each visit adds its components plus one: a root
        // with 3 components and a child with 2 give 4 + 3 = 7.
        gameObject.WillDestroyGameObject();
        count += size_t(gameObject.GetComponentCount()) + 1;
        children.clear();
        AppendChildObjects(gameObject, children);
        // Reversed onto the stack, so that children are visited in order.
        for (size_t i = children.size(); i-- > 0;)
            pending.push_back(children[i]);
    }
}

void AddToBatch(ObjectDestroyBatch& batch, Object* object, PersistentManager* persistent)
{
    if (object == nullptr)
        return;
    // A persistent object is cut off from its file while it still exists; the batch frees it
    // later.
    if (object->IsPersistent() && persistent != nullptr)
        persistent->DetachObjectFromFile(object->GetInstanceID(), true);
    batch.Add(object);
}

// Children before their parents: each game object's subtree, then its
// components, then itself.
void CollectWalk(GameObject& root, ObjectDestroyBatch& batch, PersistentManager* persistent)
{
    // The child lists are copied when a game object is entered (a survivor
    // leaves its parent's list meanwhile), one after the other: a frame's own
    // children are [first, end), its descendants' lie after them.
    struct Frame
    {
        GameObject* gameObject;
        size_t first;
        size_t end;
        // Index of the child to enter next. It runs from first to end, and the frame is finished
        // when it gets there.
        size_t next;
    };
    dynamic_array<Frame> stack(kMemGarbageCollector);
    dynamic_array<GameObject*> children(kMemGarbageCollector);
    std::unordered_set<GameObject*> visited; // as in PrepareWalk
    auto enter = [&](GameObject& gameObject) {
        if (!visited.insert(&gameObject).second)
            return;
        // The survivor keeps its own subtree, but the parent is about to be freed, so the link to
        // it is cut first.
        if (gameObject.IsActivating())
        {
            RAROD_REPORT(kGameObjectBeingActivated, kLogModeError, gameObject.GetInstanceID());
            ForEachTransformComponent(gameObject, [](Transform& transform) { DetachSurvivor(transform); });
            return;
        }
        // With two children the root's frame covers [0, 2). If the first child has three of its
        // own, its frame covers [2, 5), and leaving it cuts the list back to 2, where the root
        // goes on with index 1.
        const size_t first = children.size();
        AppendChildObjects(gameObject, children);
        stack.push_back(Frame{&gameObject, first, children.size(), first});
    };
    enter(root);
    while (!stack.empty())
    {
        Frame& top = stack.back();
        if (top.next < top.end)
        {
            GameObject* child = children[top.next++];
            enter(*child); // may grow the stack: top is not used after this
            continue;
        }
        // Everything needed from top is read before the pop, which ends its entry. The frames
        // below this game object are finished by now, so the list can be cut back to where its
        // children began.
        GameObject& gameObject = *top.gameObject;
        children.resize_uninitialized(top.first);
        stack.pop_back();
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            AddToBatch(batch, gameObject.GetComponentPtrAtIndex(i), persistent);
        AddToBatch(batch, &gameObject, persistent);
    }
}

// A missing transform, parent or parent game object counts as not activating.
bool ParentIsActivating(GameObject& gameObject)
{
    Transform* transform = TransformOf(gameObject);
    Transform* parent = transform ? transform->GetParent() : nullptr;
    GameObject* parentObject = parent ? parent->GetGameObjectPtr() : nullptr;
    return parentObject != nullptr && parentObject->IsActivating();
}

// Runs the checks, then the callbacks, then takes the component off its game object and frees it.
// Forcing skips just the check of what depends on the component; the other refusals still apply.
void DestroyComponentChecked(Component& component, bool forced)
{
    const int instanceID = component.GetInstanceID();
    // Only a behaviour can be asked this, through its script hook; the check on the game object
    // further down covers the other components.
    if (component.GetClassIDOfInstance() == CLASS_MonoBehaviour)
    {
        const ScriptComponentHooks* hooks = GetScriptComponentHooks();
        if (hooks && hooks->isBeingDestroyed && hooks->isBeingDestroyed(component))
        {
            RAROD_REPORT(kDestroyedTwice, kLogModeError, instanceID);
            return;
        }
    }
    // A component without a game object has nothing to be removed from, so the checks below do not
    // apply: it is notified and, if it survives that, freed.
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        component.WillBeDestroyed();
        if (IsAlive(&component, instanceID))
            DestroyObjectFully(&component);
        return;
    }
    if (IsDestroyImmediateForbidden())
    {
        RAROD_REPORT(
            "Destroying components immediately is not permitted during physics trigger/contact, animation event "
            "callbacks or OnValidate. You must use Destroy instead.",
            kLogModeError, instanceID);
        return;
    }
    if (gameObject->IsDestroying())
    {
        RAROD_REPORT(kDestroyedTwice, kLogModeError, instanceID);
        return;
    }
    if (gameObject->IsActivating())
    {
        RAROD_REPORT("Cannot destroy Component while GameObject is being activated or deactivated.", kLogModeError,
                     gameObject->GetInstanceID());
        return;
    }
    if (!forced)
    {
        EngineString text;
        if (!CanRemoveComponent(component, &text))
        {
            RAROD_REPORT(text.c_str(), kLogModeError, instanceID);
            return;
        }
    }
    // Deactivation comes before the destroy notice and only for a component whose game object is
    // active. Either call may destroy the component, so it is looked up after both.
    if (gameObject->IsActiveInHierarchy())
    {
        component.HandleDeactivation(kWillDestroySingleComponentDeactivate);
        if (!IsAlive(&component, instanceID))
            return;
    }
    component.WillBeDestroyed();
    if (!IsAlive(&component, instanceID))
        return;
    // The callbacks may have moved the component to no game object.
    gameObject = component.GetGameObjectPtr();
    // The index is looked up only now, because the callbacks may have changed the component list.
    // If the component is no longer listed, the error is logged and the component is freed all the
    // same.
    const int index = gameObject ? gameObject->GetComponentIndex(&component) : -1;
    if (index < 0)
        ErrorString("Component Removing internal failure");
    else
        gameObject->RemoveComponentAtIndex(index);
    DestroyObjectFully(&component);
}

// Not forced, so the dependency check runs when the delay is over, against the components present
// at that time.
void DelayedDestroyCallback(Object* object, void*)
{
    DestroyObjectChecked(object, false);
}
} // namespace

// Sorts the object into one of three cases. Components and game objects have their own checks, and
// any other object is destroyed at once. A refusal is logged and nothing is returned, so the
// caller cannot tell from the call whether the object is gone.
void DestroyObjectChecked(Object* object, bool forced)
{
    if (object == nullptr)
        return;
    if (Component* component = dynamic_cast<Component*>(object))
    {
        DestroyComponentChecked(*component, forced);
        return;
    }
    if (GameObject* gameObject = dynamic_cast<GameObject*>(object))
    {
        if (IsDestroyImmediateForbidden())
        {
            RAROD_REPORT(
                "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation "
                "event callbacks or OnValidate. You must use Destroy instead.",
                kLogModeError, gameObject->GetInstanceID());
            return;
        }
        if (gameObject->IsDestroying())
        {
            RAROD_REPORT(kDestroyedTwice, kLogModeError, gameObject->GetInstanceID());
            return;
        }
        // The parent counts as well, since the destruction takes this game object out of the child
        // list of a parent that is still busy with its activation.
        if (gameObject->IsActivating() || ParentIsActivating(*gameObject))
        {
            RAROD_REPORT(kGameObjectBeingActivated, kLogModeError, gameObject->GetInstanceID());
            return;
        }
        DestroyGameObjectHierarchy(*gameObject);
        return;
    }
    DestroyObjectFully(object);
}

// Collects the names of the components that need this one and refuses if there are any, unless
// another of the same kind remains. A component that is not on a game object gives false without a
// text.
bool CanRemoveComponent(Component& component, EngineString* error)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr || gameObject->GetComponentIndex(&component) < 0)
        return false;
    const int classID = component.GetClassIDOfInstance();
    if (classID == CLASS_Transform)
    {
        SetError(error,
                 "Can't destroy Transform component. If you want to destroy the game object please call 'Destroy' "
                 "on the game object instead. Destroying the transform component is not allowed.");
        return false;
    }

    const ScriptComponentHooks* hooks = GetScriptComponentHooks();
    ScriptingClassPtr ownScriptClass = ScriptClassOfComponent(component);
    EngineString dependants;
    int sameKind = 0;
    auto addDependant = [&dependants](const char* name, const char* suffix)
    {
        if (!dependants.empty())
            dependants += ", ";
        dependants += name;
        dependants += suffix;
    };
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        const int entryClass = gameObject->GetComponentClassIDAtIndex(i);
        Component* entry = gameObject->GetComponentPtrAtIndex(i);
        const dynamic_array<int>& required = RequiredComponentsOfClass(entryClass);
        // The search is by exact class ID and needs the required list in ascending order.
        if (std::binary_search(required.begin(), required.end(), classID))
            addDependant(GetClassNameForID(entryClass), "");

        ScriptingClassPtr entryScriptClass = entry ? ScriptClassOfComponent(*entry) : nullptr;
        if (entryClass == CLASS_MonoBehaviour && entryScriptClass != nullptr && hooks && hooks->requiredComponentTypes)
        {
            dynamic_array<ScriptingClassPtr> types(kMemBaseObject);
            hooks->requiredComponentTypes(entryScriptClass, types);
            for (ScriptingClassPtr type : types)
            {
                if (type == nullptr || !ComponentMatchesManagedClass(component, type))
                    continue;
                bool another = false;
                for (int j = 0; j < gameObject->GetComponentCount() && !another; ++j)
                {
                    Component* other = gameObject->GetComponentPtrAtIndex(j);
                    // Neither the component being removed nor the dependant itself can meet the
                    // requirement. Only a third component that matches the type keeps the
                    // dependant off the list.
                    if (other != nullptr && other != &component && other != entry)
                        another = ComponentMatchesManagedClass(*other, type);
                }
                if (!another)
                    addDependant(hooks->className ? hooks->className(entryScriptClass) : "", " (Script)");
            }
        }

        // Behaviours are the same kind only when their script classes are equal; other components
        // are compared by class ID.
        if (entryClass == CLASS_MonoBehaviour)
            sameKind += (classID == CLASS_MonoBehaviour && entryScriptClass == ownScriptClass) ? 1 : 0;
        else
            sameKind += entryClass == classID ? 1 : 0;
    }

    // The component has counted itself, so more than 1 means that another remains: with two box
    // colliders the count is 2, and one may go even if something needs a box collider. Success
    // also clears the error text.
    if (sameKind > 1 || dependants.empty())
    {
        SetError(error, "");
        return true;
    }
    EngineString name;
    // A behaviour is named by its script. Without a script it falls back to the class name like
    // any other component.
    MonoScript* script = classID == CLASS_MonoBehaviour ? ScriptOfBehaviour(component) : nullptr;
    if (script != nullptr)
    {
        name = hooks->scriptName ? hooks->scriptName(script) : "";
        name += " (Script)";
    }
    else
        name = GetClassNameForID(classID);
    SetError(error, FormatToString("Can't remove %s because %s depends on it", name.c_str(), dependants.c_str()));
    return false;
}

// Makes no checks; DestroyObjectChecked does that for its callers. The steps depend on their
// order: deactivation and the prepare walk run the callbacks while the hierarchy is whole, then
// the root leaves its parent, and only then are the objects collected and freed.
void DestroyGameObjectHierarchy(GameObject& root)
{
    root.MakeInactive(kWillDestroyGameObjectDeactivate);
    size_t count = 0;
    PrepareWalk(root, count);
    // Only the root has a parent that stays alive, so just its link is removed here. CollectWalk
    // cuts the links of the descendants that survive.
    ForEachTransformComponent(root, [](Transform& transform) { Transform::RemoveFromParentChildList(transform); });
    ObjectDestroyBatch batch(count);
    CollectWalk(root, batch, PersistentManagerInstanceIfAny());
    batch.Destroy();
}

// The object is passed on as a PPtr, which refers to it by instance ID, and not as a raw pointer,
// since it may be destroyed before the delay is over. Without the manager an error is logged and
// the object stays alive.
void ScheduleObjectDestroy(Object* object, float delay)
{
    DelayedCallManager* manager = GetDelayedCallManagerPtr();
    if (manager == nullptr)
    {
        ErrorString("Destroy with a delay needs the delayed-call manager, which is not loaded");
        return;
    }
    manager->AddDelayedCall(&DelayedDestroyCallback, PPtr<Object>(object), delay, nullptr, 0.0f, nullptr, 3);
}

// Frees the objects without the checks and callbacks of DestroyObjectChecked. The IDs are all
// looked up before the first object is freed, and those without a live object are passed over.
void DestroyObjectsByInstanceID(const int* instanceIDs, int count)
{
    if (instanceIDs == nullptr || count <= 0)
        return;
    ObjectDestroyBatch batch{size_t(count)};
    const bool haveMap = ObjectMapExists();
    for (int i = 0; i < count; ++i)
        batch.Add(haveMap ? FindObjectByInstanceID(instanceIDs[i]) : nullptr);
    batch.Destroy();
}

// ---------------------------------------------------------------------------
// Queries

namespace
{
// Visits the tagged game objects in list order until f returns false. The next node is read after
// f has run, so f must not destroy the game object or take it off the list.
template <class F> void ForEachTagged(F&& f)
{
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return;
    GameObjectList& tagged = lists->tagged;
    for (ListNode<GameObject>* node = tagged.first(); node != tagged.end(); node = node->GetNext())
        if (!f(*node->GetOwner()))
            return;
}
} // namespace

// Returns the first match in list order, or null. Inside the visitor, true means go on.
GameObject* FindFirstGameObjectWithTag(uint16_t tag)
{
    GameObject* found = nullptr;
    ForEachTagged(
        [&](GameObject& go)
        {
            if (go.GetTag() != tag)
                return true;
            found = &go;
            return false;
        });
    return found;
}

// Adds to out without clearing it, so earlier entries stay.
void CollectGameObjectsWithTag(uint16_t tag, dynamic_array<GameObject*>& out)
{
    ForEachTagged(
        [&](GameObject& go)
        {
            if (go.GetTag() == tag)
                out.push_back(&go);
            return true;
        });
}

// Returns the first enabled camera on a game object with the main camera tag. A tagged one whose
// camera is missing or disabled is passed over and the search goes on.
Behaviour* FindMainCameraObject()
{
    Behaviour* found = nullptr;
    ForEachTagged(
        [&](GameObject& go)
        {
            if (go.GetTag() != kMainCameraTag)
                return true;
            Behaviour* camera = dynamic_cast<Behaviour*>(go.FindComponentOfExactClass(CLASS_Camera));
            if (camera == nullptr || !camera->GetEnabled())
                return true;
            found = camera;
            return false;
        });
    return found;
}

// For native classes the script is ignored and a derived component will do. For behaviours the
// script's class decides, and null is returned when there is no script, hook table or class to
// compare with.
Component* FindComponentForScript(GameObject& gameObject, int classID, MonoScript* script)
{
    if (classID != CLASS_MonoBehaviour)
        return gameObject.FindComponentDerivedFrom(classID);
    const ScriptComponentHooks* hooks = GetScriptComponentHooks();
    if (script == nullptr || hooks == nullptr || hooks->scriptClass == nullptr)
        return nullptr;
    ScriptingClassPtr scriptClass = hooks->scriptClass(script);
    if (scriptClass == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (!IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(i), CLASS_MonoBehaviour))
            continue;
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        // A behaviour without a managed object is passed over, even if its script would match.
        if (component != nullptr && component->GetManagedObject() != nullptr &&
            ComponentMatchesManagedClass(*component, scriptClass))
            return component;
    }
    return nullptr;
}

// Gives the name followed by the class in brackets: a game object named Cube becomes "Cube
// (RarodEngine.GameObject)". A behaviour shows its script's full class name instead when the hook
// is there.
void DescribeObjectForScripting(EngineString& out, Object* object)
{
    if (object == nullptr)
    {
        out = "null";
        return;
    }
    EngineString className;
    const ScriptComponentHooks* hooks = GetScriptComponentHooks();
    Component* component = dynamic_cast<Component*>(object);
    if (object->GetClassIDOfInstance() == CLASS_MonoBehaviour && component != nullptr && hooks &&
        hooks->scriptFullClassName)
        className = hooks->scriptFullClassName(*component);
    else
    {
        className = "RarodEngine.";
        className += GetClassNameForID(object->GetClassIDOfInstance());
    }
    out = FormatToString("%s (%s)", object->GetName(), className.c_str()).c_str();
}

void BroadcastMessageToActiveGameObjects(const EngineMessage& message, MessageData& data)
{
    dynamic_array<Object*> all(kMemBaseObject);
    FindObjectsOfClass(CLASS_GameObject, &all, false);
    // Instance IDs are kept and not pointers, because a message handler may destroy game objects
    // that have not had their turn. The set also fixes the order: ascending by ID.
    std::set<int, std::less<int>, stl_allocator<int, kMemBaseObjectId>> active;
    for (Object* object : all)
        if (GameObject* go = dynamic_cast<GameObject*>(object))
            if (go->IsActiveInHierarchy())
                active.insert(go->GetInstanceID());
    for (int instanceID : active)
    {
        GameObject* go = dynamic_cast<GameObject*>(FindObjectByInstanceID(instanceID));
        // Checked again, since an earlier handler may have deactivated this one. Game objects
        // created or activated during the broadcast are not in the set and do not get the message
        // from this loop.
        if (go != nullptr && go->IsActiveInHierarchy())
            go->SendMessage(message, data);
    }
}
