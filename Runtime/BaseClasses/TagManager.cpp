/*
 * Moves the global tag and layer tables through a transfer. When not reading, the names are first
 * copied from the tables into local lists and then transferred; when reading, the transfer fills
 * the lists and the tables are rebuilt from them. Both directions run the same transfer calls in
 * the middle, which keeps field names and order in step.
 */
#include "Runtime/BaseClasses/TagManager.h"
#include <cstdio>
#include <vector>
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

bool TagManager::IsAbstractStatic()
{
    return false;
}

void TagManager::RegisterClass()
{
    if (FindClassRecord(Super::kClassID) == nullptr)
        Super::RegisterClass();
    RegisterObjectClass(kClassID, Super::kClassID, "TagManager", int(sizeof(TagManager)), &CreateTagManagerObject, false);
}

Object* CreateTagManagerObject(MemLabelId label, ObjectCreationMode mode)
{
    return RAROD_NEW(TagManager, label, label, mode);
}

void TagManager::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

TagManager::TagManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
TagManager::~TagManager() {}

template <class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapping())
        return; // no references
    else
    {
        typedef std::vector<EngineString, stl_allocator<EngineString, kMemSerializationTempId>> TagList;
        TagList tags;
        EngineString layers[kNumLayers];
        if constexpr (!TransferFunction::IsReading())
        {
            CollectUserTagNames(tags);
            // The written list always ends with an empty name.
            if (tags.empty() || !tags.back().empty())
                tags.push_back(EngineString());
            for (int i = 0; i < kNumLayers; ++i)
                layers[i] = LayerToName(uint32_t(i));
        }

        transfer.Transfer(tags, "tags", 0x800);
        // One field per layer, named after its index, such as "Builtin Layer 3" or "User Layer 8".
        // The built-in fields are read too, but their values are not used afterwards.
        for (int i = 0; i < kNumLayers; ++i)
        {
            char name[32];
            snprintf(name, sizeof(name), i < kFirstUserLayer ? "Builtin Layer %d" : "User Layer %d", i);
            transfer.Transfer(layers[i], name, i < kFirstUserLayer ? 0x10 : 0);
        }

        if constexpr (TransferFunction::IsReading())
        {
            // Has to run before the loops: it empties the tables, and registration does not
            // replace existing entries. A tag's number comes from its list position, so tags[2]
            // becomes kFirstUserTag + 2 and reordering the list renumbers tags.
            RegisterDefaultTagsAndLayers();
            for (size_t i = 0; i < tags.size(); ++i)
                RegisterTag(uint32_t(kFirstUserTag + i), tags[i]);
            // Layers 0 to 7 always keep their built-in names.
            for (int i = kFirstUserLayer; i < kNumLayers; ++i)
                RegisterLayer(uint32_t(i), layers[i]);
        }
    }
}

RAROD_IMPLEMENT_OBJECT_SERIALIZE(TagManager)
