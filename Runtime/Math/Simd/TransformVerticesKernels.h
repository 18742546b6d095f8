#pragma once
// Batch transforms: copy the vertices of one mesh into a shared batch buffer,
// transformed by one matrix. The source is a vertex stream of the given byte
// stride (position, then the normal right after it when present); the extra
// block (0..20 bytes of other channels) and the tangents are read at the same
// stride from their own pointers. The destination is packed: position,
// [normal], [extra block copied byte for byte], [tangent xyzw]. Normals and
// tangents are not renormalised; the tangent's w passes through unchanged.
//
// NeonTransformVertices is the vector (SSE2 here) form the batching code uses;
// ScalarTransformVertices is the reference with identical arguments and
// results. The tangent source is read only by the tangent members (others
// accept null).
#include "Runtime/Math/Simd/KernelTypes.h"

enum TransformVerticesChannels
{
    kTransformPositions = 0,
    kTransformPositionsNormals = 1,
    kTransformPositionsNormalsTangents = 2
};

enum
{
    kTransformVerticesChannelSets = 3,
    kTransformVerticesExtraSizes = 6 // extra blocks of 0, 4, 8, 12, 16 and 20 bytes
};

typedef void (*TransformVerticesFunc)(const void* srcBegin, const void* srcEnd, const void* extraSrc,
                                      const Matrix4x4f* matrix, void* dst, int stride, const void* tangentSrc);

template<int kChannels, int kExtraBytes>
void NeonTransformVertices(const void* srcBegin, const void* srcEnd, const void* extraSrc, const Matrix4x4f* matrix,
                           void* dst, int stride, const void* tangentSrc);

template<int kChannels, int kExtraBytes>
void ScalarTransformVertices(const void* srcBegin, const void* srcEnd, const void* extraSrc,
                             const Matrix4x4f* matrix, void* dst, int stride, const void* tangentSrc);

// [channel set][extra bytes / 4]. The batching code composes the column as
// 1 for a 4-byte channel plus 2 for each of up to two 8-byte channels.
extern const TransformVerticesFunc kNeonTransformVertices[kTransformVerticesChannelSets]
                                                         [kTransformVerticesExtraSizes];
extern const TransformVerticesFunc kScalarTransformVertices[kTransformVerticesChannelSets]
                                                           [kTransformVerticesExtraSizes];

// Packed destination record size of a table entry.
inline int TransformVerticesDestinationStride(int channels, int extraColumn)
{
    static const int kBase[kTransformVerticesChannelSets] = {12, 24, 40};
    return kBase[channels] + 4 * extraColumn;
}
