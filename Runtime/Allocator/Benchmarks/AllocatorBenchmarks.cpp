// Costs of the hot allocation paths: a labelled allocate/free pair per
// allocator kind, the temporary stack, operator new, and the owner search.
#include <benchmark/benchmark.h>
#include "Runtime/Allocator/EngineMemoryManager.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/ThreadIdentity.h"

namespace
{
void BM_LabelledAllocateFree(benchmark::State& state, MemLabelId label)
{
    const size_t size = size_t(state.range(0));
    // A live neighbour, as in a running engine whose heaps are never empty.
    void* neighbour = LabelledAllocate(size, label, "", __LINE__);
    for (auto _ : state)
    {
        void* p = LabelledAllocate(size, label, "", __LINE__);
        benchmark::DoNotOptimize(p);
        LabelledFree(p, label);
    }
    LabelledFree(neighbour, label);
}
BENCHMARK_CAPTURE(BM_LabelledAllocateFree, Default, kMemDefaultId)->Arg(64)->Arg(4096);
BENCHMARK_CAPTURE(BM_LabelledAllocateFree, Temp, kMemSTLTempId)->Arg(64)->Arg(4096);
BENCHMARK_CAPTURE(BM_LabelledAllocateFree, FallbackStaticString, kMemStaticStringId)->Arg(64)->Arg(4096);

void BM_OperatorNewDelete(benchmark::State& state)
{
    for (auto _ : state)
    {
        int* p = new int(1);
        benchmark::DoNotOptimize(p);
        delete p;
    }
}
BENCHMARK(BM_OperatorNewDelete);

// A free under a label whose allocator does not own the block.
void BM_FreeByOwnerSearch(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* p = LabelledAllocate(64, kMemTextureId, "", __LINE__);
        LabelledFree(p, kMemDefaultId);
    }
}
BENCHMARK(BM_FreeByOwnerSearch);

void BM_TempStackLifo(benchmark::State& state)
{
    void* blocks[16];
    for (auto _ : state)
    {
        for (void*& b : blocks)
            b = LabelledAllocate(48, kMemSTLTempId, "", __LINE__);
        for (int i = 15; i >= 0; --i)
            LabelledFree(blocks[i], kMemSTLTempId);
    }
    state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_TempStackLifo);
} // namespace

int main(int argc, char** argv)
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
