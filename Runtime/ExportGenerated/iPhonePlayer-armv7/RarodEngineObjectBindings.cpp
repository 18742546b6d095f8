// Native side of the internal calls of the object model classes, and their
// registration with the managed runtime.
#include <cstdlib>
#include "Runtime/ExportGenerated/iPhonePlayer-armv7/RarodEngineMathBindings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
MonoBoolean Object_CUSTOM_CompareBaseObjectsInternal(MonoObject* a, MonoObject* b)
{
    return CompareManagedObjects(a, b);
}

MonoString* TextAsset_Get_Custom_PropText(MonoObject* self)
{
    TextAsset* asset = dynamic_cast<TextAsset*>(ManagedObjectToNative(self));
    if (asset == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return CreateManagedStringFromEngineStringRef(asset->GetScript());
}

void UnhandledExceptionHandler_CUSTOM_HandleUnhandledException(MonoObject*, MonoObject* args)
{
    // An exception nothing caught ends the process when it reaches the main
    // thread; other threads carry on.
    if (!CurrentThreadIsMainThread())
        return;
    MonoObject* exception = nullptr;
    if (args != nullptr)
    {
        MonoClass* klass = mono_object_get_class(args);
        MonoProperty* property = mono_class_get_property_from_name(klass, "ExceptionObject");
        if (property != nullptr)
            exception = mono_property_get_value(property, args, nullptr, nullptr);
    }
    if (exception != nullptr)
        LogManagedException(reinterpret_cast<MonoException*>(exception), 0, "");
    std::exit(1);
}
} // namespace

void RegisterKeptInternalCalls()
{
    mono_add_internal_call("RarodEngine.Object::CompareBaseObjectsInternal",
                           reinterpret_cast<const void*>(&Object_CUSTOM_CompareBaseObjectsInternal));
    mono_add_internal_call("RarodEngine.TextAsset::get_text",
                           reinterpret_cast<const void*>(&TextAsset_Get_Custom_PropText));
    mono_add_internal_call("RarodEngine.UnhandledExceptionHandler::HandleUnhandledException",
                           reinterpret_cast<const void*>(&UnhandledExceptionHandler_CUSTOM_HandleUnhandledException));
    RegisterMathInternalCalls();
    RegisterAddedScriptingBindings();
}
