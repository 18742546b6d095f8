#pragma once
// An asset that carries a text loaded from a serialized file, and the path it
// was made from. Script assets and shaders derive from it.
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Utilities/EngineString.h"

class TextAsset : public NamedObject
{
    RAROD_DECLARE_CLASS(TextAsset, NamedObject)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    TextAsset(MemLabelId label, ObjectCreationMode mode);
    ~TextAsset() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    // Text that is not valid UTF-8 keeps only its bytes up to 126 unless
    // keepBytes is set. Always true.
    virtual bool SetScriptWithMode(const EngineString& text, bool keepBytes);
    virtual bool SetScript(const EngineString& text) { return SetScriptWithMode(text, false); }
    virtual const EngineString& ScriptClassName() const;

    // No checks; a shader also compiles the text, and answers whether it
    // compiled.
    virtual bool SetScriptText(const EngineString& text)
    {
        m_Script = text;
        return true;
    }
    const EngineString& GetScript() const { return m_Script; }
    const EngineString& GetPathName() const { return m_PathName; }
    void SetPathName(const EngineString& path) { m_PathName = path; }

protected:
    EngineString m_Script;
    EngineString m_PathName;
};

void RegisterTextAssetClass();

// In the header: shaders transfer the text asset's fields first.
template <class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (!TransferFunction::IsRemapping()) // no references
    {
        // Each string aligns the stream to 4 after its bytes.
        transfer.Transfer(m_Script, "m_Script");
        transfer.Transfer(m_PathName, "m_PathName");
    }
}

