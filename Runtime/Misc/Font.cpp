#include "Runtime/Misc/Font.h"
#include <new>
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

bool Font::IsAbstractStatic()
{
    return false;
}

void Font::RegisterClass()
{
    if (FindClassRecord(Super::kClassID) == nullptr)
        Super::RegisterClass();
    RegisterObjectClass(kClassID, Super::kClassID, "Font", int(sizeof(Font)), &CreateFontObject, false);
}

void Font::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

Font::Font(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_FontSize(0) {}

Font::~Font() = default;

// The stream form of a font belongs to the text code; until it lands a font
// streams its base part only.
template <class TransferFunction> void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

void Font::TransferWrite(StreamWriteTransfer& transfer)
{
    Transfer(transfer);
}

void Font::TransferRead(StreamReadTransfer& transfer)
{
    Transfer(transfer);
}

void Font::TransferTypeTree(TypeTreeBuildTransfer& transfer)
{
    Transfer(transfer);
}

void Font::TransferRemap(ReferenceRemapTransfer& transfer)
{
    TransferRemap(transfer, 0);
}

void Font::TransferRemap(ReferenceRemapTransfer& transfer, uint32_t metaFlags)
{
    if (metaFlags != 0)
        transfer.PushFieldFlags(metaFlags);
    Super::TransferRemap(transfer);
    transfer.TransferReference(m_DefaultMaterial.GetInstanceIDRef(), 0);
    transfer.TransferReference(m_Texture.GetInstanceIDRef(), kMetaFileIdentifier);
    // The size goes through its float form in every transfer; keep the
    // in-memory value what a write and read would give.
    float size = float(m_FontSize);
    m_FontSize = int(size);
    transfer.Transfer(m_FallbackFonts, "m_FallbackFonts", kMetaFileIdentifier);
    if (metaFlags != 0)
        transfer.PopFieldFlags();
}

Object* CreateFontObject(MemLabelId label, ObjectCreationMode mode)
{
    void* storage = LabelledAllocate(sizeof(Font), label, "", 87);
    if (storage == nullptr)
        return nullptr;
    return new (storage) Font(label, mode);
}
