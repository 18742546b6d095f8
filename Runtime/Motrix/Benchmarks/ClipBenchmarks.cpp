// Clip curve evaluation for every active clip each frame: forward playback
// of a streamed clip (the keys crossed since the last frame), the same clip
// restarted each frame (a rewind rereads from the start), and a dense clip.
#include <benchmark/benchmark.h>
#include <random>
#include "Runtime/Motrix/Fixtures/ClipBuilder.h"
#include "Runtime/Motrix/ClipEvaluation.h"

using namespace motrix;

namespace
{
const uint32_t kCurves = 64;
const float kLength = 2.0f, kFrame = 1.0f / 60.0f;

// Keys lie a tenth of a second apart, so playback at 60 steps a second crosses a key of each curve
// about every sixth step. The fixed seed gives the forward and the rewound benchmark the same
// clip.
ClipDescription Streamed()
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> v(-1.0f, 1.0f);
    ClipDescription d;
    d.streamedCurves.resize(kCurves);
    for (auto& curve : d.streamedCurves)
        for (float t = 0.0f; t < kLength; t += 0.1f)
            curve.push_back({t, v(rng), v(rng), v(rng), v(rng)});
    return d;
}

ClipDescription Dense()
{
    ClipDescription d;
    // 2 seconds at 30 samples a second give 60 frames, so 60 x 64 = 3840 samples.
    d.denseFrameCount = int32_t(kLength * 30.0f);
    d.denseCurveCount = kCurves;
    d.denseSamples.assign(size_t(d.denseFrameCount) * kCurves, 0.5f);
    return d;
}

void Play(benchmark::State& state, const ClipDescription& description, bool rewindEachFrame)
{
    // Backs the clip itself, so it has to outlive the loop; the clip's memory and output come from
    // the heap and are destroyed through it.
    memory::ChainedAllocator constants(64 * 1024);
    memory::MotrixAllocator heap(kMemAnimation);
    const Clip* clip = BuildClip(description, constants);
    ClipMemory* memory = CreateClipMemory(clip, heap);
    ClipOutput* output = CreateClipOutput(clip, heap);
    float time = 0.0f;
    for (auto _ : state)
    {
        time += kFrame;
        // Forward playback also restarts, about once in 120 steps.
        if (time > kLength)
            time = 0.0f;
        // Puts the cached time at 4 seconds, past every time the loop asks for, so the evaluation
        // sees time running backwards.
        if (rewindEachFrame)
            memory->m_StreamedClipCache.time = kLength * 2;
        EvaluateClip(clip, ClipInput{time}, *memory, *output);
        benchmark::DoNotOptimize(output->m_Values->m_FloatValues.Get());
    }
    state.SetItemsProcessed(state.iterations() * kCurves);
    DestroyClipMemory(memory, heap);
    DestroyClipOutput(output, heap);
}

void BM_StreamedForward(benchmark::State& state)
{
    Play(state, Streamed(), false);
}
BENCHMARK(BM_StreamedForward);

void BM_StreamedRewound(benchmark::State& state)
{
    Play(state, Streamed(), true);
}
BENCHMARK(BM_StreamedRewound);

void BM_Dense(benchmark::State& state)
{
    Play(state, Dense(), false);
}
BENCHMARK(BM_Dense);
} // namespace
