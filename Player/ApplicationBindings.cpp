// The scripts' quit request and its cancellation: both are the input
// manager's quit flag, read by the frame and by the quit notification.
#include "Player/PlayerInternal.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Scripting/InternalCallRegistry.h"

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
    RegisterInternalCall("RarodEngine.Application::Quit", &Application_CUSTOM_Quit);
    RegisterInternalCall("RarodEngine.Application::CancelQuit", &Application_CUSTOM_CancelQuit);
}
