#include "Runtime/Images/ImageFiles.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"

#define P_W 255, 255, 255
#define P_R 255, 0, 0
const uint8_t kImagePlaceholderRGB24[192] = {
    P_W, P_W, P_W, P_R, P_R, P_W, P_W, P_W, // row 0 (bottom)
    P_W, P_W, P_W, P_R, P_R, P_W, P_W, P_W, //
    P_W, P_W, P_W, P_W, P_W, P_W, P_W, P_W, //
    P_W, P_W, P_W, P_R, P_R, P_W, P_W, P_W, //
    P_W, P_W, P_W, P_W, P_R, P_R, P_W, P_W, //
    P_W, P_R, P_R, P_W, P_W, P_R, P_R, P_W, //
    P_W, P_R, P_R, P_W, P_W, P_R, P_R, P_W, //
    P_W, P_W, P_R, P_R, P_R, P_R, P_W, P_W, // row 7 (top)
};
#undef P_W
#undef P_R

void JPEGInitErrors(jpeg_decompress_struct& decoder, JPEGErrorManager& errors, bool quiet)
{
    JPEGInitCheckedErrors(decoder, errors, quiet ? &JPEGQuietMessage : &JPEGOutputMessage);
}

void JPEGOutputMessage(j_common_ptr decoder)
{
    // Every file is offered to the JPEG decoder first: one that is no JPEG
    // at all (a PNG) is no news.
    if (decoder->err->msg_code == JERR_NO_SOI)
        return;
    char text[JMSG_LENGTH_MAX];
    (*decoder->err->format_message)(decoder, text);
    LogString(FormatToString("JPEG: %s", text).c_str());
}

void PNGWriteToArray(png_structp png, png_bytep bytes, png_size_t count)
{
    dynamic_array<uint8_t>* out = static_cast<dynamic_array<uint8_t>*>(png_get_io_ptr(png));
    const size_t used = out->size();
    if (used + count > out->capacity())
        out->reserve(std::max(used + count, out->capacity() * 2));
    out->resize_uninitialized(used + count);
    std::memcpy(out->data() + used, bytes, count);
}

void PNGFlushNothing(png_structp)
{
}

namespace
{
// Everything the encoder owns, freed whichever way it ends.
struct PNGWriteState
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep* rows = nullptr;
    ~PNGWriteState()
    {
        delete[] rows;
        if (png != nullptr)
            png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    }
};

// The libpng part; a library error jumps back here, so nothing in this frame
// has a destructor.
bool WritePNGRows(PNGWriteState& state, const ImageView& image, bool rgb, dynamic_array<uint8_t>& bytes)
{
    if (setjmp(png_jmpbuf(state.png)))
        return false;
    png_set_write_fn(state.png, &bytes, &PNGWriteToArray, &PNGFlushNothing);
    png_set_compression_level(state.png, 1);
    // One filter for every row, the one above: libpng's own choice tries all
    // five on each row, which doubles the encoding time of a frame for files
    // a few percent smaller.
    png_set_filter(state.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_IHDR(state.png, state.info, png_uint_32(image.GetWidth()), png_uint_32(image.GetHeight()), 8,
                 rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(state.png, state.info);
    for (int row = 0; row < image.GetHeight(); ++row)
        state.rows[row] = image.GetRowPtr(image.GetHeight() - 1 - row);
    png_write_image(state.png, state.rows);
    png_write_end(state.png, state.info);
    return true;
}
} // namespace

bool EncodeImageAsPNG(const ImageView& view, dynamic_array<uint8_t>& bytes)
{
    if (view.GetWidth() < 1 || view.GetHeight() < 1 || view.GetData() == nullptr)
        return false;
    PNGWriteState state;
    state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (state.png == nullptr)
        return false;
    state.info = png_create_info_struct(state.png);
    if (state.info == nullptr)
        return false;
    bytes.reserve(4096);
    const bool rgb = view.GetFormat() == kTexFormatRGB24 || view.GetFormat() == kTexFormatRGB565;
    PixelImage image(view.GetWidth(), view.GetHeight(), rgb ? kTexFormatRGB24 : kTexFormatRGBA32);
    image.BlitFrom(view, kBlitNoScale);
    state.rows = new png_bytep[size_t(view.GetHeight())];
    if (!WritePNGRows(state, image, rgb, bytes))
        return false;
    return !bytes.empty();
}

bool WriteImageAsPNGFile(const ImageView& view, const std::string& path)
{
    dynamic_array<uint8_t> bytes(kMemTexture);
    if (!EncodeImageAsPNG(view, bytes))
        return false;
    return WriteBufferToFile(bytes.data(), bytes.size(), path);
}
