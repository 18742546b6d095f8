/*
 * Stands in for the graphics device in texture tests: uploads are copied into memory, where a test
 * can compare sizes, flags and pixels. Constructing the object makes it the current device and
 * overrides the global non-power-of-two capability; destroying it undoes both. Uploads, region
 * updates and destroys go to one ordered list, while sampler changes go to a separate one.
 * Textures that use the device should therefore be destroyed before it.
 */
#pragma once
// A device without pixels that keeps every texture call and the pixels of
// each texture (as uploaded, in its format), current for the lifetime of the
// object with the non-power-of-two level it is given.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Textures/Texture.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Images/TextureFormat.h"

class RecordingTextureDevice : public NullGfxDevice
{
public:
    struct Image
    {
        int width = 0, height = 0, format = 0;
        int dimension = 0, mipCount = 0, uploadFlags = 0, skipMips = 0, dataSize = 0;
        std::vector<uint8_t> pixels; // packed rows, bottom first
        // Reads four bytes as one value, so it suits only four-byte formats with x and y inside
        // the image. On a little-endian machine the first byte in memory is the low byte: RGBA32
        // red is value & 0xFF.
        uint32_t Pixel32(int x, int y) const
        {
            uint32_t value;
            memcpy(&value, &pixels[(size_t(y) * width + x) * 4], 4);
            return value;
        }
    };
    struct Sampling
    {
        TextureID id;
        int dimension, filter, wrap, aniso;
        bool mips;
    };

    // The initializer saves the old capability before the body overwrites it; the destructor needs
    // that value.
    explicit RecordingTextureDevice(int npot = kNPOTFull) : npotLevel(npot), m_SavedNPOT(GetGfxDeviceCaps().npot)
    {
        GetGfxDeviceCaps().npot = npot;
        SetCurrentGfxDevice(this);
    }
    ~RecordingTextureDevice() override
    {
        SetCurrentGfxDevice(nullptr);
        GetGfxDeviceCaps().npot = m_SavedNPOT;
    }

    void PushTexture2D(TextureID id, int dimension, const void* pixels, int dataSize, int width, int height,
                       int format, int mipCount, int uploadFlags, int skipMips, int, int) override
    {
        calls.push_back("push");
        Image& image = images[id];
        image.width = width;
        image.height = height;
        image.format = format;
        image.dimension = dimension;
        image.mipCount = mipCount;
        image.uploadFlags = uploadFlags;
        image.skipMips = skipMips;
        image.dataSize = dataSize;
        // Level 0 as sent (rows packed; block formats by their level bytes).
        const size_t bytes = size_t(TextureImageBytes(width, height, format));
        // The source must hold at least the whole of level 0; smaller levels that follow it are
        // not kept, although dataSize still counts what was sent.
        const uint8_t* source = static_cast<const uint8_t*>(pixels);
        image.pixels.assign(source, source + bytes);
    }
    void PushTextureCube(TextureID id, const void* pixels, int dataSize, int faceSize, int format, int mipCount,
                         int uploadFlags, int, int) override
    {
        calls.push_back("cube");
        Image& image = images[id];
        image.width = image.height = faceSize;
        image.format = format;
        image.dimension = kTexDimCUBE;
        image.mipCount = mipCount;
        image.uploadFlags = uploadFlags;
        image.dataSize = dataSize;
        const uint8_t* source = static_cast<const uint8_t*>(pixels);
        // Keeps all the bytes sent, unlike the 2D upload, which keeps level 0 alone.
        image.pixels.assign(source, source + dataSize);
    }
    void PushTexture3D(TextureID id, const void* pixels, int dataSize, int width, int height, int depth, int format,
                       int mipCount, int uploadFlags) override
    {
        calls.push_back("volume");
        Image& image = images[id];
        image.width = width;
        // Slices are stacked along the height: a 4 x 4 x 3 volume is recorded as 4 wide and 12
        // high.
        image.height = height * depth;
        image.format = format;
        image.dimension = kTexDim3D;
        image.mipCount = mipCount;
        image.uploadFlags = uploadFlags;
        image.dataSize = dataSize;
        const uint8_t* source = static_cast<const uint8_t*>(pixels);
        image.pixels.assign(source, source + dataSize);
    }
    void PushTexture2DRegion(TextureID id, const void* pixels, int, int, int x, int y, int width, int height,
                             int format, int) override
    {
        // Source rows are packed to the region's width, while destination rows are a full image
        // width apart, so each row is copied by itself. With four bytes a pixel and an image 8
        // wide, a region at (2, 1) starts at byte (1 * 8 + 2) * 4 = 40. The texture must have been
        // uploaded before, since the copy writes into its existing pixels.
        const int rowBytes = TextureRowBytes(width, format);
        calls.push_back("region " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" +
                        std::to_string(height));
        Image& image = images[id];
        const int bpp = TextureBytesPerPixel(format);
        for (int row = 0; row < height; ++row)
            memcpy(&image.pixels[(size_t(y + row) * image.width + x) * bpp],
                   static_cast<const uint8_t*>(pixels) + size_t(row) * rowBytes, size_t(width) * bpp);
    }
    void ApplyTextureSampling(TextureID id, int dimension, int filter, int wrap, int aniso, bool mips, int) override
    {
        // Not added to calls, so a test can count uploads without sampler changes getting in the
        // way.
        sampling.push_back({id, dimension, filter, wrap, aniso, mips});
    }
    void DestroyTexture(TextureID id) override
    {
        calls.push_back("destroy");
        images.erase(id);
    }
    int npotLevel;
    std::vector<std::string> calls;
    // Holds the textures not yet destroyed. References to an entry stay valid while others are
    // added, but end when that texture is destroyed.
    std::map<TextureID, Image> images;
    std::vector<Sampling> sampling;

private:
    int m_SavedNPOT;
};
