#pragma once
// The process-wide tag and layer tables: tag names to numbers and back, and
// the names of the 32 layers. Built-in tags are 0 to 7, user tags start at
// 20000; layers 0 to 7 are built-in, 8 to 31 are named by the data.
#include <cstdint>
#include "Runtime/Utilities/EngineString.h"

enum
{
    kUntaggedTag = 0,
    kRespawnTag = 1,
    kFinishTag = 2,
    kEditorOnlyTag = 3,
    kMainCameraTag = 5,
    kPlayerTag = 6,
    kGameControllerTag = 7,
    kFirstUserTag = 20000,
    kLastUserTag = 30000,
    kNumLayers = 32,
    kFirstUserLayer = 8
};

void InitializeTagTables();
void CleanupTagTables();
// Empties the tables, then registers the built-in tags and layers.
void RegisterDefaultTagsAndLayers();
void RegisterTag(uint32_t tag, const EngineString& name);
void RegisterLayer(uint32_t layer, const EngineString& name);

// -1 when the name is not registered.
int32_t TagIndexForName(const EngineString& name);
// The empty string when the number is not registered.
const EngineString& TagNameForIndex(uint32_t tag);
// The empty string, with an error, for a layer outside 0 to 31.
const EngineString& LayerToName(uint32_t layer);
// -1 when no layer has the name.
int32_t LayerFromName(const EngineString& name);
inline int GetDefaultLayer() { return 0; }

// Every registered user tag name from 20000 to 30000, in ascending number.
template <class Vector>
void CollectUserTagNames(Vector& out);
void ForEachUserTag(void (*callback)(void* user, uint32_t tag, const EngineString& name), void* user);

template <class Vector>
void CollectUserTagNames(Vector& out)
{
    ForEachUserTag([](void* user, uint32_t, const EngineString& name) { static_cast<Vector*>(user)->push_back(typename Vector::value_type(name.c_str())); }, &out);
}
