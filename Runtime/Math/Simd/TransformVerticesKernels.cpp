/*
 * Transforms a strided vertex stream by one matrix and writes it out tightly packed, optionally
 * carrying along a block of untransformed bytes. Each output vertex holds the position, then the
 * normal, the extra bytes and the tangent, as far as the chosen variant includes them. Channel set
 * and extra size are template parameters, and two tables, one vector and one scalar, hold a
 * function pointer for each combination. The input pointers move by the caller's stride, while the
 * output pointer moves by the bytes written.
 */
#include "Runtime/Math/Simd/TransformVerticesKernels.h"
#include "Runtime/Math/Simd/KernelMath.h"

using namespace KernelMath;

// Position and normal are read from src, the normal directly after the position at byte 12. Extra
// bytes and tangents have their own start pointers but share the same stride, which suits fields
// interleaved in one vertex buffer. The stride must be positive, or the loop would never reach
// srcEnd.
template<int kChannels, int kExtraBytes>
void NeonTransformVertices(const void* srcBegin, const void* srcEnd, const void* extraSrc, const Matrix4x4f* matrix,
                           void* dst, int stride, const void* tangentSrc)
{
    const uint8_t* src = static_cast<const uint8_t*>(srcBegin);
    const uint8_t* end = static_cast<const uint8_t*>(srcEnd);
    const uint8_t* extra = static_cast<const uint8_t*>(extraSrc);
    const uint8_t* tangent = static_cast<const uint8_t*>(tangentSrc);
    uint8_t* out = static_cast<uint8_t*>(dst);
    // The matrix is loaded once, before anything is written to dst.
    const Mat m = LoadMat(KernelFloats(matrix));

    while (src < end)
    {
        // The distance is in bytes, so the number of vertices it covers depends on the stride: 16
        // at a stride of 32.
        Prefetch(src + 512);
        Store3(out, TransformPoint(m, src));
        // With normals, 8 extra bytes and tangents, one vertex fills 12 + 12 + 8 + 16 = 48 output
        // bytes, whatever the source stride.
        out += 12;
        if constexpr (kChannels >= kTransformPositionsNormals)
        {
            // The upper 3x3 is applied as it is, and the result is not renormalised, so a matrix
            // that scales also changes the normal's length.
            Store3(out, TransformDirection(m, src + 12));
            out += 12;
        }
        // With no extra bytes this block is compiled out, and extraSrc is neither read nor
        // advanced.
        if constexpr (kExtraBytes > 0)
        {
            // The bytes are copied without interpretation, so they may hold data of any format.
            memcpy(out, extra, kExtraBytes);
            out += kExtraBytes;
            extra += stride;
        }
        // tangentSrc is read only in this channel set; the other variants ignore it.
        if constexpr (kChannels == kTransformPositionsNormalsTangents)
        {
            Store3(out, TransformDirection(m, tangent));
            memcpy(out + 12, tangent + 12, 4); // handedness passes unchanged
            out += 16;
            tangent += stride;
        }
        src += stride;
    }
}

// Plain float counterpart, with the same parameters and output layout. The order of the blocks
// fixes the packed layout, so it has to stay the same in both functions.
template<int kChannels, int kExtraBytes>
void ScalarTransformVertices(const void* srcBegin, const void* srcEnd, const void* extraSrc,
                             const Matrix4x4f* matrix, void* dst, int stride, const void* tangentSrc)
{
    const uint8_t* src = static_cast<const uint8_t*>(srcBegin);
    const uint8_t* end = static_cast<const uint8_t*>(srcEnd);
    const uint8_t* extra = static_cast<const uint8_t*>(extraSrc);
    const uint8_t* tangent = static_cast<const uint8_t*>(tangentSrc);
    uint8_t* out = static_cast<uint8_t*>(dst);
    const ScalarMat m = LoadScalarMat(KernelFloats(matrix));

    // An empty range writes nothing. The final vertex is read in full, even if srcEnd falls inside
    // it.
    while (src < end)
    {
        // Reused for each attribute, and stored before the next transform overwrites it.
        float v[3];
        TransformPoint(m, src, v);
        StoreFloats(out, v, 3);
        out += 12;
        if constexpr (kChannels >= kTransformPositionsNormals)
        {
            TransformDirection(m, src + 12, v);
            StoreFloats(out, v, 3);
            out += 12;
        }
        if constexpr (kExtraBytes > 0)
        {
            memcpy(out, extra, kExtraBytes);
            out += kExtraBytes;
            extra += stride;
        }
        if constexpr (kChannels == kTransformPositionsNormalsTangents)
        {
            TransformDirection(m, tangent, v);
            StoreFloats(out, v, 3);
            // The tangent's fourth float bypasses the matrix and is copied bit for bit.
            memcpy(out + 12, tangent + 12, 4);
            out += 16;
            tangent += stride;
        }
        src += stride;
    }
}

// One table row: the six extra sizes in steps of 4 bytes, so the column is the size divided by 4.
// For example, 12 extra bytes sit in column 3.
#define RAROD_TRANSFORM_ROW(impl, channels)                                                                      \
    {                                                                                                             \
        &impl<channels, 0>, &impl<channels, 4>, &impl<channels, 8>, &impl<channels, 12>, &impl<channels, 16>,     \
            &impl<channels, 20>                                                                                   \
    }

// First index is the channel set, from positions alone to positions, normals and tangents; second
// is the extra size divided by 4. Reordering rows or columns would make callers pick a function
// with another output layout.
const TransformVerticesFunc kNeonTransformVertices[kTransformVerticesChannelSets][kTransformVerticesExtraSizes] = {
    RAROD_TRANSFORM_ROW(NeonTransformVertices, kTransformPositions),
    RAROD_TRANSFORM_ROW(NeonTransformVertices, kTransformPositionsNormals),
    RAROD_TRANSFORM_ROW(NeonTransformVertices, kTransformPositionsNormalsTangents)};

// Laid out exactly like the vector table, so the same pair of indices selects the scalar function
// for the same vertex format.
const TransformVerticesFunc kScalarTransformVertices[kTransformVerticesChannelSets][kTransformVerticesExtraSizes] = {
    RAROD_TRANSFORM_ROW(ScalarTransformVertices, kTransformPositions),
    RAROD_TRANSFORM_ROW(ScalarTransformVertices, kTransformPositionsNormals),
    RAROD_TRANSFORM_ROW(ScalarTransformVertices, kTransformPositionsNormalsTangents)};

// Direct calls to the templates link against these.
#define RAROD_INSTANTIATE_TRANSFORM(impl, channels)                                                              \
    template void impl<channels, 0>(const void*, const void*, const void*, const Matrix4x4f*, void*, int,         \
                                    const void*);                                                                 \
    template void impl<channels, 4>(const void*, const void*, const void*, const Matrix4x4f*, void*, int,         \
                                    const void*);                                                                 \
    template void impl<channels, 8>(const void*, const void*, const void*, const Matrix4x4f*, void*, int,         \
                                    const void*);                                                                 \
    template void impl<channels, 12>(const void*, const void*, const void*, const Matrix4x4f*, void*, int,        \
                                     const void*);                                                                \
    template void impl<channels, 16>(const void*, const void*, const void*, const Matrix4x4f*, void*, int,        \
                                     const void*);                                                                \
    template void impl<channels, 20>(const void*, const void*, const void*, const Matrix4x4f*, void*, int,        \
                                     const void*);

// Six uses with six sizes each instantiate all 36 functions, the same set the two tables point to.
// A new extra size needs an entry both here and in the row macro.
RAROD_INSTANTIATE_TRANSFORM(NeonTransformVertices, kTransformPositions)
RAROD_INSTANTIATE_TRANSFORM(NeonTransformVertices, kTransformPositionsNormals)
RAROD_INSTANTIATE_TRANSFORM(NeonTransformVertices, kTransformPositionsNormalsTangents)
RAROD_INSTANTIATE_TRANSFORM(ScalarTransformVertices, kTransformPositions)
RAROD_INSTANTIATE_TRANSFORM(ScalarTransformVertices, kTransformPositionsNormals)
RAROD_INSTANTIATE_TRANSFORM(ScalarTransformVertices, kTransformPositionsNormalsTangents)
