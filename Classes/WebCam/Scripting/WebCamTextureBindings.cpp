/*
 * Connects the managed RarodEngine.WebCamTexture to the native texture: the functions are the
 * bodies of internal calls, and the registration at the end files them under the names the managed
 * side looks up. An instance call first resolves its wrapper to a WebCamTexture and then forwards
 * one operation, so a wrapper without a native texture ends in a managed exception. The creation
 * call sets up that link and therefore has to run before the others on the same wrapper. The
 * device list needs no instance; it is enumerated at each call and written straight into a managed
 * array of structs.
 */
#include "Classes/WebCam/Scripting/WebCamTextureBindings.h"

#include <vector>

#include "Classes/WebCam/WebCamDevices.h"
#include "Classes/WebCam/WebCamTexture.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The dynamic_cast also gives null when the wrapper leads to a native object of another class, so
// that case raises the same exception as a destroyed texture. Callers use the result without a
// check and rely on the raise not returning.
WebCamTexture* ToWebCamOrThrow(MonoObject* self)
{
    WebCamTexture* texture = dynamic_cast<WebCamTexture*>(ManagedObjectToNative(self));
    if (texture == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return texture;
}

// The rate arrives as a whole number here, while the requestedFPS property takes a float; both end
// in SetRequestedFPS. When no native texture can be created, the wrapper is left unbound.
void WebCamTexture_CUSTOM_Internal_CreateWebCamTexture(MonoObject* self, MonoString* device, int requestedWidth,
                                                       int requestedHeight, int requestedFPS)
{
    WebCamTexture* texture = static_cast<WebCamTexture*>(WebCamTexture::Create(kMemTexture, kCreateObjectDefault));
    if (texture == nullptr)
        return;
    AssignNewInstanceID(texture);
    texture->SetDefaults();
    BindManagedWrapper(self, texture);
    texture->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // The requested values come after SetDefaults, so the defaults cannot replace them.
    texture->SetRequestedWidth(requestedWidth);
    texture->SetRequestedHeight(requestedHeight);
    texture->SetRequestedFPS(float(requestedFPS));
    texture->SetDevice(ManagedStringToEngineString(device));
}

void WebCamTexture_CUSTOM_INTERNAL_CALL_Play(MonoObject* self)
{
    ToWebCamOrThrow(self)->Play();
}

void WebCamTexture_CUSTOM_INTERNAL_CALL_Stop(MonoObject* self)
{
    ToWebCamOrThrow(self)->Stop();
}

MonoBoolean WebCamTexture_Get_Custom_PropIsPlaying(MonoObject* self)
{
    return ToWebCamOrThrow(self)->IsPlaying();
}

void WebCamTexture_Set_Custom_PropDeviceName(MonoObject* self, MonoString* name)
{
    ToWebCamOrThrow(self)->SetDevice(ManagedStringToEngineString(name));
}

void WebCamTexture_Set_Custom_PropRequestedFPS(MonoObject* self, float fps)
{
    ToWebCamOrThrow(self)->SetRequestedFPS(fps);
}

void WebCamTexture_Set_Custom_PropRequestedWidth(MonoObject* self, int width)
{
    ToWebCamOrThrow(self)->SetRequestedWidth(width);
}

void WebCamTexture_Set_Custom_PropRequestedHeight(MonoObject* self, int height)
{
    ToWebCamOrThrow(self)->SetRequestedHeight(height);
}

MonoBoolean WebCamTexture_Get_Custom_PropDidUpdateThisFrame(MonoObject* self)
{
    return ToWebCamOrThrow(self)->DidUpdateThisFrame();
}

// Fills the structs in place through their field offsets, without running a managed constructor. A
// missing class or field gives null and a logged error, while an empty device list gives an array
// of length zero.
MonoArray* WebCamTexture_Get_Custom_PropDevices()
{
    ScriptingManager* manager = CurrentScriptingManager();
    MonoClass* klass = manager != nullptr ? manager->GetCommonClasses().Class(kCommonWebCamDevice) : nullptr;
    MonoClassField* nameField = klass != nullptr ? mono_class_get_field_from_name(klass, "m_Name") : nullptr;
    MonoClassField* flagsField = klass != nullptr ? mono_class_get_field_from_name(klass, "m_Flags") : nullptr;
    // Each lookup above passes a null on to the next, so this one check covers a missing manager,
    // a missing class and either missing field.
    if (nameField == nullptr || flagsField == nullptr)
    {
        ErrorString("The engine assembly has no RarodEngine.WebCamDevice");
        return nullptr;
    }
    std::vector<WebCamDeviceEntry> devices;
    EnumerateWebCamDevices(devices);
    MonoArray* array = mono_array_new(mono_domain_get(), klass, uintptr_t(devices.size()));
    // Field offsets of a value type count the object header it has when boxed.
    const int elementSize = mono_class_array_element_size(klass);
    // For example, with the 16-byte MonoObject of a 64-bit build, a first field reported at offset
    // 16 lies at byte 0 of an array element.
    const int nameOffset = int(mono_field_get_offset(nameField)) - int(sizeof(MonoObject));
    const int flagsOffset = int(mono_field_get_offset(flagsField)) - int(sizeof(MonoObject));
    for (size_t i = 0; i < devices.size(); ++i)
    {
        char* element = mono_array_addr_with_size(array, elementSize, i);
        // The name is a managed reference stored into a heap object, so it goes through the write
        // barrier that tells the collector about it. The flags are a plain integer and need none.
        mono_gc_wbarrier_generic_store(element + nameOffset,
                                       reinterpret_cast<MonoObject*>(CreateManagedStringFromEngineStringRef(devices[i].name)));
        *reinterpret_cast<int32_t*>(element + flagsOffset) = devices[i].flags;
    }
    return array;
}

// Accepts a function pointer of whatever type and drops that type, so nothing compares the C++
// signature with the managed declaration. Parameter types and their order have to be kept in step
// by hand.
template <class F>
void Add(const char* name, F function)
{
    RegisterInternalCall(name, reinterpret_cast<const void*>(function));
}
} // namespace

// Mono finds an internal call by this text, so namespace, class and method must match the managed
// declaration letter for letter. Property accessors go by their method names, with get_ or set_ in
// front.
void RegisterWebCamTextureBindings()
{
    Add("RarodEngine.WebCamTexture::Internal_CreateWebCamTexture", &WebCamTexture_CUSTOM_Internal_CreateWebCamTexture);
    Add("RarodEngine.WebCamTexture::INTERNAL_CALL_Play", &WebCamTexture_CUSTOM_INTERNAL_CALL_Play);
    Add("RarodEngine.WebCamTexture::INTERNAL_CALL_Stop", &WebCamTexture_CUSTOM_INTERNAL_CALL_Stop);
    Add("RarodEngine.WebCamTexture::get_isPlaying", &WebCamTexture_Get_Custom_PropIsPlaying);
    Add("RarodEngine.WebCamTexture::set_deviceName", &WebCamTexture_Set_Custom_PropDeviceName);
    Add("RarodEngine.WebCamTexture::set_requestedFPS", &WebCamTexture_Set_Custom_PropRequestedFPS);
    Add("RarodEngine.WebCamTexture::set_requestedWidth", &WebCamTexture_Set_Custom_PropRequestedWidth);
    Add("RarodEngine.WebCamTexture::set_requestedHeight", &WebCamTexture_Set_Custom_PropRequestedHeight);
    Add("RarodEngine.WebCamTexture::get_devices", &WebCamTexture_Get_Custom_PropDevices);
    Add("RarodEngine.WebCamTexture::get_didUpdateThisFrame", &WebCamTexture_Get_Custom_PropDidUpdateThisFrame);
}
