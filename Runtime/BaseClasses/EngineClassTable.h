#pragma once
// The table of the 78 classes this engine registers, and the declaration of
// the 76 that have a declaration function (Object and GlobalGameManager are
// registered only as bases).
//
// A class whose code is not registered is registered from its row alone, with
// no factory, so that derivation tests and file loading know it. The core
// library's classes are declared here with their own code; each library above
// the core declares its classes over their rows in its own list
// (RegisterInputClasses, ...), which the executables call (see the README).
#include "Runtime/BaseClasses/ClassRegistry.h"

struct EngineClassTableRow
{
    int classID;
    int baseClassID; // -1 for Object
    const char* name;
    bool isAbstract;
};

enum
{
    kEngineClassTableSize = 78,
    kDeclaredEngineClassCount = 76
};

// The rows, in ascending class ID.
const EngineClassTableRow* GetEngineClassTable();
const EngineClassTableRow* FindEngineClassTableRow(int classID);
// Registers the class through its declared registration, or from its row
// (its base first) when nothing declared one.
void RegisterEngineTableClass(int classID);
// Completes the class callback table: each of the 76 declared classes that
// no library's list declared gets its row's registration. Called after the
// executable's lists (InitializeEngine does).
void RegisterEngineClassCallbacks();
