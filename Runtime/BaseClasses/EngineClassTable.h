#pragma once
// The table of the 78 classes this engine registers, and the declaration of
// the 76 that have a declaration function (Object and GlobalGameManager are
// registered only as bases).
//
// A class without code of its own is registered from its row alone, with no
// factory, so that derivation tests and file loading know it. When its code
// lands, its row names its RegisterClass and RegisterEngineClassCallbacks
// calls its DeclareClass in place of the table's.
#include "Runtime/BaseClasses/ClassRegistry.h"

struct EngineClassTableRow
{
    int classID;
    int baseClassID; // -1 for Object
    const char* name;
    bool isAbstract;
    // The class's own registration (its base first); null while the class is
    // registered from this row alone.
    ClassCallbackFunction registration;
};

enum
{
    kEngineClassTableSize = 78,
    kDeclaredEngineClassCount = 76
};

// The rows, in ascending class ID.
const EngineClassTableRow* GetEngineClassTable();
const EngineClassTableRow* FindEngineClassTableRow(int classID);
// Registers the row's class, its base first.
void RegisterEngineTableClass(int classID);
// Calls the 76 declaration functions, which fill the class callback table.
void RegisterEngineClassCallbacks();
