#pragma once
// A texture the graphics device draws into: a colour surface (multisampled,
// with a separate resolve surface, where the device offers it) and a depth
// surface, made on the device the first time the texture is used and kept
// until it is released. Making one current, copying the screen into it, and
// the render-texture format rules live here.
#include "Runtime/Textures/Texture.h"

enum
{
    kRTFormatDepth = 1,
    kRTFormatShadowMap = 3,
    kRTFormatDefault = 7,
    kRTFormatDefaultHDR = 9,
    kRTDimension2D = 2,
    kRTDimension3D = 3,
    kRTDimensionCube = 4
};

// SetRenderTargets flags.
enum
{
    kRTKeepViewport = 1,
    kRTResolveOnChange = 2
};

class RenderTexture : public Texture
{
    RAROD_DECLARE_CLASS(RenderTexture, Texture)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    RenderTexture(MemLabelId label, ObjectCreationMode mode);
    ~RenderTexture() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    bool ExcludeFromAssetWalk() const override { return true; }
    int GetMemoryFootprint() const override;

    int GetTextureDimension() const override { return m_Dimension; }
    bool CopyToImage(ImageView&, int) const override { return false; }
    int GetImageWidth() const override { return m_Width; }
    int GetImageHeight() const override { return m_Height; }
    bool HasMipLevels() const override { return m_MipMap; }
    int GetMipLevelCount() const override { return 1; }
    void ApplySamplerSettings() override;
    // Render textures are rebuilt by ReleaseAll and lazy creation instead.
    void ReleaseFromDevice(bool) override {}
    void ReuploadToDevice() override {}

    // Whether the device supports render textures at all.
    static bool IsUsable();
    // The device's active render texture (null: the back buffer).
    static RenderTexture* CurrentTarget();

    // Makes the surfaces (after the checks, each reported); false leaves the
    // texture without surfaces.
    bool Create();
    // The texture once it has a surface (made now when it had none), or null.
    RenderTexture* EnsureCreated();
    void Release();
    void DiscardContents();
    void ResolveAntiAliasing();
    bool IsCreated() const { return m_ColorSurface != nullptr || m_DepthSurface != nullptr; }

    // Makes the texture (null: the back buffer) the target; false when nothing changed.
    static bool MakeActive(RenderTexture* texture, int face = -1, int flags = 0);
    static void ApplySRGBWrite(RenderTexture* texture);
    void CopyFromFramebuffer(int x, int y, int width, int height);
    void CorrectTexelSizeSign(bool flipped);
    // Puts the texture into the global shader properties under the name.
    void SetAsGlobalShaderTexture(int propertyNameID);
    // The back buffer becomes active and every render texture is released.
    static void ReleaseAll();

    // Each setter refuses (reported) once surfaces exist.
    void SetWidth(int width);
    void SetHeight(int height);
    void SetDepthFormat(int format);
    void SetColorFormat(int format);
    void SetDimension(int dimension);
    void SetAntiAliasing(int samples);
    void SetSRGB(bool requested);
    void SetVolumeDepth(int depth) { m_VolumeDepth = depth; }
    void SetMipMap(bool mipMap) { m_MipMap = mipMap; }
    void SetDiscardHint(bool hint) { m_DiscardHint = hint; }
    void SetDepthSurfaceHint(bool hint) { m_DepthSurfaceHint = hint; }

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetAntiAliasing() const { return m_AntiAliasing; }
    int GetVolumeDepth() const { return m_VolumeDepth; }
    int GetColorFormat() const { return m_ColorFormat; }
    int GetDepthFormat() const { return m_DepthFormat; }
    int GetDimension() const { return m_Dimension; }
    bool GetMipMap() const { return m_MipMap; }
    bool GetSRGB() const { return m_SRGB; }
    bool GetDiscardHint() const { return m_DiscardHint; }
    bool GetDepthSurfaceHint() const { return m_DepthSurfaceHint; }
    bool IsDepthTexture() const { return m_DepthIsTexture; }
    TextureID GetDepthTextureID() const { return m_DepthTexID; }
    RenderSurfaceRef GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceRef GetResolveSurface() const { return m_ResolveSurface; }
    RenderSurfaceRef GetDepthSurface() const { return m_DepthSurface; }

    // Every awoken render texture.
    static int LiveCount();

private:
    void UpdateTexelSize();
    void FreeSurfaces();
    void LeaveList();

    int m_Width;
    int m_Height;
    int m_AntiAliasing;
    int m_VolumeDepth;
    int m_ColorFormat;
    int m_DepthFormat;
    int m_Dimension;
    bool m_MipMap;
    bool m_SRGB;
    bool m_DiscardHint;
    bool m_DepthSurfaceHint;
    TextureID m_DepthTexID;
    RenderSurfaceRef m_ColorSurface;
    RenderSurfaceRef m_ResolveSurface;
    RenderSurfaceRef m_DepthSurface;
    bool m_InList;
    bool m_DepthIsTexture;
};

// Binds the surfaces; the texture becomes the active render texture. False
// when the surfaces were current already.
bool SetRenderTargets(int count, RenderSurfaceRef* colors, RenderSurfaceRef depth, RenderTexture* texture,
                      int width, int height, int face, int flags);

// Bytes a render texture takes on the device (one sample).
int EstimateRenderTextureBytes(int width, int height, int depth, int colorFormat, int depthFormat, int dimension,
                               bool mipmapped);
// Bytes per pixel of a render-texture format code (0 outside 0..19).
int RenderTextureFormatBytes(int format);

// What the render textures ask of the cameras. A null entry: there is no
// camera (the pool answers null for sizes of -1), the window is the main
// surface, and the back buffer's viewport is the main surface.
struct RenderTextureCameraHooks
{
    // The current camera's pixel rectangle (x, y, width, height); false: no current camera.
    bool (*currentCameraPixelRect)(float rect[4]) = nullptr;
    // The camera manager's window rectangle (x, y, width, height).
    void (*windowRect)(float rect[4]) = nullptr;
    // The back buffer's viewport, already bottom-up for GL.
    void (*backBufferViewport)(int rect[4]) = nullptr;
};
void SetRenderTextureCameraHooks(const RenderTextureCameraHooks& hooks);
const RenderTextureCameraHooks& GetRenderTextureCameraHooks();
void RenderTextureCameraWindowRect(float rect[4]);
