/*
 * Turns JPEG or PNG bytes into a texture's pixels. DecodeImageFile tries JPEG, then PNG, then
 * falls back to a placeholder image, and finally rebuilds the mips and uploads. Both decoders
 * reuse the texture's storage when size and format already match, and store rows bottom up.
 * Library errors leave by longjmp, so whatever needs freeing belongs to an outer frame: the
 * decoder states to the IntoTexture functions, the temporary buffer to the caller that passed the
 * pointer.
 */
#include "Runtime/Textures/ImageDecoding.h"
#include <cstring>
#include <new>
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/Images/ImageFiles.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Textures/Texture2D.h"

static_assert(kMaxImageFileSide == kMaxTextureSide, "decoders refuse what a texture cannot hold");

namespace
{
bool IsDXTFormat(int format)
{
    return format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
}

// Makes the texture width x height of the format unless it already is;
// false when the allocation is refused.
bool PrepareTexture(Texture2D& texture, int width, int height, int format, bool reallocate)
{
    if (!reallocate && texture.GetImageData() != nullptr)
        return true;
    // The new image keeps the texture's own choice of mips; the file has no say in it.
    return texture.AllocateImage(width, height, format, texture.HasMipLevels() ? kTextureCreateMipChain : 0, 1);
}

// The RGBA32 buffer of the compressed branch (its content serves nothing).
uint8_t* NewTemporaryBuffer(const Texture2D& texture, int width, int height)
{
    const int bytes = texture.HasMipLevels() ? TextureImageBytesFullChain(width, height, kTexFormatRGBA32)
                                             : TextureImageBytes(width, height, kTexFormatRGBA32);
    // A size of 0 or less means there is nothing to allocate, and the callers treat null as a
    // failed decode.
    if (bytes <= 0)
        return nullptr;
    return new (std::nothrow) uint8_t[size_t(bytes)];
}

// The texture's level-0 view, when it is exactly the header's size.
bool DestinationView(const Texture2D& texture, int width, int height, int format, ImageView& view)
{
    // The row loops write by the file's width and height, so a view of another shape would be
    // overrun.
    return texture.GetMipImageView(view, 0, 0) && view.GetWidth() == width && view.GetHeight() == height &&
           view.GetFormat() == format;
}

// The libjpeg part; an error jumps back into this frame, which holds nothing
// with a destructor.
bool DecodeJPEG(JPEGDecoder& state, Texture2D& texture, const uint8_t* bytes, size_t length, bool compress,
                uint8_t** temporaryOut, const ImageBudget& budget)
{
    // Has to be set before Begin, as the first library call can already fail and jump here.
    if (setjmp(state.errors.jump))
        return false;
    state.Begin(bytes, length, budget);
    jpeg_start_decompress(&state.decoder);
    const int width = int(state.decoder.output_width);
    const int height = int(state.decoder.output_height);
    const int components = state.decoder.output_components;
    const uint64_t rowBytes = uint64_t(state.decoder.output_width) * uint64_t(components);
    // Worked out in 64 bits, so a huge width times the components cannot wrap before the
    // comparison.
    if (rowBytes > uint64_t(INT32_MAX))
        return false;
    // One row from the decoder's image pool; it is released with the decoder and needs no delete
    // here.
    JSAMPARRAY row = (*state.decoder.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&state.decoder), JPOOL_IMAGE,
                                                        JDIMENSION(rowBytes), 1);
    // Only grey and three-component output is copied below; four-component files end here and go
    // on to the PNG attempt.
    if (components != 1 && components != 3)
        return false;
    const int format = compress ? kTexFormatDXT1 : kTexFormatRGB24;
    const bool reallocate = width != texture.GetImageWidth() || height != texture.GetImageHeight() ||
                            format != texture.GetTextureFormat();
    if (!PrepareTexture(texture, width, height, format, reallocate))
        return false;
    ImageView view;
    if (compress)
    {
        *temporaryOut = NewTemporaryBuffer(texture, width, height);
        if (*temporaryOut == nullptr)
            return false;
    }
    else if (!DestinationView(texture, width, height, format, view))
        return false;
    while (state.decoder.output_scanline < state.decoder.output_height)
    {
        // Taken before the read, because reading moves output_scanline on.
        const int k = int(state.decoder.output_scanline);
        jpeg_read_scanlines(&state.decoder, row, 1);
        if (compress)
            continue;
        // Files store the top row first and the texture the bottom row first: with height 3, file
        // row 0 goes to row 2.
        uint8_t* out = view.GetRowPtr(height - 1 - k);
        const uint8_t* in = row[0];
        if (components == 1)
            for (int x = 0; x < width; ++x)
                out[x * 3] = out[x * 3 + 1] = out[x * 3 + 2] = in[x];
        else
            std::memcpy(out, in, size_t(width) * 3); // libjpeg-turbo gives red, green, blue
    }
    // Valid only after all rows have been read; libjpeg raises an error when it is called too
    // early.
    jpeg_finish_decompress(&state.decoder);
    return true;
}

// Owns the array of row pointers, not the rows. The destructor runs in the caller's frame, so the
// array is freed after an error jump too.
struct PNGState
{
    PNGReadState read;
    png_bytep* rows = nullptr;
    ~PNGState() { delete[] rows; }
};

bool DecodePNG(PNGState& state, Texture2D& texture, bool compress, uint8_t** temporaryOut)
{
    png_structp png = state.read.png;
    png_infop info = state.read.info;
    // Errors from the calls below land here, including png_error from this function.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    // Checked before the sizes are converted to int and used for allocations.
    if (!PNGHeaderFits(state.read))
        return false;
    const int width = int(png_get_image_width(png, info));
    const int height = int(png_get_image_height(png, info));
    PNGAskForARGB(state.read, !compress);
    double gamma = 0.0;
    // Gamma is corrected only when the file states its own; it must be set up before
    // png_read_update_info.
    if (png_get_gAMA(png, info, &gamma))
        png_set_gamma(png, 2.0, gamma);
    const int passes = png_set_interlace_handling(png);
    // Makes the row size reported below reflect the conversions requested above.
    png_read_update_info(png, info);

    const int format = compress ? kTexFormatDXT5 : kTexFormatARGB32;
    // Four bytes a pixel is what the rows below are sized for.
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        return false;
    const bool reallocate = width != texture.GetImageWidth() || height != texture.GetImageHeight() ||
                            texture.GetTextureFormat() != kTexFormatARGB32;
    if (!PrepareTexture(texture, width, height, format, reallocate))
        return false;
    state.rows = new (std::nothrow) png_bytep[size_t(height)];
    if (state.rows == nullptr)
        return false;
    if (compress)
    {
        *temporaryOut = NewTemporaryBuffer(texture, width, height);
        // Jumps back to the setjmp above, so the function returns false.
        if (*temporaryOut == nullptr)
            png_error(png, "image too large");
        // Rows are laid out in reverse: for 4 x 3 pixels, file row 0 starts at byte 2 * 4 * 4 =
        // 32.
        for (int y = 0; y < height; ++y)
            state.rows[y] = *temporaryOut + size_t(height - 1 - y) * size_t(width) * 4;
    }
    else
    {
        ImageView view;
        if (!DestinationView(texture, width, height, format, view))
            return false;
        for (int y = 0; y < height; ++y)
            state.rows[y] = view.GetRowPtr(height - 1 - y);
    }
    // An interlaced file needs several passes over the same rows, each adding pixels to what the
    // earlier ones left.
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(png, state.rows, nullptr, png_uint_32(height));
    // Reads to the end of the file, so damage after the pixels also makes the decode fail.
    png_read_end(png, nullptr);
    return true;
}
} // namespace

bool DecodeJPEGIntoTexture(Texture2D& texture, const uint8_t* bytes, size_t length, bool compress,
                           uint8_t** temporaryOut, const ImageBudget& budget)
{
    // The decoder lives in this frame, which the jump does not skip, so its destructor runs on
    // success and on error.
    JPEGDecoder state(false);
    return DecodeJPEG(state, texture, bytes, length, compress, temporaryOut, budget);
}

bool DecodePNGIntoTexture(Texture2D& texture, const uint8_t* bytes, size_t length, bool compress,
                          uint8_t** temporaryOut, const ImageBudget& budget)
{
    PNGState state;
    if (!PNGBeginRead(state.read, bytes, length, budget))
        return false;
    return DecodePNG(state, texture, compress, temporaryOut);
}

// Returns true for the placeholder as well; usedPlaceholder is how a caller tells a failed decode
// from a good one.
bool DecodeImageFile(Texture2D& texture, const uint8_t* bytes, size_t length, bool compressRequest,
                     int markNonReadable, bool* usedPlaceholder, const ImageBudget& budget)
{
    const int dxt = kTexFormatDXT1;
    const bool compress = compressRequest && GetGfxDeviceCaps().supportsTextureFormat[dxt];
    uint8_t* temporary = nullptr;
    bool placeholder = false;
    if (!DecodeJPEGIntoTexture(texture, bytes, length, compress, &temporary, budget))
    {
        // The failed attempt may have left a buffer. It is freed before the pointer is reused, and
        // the null keeps the delete further down from freeing it twice.
        delete[] temporary;
        temporary = nullptr;
        if (!DecodePNGIntoTexture(texture, bytes, length, compress, &temporary, budget))
        {
            placeholder = true;
            // An 8 x 8 RGB24 image without mips has 8 * 8 * 3 = 192 bytes; the placeholder table
            // must not be larger.
            if (texture.AllocateImage(8, 8, kTexFormatRGB24, 0, 1))
                std::memcpy(texture.GetImageData(), kImagePlaceholderRGB24, sizeof(kImagePlaceholderRGB24));
        }
    }
    if (usedPlaceholder != nullptr)
        *usedPlaceholder = placeholder;
    delete[] temporary;
    // A texture in a DXT format returns false here, before the mark and the upload.
    if (IsDXTFormat(texture.GetTextureFormat()))
        return false;
    // Only the value 1 sets the mark, and it is set before the upload runs.
    if (markNonReadable == 1)
        texture.MarkNoLongerReadable();
    texture.RebuildMipsAndUpload();
    return true;
}
