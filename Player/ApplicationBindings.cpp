// The scripts' quit request and its cancellation: both are the input
// manager's quit flag, read by the frame and by the quit notification.
#include <mono/metadata/loader.h>
#include "Player/PlayerInternal.h"
#include "Runtime/Input/InputManager.h"

namespace
{
void Application_CUSTOM_Quit()
{
    if (InputManager* input = InputManagerInstance())
        input->SetShouldQuit(true);
}

void Application_CUSTOM_CancelQuit()
{
    if (InputManager* input = InputManagerInstance())
        input->SetShouldQuit(false);
}
} // namespace

void RegisterPlayerInternalCalls()
{
    mono_add_internal_call("RarodEngine.Application::Quit", reinterpret_cast<const void*>(&Application_CUSTOM_Quit));
    mono_add_internal_call("RarodEngine.Application::CancelQuit",
                           reinterpret_cast<const void*>(&Application_CUSTOM_CancelQuit));
}
