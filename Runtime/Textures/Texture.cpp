/*
 * Implements the shared part of textures: the device identifier, the sampler state and the
 * settings that apply to the whole engine. Setters store a value and hand the sampler settings to
 * the device through ApplySamplerSettings, which also passes the mip bias on to property-sheet
 * users. The anisotropy limits, the mip skip and the procedural reload hook are globals of this
 * unit, and changing the filtering mode or the mip skip walks the live textures so that they pick
 * the new value up. Pixel storage and uploading are left to the derived classes.
 */
#include "Runtime/Textures/Texture.h"
#include <algorithm>
#include <cstdint>
#include <limits>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Textures/Texture3D.h"
#include "Runtime/Math/ModuleSlots.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
int g_UserMinAniso = 1;
int g_UserMaxAniso = 16;
int g_GlobalMipSkip = 0;
int g_AnisoMode = 1;
ProceduralMaterialReloadFunction g_ReloadProcedural = nullptr;

// Rounds up to a power of two: 160 gives 256, 128 stays 128, and 0 or less gives 1. Stopping at 1
// << 30 keeps the shift from overflowing int.
int NextPowerOfTwo(int value)
{
    int result = 1;
    while (result < value && result < (1 << 30))
        result <<= 1;
    return result;
}

// Every live texture, resolved by instance ID at the moment it is visited
// (a release may destroy others).
template <class Function>
void ForEachLiveTexture(Function function)
{
    // The IDs are collected up front, so the list being walked does not change while the callback
    // destroys objects; an ID that no longer resolves is skipped.
    dynamic_array<int> ids(kMemDynamicArray);
    FindInstanceIDsOfClass(CLASS_Texture, &ids, false);
    for (int id : ids)
        if (Texture* texture = dynamic_cast<Texture*>(FindObjectByInstanceID(id)))
            function(*texture);
    Texture3D::ForEachLive([&](Texture3D& texture) { function(texture); });
}
} // namespace

// With a block side of 4, a size of 5 becomes (5 + 3) / 4 * 4 = 8. The power-of-two step comes
// after the block rounding, so 130 goes to 132 and then to 256 where the device needs powers of
// two.
int TextureGLSize(int size, bool mipChain, int format)
{
    const int block = TextureBlockSize(format);
    // A stored size near the int limit rounds up past it: round in 64 bits
    // and keep the largest whole block below the limit.
    if (block > 1)
        size = int(std::min<int64_t>((int64_t(size) + block - 1) / block * block,
                                     std::numeric_limits<int>::max() / block * block));
    if (NonPowerOfTwoSupported(mipChain))
        return size;
    return NextPowerOfTwo(size);
}

void Texture::ReloadAll(bool release, bool reupload, bool force)
{
    ForEachLiveTexture([&](Texture& texture) {
        if (release)
            texture.ReleaseFromDevice(force);
        if (reupload)
            texture.ReuploadToDevice();
    });
    // The hook runs after the walk over the live textures and may be null, in which case nothing
    // more is reloaded.
    if (g_ReloadProcedural != nullptr)
        g_ReloadProcedural(release, reupload);
}

void SetProceduralMaterialReloadFunction(ProceduralMaterialReloadFunction function)
{
    g_ReloadProcedural = function;
}

void Texture::SetGlobalMipSkip(int count, bool reloadNow)
{
    // An unchanged count returns before reloadNow is looked at, so repeating the same value never
    // triggers a reload.
    if (count == g_GlobalMipSkip)
        return;
    g_GlobalMipSkip = count;
    if (reloadNow)
        ReloadAll(true, true, false);
}

int Texture::GetGlobalMipSkip()
{
    return g_GlobalMipSkip;
}

void Texture::SetAnisotropicFilteringMode(int mode)
{
    if (mode == g_AnisoMode)
        return;
    g_AnisoMode = mode;
    // The limits must be in place before the textures re-apply, because Apply reads them. Mode 2
    // raises a per-texture value of 1 to 9, while a value of 0 still ends up as 1.
    if (mode == 0)
        SetAnisotropyLimits(1, 1);
    else if (mode == 2)
        SetAnisotropyLimits(9, 16);
    else
        SetAnisotropyLimits(1, 16);
    ForEachLiveTexture([](Texture& texture) { texture.ApplySamplerSettings(); });
}

int Texture::GetAnisotropicFilteringMode()
{
    return g_AnisoMode;
}

bool Texture::IsAbstractStatic()
{
    return true;
}

void Texture::RegisterClass()
{
    // The base record may already exist through another class, so it is registered only when it is
    // missing.
    if (FindClassRecord(Super::kClassID) == nullptr)
        Super::RegisterClass();
    RegisterObjectClass(kClassID, Super::kClassID, "Texture", int(sizeof(Texture)), &ProduceNothing, true);
}

RAROD_IMPLEMENT_OBJECT_SERIALIZE(Texture)

void RegisterTextureClass()
{
    Texture::RegisterClass();
}

void Texture::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

// A texture streams no fields beyond its name.
template <class TransferFunction>
void Texture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

// The texture classes above stream this part first.
template void Texture::Transfer(StreamWriteTransfer&);
template void Texture::Transfer(StreamReadTransfer&);
template void Texture::Transfer(ReferenceRemapTransfer&);
template void Texture::Transfer(TypeTreeBuildTransfer&);

void GLTextureSettings::CheckConsistency()
{
    m_FilterMode = std::clamp(m_FilterMode, 0, 2);
    m_WrapMode = std::clamp(m_WrapMode, 0, 1);
}

void GLTextureSettings::Apply(TextureID id, int dimension, bool hasMips, int colorSpace) const
{
    int aniso;
    // The order of the tests matters: point filtering and a request of 0 give 1 even under a
    // forced minimum. Otherwise limits of 9..16 turn 1 into 9, and limits of 1..4 turn 12 into 4.
    if (m_Aniso == 0 || m_FilterMode == 0)
        aniso = 1;
    else if (m_Aniso < g_UserMinAniso)
        aniso = g_UserMinAniso;
    else
        aniso = std::min(m_Aniso, g_UserMaxAniso);
    CurrentGfxDeviceOrNull().ApplyTextureSampling(id, dimension, m_FilterMode, m_WrapMode, aniso, hasMips, colorSpace);
}

void SetAnisotropyLimits(int minAniso, int maxAniso)
{
    g_UserMinAniso = minAniso;
    g_UserMaxAniso = maxAniso;
    if (minAniso < 1)
        ErrorString("gUserMinAniso < 1");
    if (maxAniso > 16)
        ErrorString("gUserMaxAniso > 16");
}

void GetAnisotropyLimits(int& minAniso, int& maxAniso)
{
    minAniso = g_UserMinAniso;
    maxAniso = g_UserMaxAniso;
}

bool IsLinearColorSpaceActive()
{
    return GetCurrentColorSpace() == kLinearColorSpace;
}

Texture::Texture(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_TexID(CurrentGfxDeviceOrNull().NewTextureId()), m_LightmapFormat(0), m_ColorSpace(0),
      m_UVScaleX(1.0f), m_UVScaleY(1.0f), m_TexelSizeX(1.0f), m_TexelSizeY(1.0f)
{
}

Texture::~Texture()
{
    Texture::FreeRuntimeResources();
}

bool Texture::FreeRuntimeResources()
{
    // The zero check lets this run twice, once when resources are freed early and again from the
    // destructor, without returning the identifier a second time.
    if (m_TexID != 0)
    {
        CurrentGfxDeviceOrNull().FreeTextureId(m_TexID);
        m_TexID = 0;
    }
    DetachPropertySheetUsers();
    return true;
}

void Texture::CheckConsistency()
{
    Super::CheckConsistency();
    m_TextureSettings.CheckConsistency();
}

void Texture::SetDefaults()
{
    Super::SetDefaults();
    m_LightmapFormat = 0;
    m_ColorSpace = 0;
}

int Texture::GetActiveColorSpace() const
{
    // In gamma rendering the answer is 0 whatever is stored, so the stored value survives a switch
    // of colour space.
    return IsLinearColorSpaceActive() ? m_ColorSpace : 0;
}

void Texture::ApplySamplerSettings()
{
    m_TextureSettings.Apply(GetTextureID(), GetTextureDimension(), HasMipLevels(), GetActiveColorSpace());
    PropagateMipBias();
}

void Texture::SetFilterMode(int mode)
{
    // Comparing first spares the device a redundant sampler call when the value is the same.
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySamplerSettings();
}

void Texture::SetWrapMode(int mode)
{
    if (m_TextureSettings.m_WrapMode == mode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySamplerSettings();
}

void Texture::SetStoredColorSpace(int colorSpace)
{
    if (m_ColorSpace == colorSpace)
        return;
    m_ColorSpace = colorSpace;
    ApplySamplerSettings();
}

void Texture::SetUsageMode(int mode)
{
    if (m_LightmapFormat == mode)
        return;
    m_LightmapFormat = mode;
    ApplySamplerSettings();
}
