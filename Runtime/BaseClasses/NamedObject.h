#pragma once
// The abstract base of all named assets: adds the serialized name m_Name.
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Utilities/EngineString.h"
#include "Runtime/Utilities/SharedNameString.h"

class NamedObject : public EditorExtension
{
    RAROD_DECLARE_CLASS(NamedObject, EditorExtension)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    NamedObject(MemLabelId label, ObjectCreationMode mode);
    ~NamedObject() override;

    const char* GetName() const override { return m_Name.c_str(); }
    // Only a different name is stored, under the object's own label.
    void SetName(const char* name) override;

    const SharedNameString& GetNameHandle() const { return m_Name; }

protected:
    SharedNameString m_Name;
};

template <class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (!TransferFunction::IsRemapping()) // the name holds no references
    {
        EngineString name(m_Name.c_str());
        transfer.Transfer(name, "m_Name");
        if constexpr (TransferFunction::IsReading())
            SetName(name.c_str());
    }
}
