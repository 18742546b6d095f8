#include "Runtime/Textures/ImageDecoding.h"
#include <cstring>
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/Images/ImageFiles.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Textures/Texture2D.h"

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
    return texture.AllocateImage(width, height, format, texture.HasMipLevels() ? kTextureCreateMipChain : 0, 1);
}

// The RGBA32 buffer of the compressed branch (its content serves nothing).
uint8_t* NewTemporaryBuffer(const Texture2D& texture, int width, int height)
{
    const int bytes = texture.HasMipLevels() ? TextureImageBytesFullChain(width, height, kTexFormatRGBA32)
                                             : TextureImageBytes(width, height, kTexFormatRGBA32);
    if (bytes <= 0)
        return nullptr;
    return new uint8_t[size_t(bytes)];
}

// The texture's level-0 view, when it is exactly the header's size.
bool DestinationView(const Texture2D& texture, int width, int height, int format, ImageView& view)
{
    return texture.GetMipImageView(view, 0, 0) && view.GetWidth() == width && view.GetHeight() == height &&
           view.GetFormat() == format;
}

struct JPEGState
{
    jpeg_decompress_struct decoder;
    JPEGErrorManager errors;
    bool created = false;
};

// The libjpeg part; an error jumps back into this frame, which holds nothing
// with a destructor.
bool DecodeJPEG(JPEGState& state, Texture2D& texture, const uint8_t* bytes, size_t length, bool compress,
                uint8_t** temporaryOut)
{
    if (setjmp(state.errors.jump))
        return false;
    jpeg_create_decompress(&state.decoder);
    state.created = true;
    JPEGSetMemorySource(&state.decoder, bytes, length);
    jpeg_read_header(&state.decoder, TRUE);
    jpeg_start_decompress(&state.decoder);
    const int width = int(state.decoder.output_width);
    const int height = int(state.decoder.output_height);
    const int components = state.decoder.output_components;
    const uint64_t rowBytes = uint64_t(state.decoder.output_width) * uint64_t(components);
    if (rowBytes > uint64_t(INT32_MAX))
        return false;
    JSAMPARRAY row = (*state.decoder.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&state.decoder), JPOOL_IMAGE,
                                                        JDIMENSION(rowBytes), 1);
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
        const int k = int(state.decoder.output_scanline);
        jpeg_read_scanlines(&state.decoder, row, 1);
        if (compress)
            continue;
        uint8_t* out = view.GetRowPtr(height - 1 - k);
        const uint8_t* in = row[0];
        if (components == 1)
            for (int x = 0; x < width; ++x)
                out[x * 3] = out[x * 3 + 1] = out[x * 3 + 2] = in[x];
        else
            std::memcpy(out, in, size_t(width) * 3); // libjpeg-turbo gives red, green, blue
    }
    jpeg_finish_decompress(&state.decoder);
    return true;
}

struct PNGState
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep* rows = nullptr;
    ~PNGState()
    {
        delete[] rows;
        if (png != nullptr)
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }
};

bool DecodePNG(PNGState& state, PNGMemoryReader& reader, Texture2D& texture, bool compress, uint8_t** temporaryOut)
{
    if (setjmp(png_jmpbuf(state.png)))
        return false;
    png_set_read_fn(state.png, &reader, &PNGReadFromMemory);
    png_read_info(state.png, state.info);
    png_uint_32 width32 = 0, height32 = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(state.png, state.info, &width32, &height32, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    png_set_strip_16(state.png);
    png_set_packing(state.png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(state.png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0 && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(state.png);
    if (png_get_valid(state.png, state.info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(state.png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(state.png);
    if (!compress)
        png_set_swap_alpha(state.png);
    png_set_filler(state.png, 0xFF, PNG_FILLER_BEFORE);
    double gamma = 0.0;
    if (png_get_gAMA(state.png, state.info, &gamma))
        png_set_gamma(state.png, 2.0, gamma);
    const int passes = png_set_interlace_handling(state.png);
    png_read_update_info(state.png, state.info);

    const int width = int(width32);
    const int height = int(height32);
    const int format = compress ? kTexFormatDXT5 : kTexFormatARGB32;
    // Four bytes a pixel is what the rows below are sized for.
    if (png_get_rowbytes(state.png, state.info) != size_t(width) * 4)
        return false;
    const bool reallocate = width != texture.GetImageWidth() || height != texture.GetImageHeight() ||
                            texture.GetTextureFormat() != kTexFormatARGB32;
    if (!PrepareTexture(texture, width, height, format, reallocate))
        return false;
    state.rows = new png_bytep[size_t(height)];
    if (compress)
    {
        *temporaryOut = NewTemporaryBuffer(texture, width, height);
        if (*temporaryOut == nullptr)
            png_error(state.png, "image too large");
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
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(state.png, state.rows, nullptr, png_uint_32(height));
    png_read_end(state.png, nullptr);
    return true;
}
} // namespace

bool DecodeJPEGIntoTexture(Texture2D& texture, const uint8_t* bytes, size_t length, bool compress,
                           uint8_t** temporaryOut)
{
    JPEGState state;
    state.decoder.err = jpeg_std_error(&state.errors.pub);
    state.errors.pub.error_exit = &JPEGErrorExit;
    state.errors.pub.output_message = &JPEGOutputMessage;
    const bool ok = DecodeJPEG(state, texture, bytes, length, compress, temporaryOut);
    if (state.created)
        jpeg_destroy_decompress(&state.decoder);
    return ok;
}

bool DecodePNGIntoTexture(Texture2D& texture, const uint8_t* bytes, size_t length, bool compress,
                          uint8_t** temporaryOut)
{
    if (!HasPNGSignature(bytes, length))
        return false;
    PNGState state;
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, &PNGWarningIgnore);
    if (state.png == nullptr)
        return false;
    state.info = png_create_info_struct(state.png);
    if (state.info == nullptr)
        return false;
    PNGMemoryReader reader = {bytes, length};
    return DecodePNG(state, reader, texture, compress, temporaryOut);
}

bool DecodeImageFile(Texture2D& texture, const uint8_t* bytes, size_t length, bool compressRequest,
                     int markNonReadable, bool* usedPlaceholder)
{
    const int dxt = kTexFormatDXT1;
    const bool compress = compressRequest && GetGfxDeviceCaps().supportsTextureFormat[dxt];
    uint8_t* temporary = nullptr;
    bool placeholder = false;
    if (!DecodeJPEGIntoTexture(texture, bytes, length, compress, &temporary))
    {
        delete[] temporary;
        temporary = nullptr;
        if (!DecodePNGIntoTexture(texture, bytes, length, compress, &temporary))
        {
            placeholder = true;
            if (texture.AllocateImage(8, 8, kTexFormatRGB24, 0, 1))
                std::memcpy(texture.GetImageData(), kImagePlaceholderRGB24, sizeof(kImagePlaceholderRGB24));
        }
    }
    if (usedPlaceholder != nullptr)
        *usedPlaceholder = placeholder;
    delete[] temporary;
    if (IsDXTFormat(texture.GetTextureFormat()))
        return false;
    if (markNonReadable == 1)
        texture.MarkNoLongerReadable();
    texture.RebuildMipsAndUpload();
    return true;
}
