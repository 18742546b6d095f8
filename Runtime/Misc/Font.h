#pragma once
// The font asset as far as the object core needs it: its class record, its
// factory and the four fields that hold or steer object references. The text
// code owns the rest of the font (glyphs, kerning, the face data, its stream
// form).
#include <cstdint>
#include <vector>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"

class Material;
class Texture;

class Font : public NamedObject
{
    RAROD_DECLARE_CLASS(Font, NamedObject)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    typedef std::vector<PPtr<Font>, stl_allocator<PPtr<Font>, kMemFontId>> FallbackFonts;

    Font(MemLabelId label, ObjectCreationMode mode);
    ~Font() override;

    // The remap visit with the caller's meta flags (the virtual entry point passes 0).
    void TransferRemap(ReferenceRemapTransfer& transfer, uint32_t metaFlags);

    PPtr<Material>& GetDefaultMaterialRef() { return m_DefaultMaterial; }
    PPtr<Texture>& GetTextureRef() { return m_Texture; }
    int GetFontSize() const { return m_FontSize; }
    void SetFontSize(int size) { m_FontSize = size; }
    FallbackFonts& GetFallbackFonts() { return m_FallbackFonts; }

  private:
    PPtr<Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;
    int m_FontSize;
    FallbackFonts m_FallbackFonts;
};

// The class factory of Font: the storage under the given label, then the
// constructor. Null (after the memory manager's report) when there is no storage.
Object* CreateFontObject(MemLabelId label, ObjectCreationMode mode);
