#pragma once
// Scene objects as a stored file holds them.
#include "Runtime/BaseClasses/GameObject.h"

class MonoScript;

// A game object with a transform, a child of the parent when one is given.
GameObject* MakeNode(const char* name, GameObject* parent);
// Behaviours are written as a stored file holds them: attached with their
// script but never awoken, so no script code (Start, coroutines) runs in the
// tool, which has no player loop. Null when it cannot be made.
Component* AttachStoredBehaviour(GameObject& gameObject, MonoScript* script);
