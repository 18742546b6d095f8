// The per-bone pose algebra of the evaluation jobs: xform products in the
// vector and scalar forms, the global pose of a hierarchy, the blends, and
// compacting a memory graph.
#include <benchmark/benchmark.h>
#include <random>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Motrix/AvatarMemory.h"
#include "Runtime/Motrix/BlobBuilder.h"
#include "Runtime/Motrix/Skeleton.h"
#include "Runtime/Threads/ThreadIdentity.h"

using namespace motrix;

namespace
{
const uint32_t kBones = 64;

// Two input poses and an output pose over a random hierarchy. The SkeletonPose and Skeleton
// members point into the vectors, so the vectors must keep their storage and the object must not
// be copied.
struct Poses
{
    std::vector<SkeletonNode> nodes;
    std::vector<xform> a, b, out;
    SkeletonPose pa{}, pb{}, pout{};
    Skeleton skeleton{};
    std::vector<uint32_t> mask;

    Poses() : nodes(kBones), a(kBones), b(kBones), out(kBones), mask(kBones, kInLayerMaskBit | kAnimatedBit)
    {
        // The fixed seed gives every benchmark the same poses, which keeps the vector and scalar
        // timings comparable.
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> v(-1.0f, 1.0f), s(0.5f, 2.0f);
        for (uint32_t i = 0; i < kBones; ++i)
        {
            // A parent is drawn from the nodes already made, so parents precede their children:
            // node 5 gets one of 0 to 4. The test for node 0 also keeps the modulo from dividing
            // by zero.
            nodes[i] = SkeletonNode{i == 0 ? -1 : int32_t(rng() % i), -1};
            for (std::vector<xform>* p : {&a, &b})
                (*p)[i] =
                    xform(float4(v(rng), v(rng), v(rng), 0), scalar::normalize(float4(v(rng), v(rng), v(rng), v(rng))),
                          float4(s(rng), s(rng), s(rng), 1));
        }
        skeleton.m_Count = kBones;
        skeleton.m_Node = nodes.data();
        for (auto [pose, x] : {std::pair{&pa, &a}, std::pair{&pb, &b}, std::pair{&pout, &out}})
        {
            pose->m_Count = kBones;
            pose->m_X = x->data();
        }
    }
};

void BM_XformMulVector(benchmark::State& state)
{
    Poses p;
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kBones; ++i)
            p.out[i] = xformMul(p.a[i], p.b[i]);
        benchmark::DoNotOptimize(p.out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBones);
}
BENCHMARK(BM_XformMulVector);

void BM_XformMulScalar(benchmark::State& state)
{
    Poses p;
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kBones; ++i)
            p.out[i] = scalar::xformMul(p.a[i], p.b[i]);
        benchmark::DoNotOptimize(p.out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBones);
}
BENCHMARK(BM_XformMulScalar);

void BM_ComputeGlobal(benchmark::State& state)
{
    Poses p;
    for (auto _ : state)
    {
        // Reads pa and writes pout, so the input is the same in every iteration.
        SkeletonPoseComputeGlobal(&p.skeleton, &p.pa, &p.pout);
        benchmark::DoNotOptimize(p.out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBones);
}
BENCHMARK(BM_ComputeGlobal);

void BM_WeightedBlendTwo(benchmark::State& state)
{
    Poses p;
    const SkeletonPose* sources[] = {&p.pa, &p.pb};
    // The weights sum to 1.
    const float weights[] = {0.3f, 0.7f};
    for (auto _ : state)
    {
        SkeletonPoseWeightedBlend(&p.pout, sources, weights, 2);
        benchmark::DoNotOptimize(p.out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBones);
}
BENCHMARK(BM_WeightedBlendTwo);

void BM_BlendMasked(benchmark::State& state)
{
    Poses p;
    for (auto _ : state)
    {
        // The blend works in place, so without this reset pout would drift towards pb from one
        // iteration to the next. Both vectors have kBones elements, so the copy reuses the storage
        // that pout points to. Its cost is part of the measured time.
        p.out = p.a;
        SkeletonPoseBlendMasked(&p.pout, &p.pb, float4(0.4f), p.mask.data());
        benchmark::DoNotOptimize(p.out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBones);
}
BENCHMARK(BM_BlendMasked);

// The graph is the smallest complete one: an avatar, a controller without layers or state
// machines, and an empty value array. The timing thus shows the fixed cost of a compaction.
void BM_CompactAvatarMemory(benchmark::State& state)
{
    memory::MotrixAllocator heap(kMemAnimation);
    AvatarMemory avatar{};
    ControllerMemory controller{};
    ValueArrayConstant none{};
    ValueArray* values = CreateValueArray(&none, heap);
    controller.m_Values = values;
    avatar.m_ControllerMemory = &controller;
    for (auto _ : state)
    {
        // A new blob in each iteration, so its allocation and growth are timed too.
        dynamic_array<uint8_t> blob;
        MotrixBlobBuilder(blob, 0, MotrixBlobBuilder::kRunningEngine).Write(avatar, "Base");
        benchmark::DoNotOptimize(blob.data());
    }
    // The controller merely links to the values, so they are released by hand once the loop is
    // done.
    DestroyValueArray(values, heap);
}
BENCHMARK(BM_CompactAvatarMemory);
} // namespace

// Replaces the library's stock main so that the thread is registered with the engine and its
// memory system before a benchmark creates an engine allocator on it.
int main(int argc, char** argv)
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
