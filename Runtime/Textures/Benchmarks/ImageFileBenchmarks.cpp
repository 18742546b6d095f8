// The time a header that claims more than the texture limit or its bytes is
// refused in, against a small picture that decodes.
#include <benchmark/benchmark.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Images/Tests/ImageFileFixtures.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
void DecodeFile(benchmark::State& state, const std::vector<uint8_t>& bytes)
{
    Texture2D* texture = RAROD_NEW(Texture2D, kMemTexture, kMemTexture, kCreateObjectDefault);
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeImageFile(*texture, bytes.data(), bytes.size(), false, 0));
    RAROD_DELETE(texture, kMemTexture);
}

void BM_RefusedHeader(benchmark::State& state)
{
    const imagefixture::Bomb bomb = imagefixture::HeaderBombs()[size_t(state.range(0))];
    state.SetLabel(bomb.name);
    DecodeFile(state, bomb.bytes);
}
BENCHMARK(BM_RefusedHeader)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void BM_SmallJpeg(benchmark::State& state)
{
    DecodeFile(state, imagefixture::MakeColourJpeg(64, 64, true));
}
BENCHMARK(BM_SmallJpeg)->Unit(benchmark::kMicrosecond);

void DropOutput(int, const char*, va_list)
{
}
} // namespace

int main(int argc, char** argv)
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();
    // The JPEG decoder's messages for the refused files.
    SetConsoleOutputHook(&DropOutput);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RunShutdownCallbacks();
    return 0;
}
