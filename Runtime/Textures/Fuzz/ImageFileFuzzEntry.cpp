// The fuzz entry of image files; what the entries share is in TextureFuzzSupport.cpp.
#include "Runtime/Images/ImageFiles.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Textures/Fuzz/TextureFuzzEntries.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/Texture2D.h"

int FuzzImageFileInput(const uint8_t* data, size_t size)
{
    Texture2D* texture = MakeFuzzTexture();
    DecodeImageFile(*texture, data, size, false, 0);
    WalkFuzzTexturePixels(*texture);
    dynamic_array<uint8_t> png;
    ImageView view;
    if (texture->GetMipImageView(view, 0, 0) && int64_t(view.GetWidth()) * view.GetHeight() <= 1 << 16)
        EncodeImageAsPNG(view, png);
    RAROD_DELETE(texture, kMemTexture);
    return 0;
}

std::vector<std::vector<uint8_t>> MakeImageFileSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    uint8_t pixels[4 * 3 * 4];
    for (int i = 0; i < int(sizeof(pixels)); ++i)
        pixels[i] = uint8_t(i * 21);
    const int formats[] = {kTexFormatRGBA32, kTexFormatRGB24, kTexFormatAlpha8};
    for (int format : formats)
    {
        dynamic_array<uint8_t> png;
        EncodeImageAsPNG(ImageView(format, 4, 3, TextureRowBytes(4, format), pixels), png);
        seeds.emplace_back(png.begin(), png.end());
    }
    // A small baseline JPEG, grey and colour.
    for (int components : {1, 3})
    {
        jpeg_compress_struct encoder;
        jpeg_error_mgr errors;
        encoder.err = jpeg_std_error(&errors);
        jpeg_create_compress(&encoder);
        unsigned char* buffer = nullptr;
        unsigned long length = 0;
        jpeg_mem_dest(&encoder, &buffer, &length);
        encoder.image_width = 4;
        encoder.image_height = 3;
        encoder.input_components = components;
        encoder.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
        jpeg_set_defaults(&encoder);
        jpeg_start_compress(&encoder, TRUE);
        while (encoder.next_scanline < encoder.image_height)
        {
            JSAMPROW row = pixels + encoder.next_scanline * 4 * components;
            jpeg_write_scanlines(&encoder, &row, 1);
        }
        jpeg_finish_compress(&encoder);
        jpeg_destroy_compress(&encoder);
        seeds.emplace_back(buffer, buffer + length);
        free(buffer);
    }
    return seeds;
}

