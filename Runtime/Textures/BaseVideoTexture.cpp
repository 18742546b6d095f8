/*
 * Gives video textures a CPU frame buffer, a device texture to push it to, and one shared list
 * that constructors join and destructors leave. InitVideoBuffer fixes the sizes and uploads black;
 * after that UploadFrame pads whatever pixels the buffer holds and sends them to the device.
 * UpdateAll drives the list, clearing each texture's updated flag before a playing one's
 * UpdateFrame runs, and a successful upload sets it again.
 */
#include "Runtime/Textures/BaseVideoTexture.h"
#include <algorithm>
#include <vector>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
typedef std::vector<BaseVideoTexture*, stl_allocator<BaseVideoTexture*, kMemTextureId>> VideoTextureList;

// Made on the first call and held by pointer, so no static destructor takes the list away from
// textures destroyed late in the exit.
VideoTextureList& VideoTextures()
{
    static VideoTextureList* list = RAROD_NEW(VideoTextureList, kMemTexture);
    return *list;
}

// Doubles from 1 until value is reached: 640 gives 1024, 512 stays 512, and zero or less gives 1.
int NextPowerOfTwo(int value)
{
    int result = 1;
    while (result < value)
        result <<= 1;
    return result;
}

// Opaque black in ARGB32 byte order.
const uint32_t kClearPixel = 255;
const int kStackPixels = 499;
} // namespace

BaseVideoTexture::BaseVideoTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode)
{
    VideoTextures().push_back(this);
}

BaseVideoTexture::~BaseVideoTexture()
{
    ReleaseVideoBuffer();
    VideoTextureList& list = VideoTextures();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (GetTextureID() != 0)
        CurrentGfxDeviceOrNull().DestroyTexture(GetTextureID());
}

// An override needs a format of four bytes per pixel, because the strides and upload sizes here
// are computed with 4.
int BaseVideoTexture::GetBufferTextureFormat() const
{
    return kTexFormatARGB32;
}

bool BaseVideoTexture::CopyToImage(ImageView& destination, int) const
{
    if (m_ImageBuffer == nullptr || destination.GetData() == nullptr)
        return false;
    // The stride is the padded width, not the video width: a 640-wide video padded to 641 has rows
    // 2564 bytes apart, and the view leaves the padding column out.
    const ImageView frame(GetBufferTextureFormat(), m_VideoWidth, m_VideoHeight, m_PaddedWidth * 4, m_ImageBuffer);
    destination.BlitFrom(frame, kBlitNoScale);
    return true;
}

void BaseVideoTexture::InitVideoBuffer(int videoWidth, int videoHeight)
{
    // A second call (a new frame size) must not leak the old block.
    ReleaseVideoBuffer();
    m_VideoWidth = videoWidth;
    m_VideoHeight = videoHeight;
    if (NonPowerOfTwoSupported(false))
    {
        m_TextureWidth = videoWidth;
        m_TextureHeight = videoHeight;
    }
    else
    {
        m_TextureWidth = NextPowerOfTwo(videoWidth);
        m_TextureHeight = NextPowerOfTwo(videoHeight);
    }
    // One spare column and row where the texture has room: 640x480 in a 1024x512 texture pads to
    // 641x481, while a texture of exactly the video's size gets none.
    m_PaddedWidth = std::min(videoWidth + 1, m_TextureWidth);
    m_PaddedHeight = std::min(videoHeight + 1, m_TextureHeight);

    GfxDevice& device = CurrentGfxDeviceOrNull();
    if (m_IsReadable)
    {
        // Counted in 64 bits with one extra row; the limit keeps the byte size under 4 GiB. A
        // refused size leaves the buffer null, so UploadFrame pushes nothing.
        const int64_t pixels = int64_t(m_PaddedWidth) * int64_t(m_PaddedHeight + 1);
        if (pixels < 0 || pixels >= (int64_t(1) << 30))
        {
            ErrorString("integer overflow in multiplication");
            return;
        }
        uint32_t* block = static_cast<uint32_t*>(
            RAROD_MALLOC_ALIGNED(GetMemoryLabel(), size_t(pixels) * 4, 16));
        // The picture starts one row into the block. ReleaseVideoBuffer steps back by the same
        // m_PaddedWidth, which is why the old buffer is released before the sizes change.
        m_ImageBuffer = block + m_PaddedWidth;
        std::fill(m_ImageBuffer, m_ImageBuffer + size_t(m_PaddedWidth) * m_PaddedHeight, kClearPixel);

        // The whole texture is filled once, since later uploads cover just the padded region. A
        // 16x16 texture (256 pixels) uses the stack array; 32x16 (512) goes to the heap.
        const size_t texturePixels = size_t(m_TextureWidth) * size_t(m_TextureHeight);
        uint32_t onStack[kStackPixels];
        uint32_t* first = texturePixels <= kStackPixels
                              ? onStack
                              : static_cast<uint32_t*>(RAROD_MALLOC(kMemTextureTemp, texturePixels * 4));
        std::fill(first, first + texturePixels, kClearPixel);
        device.PushTexture2D(GetTextureID(), kTexDim2D, first, int(texturePixels * 4), m_TextureWidth,
                             m_TextureHeight, GetBufferTextureFormat(), 1, 0, 0, 0, GetActiveColorSpace());
        if (first != onStack)
            RAROD_FREE(kMemTextureTemp, first);
        m_DidUpdateThisFrame = true;
    }
    device.ApplyTextureSampling(GetTextureID(), 2, 1, 1, 1, false, GetActiveColorSpace());
    // The share of the texture the picture covers: 640x480 in 1024x512 gives 0.625 and 0.9375.
    SetUVScale(float(m_VideoWidth) / float(m_TextureWidth), float(m_VideoHeight) / float(m_TextureHeight));
    PropagateUVScale();
}

void BaseVideoTexture::ReleaseVideoBuffer()
{
    if (m_ImageBuffer == nullptr)
        return;
    RAROD_FREE(GetMemoryLabel(), m_ImageBuffer - m_PaddedWidth);
    m_ImageBuffer = nullptr;
}

void BaseVideoTexture::UploadFrame()
{
    if (m_ImageBuffer != nullptr)
    {
        // Repeat the last row and column into the padding so bilinear
        // filtering at the picture's edge reads no stale pixels.
        if (m_VideoHeight < m_PaddedHeight && m_PaddedHeight > 1)
            std::copy(m_ImageBuffer + size_t(m_VideoHeight - 1) * m_PaddedWidth,
                      m_ImageBuffer + size_t(m_VideoHeight) * m_PaddedWidth,
                      m_ImageBuffer + size_t(m_VideoHeight) * m_PaddedWidth);
        // Runs after the row copy and over the padded height, so the corner pixel is filled too.
        if (m_VideoWidth < m_PaddedWidth && m_PaddedWidth > 1)
            for (int y = 0; y < m_PaddedHeight; ++y)
            {
                uint32_t* row = m_ImageBuffer + size_t(y) * m_PaddedWidth;
                row[m_VideoWidth] = row[m_VideoWidth - 1];
            }
        CurrentGfxDeviceOrNull().PushTexture2DRegion(GetTextureID(), m_ImageBuffer,
                                                     m_PaddedWidth * m_PaddedHeight * 4, 0, 0, 0, m_PaddedWidth,
                                                     m_PaddedHeight, GetBufferTextureFormat(), GetActiveColorSpace());
        m_DidUpdateThisFrame = true;
    }
    else if (!m_IsReadable)
        m_DidUpdateThisFrame = true; // frames reach the GPU by another path
}

void BaseVideoTexture::UpdateAll()
{
    // A texture may be destroyed from its update; walk a copy.
    VideoTextureList textures = VideoTextures();
    for (BaseVideoTexture* texture : textures)
    {
        // The live list is looked up again for each entry, as an earlier update may have destroyed
        // this one; textures created during the walk wait for the next call.
        VideoTextureList& live = VideoTextures();
        if (std::find(live.begin(), live.end(), texture) == live.end())
            continue;
        texture->m_DidUpdateThisFrame = false;
        if (texture->IsPlaying())
            texture->UpdateFrame();
    }
}

void BaseVideoTexture::PauseAll()
{
    VideoTextureList textures = VideoTextures();
    for (BaseVideoTexture* texture : textures)
        texture->Pause();
}

void BaseVideoTexture::StopAll()
{
    VideoTextureList textures = VideoTextures();
    for (BaseVideoTexture* texture : textures)
    {
        texture->Stop();
        // Both device calls are empty in the base class, so they matter for subclasses that
        // override them.
        texture->ReleaseFromDevice(false);
        texture->ReuploadToDevice();
    }
}

int BaseVideoTexture::Count()
{
    return int(VideoTextures().size());
}
