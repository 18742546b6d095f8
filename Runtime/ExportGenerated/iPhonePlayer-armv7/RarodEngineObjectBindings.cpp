// Native side of the internal calls of Object, Component and GameObject, and
// the registration of every internal call of the engine assembly.
#include <csignal>
#include <cstdlib>
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/RarodEngineBindings.h"
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/RarodEngineMathBindings.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/Instantiate.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptFieldTransfer.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjectConversion.h"
#include "Runtime/Scripting/ScriptingServices.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/FiniteNumbers.h"
#include "Runtime/Utilities/LogAssert.h"

// From the game object utilities, whose header clashes with the scripting types.
GameObject* FindFirstGameObjectWithTag(uint16_t tag);
// The results go into the caller's list, which the caller empties before the call.
void CollectGameObjectsWithTag(uint16_t tag, dynamic_array<GameObject*>& out);
GameObject* CreatePrimitiveGameObject(int type);
void DescribeObjectForScripting(EngineString& out, Object* object);

namespace
{
// Object

MonoBoolean Object_CUSTOM_CompareBaseObjectsInternal(MonoObject* a, MonoObject* b)
{
    // Both managed objects go on unconverted, so this call itself raises nothing for an operand
    // that has no native object.
    return CompareManagedObjects(a, b);
}

MonoObject* Object_CUSTOM_Internal_CloneSingle(MonoObject* data)
{
    // The copy is made natively from the source's native object, and the script receives the
    // wrapper of the new object, not of the source.
    return ManagedWrapperOf(InstantiateObjectCopy(*ScriptingObjectToObjectOrThrow(data)));
}

// The position and rotation are structs and come by pointer, unlike the object references. Both
// are read once and checked before the copy is made.
MonoObject* Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingle(MonoObject* data, const Vector3f* position,
                                                                    const Quaternionf* rotation)
{
    // Converting the source comes first, so a bad source raises before either number check runs.
    Object& source = *ScriptingObjectToObjectOrThrow(data);
    // The vector used is the one the check returns, not the one the script passed.
    const Vector3f at = CheckWorldVector(*position, "Object.Instantiate", "position");
    // A rotation that fails the check is replaced by the identity, so the copy is still made, only
    // unturned. One that passes goes through WithinWorldRange before use.
    const Quaternionf turn = CheckRotation(*rotation, "Object.Instantiate") ? WithinWorldRange(*rotation) : Quaternionf::identity();
    return ManagedWrapperOf(InstantiateObjectCopyAt(source, at, turn));
}

// Works on the instance ID instead of a native pointer, so there is no throwing conversion here.
// Both Destroy and DestroyObject are registered on this function.
void Object_CUSTOM_Destroy(MonoObject* object, float delay)
{
    DestroyObjectDelayed(ManagedObjectInstanceID(object), delay);
}

MonoArray* Object_CUSTOM_FindObjectsOfType(MonoObject* type)
{
    // The class is not needed here; the call is made for its check, which raises a
    // NullReferenceException for a null type.
    ClassOfTypeOrThrow(type);
    // The search mode is what sets this apart from Resources.FindObjectsOfTypeAll, which passes
    // kFindAllLoadedObjects.
    return FindAllObjectsOfType(type, kFindSceneObjects);
}

MonoString* Object_Get_Custom_PropName(MonoObject* self)
{
    return CreateManagedStringFromUtf8(ScriptingObjectToObjectOrThrow(self)->GetName());
}

// Uses the conversion without OrThrow, unlike the name getter, and leaves it to
// DescribeObjectForScripting to word whatever pointer comes out of it.
MonoString* Object_CUSTOM_ToString(MonoObject* self)
{
    EngineString text;
    DescribeObjectForScripting(text, ScriptingObjectToObject(self));
    return CreateManagedStringFromEngineStringRef(text);
}

void UnhandledExceptionHandler_CUSTOM_HandleUnhandledException(MonoObject*, MonoObject*)
{
    // An exception nothing caught ends the process at once when it reaches
    // the main thread; other threads carry on. The runtime's own abort
    // handler would first write a crash report, so it is put aside.
    if (CurrentThreadIsMainThread())
    {
        // This has to come before abort, which raises SIGABRT: with the default action back in
        // place the signal ends the process without entering an installed handler.
        std::signal(SIGABRT, SIG_DFL);
        std::abort();
    }
}

// Component

GameObject& AttachedGameObjectOrThrow(MonoObject* self)
{
    // There are two separate failures here: a self that is no live component raises in the
    // conversion, and a component without a game object raises the message below. The result is a
    // reference, so the shortcuts can chain their search without a null check of their own.
    GameObject* gameObject = ScriptingObjectToComponentOrThrow(self)->GetGameObjectPtr();
    if (gameObject == nullptr)
        RaiseRarodException("The component is not attached to any game object!");
    // Relies on the raise above not returning, as the pointer would be null here.
    return *gameObject;
}

// The class ID is a template argument, so each instantiation is a plain function that takes only
// self and can be registered directly. This form matches the very class alone: a component of a
// derived class is not found. Component_ExactShortcut<20>, for example, stands behind get_camera.
template <int ClassID>
MonoObject* Component_ExactShortcut(MonoObject* self)
{
    return ManagedWrapperOf(AttachedGameObjectOrThrow(self).FindComponentOfExactClass(ClassID));
}

// The counterpart of Component_ExactShortcut that also accepts classes derived from ClassID.
// Choose it when the registered property names a base class; with the exact form such a property
// would miss the derived components.
template <int ClassID>
MonoObject* Component_DerivedShortcut(MonoObject* self)
{
    return ManagedWrapperOf(AttachedGameObjectOrThrow(self).FindComponentDerivedFrom(ClassID));
}

// Does not go through AttachedGameObjectOrThrow: a component without a game object raises no "not
// attached" exception here, and its null pointer goes on to ManagedWrapperOf.
MonoObject* Component_CUSTOM_InternalGetGameObject(MonoObject* self)
{
    return ManagedWrapperOf(ScriptingObjectToComponentOrThrow(self)->GetGameObjectPtr());
}

MonoObject* Component_CUSTOM_GetComponent(MonoObject* self, MonoObject* type)
{
    // The type is checked before self, so with both null the exception comes from the type. The
    // returned class is dropped, because the search below takes the managed type itself.
    ClassOfTypeOrThrow(type);
    // The game object pointer is handed on as it is, without the attachment check that the
    // shortcut properties make.
    return GetComponentOfManagedType(ScriptingObjectToComponentOrThrow(self)->GetGameObjectPtr(), type);
}

// GameObject

template <int ClassID>
MonoObject* GameObject_ExactShortcut(MonoObject* self)
{
    // Here self is the game object, so the attachment check of the component shortcuts has no
    // counterpart; the only raise made for self is the one in the conversion.
    return ManagedWrapperOf(ScriptingObjectToGameObjectOrThrow(self)->FindComponentOfExactClass(ClassID));
}

template <int ClassID>
MonoObject* GameObject_DerivedShortcut(MonoObject* self)
{
    // Accepts derived classes, in the same way as Component_DerivedShortcut.
    return ManagedWrapperOf(ScriptingObjectToGameObjectOrThrow(self)->FindComponentDerivedFrom(ClassID));
}

MonoObject* GameObject_CUSTOM_CreatePrimitive(int type)
{
    return ManagedWrapperOf(CreatePrimitiveGameObject(type));
}

// Runs the other way round from the calls that return a wrapper: the managed object already exists
// and is passed in as self, and the native object is made afterwards and tied to it.
void GameObject_CUSTOM_Internal_CreateGameObject(MonoObject* self, MonoString* name)
{
    EngineString text;
    // The string stays empty for a null name, and the test on name below keeps the two cases
    // apart.
    if (name != nullptr)
        text = ManagedStringToEngineString(name);
    // A null name is passed as nullptr and an empty one as "", so GameObjectFromName can tell them
    // apart. The pointer belongs to text, which lives until the function ends.
    GameObject* gameObject = GameObjectFromName(name ? text.c_str() : nullptr);
    // When no native object was made, self stays unbound.
    if (gameObject != nullptr)
        BindManagedWrapper(self, gameObject);
}

MonoObject* GameObject_CUSTOM_GetComponent(MonoObject* self, MonoObject* type)
{
    // Raises for a null type before self is converted.
    ClassOfTypeOrThrow(type);
    return GetComponentOfManagedType(ScriptingObjectToGameObjectOrThrow(self), type);
}

MonoObject* GameObject_CUSTOM_GetComponentByName(MonoObject* self, MonoString* type)
{
    // The name is checked first, then self, and only then is the string built, so neither of the
    // two raises leaves a native string behind.
    if (type == nullptr)
        RaiseNullReferenceException("(null)");
    GameObject* gameObject = ScriptingObjectToGameObjectOrThrow(self);
    // Held in a local so that the c_str pointer stays valid for the whole lookup.
    const EngineString name = ManagedStringToEngineString(type);
    return GetComponentByTypeName(gameObject, name.c_str());
}

// The three flags go on unchanged. The type is checked before self, and the search and the making
// of the array are both left to GetComponentsOfManagedType.
MonoArray* GameObject_CUSTOM_GetComponentsInternal(MonoObject* self, MonoObject* type, MonoBoolean useSearchType,
                                                   MonoBoolean recursive, MonoBoolean includeInactive)
{
    ClassOfTypeOrThrow(type);
    return GetComponentsOfManagedType(ScriptingObjectToGameObjectOrThrow(self), type, useSearchType, recursive,
                                      includeInactive);
}

// Adds a component by the name of its class; Internal_AddComponentWithType below is the way in for
// a managed type. The checks run in the same order as in GetComponentByName: the name, then self,
// then the string.
MonoObject* GameObject_CUSTOM_AddComponent(MonoObject* self, MonoString* className)
{
    if (className == nullptr)
        RaiseNullReferenceException("(null)");
    GameObject* gameObject = ScriptingObjectToGameObjectOrThrow(self);
    const EngineString name = ManagedStringToEngineString(className);
    return AddComponentByClassName(gameObject, name.c_str());
}

MonoObject* GameObject_CUSTOM_Internal_AddComponentWithType(MonoObject* self, MonoObject* type)
{
    // Called for its null check only; the managed type itself is what goes on to
    // AddComponentByManagedType.
    ClassOfTypeOrThrow(type);
    return AddComponentByManagedType(ScriptingObjectToGameObjectOrThrow(self), type, false);
}

// Static flags are an editor notion: the player has none.
MonoBoolean GameObject_Get_Custom_PropIsStatic(MonoObject* self)
{
    // The result is not used: the conversion is there so that a dead or null self still raises, as
    // it does for the other properties.
    ScriptingObjectToGameObjectOrThrow(self);
    return false;
}

void GameObject_Set_Custom_PropIsStatic(MonoObject* self, MonoBoolean)
{
    // The new value is dropped, so a script that sets isStatic to true still reads false
    // afterwards. Only the check on self has an effect.
    ScriptingObjectToGameObjectOrThrow(self);
}

int GameObject_Get_Custom_PropLayer(MonoObject* self)
{
    return int(ScriptingObjectToGameObjectOrThrow(self)->GetLayer());
}

void GameObject_Set_Custom_PropLayer(MonoObject* self, int layer)
{
    // No range check is made at this point. The cast makes a negative layer a very large one: -1
    // arrives as 4294967295.
    ScriptingObjectToGameObjectOrThrow(self)->SetLayerIndex(uint32_t(layer));
}

MonoBoolean GameObject_Get_Custom_PropActive(MonoObject* self)
{
    // Answers for the hierarchy, not for the object's own flag, which get_activeSelf reads. Both
    // get_active and get_activeInHierarchy are registered on this function.
    return ScriptingObjectToGameObjectOrThrow(self)->IsActiveInHierarchy();
}

// Serves set_active and SetActive alike. What is set here and what get_active reads are different
// states: after setting true, the getter can still give false when a parent is inactive.
void GameObject_Set_Custom_PropActive(MonoObject* self, MonoBoolean value)
{
    GameObject* gameObject = ScriptingObjectToGameObjectOrThrow(self);
    if (value)
        gameObject->MakeActive();
    else
        gameObject->MakeInactive(kNormalDeactivate);
}

MonoBoolean GameObject_Get_Custom_PropActiveSelf(MonoObject* self)
{
    return ScriptingObjectToGameObjectOrThrow(self)->IsSelfActive();
}

// No child is visited here; the whole change is left to SetActiveFromScript.
void GameObject_CUSTOM_SetActiveRecursively(MonoObject* self, MonoBoolean state)
{
    GameObject* gameObject = ScriptingObjectToGameObjectOrThrow(self);
    // Persistent objects are turned away for either value of state, with a logged error and no
    // exception, so the script carries on.
    if (gameObject->IsPersistent())
    {
        // The formatted text is a temporary that lives to the end of this statement, which covers
        // the c_str pointer. The game object goes along with the message as its context.
        ErrorStringObject(FormatToString("Prefab GameObject's can not be made active! (%s)", gameObject->GetName()).c_str(),
                          gameObject);
        return;
    }
    gameObject->SetActiveFromScript(state != 0);
}

MonoString* GameObject_Get_Custom_PropTag(MonoObject* self)
{
    // The object holds only a tag index; the name is looked up from it. An empty name means that
    // the index has no defined tag, and that raises instead of giving the script an empty string.
    const EngineString& name = TagNameForIndex(ScriptingObjectToGameObjectOrThrow(self)->GetTag());
    if (name.empty())
        RaiseRarodException("GameObject has undefined tag!");
    return CreateManagedStringFromEngineStringRef(name);
}

void GameObject_Set_Custom_PropTag(MonoObject* self, MonoString* value)
{
    GameObject* gameObject = ScriptingObjectToGameObjectOrThrow(self);
    // The tag is stored as a 16-bit index, so the looked-up value is narrowed here.
    gameObject->SetTagIndex(uint16_t(TagNameToIndex(value)));
}

MonoBoolean GameObject_CUSTOM_CompareTag(MonoObject* self, MonoString* tag)
{
    GameObject* gameObject = ScriptingObjectToGameObjectOrThrow(self);
    // Compares indices, so no managed string is made for the object's own tag, as reading the tag
    // property and comparing it in the script would do.
    return gameObject->GetTag() == TagNameToIndex(tag);
}

MonoObject* GameObject_CUSTOM_FindGameObjectWithTag(MonoString* tag)
{
    const int index = TagNameToIndex(tag);
    // The name is turned into an index once, and the search then compares numbers. The result of
    // the search goes on to ManagedWrapperOf without a check.
    return ManagedWrapperOf(FindFirstGameObjectWithTag(uint16_t(index)));
}

MonoArray* GameObject_CUSTOM_FindGameObjectsWithTag(MonoString* tag)
{
    const int index = TagNameToIndex(tag);
    // One list for the process, so a search each frame does not allocate it again.
    static dynamic_array<GameObject*>* list = RAROD_NEW(dynamic_array<GameObject*>, kMemDynamicArray, kMemDynamicArray);
    // The list is shared by all calls and has no lock, so two searches must not overlap. Its
    // contents count only until the next search.
    dynamic_array<GameObject*>& found = *list;
    // Without this the objects of the previous search would still be in the list.
    found.clear();
    CollectGameObjectsWithTag(uint16_t(index), found);
    // Sized exactly to the result, so a tag that no object carries gives an array of length zero,
    // not null.
    MonoArray* array = mono_array_new(mono_domain_get(), ManagedClassOfClassID(CLASS_GameObject), found.size());
    // mono_array_setref stores a reference with the collector's write barrier; a plain store into
    // the element would go round it.
    for (size_t i = 0; i < found.size(); ++i)
        mono_array_setref(array, i, ManagedWrapperOf(found[i]));
    return array;
}

// Self is converted before the method name, so a bad self raises before a native string is made.
// The value and the options number go on untouched. The broadcast and upwards calls below have the
// same form and differ only in the service they call.
void GameObject_CUSTOM_SendMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int options)
{
    GameObject* gameObject = ScriptingObjectToGameObjectOrThrow(self);
    SendMessageInternal(*gameObject, ManagedStringToEngineString(methodName), value, options);
}

void GameObject_CUSTOM_BroadcastMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int options)
{
    GameObject* gameObject = ScriptingObjectToGameObjectOrThrow(self);
    // Same steps as SendMessage, but handed to the broadcast service.
    BroadcastMessageInternal(*gameObject, ManagedStringToEngineString(methodName), value, options);
}

void GameObject_CUSTOM_SendMessageUpwards(MonoObject* self, MonoString* methodName, MonoObject* value, int options)
{
    GameObject* gameObject = ScriptingObjectToGameObjectOrThrow(self);
    SendMessageUpwardsInternal(*gameObject, ManagedStringToEngineString(methodName), value, options);
}

void GameObject_CUSTOM_PlayAnimation(MonoObject*, MonoObject*)
{
    ErrorString("gameObject.PlayAnimation(); is not supported anymore. Use animation.Stop();");
}

// Logs and does nothing else: self is not converted, so even a dead object gives this message and
// no exception. Being registered, the call ends in this log line and not in Mono's exception for
// an internal call it cannot resolve.
void GameObject_CUSTOM_StopAnimation(MonoObject*)
{
    ErrorString("gameObject.StopAnimation(); is not supported anymore. Use animation.Stop();");
}

// A static call, so there is no self to check.
MonoObject* GameObject_CUSTOM_Find(MonoString* name)
{
    // The name is treated as a path, not just as the name of one object.
    const EngineString path = ManagedStringToEngineString(name);
    Transform* found = FindGameObjectByPath(path.c_str());
    // The search gives a transform, so the step to its game object is made here, and only when
    // something was found; otherwise the script gets null.
    return found != nullptr ? ManagedWrapperOf(found->GetGameObjectPtr()) : nullptr;
}
} // namespace

// Ties the managed names to the functions above. Several names may share one function, so a change
// to such a function changes all of them. The functions must keep the parameter list that the
// managed method declares.
void RegisterObjectInternalCalls()
{
    RegisterInternalCall("RarodEngine.Object::CompareBaseObjectsInternal", &Object_CUSTOM_CompareBaseObjectsInternal);
    RegisterInternalCall("RarodEngine.Object::Internal_CloneSingle", &Object_CUSTOM_Internal_CloneSingle);
    RegisterInternalCall("RarodEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle",
                         &Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingle);
    RegisterInternalCall("RarodEngine.Object::Destroy", &Object_CUSTOM_Destroy);
    // The second name for the same function; the two calls behave alike.
    RegisterInternalCall("RarodEngine.Object::DestroyObject", &Object_CUSTOM_Destroy);
    RegisterInternalCall("RarodEngine.Object::FindObjectsOfType", &Object_CUSTOM_FindObjectsOfType);
    RegisterInternalCall("RarodEngine.Object::get_name", &Object_Get_Custom_PropName);
    RegisterInternalCall("RarodEngine.Object::ToString", &Object_CUSTOM_ToString);
    RegisterInternalCall("RarodEngine.UnhandledExceptionHandler::HandleUnhandledException",
                         &UnhandledExceptionHandler_CUSTOM_HandleUnhandledException);

    // The component shortcuts. The choice between Exact and Derived decides whether components of
    // derived classes are found, and the number is the class ID given to the search.
    RegisterInternalCall("RarodEngine.Component::InternalGetTransform", &Component_ExactShortcut<CLASS_Transform>);
    RegisterInternalCall("RarodEngine.Component::get_rigidbody", &Component_DerivedShortcut<54>);
    RegisterInternalCall("RarodEngine.Component::get_camera", &Component_ExactShortcut<20>);
    RegisterInternalCall("RarodEngine.Component::get_animation", &Component_ExactShortcut<111>);
    RegisterInternalCall("RarodEngine.Component::get_renderer", &Component_DerivedShortcut<25>);
    RegisterInternalCall("RarodEngine.Component::get_audio", &Component_DerivedShortcut<82>);
    RegisterInternalCall("RarodEngine.Component::get_guiTexture", &Component_DerivedShortcut<131>);
    RegisterInternalCall("RarodEngine.Component::get_collider", &Component_DerivedShortcut<56>);
    RegisterInternalCall("RarodEngine.Component::InternalGetGameObject", &Component_CUSTOM_InternalGetGameObject);
    RegisterInternalCall("RarodEngine.Component::GetComponent", &Component_CUSTOM_GetComponent);

    // From here on self is the game object itself, for the calls that have one; CreatePrimitive,
    // Find and the two searches by tag are static and take none.
    RegisterInternalCall("RarodEngine.GameObject::CreatePrimitive", &GameObject_CUSTOM_CreatePrimitive);
    RegisterInternalCall("RarodEngine.GameObject::Internal_CreateGameObject",
                         &GameObject_CUSTOM_Internal_CreateGameObject);
    RegisterInternalCall("RarodEngine.GameObject::GetComponent", &GameObject_CUSTOM_GetComponent);
    RegisterInternalCall("RarodEngine.GameObject::GetComponentByName", &GameObject_CUSTOM_GetComponentByName);
    RegisterInternalCall("RarodEngine.GameObject::GetComponentsInternal", &GameObject_CUSTOM_GetComponentsInternal);
    RegisterInternalCall("RarodEngine.GameObject::AddComponent", &GameObject_CUSTOM_AddComponent);
    RegisterInternalCall("RarodEngine.GameObject::Internal_AddComponentWithType",
                         &GameObject_CUSTOM_Internal_AddComponentWithType);
    // The same pattern as the component shortcuts, with the GameObject templates. A class ID used
    // in both groups, such as 54 for get_rigidbody, should keep the same Exact or Derived form in
    // both, or the two properties could give different answers.
    RegisterInternalCall("RarodEngine.GameObject::get_transform", &GameObject_ExactShortcut<CLASS_Transform>);
    RegisterInternalCall("RarodEngine.GameObject::get_rigidbody", &GameObject_DerivedShortcut<54>);
    RegisterInternalCall("RarodEngine.GameObject::get_camera", &GameObject_ExactShortcut<20>);
    RegisterInternalCall("RarodEngine.GameObject::get_light", &GameObject_ExactShortcut<108>);
    RegisterInternalCall("RarodEngine.GameObject::get_animation", &GameObject_ExactShortcut<111>);
    RegisterInternalCall("RarodEngine.GameObject::get_constantForce", &GameObject_DerivedShortcut<75>);
    RegisterInternalCall("RarodEngine.GameObject::get_renderer", &GameObject_DerivedShortcut<25>);
    RegisterInternalCall("RarodEngine.GameObject::get_audio", &GameObject_DerivedShortcut<82>);
    RegisterInternalCall("RarodEngine.GameObject::get_guiText", &GameObject_DerivedShortcut<132>);
    RegisterInternalCall("RarodEngine.GameObject::get_networkView", &GameObject_DerivedShortcut<148>);
    RegisterInternalCall("RarodEngine.GameObject::get_guiElement", &GameObject_DerivedShortcut<133>);
    RegisterInternalCall("RarodEngine.GameObject::get_guiTexture", &GameObject_DerivedShortcut<131>);
    RegisterInternalCall("RarodEngine.GameObject::get_collider", &GameObject_DerivedShortcut<56>);
    RegisterInternalCall("RarodEngine.GameObject::get_hingeJoint", &GameObject_DerivedShortcut<59>);
    RegisterInternalCall("RarodEngine.GameObject::get_particleEmitter", &GameObject_DerivedShortcut<88>);
    RegisterInternalCall("RarodEngine.GameObject::get_particleSystem", &GameObject_DerivedShortcut<198>);
    RegisterInternalCall("RarodEngine.GameObject::get_isStatic", &GameObject_Get_Custom_PropIsStatic);
    RegisterInternalCall("RarodEngine.GameObject::set_isStatic", &GameObject_Set_Custom_PropIsStatic);
    // Shares the isStatic getter, so it too gives false for each live object.
    RegisterInternalCall("RarodEngine.GameObject::get_isStaticBatchable", &GameObject_Get_Custom_PropIsStatic);
    RegisterInternalCall("RarodEngine.GameObject::get_layer", &GameObject_Get_Custom_PropLayer);
    RegisterInternalCall("RarodEngine.GameObject::set_layer", &GameObject_Set_Custom_PropLayer);
    RegisterInternalCall("RarodEngine.GameObject::get_active", &GameObject_Get_Custom_PropActive);
    RegisterInternalCall("RarodEngine.GameObject::set_active", &GameObject_Set_Custom_PropActive);
    RegisterInternalCall("RarodEngine.GameObject::SetActive", &GameObject_Set_Custom_PropActive);
    RegisterInternalCall("RarodEngine.GameObject::get_activeSelf", &GameObject_Get_Custom_PropActiveSelf);
    // The same function as get_active, whereas get_activeSelf has one of its own.
    RegisterInternalCall("RarodEngine.GameObject::get_activeInHierarchy", &GameObject_Get_Custom_PropActive);
    RegisterInternalCall("RarodEngine.GameObject::SetActiveRecursively", &GameObject_CUSTOM_SetActiveRecursively);
    RegisterInternalCall("RarodEngine.GameObject::get_tag", &GameObject_Get_Custom_PropTag);
    RegisterInternalCall("RarodEngine.GameObject::set_tag", &GameObject_Set_Custom_PropTag);
    RegisterInternalCall("RarodEngine.GameObject::CompareTag", &GameObject_CUSTOM_CompareTag);
    RegisterInternalCall("RarodEngine.GameObject::FindGameObjectWithTag", &GameObject_CUSTOM_FindGameObjectWithTag);
    RegisterInternalCall("RarodEngine.GameObject::FindGameObjectsWithTag", &GameObject_CUSTOM_FindGameObjectsWithTag);
    RegisterInternalCall("RarodEngine.GameObject::SendMessage", &GameObject_CUSTOM_SendMessage);
    RegisterInternalCall("RarodEngine.GameObject::SendMessageUpwards", &GameObject_CUSTOM_SendMessageUpwards);
    RegisterInternalCall("RarodEngine.GameObject::BroadcastMessage", &GameObject_CUSTOM_BroadcastMessage);
    RegisterInternalCall("RarodEngine.GameObject::PlayAnimation", &GameObject_CUSTOM_PlayAnimation);
    RegisterInternalCall("RarodEngine.GameObject::StopAnimation", &GameObject_CUSTOM_StopAnimation);
    RegisterInternalCall("RarodEngine.GameObject::Find", &GameObject_CUSTOM_Find);
}

// The one call that runs the groups of registrations below. A new group has to be added here for
// its managed methods to be bound by this call.
void RegisterKeptInternalCalls()
{
    RegisterObjectInternalCalls();
    RegisterMonoBehaviourInternalCalls();
    RegisterTransformInternalCalls();
    RegisterResourceInternalCalls();
    RegisterAnimationInternalCalls();
    RegisterApplicationServiceInternalCalls();
    RegisterMathInternalCalls();
    RegisterScriptFieldWrapperInternalCalls();
    // The webcam, web requests and the player's own calls.
    RegisterAddedInternalCallGroups();
}
