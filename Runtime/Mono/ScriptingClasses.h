#pragma once
// The scripting library's classes: script behaviours, script assets, the
// managed-runtime manager and text assets. Called from each executable's one
// list of libraries; calling it again does nothing.
void RegisterScriptingClasses();

