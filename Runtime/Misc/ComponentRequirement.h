#pragma once
// Which components a component class needs on its game object, and which
// classes a game object may carry more than once.
#include "Runtime/Utilities/EngineString.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Misc/ScriptComponentHooks.h"

namespace Rarod
{
class GameObject;
class Component;
} // namespace Rarod

// The sorted set of class IDs that the class requires (empty for most).
const dynamic_array<int>& RequiredComponentsOfClass(int classID);
// Exact membership: a derived class is not a member through its base.
bool AllowsMultipleInclusion(int classID);

// The tables are filled on first use, when the class registry is complete.
void BuildComponentRequirementTables();
void CreateComponentRequirementTables();
void DestroyComponentRequirementTables();

// Passes when the required class is concrete; otherwise writes which derived
// classes would do into text and fails.
bool CheckRequiredClassIsConcrete(Rarod::GameObject& gameObject, int requiredClassID, EngineString& text);

// Whether the component's managed class is the class or derives from it.
bool ComponentMatchesManagedClass(Rarod::Component& component, ScriptingClassPtr klass);
