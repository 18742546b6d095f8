// Replays the writer's bundles and deterministic mutations of them through
// the fuzz entry: the short run of the fuzz target that every test run makes.
//   WebStreamFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include "PlatformDependent/CommonWebPlugin/Fuzz/WebStreamFuzzEntry.h"
#include "Runtime/Testing/EngineFuzzReplay.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
void QuietConsole(int, const char*, va_list)
{
}
} // namespace

int main(int argc, char** argv)
{
    StartFuzzReplayEngine();
    std::vector<WebByteBuffer, stl_allocator<WebByteBuffer, kMemFileId>> bundles;
    MakeWebStreamFuzzSeeds(bundles);
    std::vector<std::vector<uint8_t>> seeds;
    for (const WebByteBuffer& bundle : bundles)
        seeds.emplace_back(bundle.begin(), bundle.end());
    // The streams report every broken input; only crashes and hangs matter.
    SetConsoleOutputHook(QuietConsole);
    const int code = RunFuzzReplay(argc, argv, 0x9E3779B97F4A7C15ull, std::move(seeds), &WebStreamFuzzOneInput,
                                   "bundles");
    SetConsoleOutputHook(nullptr);
    return EndFuzzReplayEngine(code);
}
