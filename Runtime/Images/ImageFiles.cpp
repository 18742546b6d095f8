#include "Runtime/Images/ImageFiles.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The source manager followed by the two bytes of a substitute end-of-image marker.
struct JPEGMemorySource
{
    jpeg_source_mgr pub;
    JOCTET endOfImage[2];
};
} // namespace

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

void JPEGErrorExit(j_common_ptr decoder)
{
    (*decoder->err->output_message)(decoder);
    JPEGErrorManager* manager = reinterpret_cast<JPEGErrorManager*>(decoder->err);
    longjmp(manager->jump, 1);
}

void JPEGOutputMessage(j_common_ptr decoder)
{
    char text[JMSG_LENGTH_MAX];
    (*decoder->err->format_message)(decoder, text);
    LogString(FormatToString("JPEG: %s", text).c_str());
}

void JPEGMemoryInitSource(j_decompress_ptr)
{
}

void JPEGMemoryTermSource(j_decompress_ptr)
{
}

boolean JPEGMemoryFillInputBuffer(j_decompress_ptr decoder)
{
    JPEGMemorySource* source = reinterpret_cast<JPEGMemorySource*>(decoder->src);
    WARNMS(decoder, JWRN_JPEG_EOF);
    source->endOfImage[0] = JOCTET(0xFF);
    source->endOfImage[1] = JOCTET(JPEG_EOI);
    source->pub.next_input_byte = source->endOfImage;
    source->pub.bytes_in_buffer = 2;
    return TRUE;
}

void JPEGMemorySkipInputData(j_decompress_ptr decoder, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = decoder->src;
    while (count > long(source->bytes_in_buffer))
    {
        count -= long(source->bytes_in_buffer);
        (*source->fill_input_buffer)(decoder);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= size_t(count);
}

void JPEGSetMemorySource(j_decompress_ptr decoder, const uint8_t* bytes, size_t length)
{
    if (decoder->src == nullptr)
        decoder->src = static_cast<jpeg_source_mgr*>((*decoder->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(decoder), JPOOL_PERMANENT, sizeof(JPEGMemorySource)));
    jpeg_source_mgr* source = decoder->src;
    source->init_source = &JPEGMemoryInitSource;
    source->fill_input_buffer = &JPEGMemoryFillInputBuffer;
    source->skip_input_data = &JPEGMemorySkipInputData;
    source->resync_to_restart = &jpeg_resync_to_restart;
    source->term_source = &JPEGMemoryTermSource;
    source->next_input_byte = bytes;
    source->bytes_in_buffer = length;
}

void PNGReadFromMemory(png_structp png, png_bytep destination, png_size_t count)
{
    PNGMemoryReader* reader = static_cast<PNGMemoryReader*>(png_get_io_ptr(png));
    const size_t copied = count < reader->remaining ? count : reader->remaining;
    if (copied != 0)
        std::memcpy(destination, reader->position, copied);
    reader->position += copied;
    reader->remaining -= copied;
    // A short read would leave the library decoding whatever the buffer held.
    if (copied < count)
        png_error(png, "read past the end of the data");
}

void PNGWarningIgnore(png_structp, png_const_charp)
{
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

bool HasPNGSignature(const uint8_t* bytes, size_t length)
{
    return bytes != nullptr && length >= 8 && png_sig_cmp(const_cast<png_bytep>(bytes), 0, 8) == 0;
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
