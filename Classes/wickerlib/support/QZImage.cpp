/*
 * Decodes PNG and JPEG files into premultiplied ARGB images, converts images to and from plain
 * buffers, and gives an image a new alpha channel from a mask. File bytes are sorted by their
 * signature, then decoded under the caller's budget or merely checked by their header. Both
 * libraries report errors by a jump back to setjmp, so each reader returns false there and its
 * caller drops the half-filled image. The buffer functions take their sizes from PixelCount, where
 * 0 means a size that cannot be used.
 */
#include "Classes/wickerlib/support/QZImage.h"
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include "Classes/RarodAppController.h"
#include "Runtime/Images/ImageFiles.h"

namespace
{
size_t PixelCount(const QZImage& image)
{
    // Written as negated comparisons so that NaN, which fails them, is refused as well. Fractions
    // are cut off: 10.9 by 4 gives 40 pixels.
    if (!(image.width >= 1) || !(image.height >= 1) || image.width > 65536 || image.height > 65536)
        return 0;
    return size_t(image.width) * size_t(image.height);
}

// The decoders' state lives outside the frames that libpng and libjpeg jump
// back into, which hold nothing with a destructor.
struct PNGFile
{
    PNGReadState read;
    std::vector<png_bytep> rows;
};

// The picture's pixels, or false when the memory cannot be had.
bool AllocatePixels(QZImage& image, size_t bytes)
{
    try
    {
        image.pixels.assign(bytes, 0);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

bool ReadPNG(PNGFile& file, QZImage& image)
{
    png_structp png = file.read.png;
    png_infop info = file.read.info;
    // A libpng error in the calls below returns here a second time; by then the image may have its
    // size and some rows.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    if (!PNGHeaderFits(file.read))
        return false;
    // Conversions must be requested before png_read_update_info, which settles the row size tested
    // below.
    PNGAskForARGB(file.read, true);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t width = png_get_image_width(png, info);
    const size_t height = png_get_image_height(png, info);
    // The row pointers assume four bytes a pixel; a longer row would run into the next one or past
    // the buffer.
    if (png_get_rowbytes(png, info) != width * 4)
        return false;
    image.width = double(width);
    image.height = double(height);
    if (!AllocatePixels(image, width * height * 4))
        return false;
    file.rows.resize(height);
    for (size_t y = 0; y < height; ++y)
        file.rows[y] = image.pixels.data() + y * width * 4;
    png_read_image(png, file.rows.data());
    png_read_end(png, nullptr);
    return true;
}

QZImageRef DecodePNG(const uint8_t* bytes, size_t length, const ImageBudget& budget)
{
    PNGFile file;
    auto image = std::make_shared<QZImage>();
    if (!PNGBeginRead(file.read, bytes, length, budget) || !ReadPNG(file, *image))
        return nullptr;
    // Premultiplied, as the platform draws.
    for (size_t i = 0; i + 3 < image->pixels.size(); i += 4)
    {
        // Alpha 128 turns a red of 200 into 200 * 128 / 255 = 100, while 255 leaves colours
        // unchanged.
        const unsigned a = image->pixels[i];
        for (int c = 1; c < 4; ++c)
            image->pixels[i + c] = uint8_t(image->pixels[i + c] * a / 255);
    }
    return image;
}

struct JPEGFile
{
    JPEGDecoder jpeg{true};
    std::vector<uint8_t> row;
};

bool ReadJPEG(JPEGFile& file, QZImage& image, const uint8_t* bytes, size_t length, const ImageBudget& budget)
{
    jpeg_decompress_struct& decoder = file.jpeg.decoder;
    if (setjmp(file.jpeg.errors.jump))
        return false;
    file.jpeg.Begin(bytes, length, budget);
    // Must be set after the header is read, which picks a default, and before decompression
    // starts.
    decoder.out_color_space = JCS_RGB;
    jpeg_start_decompress(&decoder);
    if (decoder.output_components != 3)
        return false;
    const size_t width = decoder.output_width;
    image.width = double(width);
    image.height = decoder.output_height;
    if (!AllocatePixels(image, width * decoder.output_height * 4))
        return false;
    file.row.resize(width * 3);
    while (decoder.output_scanline < decoder.output_height)
    {
        const size_t y = decoder.output_scanline;
        JSAMPROW rows[1] = {file.row.data()};
        jpeg_read_scanlines(&decoder, rows, 1);
        uint8_t* out = image.pixels.data() + y * width * 4;
        for (size_t x = 0; x < width; ++x)
        {
            // Three bytes become four: pixel 2 takes row bytes 6 to 8 into 9 to 11, with 255 at 8.
            // Opaque pixels need no premultiplying.
            out[x * 4] = 255;
            std::memcpy(out + x * 4 + 1, file.row.data() + x * 3, 3);
        }
    }
    jpeg_finish_decompress(&decoder);
    return true;
}

QZImageRef DecodeJPEG(const uint8_t* bytes, size_t length, const ImageBudget& budget)
{
    JPEGFile file;
    auto image = std::make_shared<QZImage>();
    if (!ReadJPEG(file, *image, bytes, length, budget))
        return nullptr;
    return image;
}
} // namespace

uint8_t* qz_createBytesFromImage(const QZImage* image)
{
    const size_t count = image != nullptr ? PixelCount(*image) : 0;
    if (count == 0)
    {
        ShellLog("Could not create context\n");
        return nullptr;
    }
    uint8_t* bytes = static_cast<uint8_t*>(std::calloc(count, 4));
    if (bytes == nullptr)
    {
        ShellLog("Could not allocate memory\n");
        return nullptr;
    }
    // A pixel vector shorter than its size claims leaves the rest of the buffer zero, and a longer
    // one is cut.
    std::memcpy(bytes, image->pixels.data(), std::min(count * 4, image->pixels.size()));
    return bytes;
}

QZImageRef qz_imageWithBytes(const uint8_t* bytes, double width, double height)
{
    QZImage sized;
    sized.width = width;
    sized.height = height;
    // The colour space is the buffer's own layout here and cannot fail; a
    // size no context can have and pixels that are missing or cannot be held
    // are the other two failures.
    const size_t count = PixelCount(sized);
    if (count == 0)
    {
        ShellLog("Could not create context\n");
        return nullptr;
    }
    if (bytes == nullptr)
    {
        ShellLog("Could not create image\n");
        return nullptr;
    }
    try
    {
        auto image = std::make_shared<QZImage>(sized);
        // The caller's buffer must hold at least count * 4 bytes; they are copied, so the caller
        // still owns it.
        image->pixels.assign(bytes, bytes + count * 4);
        return image;
    }
    catch (const std::bad_alloc&)
    {
        ShellLog("Could not create image\n");
        return nullptr;
    }
}

QZImageRef qz_combineWithAlphaImage(const QZImage& image, const QZImage* alphaImage, const QZColor* backgroundColor)
{
    if (alphaImage == nullptr)
        throw std::invalid_argument("alphaImage may not be nil");
    if (backgroundColor == nullptr)
        throw std::invalid_argument("backgroundColor may not be nil");
    if (alphaImage->width != image.width || alphaImage->height != image.height)
        throw std::invalid_argument("Source and alpha images must have equal dimensions");

    const std::vector<float>& c = backgroundColor->components;
    int background[3] = {0, 0, 0};
    // One or two components are grey and three or more start with red, green and blue; 0.5 becomes
    // 127. An empty colour stays black, and the colour's own alpha is not used.
    if (c.size() == 2 || c.size() == 1)
        background[0] = background[1] = background[2] = int(c[0] * 255.0f);
    else if (c.size() >= 3)
        for (int i = 0; i < 3; ++i)
            background[i] = int(c[size_t(i)] * 255.0f);

    uint8_t* pixels = qz_createBytesFromImage(&image);
    uint8_t* mask = qz_createBytesFromImage(alphaImage);
    if (pixels == nullptr || mask == nullptr)
    {
        std::free(pixels);
        std::free(mask);
        return nullptr;
    }
    const size_t count = PixelCount(image);
    for (size_t p = 0; p < count; ++p)
    {
        uint8_t* pixel = pixels + p * 4;
        const int a = mask[p * 4 + 1];
        for (int k = 0; k < 3; ++k)
        {
            int colour = pixel[1 + k];
            // Alpha 0 would divide by zero, and the product below is 0 anyway.
            if (a != 0)
            {
                const int bg = background[k];
                // Takes the background back out of a colour blended over it; the product below
                // then premultiplies. Colour 200 over 100 at alpha 128 gives 100 + 199 = 299,
                // stored as 128 * 299 / 255 = 150. So this value may pass 255, but with a
                // background of 0 to 255 the stored one does not.
                colour = bg + ((colour - bg) * 255) / a;
                // A colour further below the background than this alpha can explain goes negative:
                // 50 over 100 at alpha 64 gives 100 - 199 = -99, held at 0.
                if (colour < 0)
                    colour = 0;
            }
            pixel[1 + k] = uint8_t((a * colour) / 255);
        }
        pixel[0] = uint8_t(a);
    }
    QZImageRef result = qz_imageWithBytes(pixels, image.width, image.height);
    std::free(pixels);
    std::free(mask);
    return result;
}

namespace
{
enum class FileKind
{
    kNone,
    kPNG,
    kJPEG,
};

FileKind KindOfFile(const uint8_t* bytes, size_t length)
{
    if (bytes == nullptr || length == 0)
        return FileKind::kNone;
    if (HasPNGSignature(bytes, length))
        return FileKind::kPNG;
    if (length >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return FileKind::kJPEG;
    return FileKind::kNone;
}

bool JPEGHeaderFits(const uint8_t* bytes, size_t length, const ImageBudget& budget)
{
    JPEGDecoder jpeg(true);
    // The decoder is built before setjmp, so its destructor runs on either return.
    if (setjmp(jpeg.errors.jump))
        return false;
    jpeg.Begin(bytes, length, budget);
    return true;
}
} // namespace

QZImageRef QZImageFromFileBytes(const uint8_t* bytes, size_t length, const ImageBudget& budget)
{
    switch (KindOfFile(bytes, length))
    {
    case FileKind::kPNG: return DecodePNG(bytes, length, budget);
    case FileKind::kJPEG: return DecodeJPEG(bytes, length, budget);
    default: return nullptr;
    }
}

bool QZImageHeaderFits(const uint8_t* bytes, size_t length, const ImageBudget& budget)
{
    // A true answer covers the header; damaged picture data can still make the decoding fail.
    switch (KindOfFile(bytes, length))
    {
    case FileKind::kPNG: return PNGFileHeaderFits(bytes, length, budget);
    case FileKind::kJPEG: return JPEGHeaderFits(bytes, length, budget);
    default: return false;
    }
}
