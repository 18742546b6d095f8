#pragma once
// A texture object around a device texture made elsewhere (the render target
// of a lower rendering resolution), so that it can be drawn to the screen.
#include "Runtime/Textures/Texture.h"

class LowerResBlitTexture : public Texture
{
public:
    LowerResBlitTexture(MemLabelId label, ObjectCreationMode mode);
    ~LowerResBlitTexture() override;

    bool FreeRuntimeResources() override;

    int GetTextureDimension() const override { return 2; }
    bool CopyToImage(ImageView&, int) const override { return false; }
    int GetImageWidth() const override { return m_Width; }
    int GetImageHeight() const override { return m_Height; }
    bool HasMipLevels() const override { return false; }
    int GetMipLevelCount() const override { return 1; }
    void ApplySamplerSettings() override {}
    void ReleaseFromDevice(bool) override {}
    void ReuploadToDevice() override {}

    void SetSize(int width, int height)
    {
        m_Width = width;
        m_Height = height;
    }

private:
    int m_Width = 0;
    int m_Height = 0;
};

// Allocates and constructs one under the label, numbers it, sets its defaults
// and awakes it with the mode. Null when there is no storage.
LowerResBlitTexture* CreateLowerResBlitTexture(AwakeFromLoadMode mode, MemLabelId label);

// Maps the texture's identifier to the GL name (replacing an earlier one) and
// gives the texture that size and its texel size.
void RegisterNativeTexture(LowerResBlitTexture& texture, unsigned glName, int width, int height);
