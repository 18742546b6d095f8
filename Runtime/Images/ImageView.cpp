/*
 * Describes pixel rows by pointer, format, size and row stride, and hands copying, scaling and
 * flipping to the blitter. The constructor decides whether a view has data, and later operations
 * test that pointer before touching rows. The owning image uses the same fields but allocates and
 * frees the rows itself, so a view of its rows dangles once it is destroyed or reformatted into a
 * new buffer.
 */
#include "Runtime/Images/ImageView.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Images/TextureFormat.h"

namespace
{
BlitImage BlitImageOf(const ImageView& view)
{
    BlitImage image;
    image.Init(view, PixelFormatForTextureFormat(view.GetFormat()));
    return image;
}
} // namespace

ImageView::ImageView(int format, int width, int height, int rowBytes, void* data)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes)
{
    if (data != nullptr && width >= 1 && height >= 1 && IsBlitterAddressableTextureFormat(format))
        m_Data = static_cast<uint8_t*>(data);
}

// The result shares the source's memory and keeps its row stride. In a source 10 wide, x = 8 with
// width 5 yields 2 columns; x = -2 with width 5 starts at 0 and still yields 5, as clamping the
// origin does not shorten the size.
ImageView ImageView::MakeSubView(const ImageView& source, int x, int y, int width, int height)
{
    if (source.m_Data == nullptr)
        return ImageView(source.m_Format, 0, 0, source.m_RowBytes, nullptr);
    const int cx = std::clamp(x, 0, source.m_Width);
    const int cy = std::clamp(y, 0, source.m_Height);
    const int w = int(std::max<int64_t>(0, std::min<int64_t>(int64_t(cx) + width, source.m_Width) - cx));
    const int h = int(std::max<int64_t>(0, std::min<int64_t>(int64_t(cy) + height, source.m_Height) - cy));
    uint8_t* origin = source.GetRowPtr(cy) + intptr_t(cx) * TextureBytesPerPixel(source.m_Format);
    return ImageView(source.m_Format, w, h, source.m_RowBytes, origin);
}

void ImageView::BlitFrom(const ImageView& source, int mode) const
{
    if (m_Data == nullptr || source.m_Data == nullptr)
        return;
    Blit(BlitImageOf(*this), BlitImageOf(source), mode);
}

void ImageView::FlipVertical() const
{
    if (m_Data == nullptr)
        return;
    FlipImageRows(BlitImageOf(*this));
}

void ImageView::PadFromEdges(int usedWidth, int usedHeight) const
{
    const int bpp = TextureBytesPerPixel(m_Format);
    // Nothing to repeat from an empty rectangle.
    if (m_Data == nullptr || bpp == 0 || usedWidth < 1 || usedHeight < 1)
        return;
    usedWidth = std::min(usedWidth, m_Width);
    usedHeight = std::min(usedHeight, m_Height);
    // Columns go first: the last used row is then complete to the right edge, and copying it
    // upwards also fills the corner.
    for (int y = 0; y < usedHeight; ++y)
    {
        uint8_t* row = GetRowPtr(y);
        const uint8_t* edge = row + intptr_t(usedWidth - 1) * bpp;
        for (int x = usedWidth; x < m_Width; ++x)
            memcpy(row + intptr_t(x) * bpp, edge, bpp);
    }
    const uint8_t* last = GetRowPtr(usedHeight - 1);
    for (int y = usedHeight; y < m_Height; ++y)
        memcpy(GetRowPtr(y), last, size_t(m_Width) * bpp);
}

// Static because it runs while the base class is still being constructed.
uint8_t* PixelImage::Allocate(int width, int height, int format)
{
    if (width < 1 || height < 1 || !IsBlitterAddressableTextureFormat(format))
        return nullptr;
    const size_t bytes = size_t(width) * size_t(height) * TextureBytesPerPixel(format) + ImageAllocationExtraBytes();
    return static_cast<uint8_t*>(RAROD_MALLOC_ALIGNED(kMemTexture, bytes, 16));
}

PixelImage::PixelImage(int width, int height, int format)
    : ImageView(format, width, height, TextureRowBytes(width, format), Allocate(width, height, format))
{
}

PixelImage::~PixelImage()
{
    if (m_Data != nullptr)
        RAROD_FREE(kMemTexture, m_Data);
}

void PixelImage::Reformat(int width, int height, int format, int mode)
{
    if (width == m_Width && height == m_Height && format == m_Format)
        return;
    // A plain view, so leaving this function does not free the new buffer.
    const ImageView replacement(format, width, height, TextureRowBytes(width, format), Allocate(width, height, format));
    replacement.BlitFrom(*this, mode);
    // Freed only after the blit, which still reads the old rows.
    if (m_Data != nullptr)
        RAROD_FREE(kMemTexture, m_Data);
    // Assigns just the base part, handing the new buffer to this image; a refused size or format
    // leaves it without data.
    static_cast<ImageView&>(*this) = replacement;
}
