// Native side of the internal calls of script components, coroutines, game
// objects and components that stand on the object and message services.
#include <cstring>
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingServices.h"
#include "Runtime/Utilities/LogAssert.h"

// From the game object utilities, whose header clashes with the scripting types.
GameObject* FindFirstGameObjectWithTag(uint16_t tag);
void CollectGameObjectsWithTag(uint16_t tag, dynamic_array<GameObject*>& out);

namespace
{
// The dynamic_cast gives null both when there is no native object and when the object is of
// another class, so the two cases raise the same exception. On return the pointer is never null,
// and the callers below use it without a test.
template <class T>
T* ToNativeOrThrow(MonoObject* managed)
{
    T* object = dynamic_cast<T*>(ManagedObjectToNative(managed));
    if (object == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return object;
}

// Every behaviour call below converts self this way, so a wrapper of some other component raises
// instead of being used as a script.
MonoBehaviour* ToBehaviour(MonoObject* self)
{
    return ToNativeOrThrow<MonoBehaviour>(self);
}

// The same for game objects; a component's wrapper does not pass, although the component may be
// attached to one.
GameObject* ToGameObject(MonoObject* self)
{
    return ToNativeOrThrow<GameObject>(self);
}

// MonoBehaviour

void MonoBehaviour_CUSTOM_Invoke(MonoObject* self, MonoString* methodName, float time)
{
    // Only the time comes from the script; the argument after it is fixed at 0.0f.
    InvokeDelayed(ToBehaviour(self), methodName, time, 0.0f);
}

MonoObject* MonoBehaviour_CUSTOM_StartCoroutine_Auto(MonoObject* self, MonoObject* routine)
{
    // Checked before self, so a null routine is reported first.
    if (routine == nullptr)
        RaiseNullReferenceException("(null)");
    return ToBehaviour(self)->BeginCoroutineFromEnumerator(routine);
}

// Starts the coroutine by method name, with value handed on for it. The managed string is copied
// to UTF-8 just for the length of the call.
MonoObject* MonoBehaviour_CUSTOM_StartCoroutine(MonoObject* self, MonoString* methodName, MonoObject* value)
{
    if (methodName == nullptr)
        RaiseNullReferenceException("(null)");
    // Stands before the copy of the name, so a raise for self has no buffer to leave behind.
    MonoBehaviour* behaviour = ToBehaviour(self);
    char* name = mono_string_to_utf8(methodName);
    MonoObject* coroutine = behaviour->BeginCoroutineByName(name, value);
    // The buffer from mono_string_to_utf8 is the caller's to free. The coroutine start must
    // therefore not hold on to the name.
    mono_free(name);
    return coroutine;
}

// Finds the native record through the class layout: the pointer is taken from the first field of
// the object's class. The managed class has to keep the record's pointer as its first field; a
// field put before it would be read in its place.
void Coroutine_CUSTOM_ReleaseCoroutine(MonoObject* self)
{
    // A null iterator makes mono_class_get_fields start at the first field.
    void* iter = nullptr;
    MonoClassField* field = mono_class_get_fields(mono_object_get_class(self), &iter);
    // A class without fields holds no record, so there is nothing to release and the call ends
    // quietly.
    if (field == nullptr)
        return;
    NativeCoroutine* record = nullptr;
    // The field offset counts from the start of the object, header included, so it is added
    // straight to the object's address. The bytes are copied out, which avoids reading the field
    // through a pointer of an unrelated type.
    std::memcpy(&record, reinterpret_cast<char*>(self) + mono_field_get_offset(field), sizeof(record));
    NativeCoroutine::ReleaseFromManaged(record);
}

void ScriptableObject_CUSTOM_Internal_CreateScriptableObject(MonoObject* self)
{
    // Self is the managed object under construction, so it goes on as it is; there is no
    // conversion to a native object first.
    CreateScriptableObjectFromConstructor(self);
}

// GameObject

void GameObject_CUSTOM_Internal_CreateGameObject(MonoObject* self, MonoString* name)
{
    EngineString text;
    if (name != nullptr)
        text = ManagedStringToEngineString(name);
    // Keeps a null name, passed as nullptr, apart from an empty one, passed as "".
    GameObject* gameObject = GameObjectFromName(name ? text.c_str() : nullptr);
    // Binding happens only when a native object was made.
    if (gameObject != nullptr)
        BindManagedWrapper(self, gameObject);
}

MonoObject* GameObject_CUSTOM_GetComponent(MonoObject* self, MonoObject* type)
{
    // Takes the managed type as it comes; the one check made at this point is that of self.
    return GetComponentOfManagedType(ToGameObject(self), type);
}

MonoObject* GameObject_CUSTOM_GetComponentByName(MonoObject* self, MonoString* type)
{
    // Self is converted before the string is made, so its raise leaves no native string behind.
    GameObject* gameObject = ToGameObject(self);
    const EngineString name = ManagedStringToEngineString(type);
    return GetComponentByTypeName(gameObject, name.c_str());
}

MonoArray* GameObject_CUSTOM_GetComponentsInternal(MonoObject* self, MonoObject* type, MonoBoolean useSearchType,
                                                   MonoBoolean recursive, MonoBoolean includeInactive)
{
    // The flags pass through unchanged, and the array that comes back is returned as it is.
    return GetComponentsOfManagedType(ToGameObject(self), type, useSearchType, recursive, includeInactive);
}

MonoObject* GameObject_CUSTOM_AddComponent(MonoObject* self, MonoString* className)
{
    GameObject* gameObject = ToGameObject(self);
    // A local copy, so that the characters stay valid while the component is being added.
    const EngineString name = ManagedStringToEngineString(className);
    return AddComponentByClassName(gameObject, name.c_str());
}

MonoObject* GameObject_CUSTOM_Internal_AddComponentWithType(MonoObject* self, MonoObject* type)
{
    return AddComponentByManagedType(ToGameObject(self), type, false);
}

MonoString* GameObject_Get_Custom_PropTag(MonoObject* self)
{
    // Goes from the stored index to the name and makes a new managed string for each read. An
    // empty name is not singled out here.
    return CreateManagedStringFromEngineStringRef(TagNameForIndex(ToGameObject(self)->GetTag()));
}

void GameObject_Set_Custom_PropTag(MonoObject* self, MonoString* value)
{
    GameObject* gameObject = ToGameObject(self);
    // Narrowed to the 16 bits in which the game object takes its tag index.
    gameObject->SetTagIndex(uint16_t(TagNameToIndex(value)));
}

MonoBoolean GameObject_CUSTOM_CompareTag(MonoObject* self, MonoString* tag)
{
    GameObject* gameObject = ToGameObject(self);
    // Looks up the index of the given name and compares numbers, not strings.
    return gameObject->GetTag() == TagNameToIndex(tag);
}

MonoObject* GameObject_CUSTOM_FindGameObjectWithTag(MonoString* tag)
{
    const int index = TagNameToIndex(tag);
    // The name is resolved once, and the search itself runs on the index.
    return ManagedWrapperOf(FindFirstGameObjectWithTag(uint16_t(index)));
}

// Collects native pointers first and makes the wrappers afterwards, when the number of results is
// known and the array can be made to fit.
MonoArray* GameObject_CUSTOM_FindGameObjectsWithTag(MonoString* tag)
{
    const int index = TagNameToIndex(tag);
    // One list for the process, so a search each frame does not allocate it again.
    static dynamic_array<GameObject*>* list = RAROD_NEW(dynamic_array<GameObject*>, kMemDynamicArray, kMemDynamicArray);
    // Shared by all calls of this function and without a lock, so calls must not overlap.
    dynamic_array<GameObject*>& found = *list;
    // The list outlives the call, so the results of the previous search have to go first.
    found.clear();
    CollectGameObjectsWithTag(uint16_t(index), found);
    // No match gives an empty array, so a script can loop over the result without a null test.
    MonoArray* array = mono_array_new(mono_domain_get(), ManagedClassOfClassID(CLASS_GameObject), found.size());
    // The setref form stores each wrapper with the write barrier that the collector may need.
    for (size_t i = 0; i < found.size(); ++i)
        mono_array_setref(array, i, ManagedWrapperOf(found[i]));
    return array;
}

MonoBoolean GameObject_Get_Custom_PropActive(MonoObject* self)
{
    // This is the state within the hierarchy: an object that is active in itself can still read
    // false under an inactive parent.
    return ToGameObject(self)->IsActiveInHierarchy();
}

// Bound to both set_active and SetActive. Turning off goes through MakeInactive with the normal
// mode, turning on through MakeActive.
void GameObject_Set_Custom_PropActive(MonoObject* self, MonoBoolean value)
{
    GameObject* gameObject = ToGameObject(self);
    if (value)
        gameObject->MakeActive();
    else
        gameObject->MakeInactive(kNormalDeactivate);
}

// The three message calls share one form: self is converted first, then the method name is copied,
// and value and options pass through. Only the service at the end differs, and with it the set of
// objects that are reached.
void GameObject_CUSTOM_SendMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int options)
{
    GameObject* gameObject = ToGameObject(self);
    SendMessageInternal(*gameObject, ManagedStringToEngineString(methodName), value, options);
}

void GameObject_CUSTOM_BroadcastMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int options)
{
    GameObject* gameObject = ToGameObject(self);
    BroadcastMessageInternal(*gameObject, ManagedStringToEngineString(methodName), value, options);
}

void GameObject_CUSTOM_SendMessageUpwards(MonoObject* self, MonoString* methodName, MonoObject* value, int options)
{
    GameObject* gameObject = ToGameObject(self);
    SendMessageUpwardsInternal(*gameObject, ManagedStringToEngineString(methodName), value, options);
}

// Component

MonoObject* Component_CUSTOM_InternalGetGameObject(MonoObject* self)
{
    Component* component = ToNativeOrThrow<Component>(self);
    // The game object pointer is not tested here before it is handed on.
    return ManagedWrapperOf(component->GetGameObjectPtr());
}

MonoObject* Component_CUSTOM_GetComponent(MonoObject* self, MonoObject* type)
{
    // Accepts a component of any class, since the cast is to the base class Component.
    Component* component = ToNativeOrThrow<Component>(self);
    return GetComponentOfManagedType(component->GetGameObjectPtr(), type);
}

// Object

void Object_CUSTOM_Destroy(MonoObject* object, float delay)
{
    // Goes by instance ID, so no native object has to be found at this point and this function
    // raises nothing itself.
    DestroyObjectDelayed(ManagedObjectInstanceID(object), delay);
}

MonoArray* Object_CUSTOM_FindObjectsOfType(MonoObject* type)
{
    // Limits the search to scene objects through the mode argument.
    return FindAllObjectsOfType(type, kFindSceneObjects);
}

MonoString* Object_Get_Custom_PropName(MonoObject* self)
{
    // The cast to the base class Object lets every kind of engine object through; what still
    // raises is a wrapper without a native object.
    Object* object = ToNativeOrThrow<Object>(self);
    return CreateManagedStringFromUtf8(object->GetName());
}

// The function arrives as an untyped pointer, so no check compares its parameters with the managed
// declaration; a mismatch would show only when a script makes the call. The name has no argument
// list and so stands for all overloads of the method.
void Add(const char* name, const void* function)
{
    mono_add_internal_call(name, function);
}
} // namespace

// Binds the functions of this file. The object and behaviour bindings register the same managed
// names on functions of their own, so a change to a managed signature has to be made in both
// places.
void RegisterScriptComponentInternalCalls()
{
    Add("RarodEngine.MonoBehaviour::Invoke", reinterpret_cast<const void*>(&MonoBehaviour_CUSTOM_Invoke));
    Add("RarodEngine.MonoBehaviour::StartCoroutine_Auto",
        reinterpret_cast<const void*>(&MonoBehaviour_CUSTOM_StartCoroutine_Auto));
    Add("RarodEngine.MonoBehaviour::StartCoroutine",
        reinterpret_cast<const void*>(&MonoBehaviour_CUSTOM_StartCoroutine));
    Add("RarodEngine.Coroutine::ReleaseCoroutine", reinterpret_cast<const void*>(&Coroutine_CUSTOM_ReleaseCoroutine));
    Add("RarodEngine.ScriptableObject::Internal_CreateScriptableObject",
        reinterpret_cast<const void*>(&ScriptableObject_CUSTOM_Internal_CreateScriptableObject));

    // The game object calls. Apart from the constructor call and the two searches by tag, each
    // begins by converting self with ToGameObject.
    Add("RarodEngine.GameObject::Internal_CreateGameObject",
        reinterpret_cast<const void*>(&GameObject_CUSTOM_Internal_CreateGameObject));
    Add("RarodEngine.GameObject::GetComponent", reinterpret_cast<const void*>(&GameObject_CUSTOM_GetComponent));
    Add("RarodEngine.GameObject::GetComponentByName",
        reinterpret_cast<const void*>(&GameObject_CUSTOM_GetComponentByName));
    Add("RarodEngine.GameObject::GetComponentsInternal",
        reinterpret_cast<const void*>(&GameObject_CUSTOM_GetComponentsInternal));
    Add("RarodEngine.GameObject::AddComponent", reinterpret_cast<const void*>(&GameObject_CUSTOM_AddComponent));
    Add("RarodEngine.GameObject::Internal_AddComponentWithType",
        reinterpret_cast<const void*>(&GameObject_CUSTOM_Internal_AddComponentWithType));
    Add("RarodEngine.GameObject::get_tag", reinterpret_cast<const void*>(&GameObject_Get_Custom_PropTag));
    Add("RarodEngine.GameObject::set_tag", reinterpret_cast<const void*>(&GameObject_Set_Custom_PropTag));
    Add("RarodEngine.GameObject::CompareTag", reinterpret_cast<const void*>(&GameObject_CUSTOM_CompareTag));
    Add("RarodEngine.GameObject::FindGameObjectWithTag",
        reinterpret_cast<const void*>(&GameObject_CUSTOM_FindGameObjectWithTag));
    Add("RarodEngine.GameObject::FindGameObjectsWithTag",
        reinterpret_cast<const void*>(&GameObject_CUSTOM_FindGameObjectsWithTag));
    Add("RarodEngine.GameObject::get_active", reinterpret_cast<const void*>(&GameObject_Get_Custom_PropActive));
    Add("RarodEngine.GameObject::set_active", reinterpret_cast<const void*>(&GameObject_Set_Custom_PropActive));
    // Shares its function with set_active, so the two cannot drift apart.
    Add("RarodEngine.GameObject::SetActive", reinterpret_cast<const void*>(&GameObject_Set_Custom_PropActive));
    Add("RarodEngine.GameObject::SendMessage", reinterpret_cast<const void*>(&GameObject_CUSTOM_SendMessage));
    Add("RarodEngine.GameObject::BroadcastMessage",
        reinterpret_cast<const void*>(&GameObject_CUSTOM_BroadcastMessage));
    Add("RarodEngine.GameObject::SendMessageUpwards",
        reinterpret_cast<const void*>(&GameObject_CUSTOM_SendMessageUpwards));

    // Component calls; these accept a wrapper of any component class.
    Add("RarodEngine.Component::InternalGetGameObject",
        reinterpret_cast<const void*>(&Component_CUSTOM_InternalGetGameObject));
    Add("RarodEngine.Component::GetComponent", reinterpret_cast<const void*>(&Component_CUSTOM_GetComponent));

    Add("RarodEngine.Object::Destroy", reinterpret_cast<const void*>(&Object_CUSTOM_Destroy));
    // A second name for Destroy, with the same delay argument.
    Add("RarodEngine.Object::DestroyObject", reinterpret_cast<const void*>(&Object_CUSTOM_Destroy));
    Add("RarodEngine.Object::FindObjectsOfType", reinterpret_cast<const void*>(&Object_CUSTOM_FindObjectsOfType));
    Add("RarodEngine.Object::get_name", reinterpret_cast<const void*>(&Object_Get_Custom_PropName));
}
