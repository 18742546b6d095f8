// CPU skinning against a double-precision reference: the weighted sum of the
// bones' transforms, on random vertices, bones and weights, through the
// vector kernels, the scalar kernels and layouts only the scalar ones take.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>
#include "Runtime/GfxDevice/SkinningRequest.h"

namespace
{
// One skinning case. A test sets the fields, calls Build, runs a kernel on the request and
// compares. The request points into the vectors held here, so they must not be resized after
// Build, and a later change of a field reaches the kernels only if it is made in the request too.
struct Fixture
{
    int bonesPerVertex = 4;
    // An odd count leaves one vertex over after groups of two or four, so a kernel's handling of
    // the remainder is covered.
    int vertexCount = 97;
    int boneCount = 7;
    bool normals = true;
    bool tangents = true;
    // The default vertex is packed: position in bytes 0 to 11, normal in 12 to 23 and a four-float
    // tangent in 24 to 39.
    int stride = 40;
    int normalOffset = 12;
    int tangentOffset = 24;
    int passThroughOffset = 0;
    int passThroughSize = 0;

    std::vector<uint8_t> source, destination;
    std::vector<uint8_t> influences;
    SkinningRequest request;

    void Build(unsigned seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(-2.0f, 2.0f), weight(0.0f, 1.0f);
        std::uniform_int_distribution<int> bone(0, boneCount - 1);
        source.assign(size_t(stride) * vertexCount + 16, 0);
        // The 64 bytes past the last vertex are a guard. They keep 0xCD unless a kernel writes too
        // far.
        destination.assign(size_t(stride) * vertexCount + 64, 0xCD);
        for (int v = 0; v < vertexCount; ++v)
        {
            float* p = reinterpret_cast<float*>(source.data() + size_t(v) * stride);
            for (int i = 0; i < stride / 4; ++i)
                p[i] = value(random);
            // The fourth tangent float is a handedness sign, -1 on even vertices and 1 on odd
            // ones, so a kernel that mixes up neighbouring vertices is noticed.
            if (tangents)
                p[tangentOffset / 4 + 3] = v % 2 == 0 ? -1.0f : 1.0f;
        }
        // A record is one index for a single bone (4 bytes), or all weights followed by all
        // indices: 2 * 4 + 2 * 4 = 16 bytes for two bones, 32 for four. Reference repeats this
        // rule and has to change with it.
        const size_t recordSize = bonesPerVertex == 1 ? 4 : bonesPerVertex == 2 ? 16 : 32;
        influences.assign(recordSize * vertexCount, 0);
        for (int v = 0; v < vertexCount; ++v)
        {
            uint8_t* rec = influences.data() + recordSize * v;
            if (bonesPerVertex == 1)
            {
                // A single bone carries no weight. Reference takes it as 1.
                const int32_t b = bone(random);
                std::memcpy(rec, &b, 4);
                continue;
            }
            float w[4];
            float sum = 0;
            // The added 0.01 keeps the sum above zero for the division below, after which the
            // weights add up to 1.
            for (int k = 0; k < bonesPerVertex; ++k)
                sum += (w[k] = weight(random) + 0.01f);
            for (int k = 0; k < bonesPerVertex; ++k)
            {
                w[k] /= sum;
                const int32_t b = bone(random);
                std::memcpy(rec + 4 * k, &w[k], 4);
                // Indices start after the weights: with four bones, index k lies at byte 16 + 4 *
                // k. The same bone may be drawn twice for a vertex, and its shares then simply add
                // up.
                std::memcpy(rec + 4 * bonesPerVertex + 4 * k, &b, 4);
            }
        }
        request.Clear();
        Matrix4x4f* m = request.AllocateBoneMatrices(boneCount);
        for (int b = 0; b < boneCount; ++b)
        {
            // The order in which these arguments are evaluated is up to the compiler, so one seed
            // can give different bones on different ones. The checks don't mind, since Reference
            // reads the matrices that were stored.
            Quaternionf q = NormalizeOrIdentity(Quaternionf(value(random), value(random), value(random), value(random)));
            // Scales lie between 1 and 2 and differ by axis, so normals and tangents don't keep
            // unit length.
            m[b].SetTRS(Vector3f(value(random), value(random), value(random)), q,
                        Vector3f(1 + weight(random), 1 + weight(random), 1 + weight(random)));
        }
        request.bonesPerVertex = bonesPerVertex;
        request.influences = influences.data();
        request.source = source.data();
        request.destination = destination.data();
        request.sourceStride = request.destinationStride = stride;
        request.normalOffset = normalOffset;
        request.tangentOffset = tangentOffset;
        request.passThroughOffset = passThroughOffset;
        request.passThroughSize = passThroughSize;
        request.hasNormals = normals;
        request.hasTangents = tangents;
        request.vertexCount = vertexCount;
    }
    // The bone matrices are allocated through the request in Build, and this gives them back.
    ~Fixture() { request.Release(); }

    // The reference: sum over the influences of weight x (bone transform of the vector).
    void Reference(int v, int offset, bool point, double out[3]) const
    {
        const size_t recordSize = bonesPerVertex == 1 ? 4 : bonesPerVertex == 2 ? 16 : 32;
        const uint8_t* rec = influences.data() + recordSize * v;
        const float* in = reinterpret_cast<const float*>(source.data() + size_t(v) * stride + offset);
        out[0] = out[1] = out[2] = 0;
        for (int k = 0; k < bonesPerVertex; ++k)
        {
            float w = 1;
            int32_t b;
            if (bonesPerVertex == 1)
                std::memcpy(&b, rec, 4);
            else
            {
                std::memcpy(&w, rec + 4 * k, 4);
                std::memcpy(&b, rec + 4 * bonesPerVertex + 4 * k, 4);
            }
            // Matrices are column by column: element (row i, column c) is m[4 * c + i], and the
            // translation sits in m[12] to m[14].
            const float* m = request.boneMatrices[b].GetPtr();
            for (int i = 0; i < 3; ++i)
            {
                // Only points take the translation. Normals and tangents go through the same upper
                // 3 x 3 part, with no inverse transpose and no renormalising, and the kernels are
                // held to that.
                double s = point ? double(m[12 + i]) : 0.0;
                for (int c = 0; c < 3; ++c)
                    s += double(m[4 * c + i]) * double(in[c]);
                out[i] += double(w) * s;
            }
        }
    }
    const float* Out(int v, int offset) const
    {
        return reinterpret_cast<const float*>(destination.data() + size_t(v) * stride + offset);
    }
    // The assertions return from this function only, so a caller carries on after a failure.
    void ExpectMatchesReference(const char* path) const
    {
        for (int v = 0; v < vertexCount; ++v)
        {
            double ref[3];
            Reference(v, 0, true, ref);
            for (int i = 0; i < 3; ++i)
                ASSERT_NEAR(Out(v, 0)[i], ref[i], 1e-4) << path << " position of vertex " << v;
            if (normals)
            {
                Reference(v, normalOffset, false, ref);
                for (int i = 0; i < 3; ++i)
                    ASSERT_NEAR(Out(v, normalOffset)[i], ref[i], 1e-4) << path << " normal " << v;
            }
            // Tangents are skinned only together with normals, so they are not compared without
            // them.
            if (normals && tangents)
            {
                Reference(v, tangentOffset, false, ref);
                for (int i = 0; i < 3; ++i)
                    ASSERT_NEAR(Out(v, tangentOffset)[i], ref[i], 1e-4) << path << " tangent " << v;
                // The sign is compared exactly because it is copied and not transformed.
                ASSERT_EQ(Out(v, tangentOffset)[3], v % 2 == 0 ? -1.0f : 1.0f) << "handedness kept";
            }
        }
        for (size_t b = size_t(stride) * vertexCount; b < destination.size(); ++b)
            ASSERT_EQ(destination[b], 0xCD) << path << ": nothing written after the destination";
    }
};
} // namespace

TEST(SkinMesh, VectorAndScalarKernelsMatchTheReferenceOnPackedLayouts)
{
    for (int bones : {1, 2, 4})
        for (int streams = 0; streams < 3; ++streams)
        {
            Fixture f;
            f.bonesPerVertex = bones;
            f.normals = streams >= 1;
            f.tangents = streams == 2;
            // Strides without gaps: 12 bytes for positions, 24 with normals, 40 with tangents as
            // well.
            f.stride = streams == 0 ? 12 : streams == 1 ? 24 : 40;
            f.Build(unsigned(bones * 10 + streams));
            // The return value says whether a vector kernel took the layout. Without this check, a
            // refusal would show up only as wrong output.
            ASSERT_TRUE(SkinMeshVector(f.request));
            f.ExpectMatchesReference("vector");
            const std::vector<uint8_t> vector = f.destination;
            // The guard value is written over the vector result, so a scalar kernel that skipped a
            // vertex could not pass on leftovers.
            std::fill(f.destination.begin(), f.destination.end(), 0xCD);
            SkinMeshScalar(f.request);
            f.ExpectMatchesReference("scalar");
            // This is equality byte for byte, stricter than the 1e-4 allowed against the
            // reference: both kernels have to round alike.
            EXPECT_TRUE(vector == f.destination) << "both paths agree, bones " << bones << " streams " << streams;
        }
}

TEST(SkinMesh, OtherLayoutsTakeTheScalarPathWithTheirStridesAndPassThrough)
{
    // Normal and tangent swapped, four words passed through at the end of a 56-byte vertex.
    Fixture f;
    // Position fills bytes 0 to 11, tangent 12 to 27, normal 28 to 39 and the passed-through words
    // 40 to 55.
    f.stride = 56;
    f.normalOffset = 28;
    f.tangentOffset = 12;
    f.passThroughOffset = 40;
    f.passThroughSize = 16;
    f.Build(7);
    EXPECT_FALSE(SkinMeshVector(f.request)) << "no vector kernel fits";
    // SkinMesh is the entry that falls back to the scalar kernel once the vector one has declined.
    SkinMesh(f.request);
    f.ExpectMatchesReference("scalar");
    for (int v = 0; v < f.vertexCount; ++v)
        EXPECT_EQ(std::memcmp(f.Out(v, 40), f.source.data() + size_t(v) * 56 + 40, 16), 0) << v;
}

TEST(SkinMesh, EdgeCases)
{
    {
        Fixture f; // no bones: the stream is copied byte for byte
        f.Build(1);
        // Changed after Build, which needs at least one bone to draw its random indices from.
        f.request.boneCount = 0;
        SkinMesh(f.request);
        EXPECT_EQ(std::memcmp(f.destination.data(), f.source.data(), size_t(f.stride) * f.vertexCount), 0);
        EXPECT_EQ(f.destination[size_t(f.stride) * f.vertexCount], 0xCD);
    }
    {
        Fixture f; // tangents without normals: positions only, tangents as they were
        f.normals = false;
        f.stride = 28;
        f.tangentOffset = 12;
        f.Build(2);
        f.request.hasTangents = true;
        EXPECT_FALSE(SkinMeshVector(f.request));
        SkinMesh(f.request);
        double ref[3];
        f.Reference(5, 0, true, ref);
        EXPECT_NEAR(f.Out(5, 0)[0], ref[0], 1e-4);
        // Byte 28 * 5 + 12 = 152 is the first of vertex 5's tangent. It still holds the fill, so
        // the tangent is neither skinned nor copied.
        EXPECT_EQ(f.destination[size_t(28) * 5 + 12], 0xCD) << "tangent untouched";
    }
    for (int count : {0, 97})
    {
        Fixture f; // three bones a vertex writes nothing; nor does an empty request
        f.vertexCount = count;
        f.Build(3);
        // Set in the request alone: the records are still laid out for four bones, and the kernels
        // must refuse before reading them.
        if (count > 0)
            f.request.bonesPerVertex = 3;
        SkinMesh(f.request);
        for (uint8_t b : f.destination)
            ASSERT_EQ(b, 0xCD);
    }
    {
        // An identity bone leaves a vertex as it was; a scale of 2 doubles a normal.
        Fixture f;
        f.bonesPerVertex = 1;
        f.boneCount = 1;
        f.stride = 24;
        f.tangents = false;
        f.Build(4);
        // This replaces the random matrix from Build. With one bone of weight 1 the result has to
        // equal the source bit for bit.
        f.request.boneMatrices[0].SetIdentity();
        SkinMesh(f.request);
        EXPECT_EQ(std::memcmp(f.destination.data(), f.source.data(), size_t(24) * f.vertexCount), 0);
        f.request.boneMatrices[0].SetScale(Vector3f(2, 2, 2));
        SkinMesh(f.request);
        // Vertex 3's normal starts at 3 * 24 + 12 = 84. Its length must double, which shows that
        // skinned normals are not normalised again.
        const float* n = f.Out(3, 12);
        const float* in = reinterpret_cast<const float*>(f.source.data() + 3 * 24 + 12);
        EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]),
                    2 * std::sqrt(in[0] * in[0] + in[1] * in[1] + in[2] * in[2]), 1e-4);
    }
}
