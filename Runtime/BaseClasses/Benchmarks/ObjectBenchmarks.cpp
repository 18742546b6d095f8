// Dereferencing a reference on the main thread is one hash lookup without a
// lock; a class test is one bit of the derivation matrix.
#include <benchmark/benchmark.h>
#include "Runtime/Testing/BenchmarkMain.h"
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/Misc/CoreClasses.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
std::vector<PPtr<Object>> MakeObjects(int count)
{
    std::vector<PPtr<Object>> refs;
    for (int i = 0; i < count; ++i)
        refs.push_back(PPtr<Object>(CreateObjectOfClass(CLASS_EditorExtension, 0, kMemBaseObject, kCreateObjectDefault)));
    return refs;
}

void BM_PPtrResolve(benchmark::State& state)
{
    // Static, so the 100000 objects are created once even though the library may call this
    // function several times.
    static std::vector<PPtr<Object>> refs = MakeObjects(100000);
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(refs[i].Resolve());
        // 7919 shares no factor with 100000, so the walk meets every reference before repeating,
        // in jumps instead of neighbouring order: after 95028 comes 102947 - 100000 = 2947.
        i = (i + 7919) % refs.size();
    }
}
BENCHMARK(BM_PPtrResolve);

void BM_IsDerivedFrom(benchmark::State& state)
{
    int c = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(IsDerivedFromClassID(CLASS_MeshCollider, c));
        // The base ID moves along one row of the matrix and wraps at its side length.
        c = (c + 1) % kEngineClassIDCount;
    }
}
BENCHMARK(BM_IsDerivedFrom);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, [] {
        RegisterCoreClasses();
        RegisterEngineClassCallbacks();
        // Comes last because it builds the derivation matrix; until it has run, every class test
        // returns false.
        RunClassRegistrations();
    });
}
