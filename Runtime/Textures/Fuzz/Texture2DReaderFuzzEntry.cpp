// The fuzz entry of the Texture2D reader; what the entries share is in TextureFuzzSupport.cpp.
#include "Runtime/Images/ImageFiles.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Textures/Fuzz/TextureFuzzEntries.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/Texture2D.h"

// Reads the bytes as a serialized texture and then takes it through the steps of a disk load
// before its pixels are walked.
int FuzzTexture2DReaderInput(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes;
    // The reader works on a dynamic_array, so the input is copied first.
    bytes.assign(data, data + size);
    Texture2D* texture = MakeFuzzTexture();
    {
        MemoryCacheReader reader(bytes);
        StreamReadTransfer transfer(0);
        transfer.SetReader(reader, 0, bytes.size());
        texture->TransferRead(transfer);
        transfer.Finish();
    }
    // The consistency check comes between reading and waking, because the fields just read can
    // hold any values.
    texture->CheckConsistency();
    texture->AwakeAfterLoad(kDidLoadFromDisk);
    WalkFuzzTexturePixels(*texture);
    RAROD_DELETE(texture, kMemTexture);
    return 0;
}

// Writes textures through the engine's own writer, so the seeds have the layout that the reader
// entry expects and mutations start from valid data.
std::vector<std::vector<uint8_t>> MakeTexture2DReaderSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    struct Shape
    {
        // The shapes cover a mip chain, sides that are no power of two, two block-compressed
        // formats and an image count of six.
        int width, height, format, flags, images;
    } shapes[] = {{4, 4, kTexFormatRGBA32, kTextureCreateMipChain, 1},
                  {6, 5, kTexFormatRGB24, 0, 1},
                  {8, 8, kTexFormatDXT1, 0, 1},
                  {16, 16, kTexFormatPVRTC4_RGBA, kTextureCreateMipChain, 1},
                  {2, 2, kTexFormatAlpha8, 0, 6}};
    for (const Shape& shape : shapes)
    {
        Texture2D* texture = MakeFuzzTexture();
        texture->SetName("seed");
        texture->AllocateImage(shape.width, shape.height, shape.format, shape.flags, shape.images);
        // Fills all images of the texture, as the complete size counts one. The 2 x 2 Alpha8 shape
        // has 4 * 6 = 24 bytes.
        for (int i = 0; i < texture->GetCompleteImageSize() * shape.images; ++i)
            texture->GetImageData()[i] = uint8_t(i * 7);
        dynamic_array<uint8_t> bytes;
        MemoryCacheWriter writer(bytes);
        StreamWriteTransfer transfer(0);
        transfer.SetWriter(writer);
        texture->TransferWrite(transfer);
        // Finishing comes before the bytes are copied into the seed.
        transfer.Finish();
        seeds.emplace_back(bytes.begin(), bytes.end());
        RAROD_DELETE(texture, kMemTexture);
    }
    return seeds;
}

