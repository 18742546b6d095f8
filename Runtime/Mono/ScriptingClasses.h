#pragma once
// The scripting library's classes: script behaviours, script assets, the
// managed-runtime manager and text assets. Called from each executable's one
// list of libraries; calling it again does nothing.
void RegisterScriptingClasses();

// Internal calls of a library above the scripting bridge (the webcam's, for
// one): the executable's list adds their registration, which runs with the
// bridge's own when the managed runtime starts.
typedef void (*ScriptingBindingsFunction)();
void AddScriptingBindings(ScriptingBindingsFunction registerBindings);
void RegisterAddedScriptingBindings();
