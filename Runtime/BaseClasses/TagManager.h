#pragma once
// The global manager whose serialized data fill the tag and layer tables. It
// keeps no state of its own: its transfers read and write the tables.
#include "Runtime/BaseClasses/GameManager.h"

class TagManager : public GlobalGameManager
{
    RAROD_DECLARE_CLASS(TagManager, GlobalGameManager)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    TagManager(MemLabelId label, ObjectCreationMode mode);
    ~TagManager() override;
    bool ExcludeFromAssetWalk() const override { return true; }
};

Object* CreateTagManagerObject(MemLabelId label, ObjectCreationMode mode);
