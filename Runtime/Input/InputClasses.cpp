/*
 * Declares the InputManager class once; a static flag stops repeat calls.
 */
#include "Runtime/Input/InputClasses.h"
#include "Runtime/Input/InputManager.h"

void RegisterInputClasses()
{
    static bool declared = false;
    if (declared)
        return;
    declared = true;
    InputManager::DeclareClass();
}
