/*
 * Keeps a volume texture's pixels in one CPU block sized for its whole mip chain and copies that
 * block to the graphics device. The block comes either from AllocateVolume, which zeroes it, or
 * from reading a serialized object; both drop the old GPU copy and leave the upload to a later
 * step. That step is AwakeAfterLoad after loading or Apply after a pixel change, and both end in
 * PushToDevice. m_Uploaded records whether a GPU copy exists, which decides both whether there is
 * one to destroy and whether a push must be a full one. Each object also enters itself in a shared
 * list for as long as it lives.
 */
#include "Runtime/Textures/Texture3D.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Images/ImageOperations.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const int kMaxVolumeSide = 1024;

dynamic_array<Texture3D*>& LiveVolumes()
{
    // The list is allocated on first use and never freed, so volumes destroyed late in shutdown
    // can still remove themselves from it.
    static dynamic_array<Texture3D*>* list = RAROD_NEW(dynamic_array<Texture3D*>, kMemTexture, kMemTexture);
    return *list;
}
} // namespace

RAROD_IMPLEMENT_CLASS(Texture3D, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(Texture3D)

void Texture3D::DeclareClass()
{
    // Deliberately not registered; see the header.
}

Texture3D::Texture3D(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode), m_Width(0), m_Height(0), m_Depth(0), m_Format(kTexFormatARGB32), m_Data(nullptr),
      m_DataSize(0), m_MipMap(false), m_Uploaded(false)
{
    LiveVolumes().push_back(this);
}

Texture3D::~Texture3D()
{
    // The qualified call names the version that runs: during destruction an override in a derived
    // class is no longer reachable.
    Texture3D::FreeRuntimeResources();
    FreeData();
    dynamic_array<Texture3D*>& list = LiveVolumes();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

int Texture3D::LiveCount()
{
    return int(LiveVolumes().size());
}

Texture3D* Texture3D::LiveAt(int index)
{
    // An index outside 0 to LiveCount() - 1 gives null. Destroying a volume moves the later ones
    // down by one, so an index does not stay tied to an object.
    return index >= 0 && index < LiveCount() ? LiveVolumes()[size_t(index)] : nullptr;
}

bool Texture3D::FreeRuntimeResources()
{
    DestroyDeviceTexture();
    return Texture::FreeRuntimeResources();
}

void Texture3D::SetDefaults()
{
    Texture::SetDefaults();
    m_TextureSettings.Reset();
}

void Texture3D::DestroyDeviceTexture()
{
    // Without an upload there is nothing to destroy, so repeated calls are harmless. Clearing the
    // flag also makes the next PushToDevice a full upload.
    if (m_Uploaded)
    {
        CurrentGfxDeviceOrNull().DestroyTexture(GetTextureID());
        m_Uploaded = false;
    }
}

// Leaves m_DataSize alone; code that installs a new block must set the size with it.
void Texture3D::FreeData()
{
    if (m_Data != nullptr)
        RAROD_FREE(kMemTexture, m_Data);
    m_Data = nullptr;
}

int Texture3D::GetMipLevelCount() const
{
    return m_MipMap ? TextureMipCount(m_Width, m_Height, m_Depth) : 1;
}

void Texture3D::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Texture::AwakeAfterLoad(mode);
    // Later calls need no such test for their own sake, since PushToDevice also returns when there
    // is no CPU block.
    if ((mode == kDefaultAwakeFromLoad || mode == kInstantiateOrCreateFromCodeAwakeFromLoad) && m_Data == nullptr)
        return;
    PushToDevice(false);
}

bool Texture3D::CopyToImage(ImageView& destination, int) const
{
    if (m_Data == nullptr)
        return false;
    // The view covers one slice at the start of the block, so the result shows only the first
    // depth layer of level 0, filtered to the destination's size.
    const ImageView slice(int(m_Format), m_Width, m_Height, TextureRowBytes(m_Width, int(m_Format)), m_Data);
    destination.BlitFrom(slice, kBlitBilinear);
    return true;
}

void Texture3D::ReleaseFromDevice(bool)
{
    // The force argument is ignored. The CPU block stays, so a later PushToDevice can recreate the
    // texture.
    DestroyDeviceTexture();
}

bool Texture3D::AllocateVolume(int width, int height, int depth, int format, bool mipMap)
{
    // All argument checks come before the first assignment, so a rejected request leaves the
    // current volume unchanged.
    if (!IsPowerOfTwoSide(width) || !IsPowerOfTwoSide(height) || !IsPowerOfTwoSide(depth))
    {
        ErrorStringObject("Texture3D has non-power of two size", this);
        return false;
    }
    if (format > 9 || !IsValidTextureFormat(format))
    {
        ErrorStringObject("Invalid texture foramt for Texture3D", this);
        return false;
    }
    // A side of 1024 still passes; 2048 is the first power of two refused.
    if (width > kMaxVolumeSide || height > kMaxVolumeSide || depth > kMaxVolumeSide)
    {
        ErrorStringObject("Texture3D has out of range widht / height / depth", this);
        return false;
    }
    // The fields must be set before the size loop, because GetMipLevelCount reads them.
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = uint32_t(format);
    m_MipMap = mipMap;
    const int bytesPerPixel = TextureBytesPerPixel(format);
    uint64_t size = 0;
    // Each level halves every side but never goes below 1. For example, 4x4x2 at 4 bytes per pixel
    // takes 128 + 16 + 4 = 148 bytes over three levels.
    for (int level = 0; level < GetMipLevelCount(); ++level)
        size += uint64_t(bytesPerPixel) * std::max(1, width >> level) * std::max(1, height >> level) *
                std::max(1, depth >> level);
    // One pixel more than the levels need is allocated and zeroed, but m_DataSize leaves it out:
    // 152 bytes for a 148-byte chain.
    uint8_t* data = static_cast<uint8_t*>(LabelledAllocateAligned(
        size_t(size) + bytesPerPixel, 32, kMemTexture, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
    if (data == nullptr)
        return false;
    std::memset(data, 0, size_t(size) + bytesPerPixel);
    FreeData();
    // With the old GPU copy gone, the next push creates the texture at the new size instead of
    // updating one of the old size.
    DestroyDeviceTexture();
    m_Data = data;
    m_DataSize = uint32_t(size);
    SetTexelSize(1.0f / float(width), 1.0f / float(height));
    return true;
}

// Rewrites the lower levels in the CPU block only; the GPU copy changes at the next PushToDevice.
void Texture3D::GenerateMipLevels()
{
    if (!m_MipMap || m_Data == nullptr)
        return;
    if (IsCompressedTextureFormat(int(m_Format)))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", this);
        return;
    }
    GenerateMipChainBox(m_Data, m_Width, m_Height, m_Depth, int(m_Format));
}

void Texture3D::Apply(bool updateMipmaps)
{
    // Passing false uploads the lower levels as they stand in the block, which keeps mip levels
    // that were filled by hand.
    if (updateMipmaps)
        GenerateMipLevels();
    PushToDevice(false);
}

void Texture3D::PushToDevice(bool fullUpload)
{
    if (!GetGfxDeviceCaps().has3DTexture || m_Data == nullptr)
        return;
    // The last argument is 1 for a full upload, which the first push after creation or release
    // always is, whatever the caller asked for.
    CurrentGfxDeviceOrNull().PushTexture3D(GetTextureID(), m_Data, int(m_DataSize), m_Width, m_Height, m_Depth,
                                           int(m_Format), GetMipLevelCount(), (fullUpload || !m_Uploaded) ? 1 : 0);
    ApplySamplerSettings();
    m_Uploaded = true;
}

template <class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Remapping deals with object references, and the fields below hold none, so only the base
    // class takes part.
    if constexpr (!TransferFunction::IsRemapping())
    {
        transfer.Transfer(m_Width, "m_Width", 16);
        transfer.Transfer(m_Height, "m_Height", 16);
        transfer.Transfer(m_Depth, "m_Depth", 16);
        transfer.Transfer(m_Format, "m_Format", 16);
        transfer.Transfer(m_MipMap, "m_MipMap", 16);
        // The bool above takes one byte, so the stream is realigned before the next integer. The
        // order of these calls is the stored layout.
        transfer.AlignField();
        transfer.Transfer(m_DataSize, "m_DataSize", 16);
        transfer.Transfer(m_TextureSettings, "m_TextureSettings", 0);
        if constexpr (TransferFunction::IsBuildingTypeTree())
        {
            // Building a type tree only describes the layout, so no pixel data is touched.
            transfer.TransferRawBytes("image data", 1);
            transfer.EndRawBytes();
        }
        else if constexpr (TransferFunction::IsReading())
        {
            uint32_t size = 0;
            transfer.TransferRawBytesCount(size);
            FreeData();
            DestroyDeviceTexture();
            // The count stored with the block replaces the m_DataSize read above, so the size
            // matches the bytes that follow.
            m_DataSize = size;
            // At least one spare byte is kept even for a format that reports no whole bytes per
            // pixel. m_Format has already been read at this point.
            const int bytesPerPixel = std::max(TextureBytesPerPixel(int(m_Format)), 1);
            m_Data = static_cast<uint8_t*>(LabelledAllocateAligned(size_t(size) + bytesPerPixel, 32, kMemTexture,
                                                                   kAllocateOptionReturnNullIfOutOfMemory, "",
                                                                   __LINE__));
            if (m_Data == nullptr)
                m_DataSize = 0;
            // The lower bound of 1 avoids a division by zero for a stored volume without a size.
            SetTexelSize(1.0f / float(std::max(m_Width, 1)), 1.0f / float(std::max(m_Height, 1)));
            transfer.TransferRawBytes(size, m_Data);
        }
        else
        {
            transfer.TransferRawBytesCount(m_DataSize);
            transfer.TransferRawBytes(m_DataSize, m_Data);
        }
    }
}

Texture3D* CreateTexture3DObject(AwakeFromLoadMode mode, MemLabelId label)
{
    Texture3D* texture = RAROD_NEW(Texture3D, label, label, kCreateObjectDefault);
    AssignNewInstanceID(texture);
    texture->SetDefaults();
    // The new object has no pixels yet, so awaking it uploads nothing in any mode; AllocateVolume
    // and Apply come next.
    texture->AwakeAfterLoad(mode);
    return texture;
}
