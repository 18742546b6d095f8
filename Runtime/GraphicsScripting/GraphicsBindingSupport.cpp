/*
 * Provides the conversions that the binding files share and starts their registration. Array
 * getters come here for a managed class, found by slot or else by name, and for an array of the
 * final length. Material calls come here to turn a managed property name into an integer ID.
 * RegisterGraphicsBindings runs each group's registration function once.
 */
#include "Runtime/GraphicsScripting/GraphicsBindingSupport.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GraphicsScripting/GraphicsBindings.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"

MonoClass* CommonClassOrNamed(int slot, const char* name)
{
    MonoManager* manager = CurrentMonoManagerIfAny();
    MonoClass* klass = manager != nullptr ? manager->GetCommonClasses().Class(slot) : nullptr;
    // The lookup by name also covers the case where there is no MonoManager yet. If it fails too,
    // an exception is raised, so array makers don't go on with a null class.
    if (klass == nullptr)
        klass = GetEngineClass(name, true);
    if (klass == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return klass;
}

MonoArray* NewManagedArray(MonoClass* elementClass, size_t count)
{
    return mono_array_new(mono_domain_get(), elementClass, uintptr_t(count));
}

MonoArray* NewInt32Array(size_t count)
{
    return NewManagedArray(mono_get_int32_class(), count);
}

int ManagedStringToPropertyID(MonoString* name)
{
    // Null gets the "none" ID, while an empty string is still interned as a name.
    if (name == nullptr)
        return kShaderPropNone;
    const int length = mono_string_length(name);
    const uint16_t* units = reinterpret_cast<const uint16_t*>(mono_string_chars(name));
    char buffer[256];
    // The strict comparison leaves room for the terminator: 255 ASCII units fit, with the zero at
    // buffer[255], while 256 units take the slower path below. CopyAsciiUtf16 runs only once the
    // length is known to fit.
    if (length < int(sizeof(buffer)) && CopyAsciiUtf16(buffer, units, length))
    {
        buffer[length] = '\0';
        return FastPropertyName::InternName(buffer);
    }
    return FastPropertyName::InternName(ManagedStringToEngineString(name).c_str());
}

void RegisterGraphicsBindings()
{
    RegisterTextureBindings();
    RegisterMeshBindings();
    RegisterSkinnedMeshBindings();
    RegisterMaterialBindings();
    RegisterCameraBindings();
    RegisterScreenBindings();
    RegisterFontBindings();
    RegisterGUIElementBindings();
}
