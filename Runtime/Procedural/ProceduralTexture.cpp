/*
 * Keeps one output texture of a procedural material on the graphics device, filled from baked
 * pixels, from generated output or from a one-pixel placeholder. kFlagHasGPUCopy tells whether a
 * device texture exists, m_UploadState what was last put there, and m_Uploaded the size, mips and
 * format that later output is compared with. The material link is held as a pointer and as a saved
 * reference. A texture cloned for an instance takes its prototype's place in the material's
 * properties once its first output has arrived.
 */
#include "Runtime/Procedural/ProceduralTexture.h"
#include <algorithm>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/SubstanceGenerationService.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

RAROD_IMPLEMENT_CLASS(ProceduralTexture, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(ProceduralTexture)

void ProceduralTexture::DeclareClass()
{
    // Deliberately not registered; see the header.
}

// Format 0 and the derived format set here are the same pair that SetFormat(0) gives.
ProceduralTexture::ProceduralTexture(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode), m_SubstanceMaterial(nullptr), m_SubstanceTextureUID(0), m_SelectionID(0), m_Type(0),
      m_AlphaSource(0), m_TextureFlags(0), m_UploadState(kUploadNothing), m_Format(0),
      m_DerivedFormat(kTexFormatPVRTC4_RGBA), m_BakedData(kMemSubstance), m_PrototypeTextureID(0)
{
}

// The material leaves the service first, so no work for it is still queued when this texture goes.
// The pointer is not stale here, because a material clears it in its own destructor.
ProceduralTexture::~ProceduralTexture()
{
    if (m_SubstanceMaterial != nullptr)
    {
        if (SubstanceGenerationService* service = SubstanceGenerationService::Get())
            service->RemoveMaterial(*m_SubstanceMaterial);
        m_SubstanceMaterial->ForgetTexture(this);
    }
    DestroyDeviceTexture();
}

// Only 0 and 1 are accepted. A stored 5, for example, becomes 0 and so gives the PVRTC format.
void ProceduralTexture::SetFormat(int format)
{
    m_Format = (format == 0 || format == 1) ? format : 0;
    m_DerivedFormat = m_Format == 1 ? kTexFormatRGBA32 : kTexFormatPVRTC4_RGBA;
}

// Can run more than once with the same result, since a lightmap format of 3 becomes 4 and 4 is
// left alone.
void ProceduralTexture::UpdateDerivedFormatAndUsageMode()
{
    SetFormat(m_Format);
    if (m_LightmapFormat == 3)
        m_LightmapFormat = 4;
}

// Sets both forms of the link; only the reference is saved, and ResolveMaterial rebuilds the
// pointer from it.
void ProceduralTexture::SetSubstanceMaterial(ProceduralMaterial* material)
{
    m_SubstanceMaterial = material;
    m_SubstanceMaterialPPtr = material;
}

void ProceduralTexture::ResolveMaterial()
{
    m_SubstanceMaterial = m_SubstanceMaterialPPtr.Resolve();
}

void ProceduralTexture::AwakeOnLoadingThread()
{
    UpdateDerivedFormatAndUsageMode();
}

void ProceduralTexture::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Texture::AwakeAfterLoad(mode);
    // After a threaded load the link is not resolved here; the material's ResolveReferences sets
    // it on textures that have none.
    if (mode != kDidLoadThreaded)
        ResolveMaterial();
    // Stored pixels are preferred. The placeholder is used only if nothing has been uploaded yet,
    // so it does not replace existing content.
    if (m_BakedParameters.width > 0 && !m_BakedData.empty())
    {
        if (m_UploadState < 2)
            UploadBaked();
    }
    else if (m_UploadState == kUploadNothing)
        UploadPlaceholder();
    UpdateDerivedFormatAndUsageMode();
}

// The flag guards the call, so releasing twice or before the first upload does nothing.
void ProceduralTexture::DestroyDeviceTexture()
{
    if ((m_TextureFlags & kFlagHasGPUCopy) == 0)
        return;
    CurrentGfxDeviceOrNull().DestroyTexture(GetTextureID());
    m_TextureFlags &= ~kFlagHasGPUCopy;
}

void ProceduralTexture::ApplySampler(bool mips, int colorSpace)
{
    m_TextureSettings.Apply(GetTextureID(), kTexDim2D, mips, colorSpace);
}

// Moves the stored pixels to the device and then drops them from memory, which is why
// ReuploadToDevice may have to read them from the file again.
void ProceduralTexture::UploadBaked()
{
    const TextureParameters& baked = m_BakedParameters;
    const int needed = TextureImageBytesForMips(baked.width, baked.height, baked.textureFormat, baked.mipLevels);
    // The device is told to read the needed number of bytes, so a shorter buffer must be refused.
    // A 4 by 4 RGBA32 image with one level needs 64 bytes; 63 lead to the placeholder, while extra
    // bytes are ignored.
    if (needed <= 0 || m_BakedData.size() < size_t(needed))
    {
        // The stored parameters ask for more pixels than were stored.
        ErrorStringObject(FormatToString("Procedural texture '%s' has %d bytes of baked data where its size needs %d; "
                                         "it shows a placeholder",
                                         GetName(), int(m_BakedData.size()), needed)
                              .c_str(),
                          this);
        UploadPlaceholder();
        return;
    }
    DestroyDeviceTexture();
    const int colorSpace = GetActiveColorSpace();
    CurrentGfxDeviceOrNull().PushTexture2D(GetTextureID(), kTexDim2D, m_BakedData.data(), needed, baked.width,
                                           baked.height, baked.textureFormat, baked.mipLevels, 1, 0,
                                           m_LightmapFormat, colorSpace);
    m_TextureFlags |= kFlagHasGPUCopy;
    m_UploadState = kUploadBaked;
    ApplySampler(baked.mipLevels != 1, colorSpace);
    // Recorded so that ApplyGeneratedOutput can tell whether its image fits the existing device
    // texture.
    m_Uploaded = baked;
    m_BakedData.clear();
}

void ProceduralTexture::UploadPlaceholder()
{
    DestroyDeviceTexture();
    // One opaque blue ARGB32 pixel.
    static const uint8_t kBlue[4] = {255, 0, 0, 255};
    CurrentGfxDeviceOrNull().PushTexture2D(GetTextureID(), kTexDim2D, kBlue, 4, 1, 1, kTexFormatARGB32, 1, 1, 0,
                                           m_LightmapFormat, 0);
    m_TextureFlags |= kFlagHasGPUCopy;
    m_UploadState = kUploadPlaceholder;
    ApplySampler(false, 0);
}

// Uploads a generated image, reusing the device texture when size, mip count and format are
// unchanged and creating it anew otherwise. A mip count of 0 means the count is worked out from
// the image size.
void ProceduralTexture::ApplyGeneratedOutput(const SubstanceOutputImage& image)
{
    const int mips = image.mipCount == 0 ? TextureMipCount(image.width, image.height, 1) : image.mipCount;
    const bool full = image.width != m_Uploaded.width || image.height != m_Uploaded.height ||
                      mips != m_Uploaded.mipLevels || m_DerivedFormat != m_Uploaded.textureFormat ||
                      (m_TextureFlags & kFlagHasGPUCopy) == 0;
    if (full)
        DestroyDeviceTexture();
    // Keeps at least the smallest level: with a global skip of 2, an image with 9 levels skips 2
    // and one with a single level skips 0.
    const int skip = std::max(0, std::min(GetGlobalMipSkip(), mips - 1));
    const int colorSpace = GetActiveColorSpace();
    const int bytes = TextureImageBytesForMips(image.width, image.height, m_DerivedFormat, mips);
    CurrentGfxDeviceOrNull().PushTexture2D(GetTextureID(), kTexDim2D, image.pixels, bytes, image.width, image.height,
                                           m_DerivedFormat, mips, full ? 1 : 0, skip, m_LightmapFormat, colorSpace);
    m_TextureFlags |= kFlagHasGPUCopy;
    m_Uploaded.width = image.width;
    m_Uploaded.height = image.height;
    m_Uploaded.mipLevels = mips;
    m_Uploaded.textureFormat = m_DerivedFormat;
    if (m_SubstanceMaterial != nullptr &&
        (m_SubstanceMaterial->GetSubstanceFlags() & ProceduralMaterial::kFlagKeepBakedData) != 0 &&
        (m_DerivedFormat == kTexFormatRGBA32 || m_DerivedFormat == kTexFormatARGB32))
    {
        const size_t count = size_t(image.width) * image.height * 4;
        m_BakedData.assign(static_cast<const uint8_t*>(image.pixels), static_cast<const uint8_t*>(image.pixels) + count);
        m_BakedParameters = m_Uploaded;
    }
    // Done only after the upload, so the material shows the prototype until the clone has pixels
    // of its own.
    if ((m_TextureFlags & kFlagCloneReplacesPrototype) != 0)
        ReplacePrototypeInMaterial();
    ApplySampler(mips != 1, colorSpace);
    m_UploadState = kUploadGenerated;
}

// Replaces the prototype in each texture property still bound to its ID, so a property that was
// given another texture meanwhile keeps it. The flag is cleared even if nothing matched, which
// makes this a single attempt.
void ProceduralTexture::ReplacePrototypeInMaterial()
{
    if (m_SubstanceMaterial != nullptr)
    {
        if (ShaderScript::PropertySheet* sheet = m_SubstanceMaterial->GetPropertySheet())
        {
            // The matching properties are collected first because PutTexture changes the sheet
            // that the loop is reading.
            std::vector<int> ids;
            for (const auto& [id, entry] : sheet->GetTexEnvs())
                if (entry.texEnv != nullptr && entry.texEnv->GetBoundTextureID() == m_PrototypeTextureID)
                    ids.push_back(id);
            for (int id : ids)
                sheet->PutTexture(id, this);
        }
    }
    m_TextureFlags &= ~kFlagCloneReplacesPrototype;
}

// Resetting the state lets a later AwakeAfterLoad upload the texture again. The argument has no
// effect here.
void ProceduralTexture::ReleaseFromDevice(bool)
{
    DestroyDeviceTexture();
    m_UploadState = kUploadNothing;
}

// Does nothing for a texture without baked parameters, whose pixels can only come from a new
// generation.
void ProceduralTexture::ReuploadToDevice()
{
    if (m_BakedParameters.width <= 0)
        return;
    if (m_BakedData.empty())
        PersistentManagerInstance().RereadFromFile(*this);
    else
        UploadBaked();
}

// Copies the description of the prototype but none of its pixels. The material is set at once, so
// resolving that material's references finds the link already in place.
ProceduralTexture* ProceduralTexture::CreateClone(ProceduralTexture& prototype, ProceduralMaterial& material,
                                                  AwakeFromLoadMode mode)
{
    ProceduralTexture* clone = CreateTextureObject<ProceduralTexture>(mode, prototype.GetMemoryLabel());
    clone->SetSubstanceMaterial(&material);
    clone->m_SubstanceTextureUID = prototype.m_SubstanceTextureUID;
    clone->m_Type = prototype.m_Type;
    clone->m_AlphaSource = prototype.m_AlphaSource;
    clone->SetFormat(prototype.m_Format);
    // The device ID is remembered because ReplacePrototypeInMaterial uses it to recognize the
    // properties that show the prototype.
    clone->m_PrototypeTextureID = prototype.GetTextureID();
    clone->SetName(prototype.GetName());
    clone->m_LightmapFormat = prototype.m_LightmapFormat;
    clone->m_TextureFlags |= kFlagCloneReplacesPrototype;
    return clone;
}

template <class TransferFunction>
void ProceduralTexture::Transfer(TransferFunction& transfer)
{
    // The calls follow the order of the saved data. Upload state, flags and derived format are not
    // saved, so reading ends by working out the derived format again.
    Super::Transfer(transfer);
    transfer.Transfer(m_SubstanceMaterialPPtr, "m_SubstanceMaterial");
    transfer.Transfer(m_SubstanceTextureUID, "m_SubstanceTextureUID");
    transfer.Transfer(m_Type, "Type");
    transfer.Transfer(m_AlphaSource, "AlphaSource");
    transfer.Transfer(m_Format, "Format");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_BakedData, "m_BakedData");
    transfer.AlignField();
    transfer.Transfer(m_BakedParameters, "m_BakedParameters");
    transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    if constexpr (TransferFunction::IsReading())
        SetFormat(m_Format);
}
