/*
 * Holds what the texture fuzz entries and their replays share: making a bare texture, reading its
 * pixels in several ways and running the replay with console output dropped. An entry makes a
 * texture, fills it from its input, walks it and deletes it.
 */
#include "Runtime/Textures/Fuzz/TextureFuzzEntries.h"
#include <unistd.h>
#include <cstdarg>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include "Runtime/Images/ImageFiles.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Testing/EngineFuzzReplay.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
void DropOutput(int, const char*, va_list) {}
} // namespace

Texture2D* MakeFuzzTexture()
{
    // The caller owns the texture and deletes it with the same memory label.
    return RAROD_NEW(Texture2D, kMemTexture, kMemTexture, kCreateObjectDefault);
}

// Everything a script may ask of a loaded texture.
void WalkFuzzTexturePixels(Texture2D& texture)
{
    const int levels = texture.GetMipLevelCount();
    for (int level = 0; level < levels; ++level)
    {
        // The lower bound of 1 covers long shapes: an 8 x 2 texture has 2 >> 2 = 0 rows at level
        // 2.
        const int w = std::max(1, texture.GetImageWidth() >> level);
        const int h = std::max(1, texture.GetImageHeight() >> level);
        // Ends the loop at the first level above 1048576 pixels, which bounds time and memory;
        // 1024 x 1024 is still read.
        if (int64_t(w) * h > 1 << 20)
            break;
        // The buffers hold exactly one level, so the getters must not write more than w * h
        // elements.
        std::vector<ColorRGBA32> pixels(size_t(w) * h);
        texture.GetPixels32(level, pixels.data());
        std::vector<ColorRGBAf> colours(size_t(w) * h);
        texture.GetPixels(0, 0, w, h, level, colours.data(), 0);
    }
    uint8_t small[8 * 8 * 4];
    // The row stride is 8 pixels * 4 bytes = 32, which matches the buffer above.
    ImageView view(kTexFormatRGBA32, 8, 8, 32, small);
    texture.CopyToImage(view, 0);
}

void SilenceTextureFuzzReports()
{
    SetConsoleOutputHook(&DropOutput);
}

int RunTextureFuzzReplay(int argc, char** argv, std::vector<std::vector<uint8_t>> (*makeSeeds)(),
                         int (*entry)(const uint8_t*, size_t), unsigned long long seed, const char* what)
{
    StartFuzzReplayEngine();
    std::vector<std::vector<uint8_t>> seeds = makeSeeds(); // objects need the started engine
    // Comes after the seeds are built, so reports from that step are still shown.
    SilenceTextureFuzzReports();
    FuzzReplayHooks hooks;
    hooks.quiet = true;
    hooks.quietErrors = true; // the libraries' own lines
    return EndFuzzReplayEngine(RunFuzzReplay(argc, argv, seed, std::move(seeds), entry, what, hooks));
}
