// The fuzz entry of image files; what the entries share is in TextureFuzzSupport.cpp.
#include "Runtime/Images/ImageFiles.h"
#include "Runtime/Images/Tests/ImageFileFixtures.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Textures/Fuzz/TextureFuzzEntries.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/Texture2D.h"

// Decodes the bytes into a fresh texture, reads its pixels back and encodes a small result as PNG.
// The decoder's result is not needed, since a failed decode leaves a placeholder to walk.
int FuzzImageFileInput(const uint8_t* data, size_t size)
{
    Texture2D* texture = MakeFuzzTexture();
    // No compression and no non-readable mark, so the pixels stay available to the steps below.
    DecodeImageFile(*texture, data, size, false, 0);
    WalkFuzzTexturePixels(*texture);
    dynamic_array<uint8_t> png;
    ImageView view;
    // The limit is 65536 pixels, so 256 x 256 is still encoded. The 64-bit product cannot
    // overflow.
    if (texture->GetMipImageView(view, 0, 0) && int64_t(view.GetWidth()) * view.GetHeight() <= 1 << 16)
        EncodeImageAsPNG(view, png);
    RAROD_DELETE(texture, kMemTexture);
    return 0;
}

std::vector<std::vector<uint8_t>> MakeImageFileSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    // Sized for four bytes a pixel, the largest of the formats used; the smaller ones read only
    // the front part.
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
    // Small JPEGs, grey and colour, baseline and progressive.
    for (int components : {1, 3})
        for (bool progressive : {false, true})
            seeds.push_back(imagefixture::EncodeJpeg(4, 3, components, pixels, progressive));
    return seeds;
}

