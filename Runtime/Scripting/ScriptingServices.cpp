/*
 * Carries out what scripts ask of engine objects: creating game objects, adding and finding
 * components, destroying, sending messages and delaying calls. A System.Type is turned into a
 * class through the current scripting manager and then matched by engine class ID or by script
 * class, and found objects go back as their managed twins. Creating, adding and scheduled
 * destroying run through a table of functions that has to be set first. A message may run script
 * code that destroys its target, so the message functions hold instance IDs across calls and
 * resolve them again afterwards.
 */
#include "Runtime/Scripting/ScriptingServices.h"
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/FiniteNumbers.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
// Only the pointer is kept, so the table has to stay alive for as long as it is set.
const ScriptingObjectOps* g_ObjectOps = nullptr;

void Report(const char* text, int line, unsigned mode, int instanceID)
{
    EmitLogMessage(text, 0, "", line, mode, instanceID, 0);
}

// Gives null without a manager as well as without a type, so callers that get a class may rely on
// there being a manager.
ScriptingClassPtr ClassOfSystemType(MonoObject* systemType)
{
    ScriptingManager* manager = CurrentScriptingManager();
    return manager && systemType ? manager->GetTypeLookup().ClassFromSystemType(systemType) : nullptr;
}

// How a System.Type is searched among components: by engine class ID, or by
// script class.
struct ComponentQuery
{
    // The two ways of matching exclude each other: scriptClass is set only when classID stays -1.
    // If valid is false, neither may be used.
    int classID = -1;
    ScriptingClassPtr scriptClass = nullptr;
    bool valid = false;

    explicit ComponentQuery(MonoObject* systemType)
    {
        ScriptingClassPtr klass = ClassOfSystemType(systemType);
        if (klass == nullptr)
            return;
        valid = true;
        // Not null here, because without a manager the class above would have been null.
        ScriptingManager* manager = CurrentScriptingManager();
        classID = manager->ClassIDForManagedClass(klass);
        // Only the exact counterpart of an engine class has an ID. A script's own class gets -1
        // and is matched by managed derivation instead.
        if (classID == -1)
            scriptClass = klass;
    }

    bool Matches(GameObject& gameObject, int index) const
    {
        const int componentClass = gameObject.GetComponentClassIDAtIndex(index);
        if (classID != -1)
        {
            if (componentClass == classID)
                return true;
            // Equal IDs were accepted above, so for these three classes any other ID is refused
            // without the derivation test.
            if (classID == CLASS_Transform || classID == CLASS_Camera || classID == CLASS_Animation)
                return false;
            return IsDerivedFromClassID(componentClass, classID);
        }
        if (componentClass != CLASS_MonoBehaviour)
            return false;
        // The class ID test above is what permits this static cast. The pointer can still be null,
        // and a behaviour without a script class matches nothing.
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(gameObject.GetComponentPtrAtIndex(index));
        ScriptingClassPtr klass = behaviour ? behaviour->ScriptClass() : nullptr;
        return klass != nullptr && ManagedClassDerivesFrom(klass, scriptClass);
    }
};

void CollectComponents(GameObject& gameObject, const ComponentQuery& query, bool recursive, bool includeInactive,
                       dynamic_array<Component*>& out)
{
    auto collect = [&query, includeInactive, &out](GameObject& go)
    {
        // Activity is judged for each game object separately, so with includeInactive off an
        // inactive one adds nothing.
        if (includeInactive || go.IsActiveInHierarchy())
            for (int i = 0; i < go.GetComponentCount(); ++i)
                if (query.Matches(go, i))
                    out.push_back(go.GetComponentPtrAtIndex(i));
    };
    // Stays null for a plain search and also for a game object without a transform; both then look
    // at this one object only.
    Transform* transform = recursive ? gameObject.QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
    {
        collect(gameObject);
        return;
    }
    transform->WalkHierarchy(
        [&](Transform& t)
        {
            // For the starting transform the caller's own object is used, so the lookup through
            // the transform is needed only for those below it.
            GameObject* go = &t == transform ? &gameObject : t.GetGameObjectPtr();
            if (go == nullptr)
                return false;
            collect(*go);
            return true;
        });
}

MonoObject* ReportAddFailure(GameObject* gameObject, const EngineString& error)
{
    // Without a game object the message is logged with instance ID 0. The null result lets the
    // adding functions report and return in one statement.
    Report(error.c_str(), __LINE__, kLogModeLog, gameObject ? gameObject->GetInstanceID() : 0);
    return nullptr;
}

void DisableBehavioursOf(GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(i), CLASS_Behaviour))
            if (Behaviour* behaviour = static_cast<Behaviour*>(gameObject.GetComponentPtrAtIndex(i)))
                behaviour->SetEnabled(false);
}

void InvokeDelayedCall(Object* object, void* userData)
{
    // A null object gives a null cast, so a call whose target is gone ends here, as does one whose
    // script has no managed instance.
    MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(object);
    if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
        return;
    behaviour->CallParameterlessMethodByName(static_cast<const char*>(userData));
}

void FreeInvokeName(void* userData)
{
    // Pairs with the allocation in InvokeDelayed, so the label has to be the same in both places.
    RAROD_FREE(kMemMono, userData);
}
} // namespace

void SetScriptingObjectOps(const ScriptingObjectOps* ops)
{
    g_ObjectOps = ops;
}

const ScriptingObjectOps* GetScriptingObjectOps()
{
    return g_ObjectOps;
}

// ---------------------------------------------------------------------------
// Game objects and components

GameObject* GameObjectFromName(const char* name)
{
    // The table and its entry are tested separately, since a table may be set with some functions
    // left null.
    if (g_ObjectOps == nullptr || g_ObjectOps->createGameObjectWithTransform == nullptr)
    {
        ErrorString("Creating game objects from scripts is not yet available");
        return nullptr;
    }
    // Only a null name gets the default; an empty string is passed on as it is.
    return g_ObjectOps->createGameObjectWithTransform(name ? name : "New Game Object");
}

MonoObject* AddComponentByClassName(GameObject* gameObject, const char* className)
{
    if (g_ObjectOps == nullptr || g_ObjectOps->addComponentByName == nullptr)
        return ReportAddFailure(gameObject, "Adding components from scripts is not yet available");
    EngineString error;
    Component* component = gameObject ? g_ObjectOps->addComponentByName(*gameObject, className, &error) : nullptr;
    if (component == nullptr)
        return ReportAddFailure(gameObject, error);
    return ManagedWrapperOf(component);
}

MonoObject* AddComponentByManagedType(GameObject* gameObject, MonoObject* systemType, bool skipScriptLookup)
{
    ScriptingClassPtr klass = ClassOfSystemType(systemType);
    if (klass == nullptr || gameObject == nullptr)
        return nullptr;
    if (g_ObjectOps == nullptr || g_ObjectOps->addComponentChecked == nullptr)
        return ReportAddFailure(gameObject, "Adding components from scripts is not yet available");
    EngineString error;
    Component* component = nullptr;
    // An engine class is added by the class ID of its name, without a script. Any other class
    // becomes a MonoBehaviour that carries a script for it.
    if (IsEngineNativeClass(klass))
        component = g_ObjectOps->addComponentChecked(*gameObject, GetClassIDForName(ManagedClassName(klass)), nullptr,
                                                     &error);
    else
    {
        MonoManager* manager = CurrentMonoManagerIfAny();
        MonoScript* script = !skipScriptLookup && manager ? manager->FindScriptByClass(klass) : nullptr;
        // A script is made for the class when the lookup was skipped, when there is no manager, or
        // when the manager knows none.
        if (script == nullptr)
            script = MonoScript::CreateForClass(klass);
        component = g_ObjectOps->addComponentChecked(*gameObject, CLASS_MonoBehaviour, script, &error);
    }
    if (component == nullptr)
        return ReportAddFailure(gameObject, error);
    return ManagedWrapperOf(component);
}

MonoObject* GetComponentByTypeName(GameObject* gameObject, const char* name)
{
    if (gameObject == nullptr || name == nullptr)
        return nullptr;
    const int classID = GetClassIDForName(name);
    // Engine component names take precedence: once the name is one, this answer is final and
    // scripts of the same name are not searched.
    if (classID != -1 && IsDerivedFromClassID(classID, CLASS_Component))
        return ManagedWrapperOf(gameObject->FindComponentDerivedFrom(classID));
    MonoManager* manager = CurrentMonoManagerIfAny();
    MonoScript* script = manager ? manager->FindScriptByClassName(name) : nullptr;
    ScriptingClassPtr scriptClass = script ? script->ScriptClass() : nullptr;
    if (scriptClass == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        if (!IsDerivedFromClassID(gameObject->GetComponentClassIDAtIndex(i), CLASS_MonoBehaviour))
            continue;
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(gameObject->GetComponentPtrAtIndex(i));
        MonoObject* instance = behaviour ? behaviour->GetInstance() : nullptr;
        // The class of the live instance is compared, so a script derived from the named one
        // matches too, while behaviours without an instance are passed over.
        if (instance != nullptr && ManagedClassDerivesFrom(mono_object_get_class(instance), scriptClass))
            return instance;
    }
    return nullptr;
}

MonoObject* GetComponentOfManagedType(GameObject* gameObject, MonoObject* systemType)
{
    ComponentQuery query(systemType);
    if (!query.valid || gameObject == nullptr)
        return nullptr;
    // Component order decides between several matches, and inactive game objects are searched as
    // well.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        if (query.Matches(*gameObject, i))
            return ManagedWrapperOf(gameObject->GetComponentPtrAtIndex(i));
    return nullptr;
}

MonoArray* GetComponentsOfManagedType(GameObject* gameObject, MonoObject* systemType, bool useSearchTypeAsArrayType,
                                      bool recursive, bool includeInactive)
{
    ComponentQuery query(systemType);
    dynamic_array<Component*> found(kMemMono);
    found.reserve(10);
    // An invalid type or a null game object leaves the list empty, and the caller receives an
    // array of length 0 instead of null.
    if (query.valid && gameObject != nullptr)
        CollectComponents(*gameObject, query, recursive, includeInactive, found);
    ScriptingClassPtr elementClass = ManagedClassOfClassID(CLASS_Component);
    // The array is typed as Component unless the caller wants the searched type and that type was
    // valid.
    if (query.valid && useSearchTypeAsArrayType)
        elementClass = ClassOfSystemType(systemType);
    // A script component without a managed instance is no result.
    dynamic_array<MonoObject*> twins(kMemMono);
    // The twins are gathered first because the array's length is fixed when it is made: five
    // components of which one has no twin give an array of four, with no null element.
    twins.reserve(found.size());
    for (Component* component : found)
        if (MonoObject* twin = ManagedWrapperOf(component))
            twins.push_back(twin);
    MonoArray* array = mono_array_new(mono_domain_get(), elementClass, twins.size());
    // The macro stores through the collector's write barrier, which a plain assignment into the
    // array would bypass.
    for (size_t i = 0; i < twins.size(); ++i)
        mono_array_setref(array, i, twins[i]);
    return array;
}

// ---------------------------------------------------------------------------
// Tags

int TagNameToIndex(MonoString* name)
{
    const EngineString text = ManagedStringToEngineString(name);
    // The value -1 marks an unknown name, which reaches the script as an exception and not as an
    // index.
    const int32_t tag = TagIndexForName(text);
    if (tag == -1)
        RaiseRarodException("Tag: %s is not defined!", text.c_str());
    return tag;
}

// ---------------------------------------------------------------------------
// Destroying

void DestroyObjectDelayed(int instanceID, float delay)
{
    if (!IsGameRunning())
    {
        ErrorString("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you "
                    "really want to destroy something in edit mode. Since this will destroy objects permanently.");
        return;
    }
    if (!CheckDelay(delay, "Destroy"))
        return;
    // An ID that no longer leads to an object is not an error: destroying something already gone
    // does nothing.
    Object* object = ResolveInstanceID(instanceID);
    if (object == nullptr)
        return;
    // Destruction is only scheduled at the end, so with no delay the behaviours are switched off
    // now to keep them from running until then. With a delay of 2 seconds nothing is switched off
    // here.
    if (delay <= 0.0f)
    {
        if (Behaviour* behaviour = dynamic_cast<Behaviour*>(object))
            behaviour->SetEnabled(false);
        if (GameObject* gameObject = dynamic_cast<GameObject*>(object))
        {
            DisableBehavioursOf(*gameObject);
            // Reaches the direct children only; the behaviours of grandchildren are not switched
            // off here.
            if (Transform* transform = gameObject->QueryComponent<Transform>())
                for (int i = 0; i < transform->GetChildrenCount(); ++i)
                    if (Transform* child = transform->GetChildPtr(i))
                        if (GameObject* childObject = child->GetGameObjectPtr())
                            DisableBehavioursOf(*childObject);
        }
    }
    if (g_ObjectOps == nullptr || g_ObjectOps->scheduleObjectDestroy == nullptr)
    {
        ErrorString("Destroying objects from scripts is not yet available");
        return;
    }
    g_ObjectOps->scheduleObjectDestroy(object, delay);
}

// Has neither the running-game test nor the delay of DestroyObjectDelayed, and ignores null.
void DestroyObjectIfExists(Object* object)
{
    if (object != nullptr)
        DestroyObjectNowLocked(object);
}

// ---------------------------------------------------------------------------
// Finding

MonoArray* FindAllObjectsOfType(MonoObject* systemType, int mode)
{
    ScriptingClassPtr klass = ClassOfSystemType(systemType);
    // A type that cannot be searched gives null and an error, while a search without results gives
    // an empty array.
    if (klass == nullptr)
    {
        ErrorString("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    const int classID = EngineClassIDOfScriptingClass(klass);
    if (classID == -1)
    {
        ErrorString(FormatToString("FindAllObjectsOfType: The type has to be derived from RarodEngine.Object. Type is "
                                   "%s.",
                                   ManagedClassName(klass))
                        .c_str());
        return nullptr;
    }
    // Objects by instance ID, told apart by their class IDs: scripts ask this
    // every frame, and a dynamic_cast compares type names.
    dynamic_array<Object*> objects(kMemMono);
    FindObjectsOfClass(classID, &objects, true);
    dynamic_array<MonoObject*> included(kMemMono);
    included.reserve(objects.size());
    for (Object* object : objects)
    {
        const int objectClass = object->GetClassIDOfInstance();
        // Objects with this hide flag are listed only in the mode for all loaded objects.
        if (mode != kFindAllLoadedObjects && (object->GetHideFlags() & 4) != 0)
            continue;
        // This mode drops persistent objects, then inactive game objects and the components on
        // them. Objects that are neither game objects nor components need only be non-persistent.
        if (mode == kFindSceneObjects)
        {
            if (object->IsPersistent())
                continue;
            if (IsDerivedFromClassID(objectClass, CLASS_GameObject))
            {
                if (!static_cast<GameObject*>(object)->IsActiveInHierarchy())
                    continue;
            }
            else if (IsDerivedFromClassID(objectClass, CLASS_Component))
            {
                Component* component = static_cast<Component*>(object);
                // A scriptable object is stored as a MonoBehaviour but needs no game object, so it
                // is exempt from the owner test that other components have to pass. The class ID
                // test comes first because the cast depends on it.
                const bool scriptObject = IsDerivedFromClassID(objectClass, CLASS_MonoBehaviour) &&
                                          static_cast<MonoBehaviour*>(component)->ScriptKind() ==
                                              kScriptKindScriptableObject;
                GameObject* owner = component->GetGameObjectPtr();
                if (!scriptObject && (owner == nullptr || !owner->IsActiveInHierarchy()))
                    continue;
            }
        }
        MonoObject* twin = ManagedWrapperOf(object);
        if (twin == nullptr)
            continue;
        // Many script classes share the one class ID of MonoBehaviour, so the search by ID can
        // bring in scripts of other classes, and the twin's class has to decide. Cubemaps take the
        // same test: one whose twin does not derive from the wanted class is left out.
        if ((IsDerivedFromClassID(objectClass, CLASS_MonoBehaviour) || IsDerivedFromClassID(objectClass, CLASS_Cubemap)) &&
            !ManagedClassDerivesFrom(mono_object_get_class(twin), klass))
            continue;
        included.push_back(twin);
    }
    MonoArray* array = mono_array_new(mono_domain_get(), klass, included.size());
    for (size_t i = 0; i < included.size(); ++i)
        mono_array_setref(array, i, included[i]);
    return array;
}

// ---------------------------------------------------------------------------
// Script objects

MonoScript* FindScriptForScriptableObject(ScriptingClassPtr klass)
{
    // Every failure logs its own message and returns null, so callers need only test the result.
    if (klass == nullptr)
    {
        ErrorString("Instance couldn't be created because type was null.");
        return nullptr;
    }
    const char* name = ManagedClassName(klass);
    MonoManager* manager = CurrentMonoManagerIfAny();
    MonoScript* script = manager ? manager->FindScriptByClass(klass) : nullptr;
    if (script == nullptr)
    {
        ErrorString(FormatToString("Instance of %s couldn't be created because there is no script with that name.", name)
                        .c_str());
        return nullptr;
    }
    const int kind = script->ScriptKind();
    // Only these two kinds may go on; a script of any other kind ends in the derivation error at
    // the bottom.
    if (kind == 1 || kind == 2)
    {
        // A script can be known while its class is not there, and then no instance can be made
        // from it.
        if (script->ScriptClass() != nullptr)
            return script;
        ErrorString(
            FormatToString("Instance of %s couldn't be created. All script needs to successfully compile first!", name)
                .c_str());
        return nullptr;
    }
    ErrorString(FormatToString("Instance of %s couldn't be created. The the script class needs to derive from "
                               "ScriptableObject.",
                               name)
                    .c_str());
    return nullptr;
}

void CreateScriptableObjectFromConstructor(MonoObject* managedObject)
{
    // A nonzero instance ID means the twin is already tied to an engine object, and a second
    // behaviour must not be made for it.
    if (managedObject == nullptr || ManagedObjectInstanceID(managedObject) != 0)
        return;
    ScriptingClassPtr klass = mono_object_get_class(managedObject);
    const char* nameSpace = ManagedClassNamespace(klass);
    const char* name = ManagedClassName(klass);
    // Only a warning: the object is still set up below. The dot is written only after a namespace,
    // so Data in Game reads "Game.Data" and without a namespace just "Data".
    WarningString(FormatToString("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead "
                                 "of new %s.",
                                 nameSpace, nameSpace[0] ? "." : "", name, name)
                      .c_str());
    MonoScript* script = FindScriptForScriptableObject(klass);
    if (script == nullptr)
        return;
    MonoBehaviour* behaviour = RAROD_NEW(MonoBehaviour, kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
    // The order matters: the behaviour gets its ID, then its script together with the managed
    // object that already exists, then its defaults and Reset. The awake call comes last, so that
    // it finds all of this in place.
    AssignNewInstanceID(behaviour);
    behaviour->SetScript(PPtr<MonoScript>(script), managedObject);
    behaviour->SetDefaults();
    behaviour->Reset();
    behaviour->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

// ---------------------------------------------------------------------------
// Messages

bool SendMessageToScripts(GameObject* gameObject, const char* name, MonoObject* argument)
{
    if (gameObject == nullptr || name == nullptr || !gameObject->IsActiveInHierarchy())
        return false;
    // Taken before any script runs, because afterwards the pointer may no longer be valid, not
    // even for asking its ID.
    const int gameObjectID = gameObject->GetInstanceID();
    bool called = false;
    // The count is read again on each turn, since a receiver may add or remove components.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        if (gameObject->GetComponentClassIDAtIndex(i) != CLASS_MonoBehaviour)
            continue;
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(gameObject->GetComponentPtrAtIndex(i));
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
            continue;
        ScriptingMethodRecord* method = behaviour->MethodByName(name);
        // A script without the method is passed over silently; the result tells the caller whether
        // any script was called.
        if (method == nullptr)
            continue;
        behaviour->CallMethodOrStartCoroutine(method, argument);
        called = true;
        // The receiver may have destroyed the game object.
        if (ResolveInstanceID(gameObjectID) == nullptr)
            return true;
    }
    return called;
}

bool BroadcastMessageToScripts(GameObject* gameObject, const char* name, MonoObject* argument)
{
    // Depth first on a stack of our own: a hierarchy of any depth costs no
    // call stack. Children are found afresh at each step: a receiver may
    // have changed or destroyed them.
    struct Level
    {
        // An ID and not a pointer, because the transform may be destroyed while its children are
        // being visited.
        int transformID;
        int next;
    };
    // Each level remembers which child comes next. For a root with children A and B, where A has a
    // child C, the order is root, A, C, B: C's and A's levels are popped before the root's goes on
    // with index 1.
    std::vector<Level> levels;
    bool called = false;
    auto visit = [&](GameObject* receiver) {
        if (receiver == nullptr)
            return;
        const int receiverID = receiver->GetInstanceID();
        // The compound assignment evaluates the call each time; a short-circuiting || would stop
        // sending after the first success.
        called |= SendMessageToScripts(receiver, name, argument);
        // The receiver's pointer may be used again only if its ID still resolves; otherwise its
        // children are not visited from here.
        if (ResolveInstanceID(receiverID) == nullptr)
            return;
        if (Transform* transform = receiver->QueryComponent<Transform>())
            levels.push_back(Level{transform->GetInstanceID(), 0});
    };
    visit(gameObject);
    while (!levels.empty())
    {
        Level& top = levels.back();
        Transform* current = static_cast<Transform*>(ResolveInstanceID(top.transformID));
        // Ends a level both when its transform is gone and when its children have all been
        // visited.
        if (current == nullptr || top.next >= current->GetChildrenCount())
        {
            levels.pop_back();
            continue;
        }
        // The index is advanced before the visit, because visit pushes onto the vector and may
        // move its elements, after which top must not be touched.
        if (Transform* child = current->GetChildPtr(top.next++))
            visit(child->GetGameObjectPtr());
    }
    return called;
}

bool SendMessageUpwardsToScripts(GameObject* gameObject, const char* name, MonoObject* argument)
{
    bool called = false;
    while (gameObject != nullptr)
    {
        Transform* transform = gameObject->QueryComponent<Transform>();
        // The parent is noted before the message is sent, so the climb goes on even if the
        // receiver destroys or moves its game object. An ID of 0 stands for no parent and ends the
        // loop.
        const int parentID = transform && transform->ResolveParent() ? transform->ResolveParent()->GetInstanceID() : 0;
        called |= SendMessageToScripts(gameObject, name, argument);
        Transform* parent = parentID ? static_cast<Transform*>(ResolveInstanceID(parentID)) : nullptr;
        gameObject = parent ? parent->GetGameObjectPtr() : nullptr;
    }
    return called;
}

// This and the two functions after it ignore their last parameter and drop the result, so their
// callers do not learn whether anyone received the message.
void SendMessageInternal(GameObject& gameObject, const EngineString& name, MonoObject* argument, int)
{
    SendMessageToScripts(&gameObject, name.c_str(), argument);
}

void BroadcastMessageInternal(GameObject& gameObject, const EngineString& name, MonoObject* argument, int)
{
    BroadcastMessageToScripts(&gameObject, name.c_str(), argument);
}

void SendMessageUpwardsInternal(GameObject& gameObject, const EngineString& name, MonoObject* argument, int)
{
    SendMessageUpwardsToScripts(&gameObject, name.c_str(), argument);
}

// ---------------------------------------------------------------------------
// Invoke

void InvokeDelayed(MonoBehaviour* behaviour, MonoString* name, float delay, float repeatRate)
{
    // Written as a negated acceptance so that NaN is refused too, since both comparisons are false
    // for it. A rate of 0 or 0.5 passes; negative rates and 0.00001 itself raise the exception.
    if (!(repeatRate == 0.0f || repeatRate > 0.00001f))
        RaiseRarodException("Invoke repeat rate has to be larger than 0.00001F)");
    if (name == nullptr)
        RaiseNullReferenceException("The method name to invoke is null");
    // A rate of 0 marks a single call, which decides the name given to the check.
    if (!CheckDelay(delay, repeatRate == 0.0f ? "Invoke" : "InvokeRepeating"))
        return;
    // The runtime allocated this string, so it has to go back through mono_free. The name is
    // copied into engine memory because FreeInvokeName releases it with the engine's allocator.
    char* utf8 = mono_string_to_utf8(name);
    const size_t length = std::strlen(utf8);
    // One more byte for the terminating zero, so "Fire" takes 5; the copy below includes it.
    char* copy = static_cast<char*>(RAROD_MALLOC(kMemMono, length + 1));
    std::memcpy(copy, utf8, length + 1);
    mono_free(utf8);
    // The copied name is handed over with the function that frees it, so it must not be freed
    // here. InvokeDelayedCall later receives it as its user data.
    DelayedCallManagerInstance().AddDelayedCall(&InvokeDelayedCall, PPtr<Object>(behaviour), delay, copy, repeatRate,
                                           &FreeInvokeName, kRunFixedFrameRate | kRunDynamicFrameRate);
}
