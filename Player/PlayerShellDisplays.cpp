/*
 * Rebuilds the managed display list from the screens that are available, and resets cameras when a
 * display goes away. Both jobs end in code reached at run time, a managed method found by name or
 * a player service hook, and do nothing more where that target is absent.
 */
#include "Player/PlayerShellDisplays.h"
#include <GLES2/gl2.h>
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Classes/Platform/Screens.h"
#include "Classes/Rarod/DisplayManager.h"
#include "Player/PlayerHost.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/LogAssert.h"

void PlayerShellDisplays::RecreateDisplays()
{
    if (!ManagedRuntimeIsRunning())
        return;
    if (!CurrentThreadIsAttachedToScripting())
    {
        ErrorString("Thread is not attached to scripting runtime");
        return;
    }
    MonoManager* manager = CurrentMonoManagerIfAny();
    MonoClass* display = manager != nullptr ? manager->FindClass("RarodEngine", "Display") : nullptr;
    MonoMethod* method = display != nullptr ? mono_class_get_method_from_name(display, "RecreateDisplays", 1) : nullptr;
    if (method == nullptr)
        return;

    // The list is walked twice with the same test, first to size the array and then to fill it.
    // With three screens of which two are available, the array has length 2 and index runs over 0
    // and 1.
    const shell_vector<ShellScreen*>& screens = ConnectedScreens();
    uintptr_t available = 0;
    for (ShellScreen* screen : screens)
        if (IsDisplayAvailable(screen))
            ++available;
    MonoClass* intPtr = mono_class_from_name(mono_get_corlib(), "System", "IntPtr");
    MonoArray* array = mono_array_new(mono_domain_get(), intPtr, available);
    uintptr_t index = 0;
    for (ShellScreen* screen : screens)
        if (IsDisplayAvailable(screen))
            mono_array_set(array, void*, index++, static_cast<void*>(screen));

    // An array is a reference type, so Mono takes the object pointer itself as the argument. The
    // null instance passed to the invoke means a static method.
    void* arguments[1] = {array};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(method, nullptr, arguments, &exception);
    if (exception != nullptr)
        LogManagedException(reinterpret_cast<MonoException*>(exception), 0, "");
}

void PlayerShellDisplays::DisplayDisconnected(void* colorBuffer, void* depthBuffer)
{
    // glFinish returns only once all earlier GL commands have completed, so no drawing into these
    // buffers is still under way when the cameras are moved off them.
    GLES_CALL(Finish);
    if (GetPlayerServiceHooks().resetCameraTargets != nullptr)
        GetPlayerServiceHooks().resetCameraTargets(colorBuffer, depthBuffer);
}
