#pragma once
// Six square faces of one Texture2D-style image (face order 0 to 5, each
// with its mip chain), uploaded as one cube texture.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Textures/Texture2D.h"

class Cubemap : public Texture2D
{
    RAROD_DECLARE_CLASS(Cubemap, Texture2D)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    Cubemap(MemLabelId label, ObjectCreationMode mode);
    ~Cubemap() override;

    int GetTextureDimension() const override { return kTexDimCUBE; }
    void PushToDevice(bool fullUpload) override;
    void GenerateMipLevels() override;
    // Square power-of-two faces, else reported and false.
    virtual bool AllocateFaces(int width, int height, int format, int flags);

    // Serialized and read back; nothing at run time uses them.
    dynamic_array<PPtr<Texture2D>>& GetSourceTextures() { return m_SourceTextures; }

private:
    dynamic_array<PPtr<Texture2D>> m_SourceTextures;
};

Cubemap* CreateCubemapObject(AwakeFromLoadMode mode, MemLabelId label = kMemTexture);
