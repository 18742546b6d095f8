#include "Runtime/Textures/Fuzz/TextureFuzzEntries.h"
#include <unistd.h>
#include <cstdarg>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Images/ImageFiles.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Testing/FuzzMutation.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
void DropOutput(int, const char*, va_list) {}
} // namespace

Texture2D* MakeFuzzTexture()
{
    return RAROD_NEW(Texture2D, kMemTexture, kMemTexture, kCreateObjectDefault);
}

// Everything a script may ask of a loaded texture.
void WalkFuzzTexturePixels(Texture2D& texture)
{
    const int levels = texture.GetMipLevelCount();
    for (int level = 0; level < levels; ++level)
    {
        const int w = std::max(1, texture.GetImageWidth() >> level);
        const int h = std::max(1, texture.GetImageHeight() >> level);
        if (int64_t(w) * h > 1 << 20)
            break;
        std::vector<ColorRGBA32> pixels(size_t(w) * h);
        texture.GetPixels32(level, pixels.data());
        std::vector<ColorRGBAf> colours(size_t(w) * h);
        texture.GetPixels(0, 0, w, h, level, colours.data(), 0);
    }
    uint8_t small[8 * 8 * 4];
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
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();
    std::vector<std::vector<uint8_t>> inputs = makeSeeds(); // objects need the started engine
    FuzzReplayOptions options;
    options.seed = seed;
    const size_t builtInSeeds = inputs.size();
    if (const int code = ParseFuzzReplayArguments(argc, argv, options, inputs))
        return code;
    if (options.seedFolder != nullptr)
        return WriteFuzzSeeds(options.seedFolder, inputs, builtInSeeds);
    SilenceTextureFuzzReports();
    fflush(stdout);
    fflush(stderr);
    const int savedOut = dup(1), savedErr = dup(2);
    FILE* silence = freopen("/dev/null", "w", stdout);
    FILE* silenceErr = freopen("/dev/null", "w", stderr); // the libraries' own lines
    (void)silence;
    (void)silenceErr;
#if defined(__SANITIZE_ADDRESS__)
    // A sanitizer's report is the one line that must not go to /dev/null.
    __sanitizer_set_report_fd(reinterpret_cast<void*>(intptr_t(savedErr)));
#endif
    for (const std::vector<uint8_t>& input : inputs)
        entry(input.data(), input.size());
    FuzzRandom random = {options.seed | 1};
    for (long m = 0; m < options.mutations; ++m)
    {
        std::vector<uint8_t> input = inputs[random.Below(uint32_t(inputs.size()))];
        MutateFuzzInput(input, random);
        entry(input.data(), input.size());
    }
    fflush(stdout);
    fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_report_fd(reinterpret_cast<void*>(intptr_t(2)));
#endif
    close(savedOut);
    close(savedErr);
    printf("replayed %zu seeds and %ld mutated %s\n", inputs.size(), options.mutations, what);
    RunShutdownCallbacks();
    return 0;
}
