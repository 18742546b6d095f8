#include "Runtime/Mono/ScriptingClasses.h"
#include <algorithm>
#include <vector>
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/TextAsset.h"

namespace
{
std::vector<ScriptingBindingsFunction>& AddedBindings()
{
    static std::vector<ScriptingBindingsFunction> bindings;
    return bindings;
}
} // namespace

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

void AddScriptingBindings(ScriptingBindingsFunction registerBindings)
{
    std::vector<ScriptingBindingsFunction>& bindings = AddedBindings();
    if (std::find(bindings.begin(), bindings.end(), registerBindings) == bindings.end())
        bindings.push_back(registerBindings);
}

void RegisterAddedScriptingBindings()
{
    for (ScriptingBindingsFunction registerBindings : AddedBindings())
        registerBindings();
}
