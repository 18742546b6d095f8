// Replays the seed shaders and deterministic mutations of them through the
// fuzz entry: the short run of the fuzz target that every test run makes.
//   ShaderParserFuzzReplay [--mutations N] [--seed S] [--write-seeds DIR] [files...]
#include "Runtime/Shaders/Fuzz/ShaderParserFuzzEntry.h"
#include "Runtime/Testing/EngineFuzzReplay.h"

int main(int argc, char** argv)
{
    StartFuzzReplayEngine();
    size_t seedsParsed = 0;
    FuzzReplayHooks hooks;
    hooks.afterSeeds = [&] { seedsParsed = GetShaderParserFuzzStats().parsed; };
    hooks.counts = [] {
        const ShaderParserFuzzStats& stats = GetShaderParserFuzzStats();
        return FuzzCounts("%zu parsed, %zu refused", stats.parsed, stats.refused);
    };
    hooks.verdict = [&] {
        if (seedsParsed >= 3)
            return 0;
        printf("the seeds do not parse: %zu\n", seedsParsed);
        return 1;
    };
    return EndFuzzReplayEngine(
        RunFuzzReplay(argc, argv, 0x5AD3ull, MakeShaderParserSeeds(), &FuzzShaderParserInput, "inputs", hooks));
}
