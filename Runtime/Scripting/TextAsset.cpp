#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

RAROD_IMPLEMENT_CLASS(TextAsset, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(TextAsset)

void RegisterTextAssetClass()
{
    if (FindClassRecord(CLASS_TextAsset) == nullptr)
        TextAsset::RegisterClass();
}

void TextAsset::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterTextAssetClass, nullptr, nullptr, nullptr);
}

TextAsset::TextAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

TextAsset::~TextAsset() {}

void TextAsset::AwakeAfterLoad(AwakeFromLoadMode) {}

// Strict UTF-8 check: lead bytes and their continuation bytes.
static bool IsValidUtf8(const EngineString& text)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || (extra > 0 && i + size_t(extra) >= n))
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

// The runtime lets some broken sequences through, so its answer alone does
// not decide.
static bool TextMakesManagedString(const EngineString& text)
{
    if (!IsValidUtf8(text))
        return false;
    return mono_get_root_domain() == nullptr || mono_string_new_wrapper(text.c_str()) != nullptr;
}

bool TextAsset::SetScriptWithMode(const EngineString& text, bool keepBytes)
{
    m_Script = text;
    // The runtime refuses text that is not valid UTF-8; such text loses the
    // bytes above 126 unless the caller wants them kept.
    if (TextMakesManagedString(m_Script))
        return true;
    if (keepBytes)
        return true;
    m_Script.clear();
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 126)
            m_Script.push_back(c);
    return true;
}

const EngineString& TextAsset::ScriptClassName() const
{
    static const EngineString* empty = new EngineString();
    return *empty;
}
