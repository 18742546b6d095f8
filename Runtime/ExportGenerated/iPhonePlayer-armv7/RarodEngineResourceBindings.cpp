// Native side of the internal calls of resources, text assets, asynchronous
// operations and asset-bundle requests.
#include <cstring>
#include <vector>
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/RarodEngineBindings.h"
#include "Runtime/Misc/AssetBundleCreateRequest.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingObjectConversion.h"
#include "Runtime/Scripting/ScriptingServices.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

// Gives the Mono class behind a managed System.Type, which the runtime represents as a
// MonoReflectionType. It is declared outside the unnamed namespace because the object bindings
// call it too, there only for the raise on null.
ScriptingClassPtr ClassOfTypeOrThrow(MonoObject* type)
{
    if (type == nullptr)
        RaiseNullReferenceException("(null)");
    return mono_class_from_mono_type(mono_reflection_type_get_type(reinterpret_cast<MonoReflectionType*>(type)));
}

namespace
{
// Gives null both for an object without a slot and for a slot that holds null. The slot is
// untyped, so the cast is right only when exactly an AsyncOperation pointer was stored, as
// NewManagedAsyncOperation does; a pointer to another type must be converted before it is stored.
AsyncOperation* NativeOperationOf(MonoObject* self)
{
    void** slot = ManagedNativeSlot(self);
    return slot != nullptr ? static_cast<AsyncOperation*>(*slot) : nullptr;
}

AssetBundleCreateRequest& RequestOrThrow(MonoObject* self)
{
    // A dynamic_cast of null is null, so a missing operation and one of another kind end in the
    // same exception.
    AssetBundleCreateRequest* request = dynamic_cast<AssetBundleCreateRequest*>(NativeOperationOf(self));
    if (request == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return *request;
}

// The twin of a resource entry's object when it is of the class, else the
// first component of that type when the object is a game object.
MonoObject* ResourceOfType(const PPtr<Object>& entry, MonoObject* type, ScriptingClassPtr klass)
{
    Object* object = entry.Resolve();
    if (object == nullptr)
        return nullptr;
    // Dependencies are loaded before the object is handed to a script. The manager is not tested
    // for null here: both callers come this way only after finding it.
    ResourceManagerInstanceFromTable()->LoadDependencies(object->GetInstanceID());
    MonoObject* twin = ManagedWrapperOf(object);
    if (twin == nullptr)
        return nullptr;
    // The false leaves interfaces out of the test. A class counts as a subclass of itself, so an
    // exact match passes as well.
    if (mono_class_is_subclass_of(mono_object_get_class(twin), klass, false))
        return twin;
    // Reached only when the twin itself did not match. Asking for GameObject thus gives the
    // object, while asking for a component type gives the component on it.
    if (GameObject* gameObject = CheckedCastToGameObject(object))
        return GetComponentOfManagedType(gameObject, type);
    return nullptr;
}

// Only ASCII letters are lowered; others keep their case and have to match the resource path as
// they are.
EngineString LowercasePath(MonoString* path)
{
    EngineString text = ManagedStringToEngineString(path);
    LowerCaseAsciiInPlace(text);
    return text;
}

} // namespace

// Takes no reference of its own, although InternalDestroy later drops one. The reference the
// caller holds therefore passes to the managed object.
MonoObject* NewManagedAsyncOperation(AsyncOperation* operation)
{
    MonoObject* managed = NewManagedObject(CurrentScriptingManager()->GetCommonClasses().Class(kCommonAsyncOperation));
    if (void** slot = ManagedNativeSlot(managed))
        *slot = operation;
    return managed;
}

namespace
{
// AsyncOperation

void AsyncOperation_CUSTOM_InternalDestroy(MonoObject* self)
{
    // A managed operation made without a native one (a script's own "new")
    // has nothing to release; its finalizer's Release catches the exception.
    void** slot = ManagedNativeSlot(self);
    if (slot == nullptr || *slot == nullptr)
        RaiseNullReferenceExceptionEmpty();
    // The slot is emptied before the reference is dropped, so a second call finds null and raises
    // instead of dropping the reference twice.
    AsyncOperation* operation = static_cast<AsyncOperation*>(*slot);
    *slot = nullptr;
    operation->DropReference();
}

// AssetBundleCreateRequest

MonoObject* AssetBundleCreateRequest_Get_Custom_PropAssetBundle(MonoObject* self)
{
    // An instance ID of 0 stands for no bundle and gives the script null. The ID is resolved anew
    // at each read; no object pointer is kept.
    const int instanceID = RequestOrThrow(self).GetAssetBundleInstanceID();
    return instanceID != 0 ? ManagedWrapperOf(ResolveInstanceID(instanceID)) : nullptr;
}

void AssetBundleCreateRequest_CUSTOM_DisableCompatibilityChecks(MonoObject* self)
{
    RequestOrThrow(self).SetSkipCompatibilityChecks(true);
}

// Resources

MonoObject* Resources_CUSTOM_Load(MonoString* path, MonoObject* type)
{
    // Comes before the look at the manager, so a null type raises even when there is no resource
    // manager.
    ScriptingClassPtr klass = ClassOfTypeOrThrow(type);
    ResourceManager* resources = ResourceManagerInstanceFromTable();
    if (resources == nullptr)
        return nullptr;
    const EngineString key = LowercasePath(path);
    ResourceManager::Range range = resources->FindPathRange(key.c_str());
    // One path can have several entries. The first that fits the type wins: if the first entry
    // fails the type test and the second passes, the second is returned.
    for (ResourceManager::iterator i = range.first; i != range.second; ++i)
        if (MonoObject* found = ResourceOfType(i->second, type, klass))
            return found;
    return nullptr;
}

// Works in two passes, first collecting instance IDs and then filling an array of exactly that
// size. Without a resource manager the first pass is skipped and the array is empty.
MonoArray* Resources_CUSTOM_LoadAll(MonoString* path, MonoObject* type)
{
    ScriptingClassPtr klass = ClassOfTypeOrThrow(type);
    // Holds IDs and not managed pointers, because the collector does not look into the memory of a
    // std::vector and could free an object known only from there.
    std::vector<int> found;
    if (ResourceManager* resources = ResourceManagerInstanceFromTable())
    {
        const EngineString folder = LowercasePath(path);
        // Walks the whole container and not one path's range, so the cost grows with the number of
        // all resources, however small the folder is.
        ResourceManager::Range range = resources->ContainerRange();
        for (ResourceManager::iterator i = range.first; i != range.second; ++i)
        {
            if (!PathIsInsideFolder(i->first.c_str(), folder.c_str()))
                continue;
            if (MonoObject* twin = ResourceOfType(i->second, type, klass))
                found.push_back(ManagedObjectInstanceID(twin));
        }
    }
    // The element class is Object whatever type was asked for.
    MonoArray* array = mono_array_new(mono_domain_get(), ManagedClassOfClassID(CLASS_Object), found.size());
    for (size_t i = 0; i < found.size(); ++i)
        mono_array_setref(array, i, ManagedWrapperOfResolved(found[i]));
    return array;
}

// Differs from Object.FindObjectsOfType in the search mode, which here takes in all loaded objects
// and not just those of the scene.
MonoArray* Resources_CUSTOM_FindObjectsOfTypeAll(MonoObject* type)
{
    return FindAllObjectsOfType(type, kFindAllLoadedObjects);
}

void Resources_CUSTOM_UnloadAsset(MonoObject* asset)
{
    DestroyObjectIfExists(ScriptingObjectToObject(asset));
}

MonoObject* Resources_CUSTOM_UnloadUnusedAssets()
{
    // Returns the managed operation at once; its native reference is held until InternalDestroy.
    return NewManagedAsyncOperation(UnloadUnusedAssetsAsync());
}

// TextAsset

MonoString* TextAsset_Get_Custom_PropText(MonoObject* self)
{
    // The text goes over as a C string, so content of "ab", a zero byte and "cd" reaches the
    // script as "ab".
    const EngineString& text = ScriptingObjectToTextAssetOrThrow(self)->GetScript();
    // Up to the first zero byte.
    return CreateManagedStringFromUtf8(text.c_str());
}
} // namespace

// Binds the functions above to their managed names. Load and LoadAll are static and begin with the
// path, while the property getters begin with the managed object.
void RegisterResourceInternalCalls()
{
    RegisterInternalCall("RarodEngine.AsyncOperation::InternalDestroy", &AsyncOperation_CUSTOM_InternalDestroy);
    RegisterInternalCall("RarodEngine.AssetBundleCreateRequest::get_assetBundle",
                         &AssetBundleCreateRequest_Get_Custom_PropAssetBundle);
    RegisterInternalCall("RarodEngine.AssetBundleCreateRequest::DisableCompatibilityChecks",
                         &AssetBundleCreateRequest_CUSTOM_DisableCompatibilityChecks);
    RegisterInternalCall("RarodEngine.Resources::Load", &Resources_CUSTOM_Load);
    RegisterInternalCall("RarodEngine.Resources::LoadAll", &Resources_CUSTOM_LoadAll);
    RegisterInternalCall("RarodEngine.Resources::FindObjectsOfTypeAll", &Resources_CUSTOM_FindObjectsOfTypeAll);
    RegisterInternalCall("RarodEngine.Resources::UnloadAsset", &Resources_CUSTOM_UnloadAsset);
    RegisterInternalCall("RarodEngine.Resources::UnloadUnusedAssets", &Resources_CUSTOM_UnloadUnusedAssets);
    RegisterInternalCall("RarodEngine.TextAsset::get_text", &TextAsset_Get_Custom_PropText);
}
