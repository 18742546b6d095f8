#pragma once
// The internal calls of the managed GUI, GUIUtility, GUILayoutUtility,
// GUIClip and Event classes and the device generation: thin calls into the
// one GUI state.

void RegisterGUIEventBindings();
