// Skinning a packed stream of positions, normals and tangents with four bones
// a vertex: the vector kernels against the scalar ones (compare the two rates).
#include <benchmark/benchmark.h>
#include <vector>
#include "Runtime/GfxDevice/SkinningRequest.h"

namespace
{
// Holds the buffers and the request that points into them. The request keeps plain pointers, so
// the vectors must not be resized once the constructor has run.
struct SkinInput
{
    std::vector<float> source, destination;
    std::vector<BoneInfluence4> influences;
    SkinningRequest request;

    explicit SkinInput(int vertices)
    {
        const int bones = 32;
        // Ten floats a vertex: position 3, normal 3, tangent 4, or 40 bytes. The source has four
        // floats more than the vertices fill.
        source.resize(size_t(vertices) * 10 + 4);
        destination.resize(size_t(vertices) * 10);
        influences.resize(size_t(vertices));
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = float(i % 13) * 0.1f;
        // The weights add up to 1. Bone indices wrap at 32: vertex 30 uses bones 30, 1, 5 and 0.
        for (int v = 0; v < vertices; ++v)
            influences[v] = BoneInfluence4{{0.4f, 0.3f, 0.2f, 0.1f}, {v % bones, (v + 3) % bones, (v + 7) % bones, 0}};
        request.Clear();
        Matrix4x4f* m = request.AllocateBoneMatrices(bones);
        for (int b = 0; b < bones; ++b)
            m[b].SetTRS(Vector3f(float(b), 1, 2), Quaternionf::identity(), Vector3f(1, 1.5f, 1));
        request.bonesPerVertex = 4;
        request.influences = influences.data();
        request.source = source.data();
        request.destination = destination.data();
        request.sourceStride = request.destinationStride = 40;
        // Byte offsets within the 40-byte vertex: the normal follows 12 bytes of position, the
        // tangent starts at 24.
        request.normalOffset = 12;
        request.tangentOffset = 24;
        request.hasNormals = request.hasTangents = true;
        request.vertexCount = vertices;
    }
    ~SkinInput() { request.Release(); }
};

// The input is built outside the timed loop, and each pass overwrites the destination from the
// same source, so passes do equal work.
void SkinMeshVectorKernels(benchmark::State& state)
{
    SkinInput input(int(state.range(0)));
    for (auto _ : state)
    {
        SkinMeshVector(input.request);
        benchmark::DoNotOptimize(input.destination.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void SkinMeshScalarKernels(benchmark::State& state)
{
    SkinInput input(int(state.range(0)));
    for (auto _ : state)
    {
        SkinMeshScalar(input.request);
        benchmark::DoNotOptimize(input.destination.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
} // namespace

BENCHMARK(SkinMeshVectorKernels)->Arg(2000);
BENCHMARK(SkinMeshScalarKernels)->Arg(2000);
