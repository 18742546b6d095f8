// A sheet of many texture properties: each entry names its companions
// (_ST, _TexelSize) from the property's own name, so the name look-up must
// not grow with the names interned (compare the rates at the two sizes).
#include <benchmark/benchmark.h>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderSheet.h"

using ShaderScript::PropertySheet;

namespace
{
void PropertySheetTextureEntries(benchmark::State& state)
{
    std::vector<int> ids;
    for (int i = 0; i < state.range(0); ++i)
        ids.push_back(FastPropertyName::InternName(("_BenchTex" + std::to_string(i)).c_str()));
    for (auto _ : state)
    {
        PropertySheet sheet;
        for (int id : ids)
            benchmark::DoNotOptimize(&sheet.GetOrCreateTexEnvEntry(id));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(PropertySheetTextureEntries)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
} // namespace
