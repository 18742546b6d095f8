/*
 * Checks the vector forms of the matrix, skinning and vertex transform kernels, mainly by asking
 * for the same bytes as the scalar forms and then for values close to a plain reference. Fixtures
 * build random vertices, bones and matrices, and most array outputs go to buffers with guard bytes
 * on both sides that are checked for stray writes. The random numbers come from one generator with
 * a fixed seed shared by the tests, so the data a test sees depends on which tests drew from it
 * before.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>
#include "Runtime/Math/Simd/MatrixKernels.h"
#include "Runtime/Math/Simd/SkinningKernels.h"
#include "Runtime/Math/Simd/TransformVerticesKernels.h"

namespace
{
// Output memory with guard bytes on both sides; the data start sits at a
// chosen offset from a 16-byte boundary so unaligned destinations are covered.
class GuardedBuffer
{
public:
    // Room for four 16-byte stores, so a kernel that runs a little past its output lands in bytes
    // that are checked instead of in other heap memory.
    static constexpr size_t kGuard = 64;
    static constexpr uint8_t kPattern = 0xCD;

    // Storage holds the front guard, up to 15 bytes of rounding, the misalignment, the data, and
    // the rest as rear guard. At least 65 - misalign bytes remain behind the data, so misalign has
    // to stay small.
    explicit GuardedBuffer(size_t size, size_t misalign = 0)
        : m_Storage(size + 2 * kGuard + 16, kPattern), m_Size(size)
    {
        // Rounds the address behind the front guard up to a multiple of 16: 0x1048 becomes 0x1050.
        // The misalignment is added after the rounding, so a value of 4 puts the data exactly 4
        // bytes past a boundary.
        uintptr_t base = reinterpret_cast<uintptr_t>(m_Storage.data()) + kGuard;
        uintptr_t aligned = (base + 15) & ~uintptr_t(15);
        m_Offset = aligned - reinterpret_cast<uintptr_t>(m_Storage.data()) + misalign;
    }

    uint8_t* data() { return m_Storage.data() + m_Offset; }
    const uint8_t* data() const { return m_Storage.data() + m_Offset; }
    size_t size() const { return m_Size; }

    bool GuardsIntact() const
    {
        // Both loops scan everything outside the data, including the bytes spent on rounding, not
        // just kGuard of them.
        for (size_t i = 0; i < m_Offset; ++i)
            if (m_Storage[i] != kPattern)
                return false;
        for (size_t i = m_Offset + m_Size; i < m_Storage.size(); ++i)
            if (m_Storage[i] != kPattern)
                return false;
        return true;
    }

private:
    std::vector<uint8_t> m_Storage;
    size_t m_Size;
    // Computed for the address this storage has now. Storage at another address, as in a copy of
    // the buffer, could put the data on a different alignment.
    size_t m_Offset;
};

// Handed out by reference, because drawing from a copy would repeat the same numbers.
std::mt19937& Rng()
{
    static std::mt19937 rng(12345);
    return rng;
}

float RandomFloat(float lo = -10.0f, float hi = 10.0f)
{
    return std::uniform_real_distribution<float>(lo, hi)(Rng());
}

Matrix4x4f RandomMatrix()
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = RandomFloat(-2.0f, 2.0f);
    return m;
}

Matrix4x4f RandomAffine()
{
    Matrix4x4f m = RandomMatrix();
    // Elements 3, 7, 11 and 15 are the bottom row in column-major storage. Setting it to (0, 0, 0,
    // 1) makes the matrix affine, which suits the references below, as they read rows 0 to 2 only.
    m[3] = m[7] = m[11] = 0.0f;
    m[15] = 1.0f;
    return m;
}

void FillRandomFloats(uint8_t* p, size_t bytes)
{
    // Writes whole floats only, so a tail shorter than 4 bytes would be left as it was. Going
    // through memcpy means p needs no float alignment.
    for (size_t i = 0; i + 4 <= bytes; i += 4)
    {
        float f = RandomFloat();
        memcpy(p + i, &f, 4);
    }
}

float FloatAt(const uint8_t* p, int index)
{
    float f;
    memcpy(&f, p + 4 * index, 4);
    return f;
}

void SetFloatAt(uint8_t* p, int index, float f)
{
    memcpy(p + 4 * index, &f, 4);
}

// Stricter than comparing floats: 0 and -0 count as different, while NaNs with the same bits count
// as equal.
bool BitwiseEqual(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return memcmp(&a, &b, sizeof(Matrix4x4f)) == 0;
}

// Plain textbook reference, independent of either kernel form.
Matrix4x4f ReferenceProduct(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
        {
            // The sum is kept in double and rounded to float once at the end, so the reference
            // adds almost no error of its own to the comparison.
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += double(a.Get(row, k)) * double(b.Get(k, col));
            r.Get(row, col) = float(s);
        }
    return r;
}

void ExpectNear3(const uint8_t* actual, const float expected[3], float tolerance, const char* what, int vertex)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(FloatAt(actual, k), expected[k], tolerance) << what << " of vertex " << vertex << " lane " << k;
}

// Takes w as 1, so column 3 is added in. The bottom row isn't read and there is no division.
void ReferencePoint(const Matrix4x4f& m, const uint8_t* p, float out[3])
{
    for (int r = 0; r < 3; ++r)
        out[r] = float(double(m.Get(r, 0)) * FloatAt(p, 0) + double(m.Get(r, 1)) * FloatAt(p, 1) +
                       double(m.Get(r, 2)) * FloatAt(p, 2) + m.Get(r, 3));
}

// Takes w as 0, so the translation drops out. The result keeps whatever length the matrix gives
// it.
void ReferenceDirection(const Matrix4x4f& m, const uint8_t* d, float out[3])
{
    for (int r = 0; r < 3; ++r)
        out[r] = float(double(m.Get(r, 0)) * FloatAt(d, 0) + double(m.Get(r, 1)) * FloatAt(d, 1) +
                       double(m.Get(r, 2)) * FloatAt(d, 2));
}
} // namespace

// ---------------------------------------------------------------- matrices

TEST(MatrixKernels, MultiplyMatchesReferenceAndScalarForm)
{
    for (int iter = 0; iter < 50; ++iter)
    {
        Matrix4x4f a = RandomMatrix(), b = RandomMatrix();
        Matrix4x4f vec, sca;
        MultiplyMatrices4x4(&a, &b, &vec);
        ScalarMultiplyMatrices4x4(&a, &b, &sca);
        ASSERT_TRUE(BitwiseEqual(vec, sca));
        // Elements lie between -2 and 2, so a sum of four products is at most 16 in size. Floats
        // there are about 1e-6 apart, and 1e-5 leaves room for the rounding of the separate steps.
        EXPECT_TRUE(Matrix4x4f::NearlyEqual(vec, ReferenceProduct(a, b), 1e-5f));
    }

    // Known answer: translation times scale puts the scale in the upper 3x3.
    Matrix4x4f t, s, ts;
    t.SetTranslation(Vector3f(1, 2, 3));
    s.SetScale(Vector3f(2, 3, 4));
    MultiplyMatrices4x4(&t, &s, &ts);
    // Listed column by column, so the last four numbers are the translation. It isn't scaled,
    // because the scale acts first. The byte comparison also requires the zeros to be positive.
    const float expected[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1};
    EXPECT_EQ(memcmp(ts.GetPtr(), expected, sizeof(expected)), 0);
}

TEST(MatrixKernels, MultiplyIntoAnOperand)
{
    typedef void (*MultiplyFn)(const Matrix4x4f*, const Matrix4x4f*, Matrix4x4f*);
    for (MultiplyFn multiply : {MultiplyFn(MultiplyMatrices4x4), MultiplyFn(ScalarMultiplyMatrices4x4)})
    {
        Matrix4x4f a = RandomMatrix(), b = RandomMatrix(), separate;
        multiply(&a, &b, &separate);
        // Covers the output lying over the left operand, over the right one, and over both at once
        // when squaring. Each must equal the product written to separate memory, so a kernel has
        // to load what it needs from an operand before storing over it.
        Matrix4x4f intoA = a, intoB = b;
        multiply(&intoA, &b, &intoA);
        multiply(&a, &intoB, &intoB);
        EXPECT_TRUE(BitwiseEqual(intoA, separate));
        EXPECT_TRUE(BitwiseEqual(intoB, separate));
        Matrix4x4f square = a, squareRef;
        multiply(&a, &a, &squareRef);
        multiply(&square, &square, &square);
        EXPECT_TRUE(BitwiseEqual(square, squareRef));
    }
}

TEST(MatrixKernels, TransposeAndCopy)
{
    Matrix4x4f m = RandomMatrix();
    Matrix4x4f t, ts, back;
    TransposeMatrix4x4(&m, &t);
    ScalarTransposeMatrix4x4(&m, &ts);
    EXPECT_TRUE(BitwiseEqual(t, ts));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(t.Get(r, c), m.Get(c, r));
    // Transposing only moves values, so doing it twice must bring back the original bits.
    TransposeMatrix4x4(&t, &back);
    EXPECT_TRUE(BitwiseEqual(back, m));
    Matrix4x4f inPlace = m;
    TransposeMatrix4x4(&inPlace, &inPlace);
    EXPECT_TRUE(BitwiseEqual(inPlace, t));
    ScalarTransposeMatrix4x4(&inPlace, &inPlace);
    EXPECT_TRUE(BitwiseEqual(inPlace, m));

    Matrix4x4f c1, c2;
    CopyMatrix4x4(&m, &c1);
    ScalarCopyMatrix4x4(&m, &c2);
    EXPECT_TRUE(BitwiseEqual(c1, m));
    EXPECT_TRUE(BitwiseEqual(c2, m));
}

TEST(MatrixKernels, ArraysMatchTheSingleProductAndStayInBounds)
{
    // An odd count leaves a remainder for a loop that works on two or four matrices at a time.
    const int kCount = 7;
    std::vector<Matrix4x4f> a(kCount), b(kCount), c(kCount);
    for (int i = 0; i < kCount; ++i)
    {
        a[i] = RandomMatrix();
        b[i] = RandomMatrix();
        c[i] = RandomMatrix();
    }
    Matrix4x4f left = RandomMatrix();

    for (int form = 0; form < 2; ++form)
    {
        GuardedBuffer pairs(kCount * sizeof(Matrix4x4f)), palette(kCount * sizeof(Matrix4x4f));
        Matrix4x4f* outPairs = reinterpret_cast<Matrix4x4f*>(pairs.data());
        Matrix4x4f* outPalette = reinterpret_cast<Matrix4x4f*>(palette.data());
        if (form == 0)
        {
            MultiplyMatrixArray4x4(a.data(), b.data(), outPairs, kCount);
            // The single left matrix is applied to each pair: result i is left * b[i] * c[i].
            MultiplyMatrixArrays4x4(&left, b.data(), c.data(), outPalette, kCount);
        }
        else
        {
            ScalarMultiplyMatrixArray4x4(a.data(), b.data(), outPairs, kCount);
            ScalarMultiplyMatrixArrays4x4(&left, b.data(), c.data(), outPalette, kCount);
        }
        EXPECT_TRUE(pairs.GuardsIntact());
        EXPECT_TRUE(palette.GuardsIntact());
        for (int i = 0; i < kCount; ++i)
        {
            Matrix4x4f ab, bc, abc;
            ScalarMultiplyMatrices4x4(&a[i], &b[i], &ab);
            // The grouping matters for the exact comparison: b * c is formed first and then
            // multiplied by left. Float products aren't associative, so (left * b) * c could
            // differ in the last bits.
            ScalarMultiplyMatrices4x4(&b[i], &c[i], &bc);
            ScalarMultiplyMatrices4x4(&left, &bc, &abc);
            EXPECT_TRUE(BitwiseEqual(outPairs[i], ab)) << "form " << form << " matrix " << i;
            EXPECT_TRUE(BitwiseEqual(outPalette[i], abc)) << "form " << form << " matrix " << i;
        }
    }
}

// ---------------------------------------------------------------- skinning

namespace
{
struct SkinKernelCase
{
    const char* name;
    SkinningKernel vector;
    SkinningKernel scalar;
    int bones;
    // The stride also tells the layout: 12 bytes are a position, 24 add a normal, and 40 add a
    // tangent of four floats. The tests below choose their checks by it.
    int stride; // 12, 24 or 40
};

// The order is relied on below. The three layouts come in the same sequence for one, two and four
// bones, so entries 0 to 2 are the one-bone kernels and adding 3 gives the two-bone kernel of the
// same layout.
const SkinKernelCase kSkinKernels[] = {
    {"1 bone P", NeonSkin1BonePositions, ScalarSkin1BonePositions, 1, 12},
    {"1 bone PN", NeonSkin1BonePositionsNormals, ScalarSkin1BonePositionsNormals, 1, 24},
    {"1 bone PNT", NeonSkin1BonePositionsNormalsTangents, ScalarSkin1BonePositionsNormalsTangents, 1, 40},
    {"2 bones P", NeonSkin2BonesPositions, ScalarSkin2BonesPositions, 2, 12},
    {"2 bones PN", NeonSkin2BonesPositionsNormals, ScalarSkin2BonesPositionsNormals, 2, 24},
    {"2 bones PNT", NeonSkin2BonesPositionsNormalsTangents, ScalarSkin2BonesPositionsNormalsTangents, 2, 40},
    {"4 bones P", NeonSkin4BonesPositions, ScalarSkin4BonesPositions, 4, 12},
    {"4 bones PN", NeonSkin4BonesPositionsNormals, ScalarSkin4BonesPositionsNormals, 4, 24},
    {"4 bones PNT", NeonSkin4BonesPositionsNormalsTangents, ScalarSkin4BonesPositionsNormalsTangents, 4, 40},
};

const int kBoneCount = 13;

struct SkinFixture
{
    std::vector<Matrix4x4f> bones;
    std::vector<uint8_t> vertices;
    std::vector<uint8_t> influences;
    int count;
    int influenceSize;

    SkinFixture(const SkinKernelCase& k, int vertexCount) : bones(kBoneCount), count(vertexCount)
    {
        for (Matrix4x4f& m : bones)
            m = RandomAffine();
        vertices.resize(size_t(k.stride) * count);
        FillRandomFloats(vertices.data(), vertices.size());
        // Position and normal fill floats 0 to 5 and the tangent 6 to 9, so float 9 is its w. The
        // sign alternates by vertex, which exposes a w taken from a neighbour.
        if (k.stride == 40)
            for (int v = 0; v < count; ++v)
                SetFloatAt(vertices.data() + v * 40, 9, v % 2 ? -1.0f : 1.0f);

        // A one-bone record is a bare 4-byte index. The others hold all weights and then all
        // indices: two bones take 8 + 8 = 16 bytes, four take 16 + 16 = 32.
        influenceSize = k.bones == 1 ? 4 : k.bones == 2 ? 16 : 32;
        influences.resize(size_t(influenceSize) * count);
        for (int v = 0; v < count; ++v)
        {
            uint8_t* rec = influences.data() + v * influenceSize;
            int32_t index[4];
            float weight[4];
            // The weights aren't made to sum to 1, so a kernel that derived the last weight from
            // the others would miss the reference. The same bone may be drawn more than once for a
            // vertex.
            for (int b = 0; b < k.bones; ++b)
            {
                index[b] = int32_t(Rng()() % kBoneCount);
                weight[b] = RandomFloat(0.0f, 1.0f);
            }
            if (k.bones == 1)
                memcpy(rec, index, 4);
            else
            {
                memcpy(rec, weight, 4 * k.bones);
                memcpy(rec + 4 * k.bones, index, 4 * k.bones);
            }
        }
    }

    // The weighted bone matrix of vertex v, summed in double.
    Matrix4x4f Blended(int bonesPerVertex, int v) const
    {
        const uint8_t* rec = influences.data() + v * influenceSize;
        Matrix4x4f m;
        for (int i = 0; i < 16; ++i)
            m[i] = 0.0f;
        for (int b = 0; b < bonesPerVertex; ++b)
        {
            int32_t index;
            // One-bone records store no weight, so this stays 1 and the result is the bone matrix
            // itself.
            float weight = 1.0f;
            if (bonesPerVertex == 1)
                memcpy(&index, rec, 4);
            else
            {
                // With four bones, weight b sits at byte 4 * b and its index at 16 + 4 * b, the
                // layout the constructor writes.
                memcpy(&weight, rec + 4 * b, 4);
                memcpy(&index, rec + 4 * bonesPerVertex + 4 * b, 4);
            }
            for (int i = 0; i < 16; ++i)
                m[i] += weight * bones[index][i];
        }
        return m;
    }

    void Run(SkinningKernel kernel, int stride, GuardedBuffer& out) const
    {
        // Kernels take the end of the vertex data instead of a count, so stride must be the one
        // the fixture was built with or the end falls in the wrong place.
        kernel(bones.data(), vertices.data(), vertices.data() + size_t(stride) * count, influences.data(),
               out.data());
    }
};
} // namespace

TEST(SkinningKernels, VectorEqualsScalarAndMatchesReference)
{
    for (const SkinKernelCase& k : kSkinKernels)
    {
        // A single vertex, odd counts and a longer even run are meant to reach both the main loop
        // of a kernel and whatever it does with leftovers.
        for (int count : {1, 2, 3, 17, 64})
        {
            SCOPED_TRACE(testing::Message() << k.name << ", " << count << " vertices");
            SkinFixture f(k, count);
            GuardedBuffer vec(f.vertices.size()), sca(f.vertices.size());
            f.Run(k.vector, k.stride, vec);
            f.Run(k.scalar, k.stride, sca);
            EXPECT_TRUE(vec.GuardsIntact());
            EXPECT_TRUE(sca.GuardsIntact());
            // Once the two outputs are known to be the same bytes, checking only vec against the
            // reference below covers the scalar form as well. A mismatch ends the test here.
            ASSERT_EQ(memcmp(vec.data(), sca.data(), vec.size()), 0);

            for (int v = 0; v < count; ++v)
            {
                const uint8_t* in = f.vertices.data() + v * k.stride;
                const uint8_t* o = vec.data() + v * k.stride;
                Matrix4x4f m = f.Blended(k.bones, v);
                float e[3];
                ReferencePoint(m, in, e);
                ExpectNear3(o, e, 1e-3f, "position", v);
                if (k.stride >= 24)
                {
                    ReferenceDirection(m, in + 12, e);
                    ExpectNear3(o + 12, e, 1e-3f, "normal", v);
                }
                if (k.stride == 40)
                {
                    ReferenceDirection(m, in + 24, e);
                    ExpectNear3(o + 24, e, 1e-3f, "tangent", v);
                    // The w is carried over and not transformed, so it is compared exactly.
                    EXPECT_EQ(FloatAt(o, 9), v % 2 ? -1.0f : 1.0f) << "tangent w of vertex " << v;
                }
            }
        }
    }
}

TEST(SkinningKernels, IdentityBoneReproducesTheInput)
{
    // Only the one-bone kernels qualify. The random weights of the others don't sum to 1, so
    // identity bones would scale the vertices.
    for (int kernel = 0; kernel < 3; ++kernel)
    {
        const SkinKernelCase& k = kSkinKernels[kernel];
        SkinFixture f(k, 9);
        for (Matrix4x4f& m : f.bones)
            m.SetIdentity();
        GuardedBuffer vec(f.vertices.size()), sca(f.vertices.size());
        f.Run(k.vector, k.stride, vec);
        f.Run(k.scalar, k.stride, sca);
        // With an identity bone each sum is the value times 1 plus zeros, which is exact in
        // floats, so the bytes themselves must match.
        EXPECT_EQ(memcmp(vec.data(), f.vertices.data(), vec.size()), 0) << k.name;
        EXPECT_EQ(memcmp(sca.data(), f.vertices.data(), sca.size()), 0) << k.name;
    }
}

TEST(SkinningKernels, TwoHalfWeightsOnOneBoneEqualOneBone)
{
    for (int channels = 0; channels < 3; ++channels)
    {
        const SkinKernelCase& one = kSkinKernels[channels];
        const SkinKernelCase& two = kSkinKernels[3 + channels];
        SkinFixture f(one, 11);
        std::vector<uint8_t> twoBone(size_t(16) * f.count);
        for (int v = 0; v < f.count; ++v)
        {
            BoneInfluence2 rec;
            // The one-bone influences are packed 4-byte indices, so the one for vertex v starts at
            // 4 * v.
            memcpy(&rec.boneIndex[0], f.influences.data() + 4 * v, 4);
            rec.boneIndex[1] = rec.boneIndex[0];
            // Halving a float of this size and adding the two halves is exact, so both kernels end
            // up with the same bone matrix and the outputs can be compared without a tolerance.
            rec.weight[0] = rec.weight[1] = 0.5f;
            memcpy(twoBone.data() + 16 * v, &rec, 16);
        }
        GuardedBuffer a(f.vertices.size()), b(f.vertices.size());
        const uint8_t* end = f.vertices.data() + f.vertices.size();
        one.vector(f.bones.data(), f.vertices.data(), end, f.influences.data(), a.data());
        two.vector(f.bones.data(), f.vertices.data(), end, twoBone.data(), b.data());
        EXPECT_EQ(memcmp(a.data(), b.data(), a.size()), 0) << two.name;
    }
}

// ------------------------------------------------------- batch transforms

namespace
{
struct BatchFixture
{
    int channels, extraBytes, stride, count;
    std::vector<uint8_t> stream;   // position, [normal], extra block, padding
    std::vector<uint8_t> tangents; // own stream at the same stride
    Matrix4x4f matrix;

    // The stride is fixed at 64 bytes. A position, a normal and 20 extra bytes take 44 of them, so
    // there is padding in the source that must not reach the packed destination.
    BatchFixture(int ch, int extra, int vertexCount)
        : channels(ch), extraBytes(extra), stride(64), count(vertexCount), matrix(RandomAffine())
    {
        stream.resize(size_t(stride) * count);
        tangents.resize(size_t(stride) * count);
        // The order of the steps matters: the random floats cover both streams whole, and the
        // extra bytes and tangent signs are then written over their own part.
        FillRandomFloats(stream.data(), stream.size());
        FillRandomFloats(tangents.data(), tangents.size());
        // The extra block holds arbitrary bytes, not floats: they must pass untouched.
        for (int v = 0; v < count; ++v)
            for (int i = 0; i < extra; ++i)
                stream[v * stride + ExtraOffset() + i] = uint8_t(Rng()());
        for (int v = 0; v < count; ++v)
            SetFloatAt(tangents.data() + v * stride, 3, v % 2 ? -1.0f : 1.0f);
    }

    // The extra block follows the position, or the normal where there is one. Tangents come from
    // their own stream and don't move it.
    int ExtraOffset() const { return channels == kTransformPositions ? 12 : 24; }
    int DestinationStride() const { return TransformVerticesDestinationStride(channels, extraBytes / 4); }

    // The number of vertices is passed separately so that a test can run fewer than the fixture
    // holds, down to none.
    void Run(TransformVerticesFunc fn, uint8_t* dst, int vertices) const
    {
        // The extra block has its own start pointer but is stepped by the same stride as the
        // vertices. The tangent pointer is null for channel sets without tangents.
        fn(stream.data(), stream.data() + size_t(stride) * vertices, stream.data() + ExtraOffset(), &matrix, dst,
           stride, channels == kTransformPositionsNormalsTangents ? tangents.data() : nullptr);
    }
};
} // namespace

TEST(TransformVerticesKernels, DestinationRecordSizes)
{
    // Each row starts at the size of its channels, 12, 24 or 40, and each column adds 4 bytes. All
    // channels with column 5 give 40 + 20 = 60.
    const int expected[3][6] = {{12, 16, 20, 24, 28, 32}, {24, 28, 32, 36, 40, 44}, {40, 44, 48, 52, 56, 60}};
    for (int ch = 0; ch < 3; ++ch)
        for (int col = 0; col < 6; ++col)
            EXPECT_EQ(TransformVerticesDestinationStride(ch, col), expected[ch][col]);
}

TEST(TransformVerticesKernels, EveryTableEntryVectorEqualsScalarAndMatchesReference)
{
    for (int ch = 0; ch < kTransformVerticesChannelSets; ++ch)
    {
        for (int col = 0; col < kTransformVerticesExtraSizes; ++col)
        {
            for (int count : {1, 5, 33})
            {
                SCOPED_TRACE(testing::Message() << "channels " << ch << ", extra " << 4 * col << ", " << count
                                                << " vertices");
                BatchFixture f(ch, 4 * col, count);
                const size_t size = size_t(f.DestinationStride()) * count;
                GuardedBuffer vec(size, 4), sca(size, 4); // destinations need only 4-byte alignment
                f.Run(kNeonTransformVertices[ch][col], vec.data(), count);
                f.Run(kScalarTransformVertices[ch][col], sca.data(), count);
                EXPECT_TRUE(vec.GuardsIntact());
                EXPECT_TRUE(sca.GuardsIntact());
                // Compares the whole packed output, extra blocks included. As this stops the test
                // on a difference, the reference checks that follow hold for both forms.
                ASSERT_EQ(memcmp(vec.data(), sca.data(), size), 0);

                for (int v = 0; v < count; ++v)
                {
                    const uint8_t* in = f.stream.data() + v * f.stride;
                    const uint8_t* o = vec.data() + v * f.DestinationStride();
                    float e[3];
                    ReferencePoint(f.matrix, in, e);
                    ExpectNear3(o, e, 1e-3f, "position", v);
                    // Tracks the position inside the packed destination record: position, normal
                    // if there is one, extra block, then tangent. With all channels and 8 extra
                    // bytes the tangent starts at 12 + 12 + 8 = 32.
                    int at = 12;
                    if (ch >= kTransformPositionsNormals)
                    {
                        ReferenceDirection(f.matrix, in + 12, e);
                        ExpectNear3(o + at, e, 1e-3f, "normal", v);
                        at += 12;
                    }
                    // The extra bytes are arbitrary, so they are compared as raw memory; as floats
                    // some could be NaN and not even equal themselves.
                    EXPECT_EQ(memcmp(o + at, in + f.ExtraOffset(), 4 * col), 0) << "extra block of vertex " << v;
                    at += 4 * col;
                    if (ch == kTransformPositionsNormalsTangents)
                    {
                        // Tangents are read from the separate stream at the same stride, though
                        // they are written into the same destination record as the rest.
                        const uint8_t* t = f.tangents.data() + v * f.stride;
                        ReferenceDirection(f.matrix, t, e);
                        ExpectNear3(o + at, e, 1e-3f, "tangent", v);
                        EXPECT_EQ(FloatAt(o + at, 3), v % 2 ? -1.0f : 1.0f) << "tangent w of vertex " << v;
                    }
                }
            }
        }
    }
}

TEST(TransformVerticesKernels, OneVertexWithTwentyExtraBytes)
{
    BatchFixture f(kTransformPositionsNormalsTangents, 20, 1);
    // SetTranslation replaces the whole random matrix and leaves the identity in the upper 3x3.
    // That is why the normal and tangent can be compared byte for byte below.
    f.matrix.SetTranslation(Vector3f(1, 2, 3));
    GuardedBuffer out(60);
    f.Run(kNeonTransformVertices[2][5], out.data(), 1);
    EXPECT_TRUE(out.GuardsIntact());
    EXPECT_EQ(FloatAt(out.data(), 0), FloatAt(f.stream.data(), 0) + 1.0f);
    EXPECT_EQ(memcmp(out.data() + 12, f.stream.data() + 12, 12), 0);    // normal unchanged by a translation
    EXPECT_EQ(memcmp(out.data() + 24, f.stream.data() + 24, 20), 0);    // the 20 bytes, between normal and tangent
    // The tangent starts after 24 bytes of position and normal and the 20 extra bytes, at 44, and
    // its 16 bytes end the record at 60.
    EXPECT_EQ(memcmp(out.data() + 44, f.tangents.data(), 16), 0);       // tangent with its w
}

TEST(TransformVerticesKernels, EmptyRunWritesNothing)
{
    BatchFixture f(kTransformPositionsNormalsTangents, 8, 1);
    // Each pointer is to the first entry of a two-dimensional table that is then walked as one
    // flat run: an entry number is the channel set times the number of extra sizes, plus the
    // column.
    for (const TransformVerticesFunc* table : {&kNeonTransformVertices[0][0], &kScalarTransformVertices[0][0]})
    {
        for (int entry = 0; entry < kTransformVerticesChannelSets * kTransformVerticesExtraSizes; ++entry)
        {
            // With no data bytes the two guards touch, so a write of even one vertex changes a
            // guard byte.
            GuardedBuffer out(0);
            // Start and end are equal here, which catches a loop that handles a vertex before
            // testing for the end.
            f.Run(table[entry], out.data(), 0);
            EXPECT_TRUE(out.GuardsIntact()) << entry;
        }
    }
}
