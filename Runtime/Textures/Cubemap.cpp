/*
 * Keeps six square faces in one image block and sends them to the device as a single cube texture.
 * AllocateFaces sets the shape, GenerateMipLevels fills each face's smaller levels, and
 * PushToDevice uploads the whole block and may then free it. Face n starts at n times the complete
 * image size, and both later steps rely on that layout.
 */
#include "Runtime/Textures/Cubemap.h"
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
} // namespace

RAROD_IMPLEMENT_CLASS(Cubemap, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(Cubemap)

void Cubemap::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

Cubemap::Cubemap(MemLabelId label, ObjectCreationMode mode) : Texture2D(label, mode), m_SourceTextures(kMemTexture)
{
    // There is one source entry per face from the start, so a new cubemap already has six entries
    // to write.
    m_SourceTextures.resize_initialized(6, PPtr<Texture2D>());
}

Cubemap::~Cubemap() = default;

bool Cubemap::AllocateFaces(int width, int height, int format, int flags)
{
    if (!IsPowerOfTwoSide(width) || !IsPowerOfTwoSide(height))
    {
        ErrorStringObject("Texture has non-power of two size", this);
        return false;
    }
    if (width != height)
    {
        ErrorStringObject("Cubemap faces must be square", this);
        return false;
    }
    // Width is passed for both sides, as the checks above made them equal, and the 6 is the image
    // count that the upload and the mip code insist on.
    return AllocateImage(width, width, format, flags, 6);
}

void Cubemap::PushToDevice(bool fullUpload)
{
    // A device without cube maps is no error: nothing is sent and m_Uploaded keeps its value.
    if (GetGfxDeviceCaps().maxCubeMapSize <= 0)
        return;
    if (m_Data == nullptr)
    {
        ErrorString("No Texture memory available to upload");
        return;
    }
    // Six square faces are what the device reads; anything else would read
    // past the image.
    if (GetGLWidth() != GetGLHeight() || m_ImageCount != 6)
    {
        ErrorString("GetGLWidth() != GetGLHeight() || m_ImageCount != 6");
        return;
    }
    const int colorSpace = ColorSpaceForDevice();
    // The size covers all faces with their chains: a 4 x 4 RGBA32 face with full mips takes 64 +
    // 16 + 4 = 84 bytes, so 504 in all. The first push counts as a full upload whatever the caller
    // asked for.
    CurrentGfxDeviceOrNull().PushTextureCube(GetTextureID(), m_Data, 6 * m_CompleteImageSize, GetGLWidth(),
                                             m_TextureFormat, GetMipLevelCount(), (fullUpload || !m_Uploaded) ? 1 : 0,
                                             0, colorSpace);
    m_TextureSettings.m_WrapMode = kTexWrapClamp;
    ApplySamplerSettings();
    m_Uploaded = true;
    // The pixels may go only after the device call above has been given them; the size is cleared
    // with them.
    if (!m_IsReadable)
    {
        FreeImage();
        m_CompleteImageSize = 0;
    }
}

void Cubemap::GenerateMipLevels()
{
    if (m_Data == nullptr || !m_MipMap)
        return;
    if (IsCompressedTextureFormat(m_TextureFormat))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", this);
        return;
    }
    if (m_ImageCount != 6)
    {
        ErrorStringObject("Cubemap must have 6 faces", this);
        return;
    }
    // Each face is filtered on its own, so no pixels blend across face borders.
    for (int face = 0; face < 6; ++face)
        GenerateMipChainBox(m_Data + size_t(face) * m_CompleteImageSize, m_Width, m_Width, 1, m_TextureFormat);
}

template <class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    // The base class's fields come first, then the sources, then the alignment. Reading and
    // writing share this order, so changing it changes the stored layout.
    Super::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures", 1);
    transfer.AlignField();
}

Cubemap* CreateCubemapObject(AwakeFromLoadMode mode, MemLabelId label)
{
    Cubemap* cubemap = RAROD_NEW(Cubemap, label, label, kCreateObjectDefault);
    // The object gets its ID and defaults before it is woken.
    AssignNewInstanceID(cubemap);
    cubemap->SetDefaults();
    cubemap->AwakeAfterLoad(mode);
    return cubemap;
}
