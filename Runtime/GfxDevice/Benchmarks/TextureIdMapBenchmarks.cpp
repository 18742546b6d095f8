// Texture-ID lookups happen on every texture bind: the table against the
// standard unordered map on the same keys.
#include <benchmark/benchmark.h>
#include <unordered_map>
#include <vector>
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace
{
// Distinct positive keys three apart, 11, 14, 17 and so on; 64 of them end at 200.
std::vector<GfxTextureId> Keys(int count)
{
    std::vector<GfxTextureId> keys;
    for (int i = 0; i < count; ++i)
        keys.push_back(11 + i * 3);
    return keys;
}

void TextureIdMapFind(benchmark::State& state)
{
    TextureIdMap map;
    // Both marker keys are set before the first insertion, and negative values cannot meet a key
    // from Keys.
    map.SetEmptyKey(-1);
    map.SetDeletedKey(-2);
    const std::vector<GfxTextureId> keys = Keys(int(state.range(0)));
    for (GfxTextureId k : keys)
    {
        // Room for one more entry is made before each insertion.
        map.GrowIfNeeded(1, 0);
        map.InsertAt(k, uint32_t(k));
    }
    size_t i = 0;
    for (auto _ : state)
    {
        // Every look-up hits, and the keys are taken in turn, so no single entry is timed alone.
        benchmark::DoNotOptimize(map.Find(keys[i]));
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(TextureIdMapFind)->Arg(64)->Arg(4096);

void UnorderedMapFind(benchmark::State& state)
{
    std::unordered_map<GfxTextureId, uint32_t> map;
    const std::vector<GfxTextureId> keys = Keys(int(state.range(0)));
    for (GfxTextureId k : keys)
        map[k] = uint32_t(k);
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.find(keys[i]));
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(UnorderedMapFind)->Arg(64)->Arg(4096);
} // namespace

BENCHMARK_MAIN();
