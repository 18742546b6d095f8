#pragma once
// The abstract base of every image the graphics device samples: sampler
// settings, the engine texture identifier naming the GPU copy, colour space,
// usage mode, UV scale and texel size, and the property-sheet texture
// environments that hold it.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Images/ImageView.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/GfxDevice/ShaderTexEnv.h"

typedef GfxTextureId TextureID;

struct GLTextureSettings
{
    int m_FilterMode = 1; // 0 point, 1 bilinear, 2 trilinear
    int m_Aniso = 1;
    float m_MipBias = 0.0f;
    int m_WrapMode = 0; // 0 repeat, 1 clamp

    static const char* GetTypeString() { return "GLTextureSettings"; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_MipBias, "m_MipBias");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
    }

    void Reset() { *this = GLTextureSettings(); }
    void CheckConsistency();
    // Hands the settings to the device for the texture.
    void Apply(TextureID id, int dimension, bool hasMips, int colorSpace) const;
};

// The anisotropy clamp of every sampler (1..16 by default); values outside
// 1..16 are kept and reported.
void SetAnisotropyLimits(int minAniso, int maxAniso);
void GetAnisotropyLimits(int& minAniso, int& maxAniso);

// The GPU size of one side: rounded up to whole blocks of the format, kept
// when the device samples non-power-of-two sizes (fully when a mip chain is
// wanted), else the next power of two.
int TextureGLSize(int size, bool mipChain, int format);
inline bool IsPowerOfTwoSide(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

class Texture : public NamedObject, public PropertySheetTexture
{
    RAROD_DECLARE_CLASS(Texture, NamedObject)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    Texture(MemLabelId label, ObjectCreationMode mode);
    ~Texture() override;

    bool FreeRuntimeResources() override;
    void CheckConsistency() override;
    void SetDefaults() override;

    int GetTextureDimension() const override = 0;
    // Fills the destination with one image; false when there is none to give.
    virtual bool CopyToImage(ImageView& destination, int imageIndex) const = 0;
    virtual TextureID GetDeviceTextureID() const { return m_TexID; }
    virtual int GetImageWidth() const = 0;
    virtual int GetImageHeight() const = 0;
    int GetGLWidth() const override { return GetImageWidth(); }
    int GetGLHeight() const override { return GetImageHeight(); }
    virtual bool HasMipLevels() const = 0;
    // Whether every texel the device holds has an alpha of 1 (false where
    // that is not known).
    virtual bool HasOpaqueDevicePixels() const { return false; }
    // Whether every texel the device holds, at every level, is the one
    // colour (RGBA) put in `texel` (false where that is not known).
    virtual bool HasUniformDeviceTexel(ColorRGBA32& /*texel*/) const { return false; }
    virtual int GetMipLevelCount() const = 0;
    virtual void ApplySamplerSettings();
    virtual void ReleaseFromDevice(bool force) = 0;
    virtual void ReuploadToDevice() = 0;

    // The identifier of the GPU copy; 0 once runtime resources were freed.
    TextureID GetTextureID() const override { return m_TexID; }

    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettings() { return m_TextureSettings; }
    // Each applies the sampler settings only when the value changed.
    void SetFilterMode(int mode);
    void SetWrapMode(int mode);
    void SetStoredColorSpace(int colorSpace);
    void SetStoredColorSpaceNoApply(int colorSpace) { m_ColorSpace = colorSpace; }
    void SetUsageMode(int mode);
    int GetStoredColorSpace() const { return m_ColorSpace; }
    int GetUsageMode() const { return m_LightmapFormat; }
    // The colour space handed to the device: the stored one only while the
    // engine renders in linear space.
    int GetActiveColorSpace() const;

    float GetTexelSizeX() const override { return m_TexelSizeX; }
    float GetTexelSizeY() const override { return m_TexelSizeY; }
    void SetTexelSize(float x, float y)
    {
        m_TexelSizeX = x;
        m_TexelSizeY = y;
    }
    float GetUVScaleX() const override { return m_UVScaleX; }
    float GetUVScaleY() const override { return m_UVScaleY; }
    // Stores the scale; PropagateUVScale hands it to the users.
    void SetUVScale(float x, float y)
    {
        m_UVScaleX = x;
        m_UVScaleY = y;
    }
    float GetMipBias() const override { return m_TextureSettings.m_MipBias; }

    // For every live texture (and then every procedural material): release
    // from the device (forced or not), then upload again. The device's
    // resource reload runs both steps.
    static void ReloadAll(bool release, bool reupload, bool force);
    // The number of top mip levels every upload leaves out (texture quality).
    static void SetGlobalMipSkip(int count, bool reloadNow);
    static int GetGlobalMipSkip();
    // 0 off, 1 per texture, 2 forced on (minimum 9); re-applies every texture.
    static void SetAnisotropicFilteringMode(int mode);
    static int GetAnisotropicFilteringMode();

protected:
    GLTextureSettings m_TextureSettings;
    TextureID m_TexID;
    int m_LightmapFormat;
    int m_ColorSpace;
    float m_UVScaleX, m_UVScaleY;
    float m_TexelSizeX, m_TexelSizeY;
};

// Allocates, constructs and numbers a texture object, sets its defaults and
// awakes it with the mode (the object makers of each texture class).
template <class T>
T* CreateTextureObject(AwakeFromLoadMode mode, MemLabelId label)
{
    T* texture = RAROD_NEW(T, label, label, kCreateObjectDefault);
    AssignNewInstanceID(texture);
    texture->SetDefaults();
    texture->AwakeAfterLoad(mode);
    return texture;
}

// Releases and restores the procedural materials' textures at the end of
// ReloadAll and SetGlobalMipSkip; filled by the procedural layer.
typedef void (*ProceduralMaterialReloadFunction)(bool release, bool reupload);
void SetProceduralMaterialReloadFunction(ProceduralMaterialReloadFunction function);

// Registers class 27 (its base first).
void RegisterTextureClass();

// Whether the engine renders in linear colour space (false: gamma).
// Reads the one colour-space switch (SetCurrentColorSpace).
bool IsLinearColorSpaceActive();
