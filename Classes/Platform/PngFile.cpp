/*
 * Loads a whole PNG file into memory and decodes it into a PngImage. ReadPngFile prepares the read
 * state under the caller's budget, then ReadRows sizes the buffer from the header and lets libpng
 * fill it.
 */
#include "Classes/Platform/PngFile.h"

#include <fstream>
#include <iterator>
#include <vector>
#include "Runtime/Images/ImageFiles.h"

namespace
{
// The libpng part; an error jumps back into this frame, which holds nothing
// with a destructor.
bool ReadRows(PNGReadState& state, PngImage& out, std::vector<png_bytep>& rows)
{
    png_structp png = state.png;
    png_infop info = state.info;
    // libpng reports errors by jumping back here, which is why `rows` is passed in by the caller,
    // not declared in this function.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    // Checked before the pixel buffer is sized from the header.
    if (!PNGHeaderFits(state))
        return false;
    // Has to precede png_read_update_info. It gives 7 passes for an interlaced file and 1
    // otherwise; each pass visits the same rows and fills in more pixels.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int width = int(png_get_image_width(png, info));
    const int height = int(png_get_image_height(png, info));
    const size_t stride = png_get_rowbytes(png, info);
    // A failed allocation leaves no buffer to write into.
    out.pixels.resize_initialized(stride * size_t(height), 0);
    if (out.pixels.size() != stride * size_t(height))
        return false;
    rows.resize(size_t(height));
    for (int row = 0; row < height; ++row)
        rows[size_t(row)] = out.pixels.data() + stride * size_t(row);
    for (int pass = 0; pass < passes; ++pass)
        png_read_rows(png, rows.data(), nullptr, png_uint_32(height));
    png_read_end(png, nullptr);
    out.width = width;
    out.height = height;
    out.channels = png_get_channels(png, info);
    out.bitDepth = png_get_bit_depth(png, info);
    return true;
}
} // namespace

bool ReadPngFile(const std::string& path, PngImage& out, const ImageBudget& budget)
{
    // Cleared first, so a file that cannot be opened also leaves `out` empty.
    out = PngImage();
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    PNGReadState state;
    std::vector<png_bytep> rows;
    if (PNGBeginRead(state, bytes.data(), bytes.size(), budget) && ReadRows(state, out, rows))
        return true;
    // An error partway through may leave half-decoded pixels, which are dropped here.
    out = PngImage();
    return false;
}
