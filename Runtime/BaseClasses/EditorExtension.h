#pragma once
// The common base of game objects, components and named objects. It adds no
// field; IsPrefabAsset is the one operation it adds.
#include "Runtime/BaseClasses/BaseObject.h"

class EditorExtension : public Object
{
    RAROD_DECLARE_CLASS(EditorExtension, Object)
public:
    EditorExtension(MemLabelId label, ObjectCreationMode mode);
    ~EditorExtension() override;

    // Players have no prefab assets.
    virtual bool IsPrefabAsset() const;
};
