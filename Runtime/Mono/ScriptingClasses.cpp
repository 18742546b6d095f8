/*
 * Declares the scripting library's classes once per process, setting its flag before the first
 * declaration so a nested call returns at once.
 */
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/TextAsset.h"

void RegisterScriptingClasses()
{
    static bool declared = false;
    if (declared)
        return;
    declared = true;
    TextAsset::DeclareClass();
    MonoBehaviour::DeclareClass();
    MonoScript::DeclareClass();
    MonoManager::DeclareClass();
}

