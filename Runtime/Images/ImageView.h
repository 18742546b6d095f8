#pragma once
// Image buffers: a view of pixel rows owned elsewhere, and an image that owns
// its rows. Row 0 is the bottom row of the picture. A view carries data only
// for blitter-addressable formats with both sizes at least 1; a view of any
// other format keeps its sizes and has no data.
#include <cstdint>

#include "Runtime/Images/Blitter.h"

class ImageView
{
public:
    ImageView() = default;
    ImageView(int format, int width, int height, int rowBytes, void* data);

    // A view on the rectangle of `source` that lies inside it. The origin is
    // clamped into the view; the size is cut where the rectangle passes the
    // right or top edge.
    static ImageView MakeSubView(const ImageView& source, int x, int y, int width, int height);

    // Copies `source` into this view, converting formats: kBlitNoScale copies
    // the overlapping area from row 0 and column 0, kBlitNearest and
    // kBlitBilinear scale to this view's size. Nothing happens when either
    // view has no data.
    void BlitFrom(const ImageView& source, int mode = kBlitNoScale) const;
    // Mirrors the rows in place.
    void FlipVertical() const;
    // After a smaller image was copied into the corner at row 0, column 0:
    // fills the rest of the view from the used rectangle's last column and row.
    void PadFromEdges(int usedWidth, int usedHeight) const;

    int GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetData() const { return m_Data; }
    uint8_t* GetRowPtr(int y) const { return m_Data + intptr_t(y) * m_RowBytes; }

protected:
    int m_Format = 0;
    int m_Width = 0;
    int m_Height = 0;
    int m_RowBytes = 0;
    uint8_t* m_Data = nullptr;
};

// An image view that owns its rows: width x height x bytes per pixel, plus
// ImageAllocationExtraBytes, 16-byte aligned, under the texture label. Nothing
// is allocated for a format that is not addressable or a size below 1.
class PixelImage : public ImageView
{
public:
    PixelImage() = default;
    PixelImage(int width, int height, int format);
    ~PixelImage();
    PixelImage(const PixelImage&) = delete;
    PixelImage& operator=(const PixelImage&) = delete;

    // When a size or the format differs: a new buffer, the old content blitted
    // into it with `mode`, the old buffer freed.
    void Reformat(int width, int height, int format, int mode);

private:
    static uint8_t* Allocate(int width, int height, int format);
};
