#include "Classes/Platform/PngFile.h"

#include <png.h>
#include <cstdio>

bool WritePngFile(const std::string& path, const uint8_t* pixels, int width, int height, int channels,
                  bool bottomRowFirst)
{
    if (!pixels || width <= 0 || height <= 0 || (channels != 3 && channels != 4))
        return false;
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info)
    {
        png_destroy_write_struct(&png, nullptr);
        fclose(file);
        return false;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        remove(path.c_str());
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t stride = (size_t)width * channels;
    for (int row = 0; row < height; ++row)
    {
        int source = bottomRowFirst ? height - 1 - row : row;
        png_write_row(png, const_cast<png_bytep>(pixels + stride * source));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    bool ok = fflush(file) == 0;
    ok = fclose(file) == 0 && ok;
    if (!ok)
        remove(path.c_str());
    return ok;
}

bool ReadPngFile(const std::string& path, PngImage& out)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        fclose(file);
        return false;
    }
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    out.width = (int)png_get_image_width(png, info);
    out.height = (int)png_get_image_height(png, info);
    out.channels = png_get_channels(png, info);
    out.bitDepth = png_get_bit_depth(png, info);
    const size_t stride = png_get_rowbytes(png, info);
    out.pixels.resize_initialized(stride * out.height, 0);
    for (int row = 0; row < out.height; ++row)
        png_read_row(png, out.pixels.data() + stride * row, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return true;
}
