#pragma once
// The one entry through which native functions become internal calls of the
// managed engine classes. Every name is recorded, so the engine assembly's
// internal-call methods can be checked against what was registered. Higher
// libraries (webcam, web requests, the player) hand in their registration
// functions at start-up; they run with the engine's own, before any script
// assembly loads.
#include <string>
#include <vector>
#include "Runtime/Scripting/ScriptingTypes.h"

void RegisterInternalCall(const char* name, const void* function);
template <class F>
void RegisterInternalCall(const char* name, F* function)
{
    RegisterInternalCall(name, reinterpret_cast<const void*>(function));
}
bool IsInternalCallRegistered(const char* name);

typedef void (*InternalCallGroup)();
// Adding a group twice keeps one; a group added after the groups were
// registered registers at once.
void AddInternalCallGroup(InternalCallGroup group);
void RegisterAddedInternalCallGroups();

// "Namespace.Class::method" of every internal-call method of the image that
// has no registered function, sorted.
std::vector<std::string> UnregisteredInternalCalls(MonoImage* image);
