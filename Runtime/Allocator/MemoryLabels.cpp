/*
 * Defines the label variables and the name table from the same macro list that generates the
 * identifiers, which keeps all three in step. InitMemoryLabelIdTables assigns the variables the
 * constants they already start with, and GetMemoryLabelName turns a label into text by direct
 * indexing.
 */
#include "Runtime/Allocator/MemoryLabels.h"

// Constant-initialised, and filled again by InitMemoryLabelIdTables before
// the first allocation, so static initialisers of any unit may read them.
#define RAROD_LABEL_DEF(name)                                                                                          \
    MemLabelId kMem##name = kMem##name##Id;                                                                            \
    MemLabelId kMem##name##Temp = kMem##name##TempId;
RAROD_MEMORY_LABELS(RAROD_LABEL_DEF)
#undef RAROD_LABEL_DEF

namespace
{
// The order must match the identifiers: index 2 is "NewDelete", 88 the separator and 89
// "DefaultTemp".
const char* const kMemoryLabelNames[kMemLabelCount] = {
#define RAROD_LABEL_NAME(name) #name,
    RAROD_MEMORY_LABELS(RAROD_LABEL_NAME)
#undef RAROD_LABEL_NAME
    "MemLabelSeperator",
#define RAROD_LABEL_TEMP_NAME(name) #name "Temp",
    RAROD_MEMORY_LABELS(RAROD_LABEL_TEMP_NAME)
#undef RAROD_LABEL_TEMP_NAME
};
} // namespace

void InitMemoryLabelIdTables()
{
#define RAROD_LABEL_INIT(name)                                                                                         \
    kMem##name = kMem##name##Id;                                                                                       \
    kMem##name##Temp = kMem##name##TempId;
    RAROD_MEMORY_LABELS(RAROD_LABEL_INIT)
#undef RAROD_LABEL_INIT
}

const char* GetMemoryLabelName(MemLabelId label)
{
    // Negative labels and those from 177 upwards would index outside the table.
    if (label < 0 || label >= kMemLabelCount)
        return "Custom";
    return kMemoryLabelNames[label];
}
