// Replays the writer's bundles and a fixed series of mutations of them
// through the fuzz entry. Arguments: the number of mutated inputs,
// --write-seeds <folder> to lay down the fuzzer's seed corpus, or
// --files <file>... to replay saved inputs.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "PlatformDependent/CommonWebPlugin/Fuzz/WebStreamFuzzEntry.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
uint64_t g_State = 0x9E3779B97F4A7C15ull;
uint32_t NextRandom()
{
    g_State ^= g_State << 13;
    g_State ^= g_State >> 7;
    g_State ^= g_State << 17;
    return uint32_t(g_State >> 11);
}

void Mutate(WebByteBuffer& input)
{
    static const uint32_t kInteresting[] = {0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0xFFFF, 0x19000, 0x20000,
                                            0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu};
    int steps = 1 + NextRandom() % 4;
    for (int s = 0; s < steps && !input.empty(); ++s)
    {
        size_t at = NextRandom() % input.size();
        switch (NextRandom() % 5)
        {
        case 0:
            input[at] ^= uint8_t(1u << (NextRandom() % 8));
            break;
        case 1:
            input[at] = uint8_t(NextRandom());
            break;
        case 2:
            input.resize(at);
            break;
        case 3:
        {
            uint32_t value = kInteresting[NextRandom() % (sizeof(kInteresting) / sizeof(kInteresting[0]))];
            for (int i = 0; i < 4 && at + i < input.size(); ++i)
                input[at + i] = uint8_t(value >> (24 - 8 * i));
            break;
        }
        default:
            input.insert(input.begin() + at, uint8_t(NextRandom()));
            break;
        }
    }
}

void QuietConsole(int, const char*, va_list)
{
}
} // namespace

int main(int argc, char** argv)
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();

    std::vector<WebByteBuffer, stl_allocator<WebByteBuffer, kMemFileId>> seeds;
    MakeWebStreamFuzzSeeds(seeds);
    if (argc == 3 && strcmp(argv[1], "--write-seeds") == 0)
    {
        if (!MakeDirectoryTree(argv[2]))
        {
            fprintf(stderr, "cannot make the folder %s (%s)\n", argv[2], strerror(errno));
            return 1;
        }
        for (size_t i = 0; i < seeds.size(); ++i)
        {
            char name[64];
            snprintf(name, sizeof(name), "/seed-%02zu", i);
            EngineString path = EngineString(argv[2]) + name;
            if (!WriteBufferToFile(seeds[i].data(), seeds[i].size(), path))
                return 1;
        }
        printf("%zu seeds written\n", seeds.size());
        return 0;
    }

    // The streams report every broken input; only crashes and hangs matter.
    SetConsoleOutputHook(QuietConsole);
    if (argc > 1 && strcmp(argv[1], "--files") == 0)
    {
        // Inputs saved by the fuzzer, one file each.
        for (int i = 2; i < argc; ++i)
        {
            TempString bytes;
            if (!ReadWholeFile(bytes, argv[i]))
                return 1;
            WebStreamFuzzOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        }
        printf("%d passed, 0 failed\n", argc - 2);
        return 0;
    }
    int mutations = argc > 1 ? atoi(argv[1]) : 3000;
    int runs = 0;
    for (const WebByteBuffer& seed : seeds)
    {
        WebStreamFuzzOneInput(seed.data(), seed.size());
        ++runs;
    }
    for (int i = 0; i < mutations; ++i)
    {
        WebByteBuffer input = seeds[NextRandom() % seeds.size()];
        Mutate(input);
        WebStreamFuzzOneInput(input.data(), input.size());
        ++runs;
    }
    SetConsoleOutputHook(nullptr);
    printf("%d passed, 0 failed\n", runs);
    RunShutdownCallbacks();
    return 0;
}
