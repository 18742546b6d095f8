// Skinning and batch-transform kernels, vector form against the scalar
// reference. After the usual table it prints, for each kernel, how many times
// faster the vector form ran (scalar time / vector time).
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>
#include "Runtime/Math/Simd/SkinningKernels.h"
#include "Runtime/Math/Simd/TransformVerticesKernels.h"

namespace
{
const int kVertexCount = 4096;
const int kBoneCount = 32;

struct Data
{
    std::vector<Matrix4x4f> bones;
    std::vector<float> vertices; // room for the widest record
    std::vector<uint8_t> influences;
    std::vector<uint8_t> destination;

    // Each vertex has 16 floats (64 bytes) of input, 32 bytes of influences, which is four bones
    // at 8 bytes, and 64 bytes of output. New cases must fit these sizes.
    Data() : bones(kBoneCount), vertices(size_t(kVertexCount) * 16), influences(size_t(kVertexCount) * 32),
             destination(size_t(kVertexCount) * 64)
    {
        // A fixed seed gives the same data in every run, so times can be compared.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        for (Matrix4x4f& m : bones)
        {
            for (int i = 0; i < 16; ++i)
                m[i] = value(rng);
            // Makes the last row 0, 0, 0, 1, so that the random matrix is affine.
            m[3] = m[7] = m[11] = 0.0f;
            m[15] = 1.0f;
        }
        for (float& f : vertices)
            f = value(rng);
    }

    // Rewrites the influence records for the given bones per vertex.
    void PrepareInfluences(int bonesPerVertex)
    {
        // Restarting from the same seed gives the vector and the scalar form the same bones.
        std::mt19937 rng(11);
        // One bone needs only its 4-byte index. More bones store all weights first, then all
        // indices: with four, weights fill bytes 0 to 15 and indices 16 to 31 of a 32-byte record.
        const int size = bonesPerVertex == 1 ? 4 : bonesPerVertex * 8;
        for (int v = 0; v < kVertexCount; ++v)
        {
            uint8_t* rec = influences.data() + size_t(v) * size;
            for (int b = 0; b < bonesPerVertex; ++b)
            {
                int32_t index = int32_t(rng() % kBoneCount);
                // Equal weights that add up to 1, such as 0.25 for four bones.
                float weight = 1.0f / float(bonesPerVertex);
                if (bonesPerVertex == 1)
                    memcpy(rec, &index, 4);
                else
                {
                    memcpy(rec + 4 * b, &weight, 4);
                    memcpy(rec + 4 * bonesPerVertex + 4 * b, &index, 4);
                }
            }
        }
    }
};

Data& SharedData()
{
    static Data data;
    return data;
}

void RunSkin(benchmark::State& state, SkinningKernel kernel, int bonesPerVertex, int stride)
{
    Data& d = SharedData();
    // Has to run for each benchmark, because the shared buffer may still hold records of another
    // size; it stays outside the timed loop.
    d.PrepareInfluences(bonesPerVertex);
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(d.vertices.data());
    for (auto _ : state)
    {
        kernel(d.bones.data(), begin, begin + size_t(stride) * kVertexCount, d.influences.data(),
               d.destination.data());
        // Keeps the compiler from dropping output that nothing reads.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertexCount);
}

void RunBatch(benchmark::State& state, TransformVerticesFunc fn)
{
    Data& d = SharedData();
    const int stride = 64;
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(d.vertices.data());
    // The buffer holds 4096 * 64 / 64 = 4096 records. The last is left out, so a read running a
    // little past the final vertex still lands inside the buffer.
    const int count = int(d.vertices.size() * sizeof(float) / stride) - 1;
    for (auto _ : state)
    {
        fn(begin, begin + size_t(stride) * count, begin + 24, &d.bones[0], d.destination.data(), stride, begin + 32);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

struct SkinCase
{
    const char* name;
    // Both forms must take the same record layout, as bones and stride serve both.
    SkinningKernel vector, scalar;
    // stride is in bytes: 12 for a position, 24 with a normal, 40 with a tangent of four floats.
    int bones, stride;
};

const SkinCase kSkinCases[] = {
    {"Skin1BonePositions", NeonSkin1BonePositions, ScalarSkin1BonePositions, 1, 12},
    {"Skin1BonePositionsNormalsTangents", NeonSkin1BonePositionsNormalsTangents,
     ScalarSkin1BonePositionsNormalsTangents, 1, 40},
    {"Skin2BonesPositionsNormals", NeonSkin2BonesPositionsNormals, ScalarSkin2BonesPositionsNormals, 2, 24},
    {"Skin4BonesPositions", NeonSkin4BonesPositions, ScalarSkin4BonesPositions, 4, 12},
    {"Skin4BonesPositionsNormals", NeonSkin4BonesPositionsNormals, ScalarSkin4BonesPositionsNormals, 4, 24},
    {"Skin4BonesPositionsNormalsTangents", NeonSkin4BonesPositionsNormalsTangents,
     ScalarSkin4BonesPositionsNormalsTangents, 4, 40},
};

// Collects the mean time of every run so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Failed runs and aggregate rows such as medians are left out. The name is the key, so a
        // repeated benchmark keeps its last time.
        for (const Run& run : runs)
            if (!run.error_occurred && run.aggregate_name.empty())
                m_Times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const
    {
        printf("\nVector speed-up (scalar time / vector time):\n");
        for (const auto& entry : m_Times)
        {
            const std::string& name = entry.first;
            const std::string suffix = "/Vector";
            // The size test comes first because the subtraction would wrap for a name shorter than
            // the suffix.
            if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            std::string base = name.substr(0, name.size() - suffix.size());
            auto scalar = m_Times.find(base + "/Scalar");
            // A command-line filter can leave the scalar form out; such a pair gets no line.
            // Otherwise scalar 300 and vector 100 print 3.00x.
            if (scalar == m_Times.end() || entry.second <= 0.0)
                continue;
            printf("  %-48s %6.2fx\n", base.c_str(), scalar->second / entry.second);
        }
    }

private:
    std::map<std::string, double> m_Times;
};
} // namespace

int main(int argc, char** argv)
{
    for (const SkinCase& c : kSkinCases)
    {
        // The name endings matter: PrintRatios pairs /Vector with /Scalar through them.
        benchmark::RegisterBenchmark((std::string(c.name) + "/Vector").c_str(), RunSkin, c.vector, c.bones, c.stride);
        benchmark::RegisterBenchmark((std::string(c.name) + "/Scalar").c_str(), RunSkin, c.scalar, c.bones, c.stride);
    }
    static const char* const kChannelNames[] = {"Positions", "PositionsNormals", "PositionsNormalsTangents"};
    for (int ch = 0; ch < kTransformVerticesChannelSets; ++ch)
    {
        // Only these columns are measured; 4 * col goes into the name, so column 5 reads Extra20.
        for (int col : {0, 2, 5})
        {
            std::string name =
                std::string("TransformVertices") + kChannelNames[ch] + "Extra" + std::to_string(4 * col);
            benchmark::RegisterBenchmark((name + "/Vector").c_str(), RunBatch, kNeonTransformVertices[ch][col]);
            benchmark::RegisterBenchmark((name + "/Scalar").c_str(), RunBatch, kScalarTransformVertices[ch][col]);
        }
    }

    benchmark::Initialize(&argc, argv);
    // Initialize takes the flags it knows out of argv, so anything left over ends the program
    // before a long run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Has to follow the run, since the ratios need both times of a pair.
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
