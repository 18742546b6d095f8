/*
 * Keeps a 2D image in CPU memory and pushes it to the device. Pixels come from AllocateImage
 * followed by writes, or from the serialized stream, and PushToDevice then uploads them with their
 * mip chain. When the device cannot take the stored size, two uploads are made: a stretched image
 * under the main identifier and an unstretched, edge-padded one under a second identifier. A
 * texture that is not readable loses its CPU copy after the upload and is reread from its file
 * when the device needs it again. Loading threads hand textures over through a mutex-guarded queue
 * that UploadQueuedTextures drains.
 */
#include "Runtime/Textures/Texture2D.h"
#include <algorithm>
#include <cstring>
#include <new>
#include <thread>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Images/ImageOperations.h"
#include "Runtime/Images/TextureDecompression.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/WakeupSignal.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// 512 * 1024 = 524288 bytes; a batch must exceed this for the queue to stay locked during its
// upload.
const int kQueueLockThreshold = 512 * 1024;

// The mutex guards the list, whose entries are plain pointers that the queue does not own.
// heldLock records whether the latest batch kept the mutex while it was uploaded.
struct UploadQueue
{
    Mutex mutex;
    dynamic_array<Texture2D*> textures{kMemTexture};
    bool heldLock = false;
};

UploadQueue& GetUploadQueue()
{
    // Built on first use and never destroyed, so it remains usable while other static objects are
    // being torn down at exit.
    static UploadQueue* queue = new (RAROD_MALLOC(kMemTexture, sizeof(UploadQueue))) UploadQueue();
    return *queue;
}

// Position of the highest set bit: 100 gives 6 and 128 gives 7. Values of 1 or less give 0.
int FloorLog2(int value)
{
    int result = 0;
    while (value > 1)
    {
        value >>= 1;
        ++result;
    }
    return result;
}

int LevelSide(int side, int level)
{
    // A side never falls below 1, so the narrow side of an oblong image stays at 1 while the long
    // one keeps halving: 5 at level 3 would be 0 and becomes 1.
    return std::max(1, side >> level);
}

// A compressed level decoded into an RGBA32 image whose sides are the level's,
// raised to at least the decoder's minimum and rounded up to whole multiples
// of it. False when the format has no software decoder.
bool DecompressLevel(int format, int width, int height, const uint8_t* source, PixelImage& out)
{
    // With a minimum of 4, a width of 2 is decoded as 4 and a width of 10 as (10 + 3) / 4 * 4 =
    // 12. Callers cut the real width and height out of the larger result.
    const int pad = std::max(1, TextureMinDecompressSize(format));
    const int decodeWidth = (std::max(width, pad) + pad - 1) / pad * pad;
    const int decodeHeight = (std::max(height, pad) + pad - 1) / pad * pad;
    out.Reformat(decodeWidth, decodeHeight, kTexFormatRGBA32, kBlitNoScale);
    // The source length follows from the level's true sides, not from the padded decode size.
    const size_t sourceBytes = size_t(TextureImageBytes(width, height, format));
    return DecompressTextureImage(format, decodeWidth, decodeHeight, source, sourceBytes, decodeWidth, decodeHeight,
                                  out.GetData());
}

// Byte counts are kept in int fields and streamed as 32-bit values, so larger totals are refused
// through this check.
bool FitsInt32(uint64_t value)
{
    return value <= uint64_t(INT32_MAX);
}
} // namespace

// Picks the stored level for a wanted size from the difference of the logarithms, taking the
// larger one. From 256x256 to 64x32 the differences are 2 and 3, so level 3 is chosen. A target
// larger than the image gives a negative difference and therefore level 0; callers still have to
// limit the result to the levels that exist.
int MipLevelForSize(int width, int height, int levelWidth, int levelHeight)
{
    const int x = FloorLog2(std::max(width, 1)) - FloorLog2(std::max(levelWidth, 1));
    const int y = FloorLog2(std::max(height, 1)) - FloorLog2(std::max(levelHeight, 1));
    return std::max(0, std::max(x, y));
}

RAROD_IMPLEMENT_CLASS(Texture2D, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(Texture2D)

void Texture2D::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

// Both identifiers are reserved at once, although the second names a device texture only after an
// upload whose size had to be changed. There is no pixel memory until AllocateImage or a stream
// read supplies it.
Texture2D::Texture2D(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode), m_Data(nullptr), m_Width(0), m_Height(0), m_TextureFormat(kTexFormatARGB32),
      m_CompleteImageSize(0), m_UnscaledTexID(CurrentGfxDeviceOrNull().NewTextureId()), m_ImageCount(0),
      m_TextureDimension(0), m_GLWidth(0), m_GLHeight(0), m_CreationFlags(0), m_MipMap(false), m_PowerOfTwo(true),
      m_Uploaded(false), m_UnscaledUploaded(false), m_IsReadable(true), m_ReadAllowed(true), m_DroppedForGood(false)
{
}

Texture2D::~Texture2D()
{
    // The CPU image goes first, then the device textures and the second identifier; the base class
    // then frees the main one.
    FreeImage();
    Texture2D::FreeRuntimeResources();
}

bool Texture2D::FreeRuntimeResources()
{
    // The device textures are destroyed while the identifiers naming them are still valid. The
    // base call comes last because it sets the main identifier to 0.
    DestroyDeviceTextures();
    if (m_UnscaledTexID != 0)
    {
        CurrentGfxDeviceOrNull().FreeTextureId(m_UnscaledTexID);
        m_UnscaledTexID = 0;
    }
    return Texture::FreeRuntimeResources();
}

void Texture2D::SetDefaults()
{
    Texture::SetDefaults();
    m_TextureSettings.Reset();
}

// Returns null only when memory runs out: even a request of 0 bytes allocates 1. A 2x2 RGBA32
// image takes 16 bytes plus 4 of slack. With zeroImage all 20 are cleared; without it just the 4
// at the end are, for a caller that fills the image itself.
uint8_t* Texture2D::AllocateImageMemory(size_t bytes, int format, bool zeroImage) const
{
    // One pixel of slack so that converters may read whole words.
    const size_t slack = size_t(IsCompressedTextureFormat(format) ? 0 : TextureBytesPerPixel(format));
    // FreeImageMemory repeats this choice of label; the two must agree, because a block has to be
    // released under the label it was allocated with.
    const MemLabelId label = GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
    uint8_t* data = static_cast<uint8_t*>(LabelledAllocateAligned(
        std::max<size_t>(bytes + slack, 1), 32, label, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
    if (data != nullptr)
        std::memset(data + (zeroImage ? 0 : bytes), 0, zeroImage ? bytes + slack : slack);
    return data;
}

void Texture2D::FreeImageMemory(uint8_t* data) const
{
    if (data != nullptr)
        RAROD_FREE(GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture, data);
}

// Clears just the pointer. Sizes, format and image count stay, so m_Data has to be tested before
// LevelData is used.
void Texture2D::FreeImage()
{
    FreeImageMemory(m_Data);
    m_Data = nullptr;
}

void Texture2D::DestroyDeviceTextures()
{
    GfxDevice& device = CurrentGfxDeviceOrNull();
    if (m_Uploaded)
    {
        device.DestroyTexture(GetTextureID());
        m_Uploaded = false;
    }
    // GetDeviceTextureID answers with the second identifier only while m_UnscaledUploaded is set,
    // so the flag must be cleared after the destroy call and not before it.
    if (m_UnscaledUploaded)
    {
        device.DestroyTexture(GetDeviceTextureID());
        m_UnscaledUploaded = false;
    }
}

// Names the unstretched device copy when one was uploaded, and otherwise the main texture.
TextureID Texture2D::GetDeviceTextureID() const
{
    return m_UnscaledUploaded ? m_UnscaledTexID : GetTextureID();
}

int Texture2D::GetMipLevelCount() const
{
    // Counts the levels of the device size, which can differ from the stored size;
    // CountImageMipLevels counts those present in CPU memory. Code that indexes m_Data has to
    // respect the latter.
    return m_MipMap ? TextureMipCount(m_GLWidth, m_GLHeight, 1) : 1;
}

int Texture2D::CountImageMipLevels() const
{
    return m_MipMap ? TextureMipCount(m_Width, m_Height, 1) : 1;
}

// Images lie one after another, each with its levels from largest to smallest. For a 4x4 RGBA32
// chain of 64 + 16 + 4 = 84 bytes, level 1 of image 1 starts at 84 + 64 = 148. The caller checks
// both indices and that m_Data is set.
uint8_t* Texture2D::LevelData(int imageIndex, int mipLevel) const
{
    return m_Data + size_t(imageIndex) * size_t(m_CompleteImageSize) +
           size_t(TextureImageBytesForMips(m_Width, m_Height, m_TextureFormat, mipLevel));
}

void Texture2D::UpdatePowerOfTwoFlag()
{
    m_PowerOfTwo = IsPowerOfTwoSide(m_Width) && IsPowerOfTwoSide(m_Height);
    // On a device with restricted support for other sizes, such a texture without mips is switched
    // to clamping. This overwrites the wrap mode stored in the settings.
    if (!m_PowerOfTwo && !m_MipMap && GetGfxDeviceCaps().npot == kNPOTRestricted)
        m_TextureSettings.m_WrapMode = kTexWrapClamp;
}

bool Texture2D::AllocateImage(int width, int height, int format, int flags, int imageCount, uintptr_t nativeTexture)
{
    if (width > kMaxTextureSide || height > kMaxTextureSide || width < 0 || height < 0)
    {
        ErrorStringObject("Texture has out of range widht / height", this);
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject("TextureFormat is invalid!", this);
        return false;
    }
    const bool mipChain = (flags & kTextureCreateMipChain) != 0;
    const int64_t imageBytes = mipChain ? TextureImageBytesFullChain(width, height, format)
                                        : TextureImageBytes(width, height, format);
    // The product is formed in 64 bits, and a negative image count is taken as 0. The limit is
    // tested again with one pixel added, since AllocateImageMemory adds that much slack.
    const uint64_t total = uint64_t(imageBytes) * uint64_t(std::max(imageCount, 0));
    if (imageBytes < 0 || !FitsInt32(total) || !FitsInt32(total + uint64_t(TextureBytesPerPixel(format))))
        return false;

    uint8_t* data = nullptr;
    if (nativeTexture != 0)
        TextureIdMap::UpdateTexture(GetTextureID(), CurrentGfxDeviceOrNull().NativeHandleToTextureName(nativeTexture));
    else
    {
        // The new block is obtained before the old image is released, so a failed allocation
        // leaves the texture with its previous contents.
        data = AllocateImageMemory(size_t(total), format);
        if (data == nullptr)
            return false;
    }

    FreeImage();
    DestroyDeviceTextures();
    m_TextureDimension = kTexDim2D;
    m_TextureFormat = format;
    m_CompleteImageSize = int(imageBytes);
    m_Data = data;
    m_Width = width;
    m_Height = height;
    m_MipMap = mipChain;
    m_CreationFlags = flags;
    m_ImageCount = imageCount;
    UpdatePowerOfTwoFlag();
    // The device size is derived from the stored one here and must follow any change of size,
    // format or mip flag. A width of 100 that has to become 128 gives a texel width of 1/128; the
    // lower bound of 1 avoids a division by zero.
    m_GLWidth = TextureGLSize(width, mipChain, format);
    m_GLHeight = TextureGLSize(height, mipChain, format);
    SetTexelSize(1.0f / float(std::max(m_GLWidth, 1)), 1.0f / float(std::max(m_GLHeight, 1)));
    return true;
}

// The view points into m_Data and owns nothing, so it is valid only until the image is freed or
// replaced. Compressed formats are refused because their bytes cannot be addressed pixel by pixel.
bool Texture2D::GetMipImageView(ImageView& out, int imageIndex, int mipLevel) const
{
    if (m_Data == nullptr || IsCompressedTextureFormat(m_TextureFormat) || imageIndex < 0 ||
        imageIndex >= m_ImageCount || mipLevel < 0 || mipLevel >= CountImageMipLevels())
        return false;
    const int w = LevelSide(m_Width, mipLevel);
    const int h = LevelSide(m_Height, mipLevel);
    out = ImageView(m_TextureFormat, w, h, TextureRowBytes(w, m_TextureFormat), LevelData(imageIndex, mipLevel));
    return true;
}

// Starts from the stored level nearest to the destination size, so shrinking uses the prepared
// mips. Scaled copying stretches that level over the destination bilinearly; unscaled copying
// keeps the pixels as they are and fills the remainder from the edges.
bool Texture2D::CopyImageInto(ImageView& destination, bool scaled, int imageIndex) const
{
    if (m_Data == nullptr)
    {
        ErrorString("Texture is not accessible.");
        return false;
    }
    // The result is limited to the last stored level, because the size comparison knows nothing of
    // whether the image has mips.
    const int level = std::min(MipLevelForSize(m_Width, m_Height, destination.GetWidth(), destination.GetHeight()),
                               CountImageMipLevels() - 1);
    const int w = LevelSide(m_Width, level);
    const int h = LevelSide(m_Height, level);
    const uint8_t* source = LevelData(imageIndex, level);
    if (IsCompressedTextureFormat(m_TextureFormat))
    {
        PixelImage decoded;
        if (!DecompressLevel(m_TextureFormat, w, h, source, decoded))
            return false;
        // The decoded image may be larger than the level because of block padding; the sub-view
        // keeps that padding out of the blit.
        const ImageView levelView = ImageView::MakeSubView(decoded, 0, 0, w, h);
        destination.BlitFrom(levelView, scaled ? kBlitBilinear : kBlitNoScale);
    }
    else
    {
        const ImageView levelView(m_TextureFormat, w, h, TextureRowBytes(w, m_TextureFormat),
                                  const_cast<uint8_t*>(source));
        destination.BlitFrom(levelView, scaled ? kBlitBilinear : kBlitNoScale);
    }
    // A 100x60 level in a 128x64 destination covers the first 100 columns and 60 rows; the rest
    // repeats the edge, so filtering at the border does not pick up stray memory.
    if (!scaled)
        destination.PadFromEdges(std::min(w, destination.GetWidth()), std::min(h, destination.GetHeight()));
    return true;
}

bool Texture2D::CopyToImage(ImageView& destination, int imageIndex) const
{
    return CopyImageInto(destination, true, imageIndex);
}

// Fills both descriptions with what the device is to receive. If the stored size suits the device,
// both point at m_Data and nothing is copied; otherwise each gets its own block of the device
// size. FreeDeviceImages must follow in either case, as it tells the two situations apart.
void Texture2D::PrepareDeviceImages(DeviceImage& scaled, DeviceImage& unscaled)
{
    const DeviceImage cpu = {m_Data, m_Width, m_Height, m_TextureFormat, m_CompleteImageSize};
    scaled = unscaled = cpu;
    if (m_TextureDimension == 1)
        m_TextureDimension = kTexDim2D;
    const int block = TextureBlockSize(m_TextureFormat);
    // Both sides must be whole blocks, and they must be powers of two unless the device samples
    // other sizes. In this case the device size equals the stored size.
    if (m_Width % block == 0 && m_Height % block == 0 && (m_PowerOfTwo || NonPowerOfTwoSupported(m_MipMap)))
    {
        SetTexelSize(1.0f / float(m_Width), 1.0f / float(m_Height));
        return;
    }
    const bool compressed = IsCompressedTextureFormat(m_TextureFormat);
    // Each image gets the same number of bytes, either a full chain or a single level, and the
    // blocks lie back to back as in m_Data.
    auto makeImage = [&](int format) {
        const int bytes = m_MipMap ? TextureImageBytesFullChain(m_GLWidth, m_GLHeight, format)
                                   : TextureImageBytes(m_GLWidth, m_GLHeight, format);
        DeviceImage image = {AllocateImageMemory(size_t(bytes) * size_t(m_ImageCount), format), m_GLWidth,
                             m_GLHeight, format, bytes};
        return image;
    };
    // Compressed blocks cannot be stretched directly, so the scaled variant is decoded to RGBA32,
    // while the unscaled one keeps the compressed format and is padded by blocks.
    scaled = makeImage(compressed ? kTexFormatRGBA32 : m_TextureFormat);
    unscaled = makeImage(m_TextureFormat);
    if (scaled.data == nullptr || unscaled.data == nullptr)
        return; // FreeDeviceImages and the upload's checks deal with it
    const int levels = GetMipLevelCount();
    // Every device level is built from the stored level closest to its size, not from the device
    // level above it.
    for (int image = 0; image < m_ImageCount; ++image)
        for (int level = 0; level < levels; ++level)
        {
            const int lw = LevelSide(m_GLWidth, level);
            const int lh = LevelSide(m_GLHeight, level);
            uint8_t* scaledLevel = scaled.data + size_t(image) * scaled.imageBytes +
                                   TextureImageBytesForMips(m_GLWidth, m_GLHeight, scaled.format, level);
            ImageView scaledView(scaled.format, lw, lh, TextureRowBytes(lw, scaled.format), scaledLevel);
            CopyImageInto(scaledView, true, image);

            uint8_t* unscaledLevel = unscaled.data + size_t(image) * unscaled.imageBytes +
                                     TextureImageBytesForMips(m_GLWidth, m_GLHeight, unscaled.format, level);
            if (compressed)
            {
                // The device chain can have more levels than the stored one, for instance when 100
                // was raised to 128, so the source level is held at the last stored one.
                const int source = std::min(MipLevelForSize(m_Width, m_Height, lw, lh), CountImageMipLevels() - 1);
                CopyBlockImagePadded(m_TextureFormat, LevelData(image, source), LevelSide(m_Width, source),
                                     LevelSide(m_Height, source), unscaledLevel, lw, lh, true);
            }
            else
            {
                ImageView unscaledView(unscaled.format, lw, lh, TextureRowBytes(lw, unscaled.format), unscaledLevel);
                CopyImageInto(unscaledView, false, image);
            }
        }
}

// Pointers equal to m_Data are borrowed and left alone. That comparison has to happen before
// FreeImage sets m_Data to null, or the shared block would be released here and treated as a
// separate allocation.
void Texture2D::FreeDeviceImages(DeviceImage& scaled, DeviceImage& unscaled)
{
    if (unscaled.data != m_Data)
        FreeImageMemory(unscaled.data);
    if (scaled.data != m_Data)
        FreeImageMemory(scaled.data);
    scaled.data = unscaled.data = nullptr;
    // This is where a texture that is not readable gives up its CPU copy; a later upload then has
    // to reread the file.
    if (!m_IsReadable)
    {
        FreeImage();
        m_CompleteImageSize = 0;
    }
}

namespace
{
// Whether every pixel of an image in `format` has an alpha of 1: formats
// without alpha always, byte-per-channel ones with alpha by their bytes.
bool AllPixelsOpaque(const uint8_t* data, size_t bytes, int format)
{
    switch (format)
    {
    case kTexFormatRGB24:
    case kTexFormatRGB24Packed:
    case kTexFormatRGB565:
        return true;
    case kTexFormatRGBA32:
    case kTexFormatBGRA32:
    case kTexFormatARGB32:
    {
        // Alpha is the first byte of a pixel in ARGB32 and the fourth in the other two formats,
        // and the loop steps from alpha to alpha.
        const size_t alpha = format == kTexFormatARGB32 ? 0 : 3;
        for (size_t i = alpha; i < bytes; i += 4)
            if (data[i] != 255)
                return false;
        return true;
    }
    // False here means not known: compressed formats, for example, are not decoded to find out.
    default:
        return false;
    }
}

// Whether every pixel of an image in a four-byte `format` is the first one,
// put in `texel` as RGBA.
bool AllPixelsAlike(const uint8_t* data, size_t bytes, int format, ColorRGBA32& texel)
{
    // Fewer than 4 bytes hold no pixel to compare with, so an empty image is not reported as
    // uniform.
    if ((format != kTexFormatRGBA32 && format != kTexFormatBGRA32 && format != kTexFormatARGB32) || bytes < 4)
        return false;
    for (size_t i = 4; i + 4 <= bytes; i += 4)
        if (std::memcmp(data + i, data, 4) != 0)
            return false;
    // The stored byte order is turned into RGBA: BGRA32 bytes 10, 20, 30, 255 become the colour
    // (30, 20, 10, 255).
    if (format == kTexFormatRGBA32)
        texel = ColorRGBA32(data[0], data[1], data[2], data[3]);
    else if (format == kTexFormatBGRA32)
        texel = ColorRGBA32(data[2], data[1], data[0], data[3]);
    else
        texel = ColorRGBA32(data[1], data[2], data[3], data[0]);
    return true;
}
} // namespace

// Uploads the CPU image, applies the sampler settings and records what the device now holds.
// fullUpload asks for a full upload even when a device texture already exists. Missing pixel
// memory is reported as an error, whereas an image with a side of 0 is passed over silently.
void Texture2D::PushToDevice(bool fullUpload)
{
    if (m_Data == nullptr)
    {
        ErrorString("No Texture memory available to upload");
        return;
    }
    if (m_Width == 0 || m_Height == 0)
        return;
    DeviceImage scaled, unscaled;
    PrepareDeviceImages(scaled, unscaled);
    if (scaled.data == nullptr || unscaled.data == nullptr)
    {
        ErrorString("No Texture memory available to upload");
        FreeDeviceImages(scaled, unscaled);
        return;
    }
    GfxDevice& device = CurrentGfxDeviceOrNull();
    const int levels = GetMipLevelCount();
    // At least one level must remain: with 8 levels a skip of 2 stays 2 and a skip of 10 becomes
    // 7. Without mips it is 0.
    const int mipSkip = std::max(0, std::min(GetGlobalMipSkip(), levels - 1));
    const int colorSpace = ColorSpaceForDevice();
    // m_Uploaded is read before it is set below, so the first push always carries the flag.
    const int flags = (fullUpload || !m_Uploaded) ? 1 : 0;
    device.PushTexture2D(GetTextureID(), GetTextureDimension(), scaled.data, scaled.imageBytes, scaled.width,
                         scaled.height, scaled.format, levels, flags, mipSkip, m_LightmapFormat, colorSpace);
    m_TextureSettings.Apply(GetTextureID(), GetTextureDimension(), m_MipMap, colorSpace);
    m_Uploaded = true;
    // These scans read m_Data and therefore have to run before FreeDeviceImages, which may release
    // it. They cover every image and every level.
    m_OpaqueUpload = AllPixelsOpaque(m_Data, size_t(m_CompleteImageSize) * size_t(m_ImageCount), m_TextureFormat);
    // Only texels the device takes as they are: no scaling, no colour-space decode.
    m_UniformUpload = m_Width == m_GLWidth && m_Height == m_GLHeight && scaled.format == m_TextureFormat &&
                      colorSpace == kGammaColorSpace &&
                      AllPixelsAlike(m_Data, size_t(m_CompleteImageSize) * size_t(m_ImageCount), m_TextureFormat,
                                     m_UniformTexel);
    // The sizes differ exactly when PrepareDeviceImages built separate images; only then is there
    // an unstretched copy to upload under the second identifier.
    if (m_Width != m_GLWidth || m_Height != m_GLHeight)
    {
        const int unscaledFlags = (fullUpload || !m_UnscaledUploaded) ? 1 : 0;
        m_UnscaledUploaded = true;
        device.PushTexture2D(m_UnscaledTexID, GetTextureDimension(), unscaled.data, unscaled.imageBytes,
                             unscaled.width, unscaled.height, unscaled.format, levels, unscaledFlags, mipSkip,
                             m_LightmapFormat, colorSpace);
        m_TextureSettings.Apply(m_UnscaledTexID, GetTextureDimension(), m_MipMap, colorSpace);
    }
    // Has to come last: the pushes and the scans above still read these blocks.
    FreeDeviceImages(scaled, unscaled);
}

void Texture2D::ApplySamplerSettings()
{
    const int colorSpace = ColorSpaceForDevice();
    m_TextureSettings.Apply(GetTextureID(), GetTextureDimension(), HasMipLevels(), colorSpace);
    // The second device texture has sampler state of its own and would keep the old settings if it
    // were left out.
    if (m_UnscaledUploaded)
        m_TextureSettings.Apply(m_UnscaledTexID, GetTextureDimension(), HasMipLevels(), colorSpace);
    PropagateMipBias();
}

void Texture2D::RebuildMipsAndUpload()
{
    GenerateMipLevels();
    PushToDevice(false);
}

void Texture2D::UploadKeepingMips()
{
    PushToDevice(false);
}

// Rewrites the lower levels in CPU memory from level 0 and leaves the device alone; a push must
// follow for the change to be seen. The space for the chain was reserved when the image was
// allocated.
void Texture2D::GenerateMipLevels()
{
    if (m_Data == nullptr || !m_MipMap)
        return;
    if (IsCompressedTextureFormat(m_TextureFormat))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", this);
        return;
    }
    // Each image carries its own chain, so the generator is started at the beginning of each one.
    for (int image = 0; image < m_ImageCount; ++image)
        GenerateMipChainBox(m_Data + size_t(image) * m_CompleteImageSize, m_Width, m_Height, 1, m_TextureFormat);
}

void Texture2D::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Texture::AwakeAfterLoad(mode);
    // An object made from code has no pixels yet. Returning here avoids the error that
    // PushToDevice reports for missing memory.
    if ((mode == kDefaultAwakeFromLoad || mode == kInstantiateOrCreateFromCodeAwakeFromLoad) && m_Data == nullptr)
        return;
    // A texture loaded on another thread may already have been uploaded from the queue, and its
    // CPU copy may be gone by now, so it is not pushed again.
    if ((mode & kDidLoadThreaded) != 0 && m_Uploaded)
        return;
    PushToDevice(false);
}

// A texture marked as dropped for good keeps its device copy unless forced, since ReuploadToDevice
// would not bring it back.
void Texture2D::ReleaseFromDevice(bool force)
{
    if (m_DroppedForGood && !force)
        return;
    DestroyDeviceTextures();
}

void Texture2D::ReuploadToDevice()
{
    if (m_DroppedForGood)
        return;
    // With pixels in memory a full push is enough. A texture that is not readable and has lost its
    // pixels takes the path through the file below.
    if (m_Data != nullptr || m_IsReadable)
    {
        PushToDevice(true);
        return;
    }
    // Rereading overwrites the sampler settings with those in the file. They are saved and put
    // back so that changes made at run time survive, and then applied to the device again.
    const GLTextureSettings settings = m_TextureSettings;
    PersistentManagerInstance().RereadFromFile(*this);
    m_TextureSettings = settings;
    ApplySamplerSettings();
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    // Marking comes before the upload because FreeDeviceImages, at the end of the push, looks at
    // m_IsReadable to decide whether the CPU copy is dropped.
    if (makeNoLongerReadable)
        MarkNoLongerReadable();
    // For compressed formats a request to update the mips is ignored and the stored levels are
    // uploaded, since GenerateMipLevels would only report an error.
    if (!IsCompressedTextureFormat(m_TextureFormat) && updateMipmaps)
        RebuildMipsAndUpload();
    else
        UploadKeepingMips();
}

// The presence of pixels decides, not the flag; m_IsReadable only selects which message is
// reported. A texture marked unreadable but not yet uploaded therefore still passes.
bool Texture2D::CheckReadable() const
{
    if (m_Data != nullptr)
        return true;
    if (m_IsReadable)
        ErrorStringObject(FormatToString("Texture '%s' has no data", GetName()).c_str(), this);
    else
        ErrorStringObject(FormatToString("Texture '%s' is not readable, the texture memory can not be accessed from "
                                         "scripts. You can make the texture readable in the Texture Import Settings.",
                                         GetName())
                              .c_str(),
                          this);
    return false;
}

// Changes the CPU image only; the device sees the new pixels after Apply or another push.
void Texture2D::SetPixels(int x, int y, int width, int height, int colorCount, const ColorRGBAf* colors,
                          int mipLevel, int imageIndex)
{
    if (width == 0 || height == 0 || !CheckReadable())
        return;
    // Both counts are tested because the device chain and the stored chain can differ in length,
    // and LevelData is valid only for stored levels.
    if (mipLevel < 0 || mipLevel >= GetMipLevelCount() || mipLevel >= CountImageMipLevels() || imageIndex < 0 ||
        imageIndex >= m_ImageCount)
    {
        ErrorStringObject("Invalid mip level", this);
        return;
    }
    ImageSetPixelsFloat(LevelData(imageIndex, mipLevel), LevelSide(m_Width, mipLevel), LevelSide(m_Height, mipLevel),
                        m_TextureFormat, x, y, width, height, colorCount, colors);
}

bool Texture2D::GetPixels(int x, int y, int width, int height, int mipLevel, ColorRGBAf* colors,
                          int imageIndex) const
{
    // An empty rectangle counts as success, even for a texture without pixels.
    if (width == 0 || height == 0)
        return true;
    if (!CheckReadable())
        return false;
    if (mipLevel < 0 || mipLevel >= GetMipLevelCount() || mipLevel >= CountImageMipLevels() || imageIndex < 0 ||
        imageIndex >= m_ImageCount)
    {
        ErrorStringObject("Invalid mip level", this);
        return false;
    }
    return ImageGetPixelsFloat(LevelData(imageIndex, mipLevel), LevelSide(m_Width, mipLevel),
                               LevelSide(m_Height, mipLevel), m_TextureFormat, x, y, width, height, colors);
}

// Writes level mipLevel of image 0 as tightly packed RGBA32, so colors must have room for the
// level's width times height. Uncompressed formats are converted straight from the stored level;
// compressed ones are decoded into a temporary image first.
bool Texture2D::GetPixels32(int mipLevel, ColorRGBA32* colors) const
{
    const int w = LevelSide(m_Width, mipLevel);
    const int h = LevelSide(m_Height, mipLevel);
    ImageView destination(kTexFormatRGBA32, w, h, w * 4, colors);
    ImageView level;
    if (GetMipImageView(level, 0, mipLevel))
    {
        destination.BlitFrom(level, kBlitNoScale);
        return true;
    }
    // The view is also refused for missing pixels or a bad level, so these are ruled out before
    // the decode, which reads LevelData.
    if (m_Data == nullptr || !IsCompressedTextureFormat(m_TextureFormat) || mipLevel < 0 ||
        mipLevel >= CountImageMipLevels())
        return false;
    PixelImage decoded;
    // A failed decode reports false rather than handing back what the buffer held.
    if (!DecompressLevel(m_TextureFormat, w, h, LevelData(0, mipLevel), decoded))
        return false;
    destination.BlitFrom(ImageView::MakeSubView(decoded, 0, 0, w, h), kBlitNoScale);
    return true;
}

// Copies a rectangle of the current render target, or of the window when there is none, into level
// 0 of the CPU image. The device copy of this texture is unchanged until the next push.
void Texture2D::ReadPixels(int imageIndex, int x, int y, int width, int height, int destX, int destY, bool flipped,
                           bool recalculateMipMaps)
{
    GfxDevice& device = CurrentGfxDeviceOrNull();
    RenderTexture* active = RenderTexture::CurrentTarget();
    if (!device.IsInsideFrame() && active == nullptr)
        ErrorString("ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.");
    if (imageIndex < 0 || imageIndex >= m_ImageCount)
    {
        ErrorStringMsg("ReadPixels called on undefined image %d (valid values are 0 - %d", imageIndex,
                       m_ImageCount - 1);
        return;
    }
    const int kind = device.GetRenderer();
    const bool gles = kind == kGfxRendererGLES || kind == kGfxRendererGLES20 || kind == 11;
    if (m_TextureFormat != kTexFormatRGB24 && m_TextureFormat != kTexFormatARGB32 &&
        !(gles && m_TextureFormat == kTexFormatAlpha8))
    {
        ErrorString("Unsupported image format - the texture needs to be ARGB32 or RGB24");
        return;
    }
    ImageView view;
    if (!GetMipImageView(view, imageIndex, 0))
    {
        ErrorString("Unable to retrieve image reference");
        return;
    }
    // Without a render target the coordinates are relative to the camera's window rectangle, so
    // its origin is added to reach the frame buffer.
    if (active == nullptr)
    {
        float window[4];
        RenderTextureCameraWindowRect(window);
        x += int(window[0]);
        y += int(window[1]);
    }
    // Every side is clamped, the destination's too, so no read leaves the image.
    ClipRectToOrigin(x, y, width, height);
    ClipRectToOrigin(destX, destY, width, height);
    // For a 100-pixel-wide image and destX = 60, a width of 50 is cut to 40. A rectangle that lies
    // wholly outside ends up at 0 or less and nothing is read.
    width = std::min(width, m_Width - destX);
    height = std::min(height, m_Height - destY);
    if (width <= 0 || height <= 0)
        return;
    // The target describes the memory of the view itself, so the device writes directly into
    // m_Data without an intermediate buffer.
    ReadbackImage target;
    target.format = view.GetFormat();
    target.width = view.GetWidth();
    target.height = view.GetHeight();
    target.rowBytes = view.GetRowBytes();
    target.data = view.GetData();
    device.ReadBackImage(target, x, y, width, height, destX, destY);
    // Only the rectangle just written is turned over; the pixels around it keep their place.
    if (flipped)
        ImageView::MakeSubView(view, destX, destY, width, height).FlipVertical();
    if (recalculateMipMaps && m_MipMap)
        GenerateMipLevels();
}

// Replaces the storage and does not carry the old pixels over: the new image starts zeroed and
// always has a single image. After a refusal the texture is unchanged.
bool Texture2D::Resize(int width, int height, int format, bool hasMipMap)
{
    if (!m_IsReadable)
    {
        ErrorString("Texture is not readable.");
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        ErrorStringObject("Can't resize to a compressed texture format", this);
        return false;
    }
    return AllocateImage(width, height, format, hasMipMap ? kTextureCreateMipChain : 0, 1);
}

void Texture2D::QueueForUploadFromLoadingThread()
{
    UploadQueue& queue = GetUploadQueue();
    queue.mutex.Lock();
    // The texture is in the list before the wake-up is sent, so a thread that wakes finds it
    // there.
    queue.textures.push_back(this);
    queue.mutex.Unlock();
    // The main thread uploads it; on a phone the loading thread slept 1 ms
    // here to let it, which put 1 ms per texture on every level load.
    LoadingWakeup().Wake();
    std::this_thread::yield();
}

// Takes the waiting textures out of the queue and uploads them. The list is copied and cleared
// under the mutex, so textures queued later belong to the next batch.
void Texture2D::UploadQueuedTextures()
{
    UploadQueue& queue = GetUploadQueue();
    queue.mutex.Lock();
    dynamic_array<Texture2D*> textures(kMemTexture);
    textures.assign(queue.textures.begin(), queue.textures.end());
    queue.textures.clear();
    // The sum uses the size of one image per texture. Two 256x256 RGBA32 textures without mips
    // give 2 * 262144 = 524288, which does not exceed the threshold, so the mutex is released; one
    // of 512x512 gives 1048576 and keeps it.
    int64_t bytes = 0;
    for (Texture2D* texture : textures)
        bytes += texture->m_CompleteImageSize;
    // A large batch holds back the loading thread until it is on the device.
    queue.heldLock = bytes > kQueueLockThreshold;
    if (!queue.heldLock)
        queue.mutex.Unlock();
    // A texture may have no pixels, for example when its streamed block was rejected; skipping it
    // avoids an error from PushToDevice.
    for (Texture2D* texture : textures)
        if (texture->m_Data != nullptr)
            texture->PushToDevice(false);
    if (queue.heldLock)
        queue.mutex.Unlock();
}

int Texture2D::QueuedTextureCount()
{
    UploadQueue& queue = GetUploadQueue();
    // Waits while a large batch is being uploaded, because the mutex is held for that time.
    Mutex::AutoLock lock(queue.mutex);
    return int(queue.textures.size());
}

bool Texture2D::LastUploadHeldQueueLock()
{
    return GetUploadQueue().heldLock;
}

// Streams the pixel block that follows the fields. Reading depends on sizes, format, mip flag and
// image count having been read already, since they determine the expected length.
template <class TransferFunction>
void Texture2D::TransferImageData(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        transfer.TransferRawBytes("image data", 1);
        transfer.EndRawBytes();
    }
    else if constexpr (TransferFunction::IsReading())
    {
        uint32_t size = 0;
        transfer.TransferRawBytesCount(size);
        // The object may be reread in place, so the old pixels and device textures are dropped
        // before the new block arrives.
        FreeImage();
        DestroyDeviceTextures();
        // The block must be what the stored sizes call for (or empty, once the
        // CPU copy was freed): uploads read exactly that many bytes.
        int64_t expected = -1;
        // If a field is out of range, expected stays -1. No non-empty block can match that, and
        // the size functions are never called with such values.
        if (m_Width >= 0 && m_Height >= 0 && m_Width <= kMaxTextureSide && m_Height <= kMaxTextureSide &&
            IsValidTextureFormat(m_TextureFormat) && m_ImageCount >= 0 && m_ImageCount <= 6)
        {
            const int64_t image = m_MipMap ? TextureImageBytesFullChain(m_Width, m_Height, m_TextureFormat)
                                           : TextureImageBytes(m_Width, m_Height, m_TextureFormat);
            // The size of one image is computed from the fields and, when the block matches,
            // replaces the streamed m_CompleteImageSize, which LevelData uses as its stride.
            expected = image * m_ImageCount;
            if (size == uint64_t(expected) && size != 0)
                m_CompleteImageSize = int(image);
        }
        // One 4x4 RGBA32 image without mips calls for 64 bytes, so a block of 60 is rejected and
        // the texture keeps its size but has no pixels.
        if (size != 0 && int64_t(size) != expected)
        {
            ErrorStringObject(FormatToString("Texture '%s' holds %u bytes of image data where its size and format "
                                             "call for %lld; it is loaded without pixels",
                                             GetName(), size, (long long)expected)
                                  .c_str(),
                              this);
            transfer.TransferRawBytes(size, nullptr);
            m_CompleteImageSize = 0;
            // Here the fields themselves are unusable, so the texture becomes an empty 0x0 image
            // in a valid format for the code that follows.
            if (expected < 0)
            {
                m_Width = m_Height = 0;
                m_ImageCount = 0;
                m_TextureFormat = kTexFormatARGB32;
            }
        }
        else if (size != 0)
        {
            // The read fills every byte (its count was checked against the data left).
            m_Data = AllocateImageMemory(size, m_TextureFormat, false);
            transfer.TransferRawBytes(size, m_Data);
        }
        else
        {
            m_CompleteImageSize = 0;
            transfer.TransferRawBytes(0, nullptr);
        }
        if (m_TextureDimension != kTexDim2D && m_TextureDimension != kTexDimCUBE && m_TextureDimension != 1)
            m_TextureDimension = kTexDim2D;
        // The device size, texel size and power-of-two flag are not in the stream and have to be
        // derived again after each read, including one that brought no pixels.
        const int format = IsValidTextureFormat(m_TextureFormat) ? m_TextureFormat : kTexFormatARGB32;
        m_GLWidth = TextureGLSize(std::max(m_Width, 0), m_MipMap, format);
        m_GLHeight = TextureGLSize(std::max(m_Height, 0), m_MipMap, format);
        SetTexelSize(1.0f / float(std::max(m_GLWidth, 1)), 1.0f / float(std::max(m_GLHeight, 1)));
        UpdatePowerOfTwoFlag();
    }
    else if constexpr (TransferFunction::IsWriting())
    {
        // A texture whose CPU copy is gone writes a length of 0, which the reading side accepts as
        // a texture without pixels.
        const uint32_t size = m_Data != nullptr ? uint32_t(m_CompleteImageSize) * uint32_t(m_ImageCount) : 0;
        transfer.TransferRawBytesCount(size);
        transfer.TransferRawBytes(size, m_Data);
    }
}

template <class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The fields below hold no references to other objects, so a remapping pass has nothing to do
    // beyond the base class.
    if constexpr (TransferFunction::IsRemapping())
        return;
    else
    {
        // The order of these calls is the layout of the stream; moving one changes the data
        // format. The pixel block stays last because reading it needs the fields before it.
        transfer.Transfer(m_Width, "m_Width", 16);
        transfer.Transfer(m_Height, "m_Height", 16);
        transfer.Transfer(m_CompleteImageSize, "m_CompleteImageSize", 16);
        transfer.Transfer(m_TextureFormat, "m_TextureFormat", 1);
        transfer.Transfer(m_MipMap, "m_MipMap", 16);
        transfer.Transfer(m_IsReadable, "m_IsReadable", 0);
        transfer.Transfer(m_ReadAllowed, "m_ReadAllowed", 16);
        transfer.AlignField();
        transfer.Transfer(m_ImageCount, "m_ImageCount", 16);
        transfer.Transfer(m_TextureDimension, "m_TextureDimension", 1);
        transfer.Transfer(m_TextureSettings, "m_TextureSettings", 0);
        transfer.Transfer(m_LightmapFormat, "m_LightmapFormat", 0);
        transfer.Transfer(m_ColorSpace, "m_ColorSpace", 0);
        TransferImageData(transfer);
    }
}

// The template bodies are in this source file, so each transfer type used elsewhere needs an
// explicit instantiation here to link.
template void Texture2D::Transfer(StreamWriteTransfer&);
template void Texture2D::Transfer(StreamReadTransfer&);
template void Texture2D::Transfer(ReferenceRemapTransfer&);
template void Texture2D::Transfer(TypeTreeBuildTransfer&);

Texture2D* CreateTexture2DObject(AwakeFromLoadMode mode, MemLabelId label)
{
    return CreateTextureObject<Texture2D>(mode, label);
}
