#pragma once
// An asset that lists the assets to read before a level's own objects.
#include <vector>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"

class PreloadData : public NamedObject
{
    RAROD_DECLARE_CLASS(PreloadData, NamedObject)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    typedef std::vector<PPtr<Object>, stl_allocator<PPtr<Object>, kMemSerializationId>> Assets;

    PreloadData(MemLabelId label, ObjectCreationMode mode);
    ~PreloadData() override;

    Assets m_Assets;
};
