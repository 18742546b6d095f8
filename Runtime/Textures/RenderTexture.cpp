/*
 * Manages the device surfaces behind a texture that can be drawn into, and switches the device
 * between such targets. Awaking clamps the settings, and Create turns them into a colour surface,
 * a resolve surface when multisampled, and a depth surface. MakeActive creates them on demand and
 * passes them to SetRenderTargets, which binds them and sets the viewport and projection flip.
 * Create and FreeSurfaces adjust one byte counter on the device. Awoken textures sit in a shared
 * list that ReleaseAll walks and the destructor leaves.
 */
#include "Runtime/Textures/RenderTexture.h"
#include <algorithm>
#include <cmath>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderSheet.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

// Device capabilities the ES devices do not report: they render into no
// volumes, forbid no mip-mapped dimension, need a separate resolve surface,
// and neither sample the depth buffer of a colour render texture nor filter
// the point-filter formats.
namespace
{
// Indexed by the format code, so the entries must keep the order of the codes; code 2, for
// instance, takes 8 bytes per pixel.
const int kFormatBytes[kRenderTextureFormatCount] = {4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8, 16, 8, 4, 4, 2, 1, 16, 8, 4};
// Indexed by the depth format: 0 means no depth buffer, 1 takes 2 bytes per pixel and 2 takes 4.
const int kDepthBytes[3] = {0, 2, 4};

RenderTextureCameraHooks g_CameraHooks;

dynamic_array<RenderTexture*>& LiveRenderTextures()
{
    // Only the pointer is static, so no destructor runs on the list at exit and textures destroyed
    // late can still remove themselves from it.
    static dynamic_array<RenderTexture*>* list = RAROD_NEW(dynamic_array<RenderTexture*>, kMemTexture, kMemTexture);
    return *list;
}


bool CubeTexturesSupported()
{
    return GetGfxDeviceCaps().maxCubeMapSize > 0;
}

int DepthFormatBytes(int depthFormat)
{
    return depthFormat >= 0 && depthFormat <= 2 ? kDepthBytes[depthFormat] : 0;
}
} // namespace

int RenderTextureFormatBytes(int format)
{
    return format >= 0 && format < kRenderTextureFormatCount ? kFormatBytes[format] : 0;
}

// Adds the colour bytes, with any faces, slices and mips, to a single depth layer. At 256 by 256
// with colour format 0 and depth format 2 that is 262144 + 262144 = 524288 bytes; mips raise the
// colour part by 87381.
int EstimateRenderTextureBytes(int width, int height, int depth, int colorFormat, int depthFormat, int dimension,
                               bool mipmapped)
{
    const GfxDeviceCaps& caps = GetGfxDeviceCaps();
    int bytesPerPixel = RenderTextureFormatBytes(colorFormat);
    // With native support the depth surface holds the data of these formats, so colour costs
    // nothing.
    if ((colorFormat == kRTFormatShadowMap && caps.hasNativeShadowMap) ||
        (colorFormat == kRTFormatDepth && caps.hasNativeDepthTexture))
        bytesPerPixel = 0;
    // Widened before multiplying: 16 bytes at 16384 by 16384 is 2^32, too much for an int.
    int64_t color = int64_t(bytesPerPixel) * width * height;
    if (dimension == kRTDimensionCube)
        color *= 6;
    else if (dimension == kRTDimension3D)
        color *= depth;
    // Each mip level has a quarter of the pixels of the one before, so a whole chain adds about a
    // third.
    if (mipmapped && caps.hasAutoMipMapGeneration)
        color += color / 3;
    const int64_t total = color + int64_t(width) * height * DepthFormatBytes(depthFormat);
    // Saturates instead of wrapping to a negative size.
    return int(std::min<int64_t>(total, INT32_MAX));
}

void SetRenderTextureCameraHooks(const RenderTextureCameraHooks& hooks)
{
    g_CameraHooks = hooks;
}

const RenderTextureCameraHooks& GetRenderTextureCameraHooks()
{
    return g_CameraHooks;
}

// Asks the camera hook first, then the host's main surface size. With neither, the rectangle is
// all zeros.
void RenderTextureCameraWindowRect(float rect[4])
{
    if (g_CameraHooks.windowRect != nullptr)
    {
        g_CameraHooks.windowRect(rect);
        return;
    }
    int width = 0, height = 0;
    if (GetGfxDeviceHostFunctions().mainSurfaceSize != nullptr)
        GetGfxDeviceHostFunctions().mainSurfaceSize(&width, &height);
    rect[0] = rect[1] = 0.0f;
    rect[2] = float(width);
    rect[3] = float(height);
}

RAROD_IMPLEMENT_CLASS(RenderTexture, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(RenderTexture)

void RenderTexture::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

// Reserves the identifier for a sampled depth buffer at once, so it stays the same however often
// the surfaces are made and freed. The surfaces themselves stay null until Create.
RenderTexture::RenderTexture(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode), m_Width(256), m_Height(256), m_AntiAliasing(1), m_VolumeDepth(1), m_ColorFormat(0),
      m_DepthFormat(2), m_Dimension(kRTDimension2D), m_MipMap(false), m_SRGB(false), m_DiscardHint(false),
      m_DepthSurfaceHint(false), m_DepthTexID(CurrentGfxDeviceOrNull().NewTextureId()), m_ColorSurface(nullptr),
      m_ResolveSurface(nullptr), m_DepthSurface(nullptr), m_InList(false), m_DepthIsTexture(false)
{
    m_TextureSettings.m_WrapMode = kTexWrapClamp;
}

RenderTexture::~RenderTexture()
{
    GfxDevice& device = CurrentGfxDeviceOrNull();
    // The device keeps a plain pointer to its active texture, which must be cleared before this
    // object goes away.
    if (device.GetActiveRenderTexture() == this)
    {
        WarningString("Releasing render texture that is set to be RenderTexture.active!");
        device.SetActiveRenderTexture(nullptr);
    }
    FreeSurfaces();
    LeaveList();
    if (m_DepthTexID != 0)
        device.FreeTextureId(m_DepthTexID);
}

void RenderTexture::LeaveList()
{
    // A texture that was never awoken is not in the list, so the search is skipped.
    if (!m_InList)
        return;
    dynamic_array<RenderTexture*>& list = LiveRenderTextures();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    m_InList = false;
}

int RenderTexture::LiveCount()
{
    return int(LiveRenderTextures().size());
}

// Scales the one-sample estimate by the sample count. Create adds this value to the device's
// counter and FreeSurfaces subtracts it, so the two cancel only if the settings read here are the
// same at both calls.
int RenderTexture::GetMemoryFootprint() const
{
    return EstimateRenderTextureBytes(m_Width, m_Height, m_VolumeDepth, m_ColorFormat, m_DepthFormat, m_Dimension,
                                      m_MipMap) *
           m_AntiAliasing;
}

void RenderTexture::UpdateTexelSize()
{
    // The setters store sizes unchecked, so the lower bound of 1 avoids a division by zero.
    SetTexelSize(1.0f / float(std::max(m_Width, 1)), 1.0f / float(std::max(m_Height, 1)));
}

bool RenderTexture::IsUsable()
{
    return GetGfxDeviceCaps().hasRenderToTexture;
}

RenderTexture* RenderTexture::CurrentTarget()
{
    return CurrentGfxDeviceOrNull().GetActiveRenderTexture();
}

void RenderTexture::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Texture::AwakeAfterLoad(mode);
    // Loaded values can be anything; these bounds come first because the rules below and the texel
    // size build on them.
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    m_VolumeDepth = std::max(m_VolumeDepth, 1);
    m_AntiAliasing = std::clamp(m_AntiAliasing, 1, 8);
    const bool depth = IsDepthRenderTextureFormat(m_ColorFormat);
    if (depth)
        m_MipMap = false;
    // Cube faces are square, so the height follows the width: 256 by 128 becomes 256 by 256.
    if (m_Dimension == kRTDimensionCube)
        m_Height = m_Width;
    // Repeat is kept only when both sides are powers of two; a 300 by 256 texture falls back to
    // clamp.
    if ((!IsPowerOfTwoSide(m_Width) || !IsPowerOfTwoSide(m_Height)) && m_TextureSettings.m_WrapMode == kTexWrapRepeat)
        m_TextureSettings.m_WrapMode = kTexWrapClamp;
    if (depth)
        m_TextureSettings.m_WrapMode = kTexWrapClamp;
    if (RenderTextureFormatNeedsPointFilter(m_ColorFormat))
        m_TextureSettings.m_FilterMode = kTexFilterNearest;
    // Awaking again must not add a second entry, or LiveCount would count the texture twice.
    if (!m_InList)
    {
        LiveRenderTextures().push_back(this);
        m_InList = true;
    }
    SetUVScale(1.0f, 1.0f);
    PropagateUVScale();
    UpdateTexelSize();
}

void RenderTexture::ApplySamplerSettings()
{
    if (IsDepthRenderTextureFormat(m_ColorFormat) || m_DepthIsTexture)
        m_TextureSettings.m_Aniso = 0;
    const int colorSpace = GetActiveColorSpace();
    m_TextureSettings.Apply(GetTextureID(), m_Dimension, m_MipMap, colorSpace);
    // A sampled depth buffer has its own identifier, so it needs the same settings applied
    // separately.
    if (m_DepthIsTexture)
        m_TextureSettings.Apply(m_DepthTexID, m_Dimension, m_MipMap, colorSpace);
    PropagateMipBias();
}

void RenderTexture::FreeSurfaces()
{
    // Without this return a second call would subtract the footprint from the device's counter
    // again.
    if (!IsCreated() && m_ResolveSurface == nullptr)
        return;
    GfxDevice& device = CurrentGfxDeviceOrNull();
    device.RenderTextureBytes() -= GetMemoryFootprint();
    if (m_ColorSurface != nullptr)
        device.FreeSurface(m_ColorSurface);
    if (m_ResolveSurface != nullptr)
        device.FreeSurface(m_ResolveSurface);
    if (m_DepthSurface != nullptr)
        device.FreeSurface(m_DepthSurface);
    m_ColorSurface = m_ResolveSurface = m_DepthSurface = nullptr;
    m_DepthIsTexture = false;
}

// Only the surfaces go; the settings and the place in the list stay, so EnsureCreated can build
// the texture again later.
void RenderTexture::Release()
{
    GfxDevice& device = CurrentGfxDeviceOrNull();
    if (device.GetActiveRenderTexture() == this)
    {
        ErrorString("Releasing render texture that is set to be RenderTexture.active!");
        device.SetActiveRenderTexture(nullptr);
    }
    FreeSurfaces();
}

bool RenderTexture::Create()
{
    if (!IsUsable())
        return false;
    // Surfaces from an earlier call go first, so calling again rebuilds the texture from its
    // current settings and its bytes are not counted twice.
    FreeSurfaces();
    GfxDevice& device = CurrentGfxDeviceOrNull();
    const GfxDeviceCaps& caps = GetGfxDeviceCaps();
    // Awaking clamps the size, but SetWidth and SetHeight may have stored something smaller since.
    if (m_Width < 1 || m_Height < 1)
    {
        ErrorString("RenderTexture.Create failed: width & height must be larger than 0");
        return false;
    }
    const bool cube = m_Dimension == kRTDimensionCube;
    // Checked again here because the setters can change one side alone after awaking made the cube
    // square.
    if (cube && (!IsPowerOfTwoSide(m_Width) || !IsPowerOfTwoSide(m_Height) || m_Width != m_Height))
    {
        ErrorString("RenderTexture.Create failed: cube maps must be power of two and width must match height");
        return false;
    }
    if (!device.FitsRenderTextureLimits(m_Width, m_Height))
    {
        // Only powers of two are shrunk to fit, since halving keeps them powers of two; any other
        // oversized request fails.
        if (!IsPowerOfTwoSide(m_Width) || !IsPowerOfTwoSide(m_Height))
        {
            ErrorString("RenderTexture.Create failed: requested size is too large.");
            return false;
        }
        // The halving below stops at 4, so a limit under 4 could not be met.
        if (caps.maxRenderTextureSize <= 3)
        {
            ErrorString("RenderTexture.Create failed: maxRenderTextureSize is too small");
            return false;
        }
        // Halve until it fits; at 4 x 4 there is nothing left to halve.
        while (!device.FitsRenderTextureLimits(m_Width, m_Height))
        {
            if (m_Width <= 4 && m_Height <= 4)
            {
                ErrorString("RenderTexture.Create failed: requested size is too large.");
                return false;
            }
            // The floor of 4 can change the proportions: 64 by 4 becomes 32 by 4. The reduced size
            // replaces the requested one for good.
            m_Width = std::max(4, m_Width / 2);
            m_Height = std::max(4, m_Height / 2);
        }
        UpdateTexelSize();
    }
    // The range test has to come first, because the format then indexes the support table.
    if (m_ColorFormat < 0 || m_ColorFormat >= kRenderTextureFormatCount ||
        !caps.supportsRenderTextureFormat[m_ColorFormat])
    {
        ErrorString("RenderTexture.Create failed: format unsupported.");
        return false;
    }
    const bool powerOfTwo = IsPowerOfTwoSide(m_Width) && IsPowerOfTwoSide(m_Height);
    if (!powerOfTwo && caps.npotRT == kNPOTNone)
    {
        ErrorString("RenderTexture.Create failed: non-power-of-two sizes not supported.");
        return false;
    }
    if (cube && (!caps.hasRenderToCubemap || !CubeTexturesSupported() || IsDepthRenderTextureFormat(m_ColorFormat)))
    {
        ErrorString("RenderTexture.Create failed: cubemap not supported.");
        return false;
    }
    // Refused whatever the device reports, so a 3D texture can be configured but gets no surfaces.
    if (m_Dimension == kRTDimension3D)
    {
        ErrorString("RenderTexture.Create failed: volume texture not supported.");
        return false;
    }
    const bool mipmapped = m_MipMap && caps.hasAutoMipMapGeneration;
    const bool plain = m_Dimension == kRTDimension2D;
    // Only 2D textures on a multisampling device get more than one sample; otherwise the request
    // silently drops to 1.
    const int samples = plain && caps.hasMultiSample ? std::min(m_AntiAliasing, 8) : 1;
    const bool multisampled = samples > 1;

    TextureID colorTexture = 0, resolveTexture = 0, depthTexture = 0;
    m_DepthIsTexture = false;
    // Exactly one surface receives this texture's identifier, and that is the one shaders sample.
    // Native depth formats give it to the depth surface. With 4 samples on a device that cannot
    // multisample straight into a texture, the resolve surface gets it and the colour surface gets
    // 0. In the remaining cases the colour surface has it.
    if ((m_ColorFormat == kRTFormatShadowMap && caps.hasNativeShadowMap) ||
        (m_ColorFormat == kRTFormatDepth && caps.hasNativeDepthTexture))
        depthTexture = GetTextureID();
    else if (multisampled && !caps.hasMultisampledRenderToTexture)
        resolveTexture = GetTextureID();
    else
        colorTexture = GetTextureID();
    // The light pre-pass reads its target's depth (with the stencil) as a texture.
    if (colorTexture != 0 && plain && !multisampled && m_DepthFormat != 0 && caps.hasStencilInDepthTexture)
    {
        // The colour surface already uses the main identifier, so depth goes under the one
        // reserved in the constructor. The flag makes ApplySamplerSettings configure that one too.
        depthTexture = m_DepthTexID;
        m_DepthIsTexture = true;
    }

    uint32_t colorFlags = 0;
    if (m_SRGB)
        colorFlags |= 4;
    // Mips are asked for only with power-of-two sides and a single sample; otherwise the setting
    // has no effect here.
    if (mipmapped && powerOfTwo && !multisampled)
        colorFlags |= 2;
    // This is the case where the depth surface took the identifier and the colour surface has no
    // texture behind it.
    if (colorTexture == 0 && !multisampled)
        colorFlags |= 64;
    m_ColorSurface = device.MakeColorSurface(colorTexture, m_Width, m_Height, samples, m_VolumeDepth, m_Dimension,
                                             m_ColorFormat, colorFlags);
    if (multisampled)
        m_ResolveSurface = device.MakeColorSurface(resolveTexture, m_Width, m_Height, 1, m_VolumeDepth, m_Dimension,
                                                   m_ColorFormat, colorFlags);
    uint32_t depthFlags = 0;
    if (m_DepthSurfaceHint)
        depthFlags |= 32;
    if (m_ColorFormat == kRTFormatShadowMap)
        depthFlags |= 8;
    m_DepthSurface = device.MakeDepthSurface(depthTexture, m_Width, m_Height, samples, m_Dimension, m_DepthFormat,
                                             depthFlags);
    // Either surface alone is enough, which matches IsCreated; creation fails only when both are
    // missing.
    if (m_ColorSurface == nullptr && m_DepthSurface == nullptr)
    {
        ErrorString("RenderTexture.Create failed");
        if (m_ResolveSurface != nullptr)
            device.FreeSurface(m_ResolveSurface);
        return false;
    }
    // Counted only after success and with the size as reduced above, so FreeSurfaces later
    // subtracts the same amount.
    device.RenderTextureBytes() += GetMemoryFootprint();
    if (m_DiscardHint)
    {
        device.AdjustSurfaceFlags(m_ColorSurface, 2, uint32_t(-4));
        device.AdjustSurfaceFlags(m_DepthSurface, 2, uint32_t(-4));
    }
    SetStoredColorSpaceNoApply(m_SRGB ? 1 : 0);
    // Must follow the choice of m_DepthIsTexture, which decides whether the depth identifier is
    // configured as well.
    ApplySamplerSettings();
    SetUVScale(1.0f, 1.0f);
    PropagateUVScale();
    UpdateTexelSize();
    return true;
}

// Success is judged by the surfaces, not by Create's result. A failure is not remembered, so each
// later call tries again and reports again.
RenderTexture* RenderTexture::EnsureCreated()
{
    if (!IsUsable())
        return nullptr;
    if (IsCreated())
        return this;
    Create();
    return IsCreated() ? this : nullptr;
}

// The surfaces stay allocated and the texture still counts as created; only their contents are
// given up.
void RenderTexture::DiscardContents()
{
    GfxDevice& device = CurrentGfxDeviceOrNull();
    if (m_ColorSurface != nullptr)
        device.MarkSurfaceDiscardable(m_ColorSurface);
    if (m_ResolveSurface != nullptr)
        device.MarkSurfaceDiscardable(m_ResolveSurface);
    if (m_DepthSurface != nullptr)
        device.MarkSurfaceDiscardable(m_DepthSurface);
}

void RenderTexture::ResolveAntiAliasing()
{
    // Single-sampled textures have no resolve surface, so this does nothing for them.
    if (m_ColorSurface != nullptr && m_ResolveSurface != nullptr)
        CurrentGfxDeviceOrNull().ResolveMultisampled(m_ColorSurface, m_ResolveSurface);
}

// Works in a fixed order: resolve the outgoing texture, bind the new surfaces, then record the
// active texture and set viewport and flip. The width and height matter only for a texture target
// whose viewport is not kept.
bool SetRenderTargets(int count, RenderSurfaceRef* colors, RenderSurfaceRef depth, RenderTexture* texture,
                      int width, int height, int face, int flags)
{
    GfxDevice& device = CurrentGfxDeviceOrNull();
    RenderSurfaceRef none = nullptr;
    // Without render-texture support each request is turned into the back buffer, given as one
    // null colour and no depth.
    if (!RenderTexture::IsUsable())
    {
        colors = &none;
        count = 1;
        depth = nullptr;
        texture = nullptr;
    }
    RenderSurfaceRef firstColor = count > 0 && colors != nullptr ? colors[0] : nullptr;
    // Read before binding, because the comparison further down needs the surfaces that were
    // current until now.
    const RenderSurfaceRef previousColor = device.ActiveColorSurface(0);
    const RenderSurfaceRef previousDepth = device.ActiveDepthSurface();
    RenderTexture* active = device.GetActiveRenderTexture();
    // The outgoing texture is resolved while it is still the active one, so its samples reach the
    // surface that gets read. The flag forces this even when the colour surface stays the same.
    if ((firstColor != previousColor || (flags & kRTResolveOnChange) != 0) && active != nullptr &&
        active->GetResolveSurface() != nullptr)
        active->ResolveAntiAliasing();
    // kRTResolveOnChange becomes 8, and bits 2 and 3 of the flags move down to bits 0 and 1. Flags
    // of 6 thus give 8 | 1 = 9.
    uint32_t deviceFlags = ((flags & kRTResolveOnChange) ? 8u : 0u) | ((uint32_t(flags) >> 2) & 3u);
    device.BindRenderTargetsFlagged(count, colors != nullptr ? colors : &none, depth, face, deviceFlags);
    // With the same surfaces the active texture, viewport and flip are left alone. A null colour
    // is excluded, so selecting the back buffer again still refreshes its viewport.
    if (firstColor == previousColor && depth == previousDepth && firstColor != nullptr)
        return false;
    device.SetActiveRenderTexture(texture);
    const bool backBuffer = firstColor == nullptr && depth == nullptr;
    bool flip;
    // The viewport stays as it is here, but the flip must still suit the new target.
    if (flags & kRTKeepViewport)
        flip = !backBuffer && !device.IsRenderTargetFlipped();
    else if (backBuffer)
    {
        int viewport[4] = {0, 0, 0, 0};
        // The camera's viewport wins over the size of the main surface; with neither source the
        // rectangle stays zero.
        if (GetRenderTextureCameraHooks().backBufferViewport != nullptr)
            GetRenderTextureCameraHooks().backBufferViewport(viewport);
        else if (GetGfxDeviceHostFunctions().mainSurfaceSize != nullptr)
            GetGfxDeviceHostFunctions().mainSurfaceSize(&viewport[2], &viewport[3]);
        device.SetViewportRect(viewport[0], viewport[1], viewport[2], viewport[3]);
        flip = false;
    }
    else
    {
        device.SetViewportRect(0, 0, width, height);
        // Rendering into a texture flips the projection unless the device reports its targets as
        // flipped already. The back buffer above is not flipped.
        flip = !device.IsRenderTargetFlipped();
    }
    device.SetProjectionFlipped(flip);
    return true;
}

bool RenderTexture::MakeActive(RenderTexture* texture, int face, int flags)
{
    // Surfaces are made here on first use. If that fails, the back buffer becomes the target, just
    // as for a null texture.
    RenderTexture* created = texture != nullptr ? texture->EnsureCreated() : nullptr;
    if (created == nullptr)
    {
        RenderSurfaceRef none = nullptr;
        return SetRenderTargets(1, &none, nullptr, nullptr, 0, 0, face, flags);
    }
    RenderSurfaceRef color = created->m_ColorSurface;
    return SetRenderTargets(1, &color, created->m_DepthSurface, created, created->m_Width, created->m_Height, face,
                            flags);
}

void RenderTexture::ApplySRGBWrite(RenderTexture* texture)
{
    const bool linear = IsLinearColorSpaceActive();
    // Conversion on write is on only in linear colour space, and there for the back buffer or a
    // texture marked sRGB.
    CurrentGfxDeviceOrNull().EnableSrgbWrite(linear && (texture == nullptr || texture->m_SRGB));
}

void RenderTexture::CopyFromFramebuffer(int x, int y, int width, int height)
{
    if (!IsCreated())
        Create();
    RenderSurfaceRef target = m_AntiAliasing > 1 ? m_ResolveSurface : m_ColorSurface;
    if (target == nullptr)
        return;
    ClipRectToOrigin(x, y, width, height);
    // The copy may not exceed the texture: asking for 1024 by 768 with a 512 by 512 texture gives
    // 512 by 512.
    width = std::min(width, m_Width);
    height = std::min(height, m_Height);
    GfxDevice& device = CurrentGfxDeviceOrNull();
    device.CopyScreenToTexture(target, m_DepthSurface, x, y, width, height);
    ++device.ScreenCopyCount();
}

void RenderTexture::CorrectTexelSizeSign(bool flipped)
{
    if (CurrentGfxDeviceOrNull().IsRenderTargetFlipped())
        return;
    // Taking the absolute value first makes repeated calls harmless. With a height of 256 the
    // result is 1/256 when flipped and -1/256 otherwise.
    const float y = std::fabs(GetTexelSizeY());
    SetTexelSize(GetTexelSizeX(), flipped ? y : -y);
}

void RenderTexture::SetAsGlobalShaderTexture(int propertyNameID)
{
    ShaderScript::TexEnvEntry& entry = ShaderScript::GlobalPropertySheet().PutTexture(propertyNameID, this);
    if (entry.texEnv != nullptr)
        entry.texEnv->ResetPlacement();
}

void RenderTexture::ReleaseAll()
{
    // With the back buffer active first, no Release below finds its texture still in use and
    // reports an error.
    MakeActive(nullptr);
    dynamic_array<RenderTexture*> textures(kMemDynamicArray);
    textures.assign(LiveRenderTextures().begin(), LiveRenderTextures().end());
    // The textures remain in the live list and get new surfaces when they are next made active.
    for (RenderTexture* texture : textures)
        texture->Release();
}

void RenderTexture::SetWidth(int width)
{
    // The surfaces were made with this size and the footprint is computed from it, so it is fixed
    // until Release.
    if (IsCreated())
    {
        ErrorStringObject("Resizing of render texture that is loaded not supported!", this);
        return;
    }
    m_Width = width;
    UpdateTexelSize();
}

void RenderTexture::SetHeight(int height)
{
    if (IsCreated())
    {
        ErrorStringObject("Resizing of render texture that is loaded not supported!", this);
        return;
    }
    m_Height = height;
    UpdateTexelSize();
}

void RenderTexture::SetDepthFormat(int format)
{
    if (IsCreated())
    {
        ErrorStringObject("Setting depth of render texture that is loaded not supported!", this);
        return;
    }
    m_DepthFormat = format;
}

void RenderTexture::SetColorFormat(int format)
{
    if (IsCreated())
    {
        ErrorStringObject("Changing format of render texture that is loaded not supported!", this);
        return;
    }
    // The default code is replaced by the device's actual format before storing, so later checks
    // and size lookups see a real one.
    if (format == kRTFormatDefault)
        format = CurrentGfxDeviceOrNull().DefaultColorTargetFormat();
    m_ColorFormat = format;
    if (IsDepthRenderTextureFormat(format))
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetDimension(int dimension)
{
    // Setting the current value again is accepted quietly, even on a created texture;
    // SetAntiAliasing does the same.
    if (dimension == m_Dimension)
        return;
    if (IsCreated())
    {
        ErrorStringObject("Setting dimension of already created render texture is not supported!", this);
        return;
    }
    m_Dimension = dimension;
}

void RenderTexture::SetAntiAliasing(int samples)
{
    if (samples == m_AntiAliasing)
        return;
    // Checked before the created test, so a count such as 3 is reported as invalid in either
    // state.
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8)
    {
        ErrorStringObject("Invalid antiAliasing value (must be 1, 2, 4 or 8)", this);
        return;
    }
    if (IsCreated())
    {
        ErrorStringObject("Setting anti-aliasing of already created render texture is not supported!", this);
        return;
    }
    m_AntiAliasing = samples;
}

void RenderTexture::SetSRGB(bool requested)
{
    if (IsCreated())
    {
        ErrorStringObject("Changing srgb mode of render texture that is loaded not supported!", this);
        return;
    }
    // The request is dropped outside linear colour space and for the device's default HDR format.
    // Since the current colour format is read here, set the format before calling this.
    m_SRGB = requested && IsLinearColorSpaceActive() &&
             m_ColorFormat != CurrentGfxDeviceOrNull().DefaultHdrTargetFormat();
}

// The order and names of these fields define the stored layout. Dimension, volume depth and the
// two hints are not stored, so a loaded texture keeps the constructor's 2D, 1 and false.
template <class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Remapping deals with object references, and none of these fields is one.
    if constexpr (!TransferFunction::IsRemapping())
    {
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_Height, "m_Height");
        transfer.Transfer(m_AntiAliasing, "m_AntiAliasing");
        transfer.Transfer(m_DepthFormat, "m_DepthFormat");
        transfer.Transfer(m_ColorFormat, "m_ColorFormat");
        transfer.Transfer(m_MipMap, "m_MipMap");
        transfer.Transfer(m_SRGB, "m_SRGB");
        // Pads after the two bools so that the settings start on an aligned position; reading and
        // writing must both do it.
        transfer.AlignField();
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    }
}
