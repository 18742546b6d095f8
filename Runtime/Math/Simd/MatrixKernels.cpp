/*
 * Copies, transposes and multiplies 4x4 matrices, singly or in arrays, once with SSE registers and
 * once with plain floats. The vector functions load whole matrices as four column registers,
 * combine them and store the columns back; the scalar ones build their result in a local array
 * first. Multiplication in both forms rests on one helper each, and the two helpers must keep the
 * same order of additions, because float rounding depends on it. There is no shared state, and
 * callers supply all storage.
 */
#include "Runtime/Math/Simd/MatrixKernels.h"
#include <emmintrin.h>
#include <cstring>

namespace
{
// out column j = ((a0 * b(0,j) + a1 * b(1,j)) + a2 * b(2,j)) + a3 * b(3,j):
// the scalar form sums in the same order, so both give the same bits.
inline __m128 MulColumn(__m128 a0, __m128 a1, __m128 a2, __m128 a3, __m128 bj)
{
    // Each shuffle spreads one element of bj over all four lanes, so a whole column of a is scaled
    // at once.
    __m128 r = _mm_mul_ps(a0, _mm_shuffle_ps(bj, bj, _MM_SHUFFLE(0, 0, 0, 0)));
    r = _mm_add_ps(r, _mm_mul_ps(a1, _mm_shuffle_ps(bj, bj, _MM_SHUFFLE(1, 1, 1, 1))));
    r = _mm_add_ps(r, _mm_mul_ps(a2, _mm_shuffle_ps(bj, bj, _MM_SHUFFLE(2, 2, 2, 2))));
    r = _mm_add_ps(r, _mm_mul_ps(a3, _mm_shuffle_ps(bj, bj, _MM_SHUFFLE(3, 3, 3, 3))));
    return r;
}

// One matrix held in registers, c0 to c3 being columns 0 to 3, each with row 0 in its lowest lane.
struct Columns
{
    __m128 c0, c1, c2, c3;
};

inline Columns LoadColumns(const float* m)
{
    // Unaligned loads, so matrices need no 16-byte alignment.
    return {_mm_loadu_ps(m), _mm_loadu_ps(m + 4), _mm_loadu_ps(m + 8), _mm_loadu_ps(m + 12)};
}

inline void StoreColumns(float* m, const Columns& c)
{
    _mm_storeu_ps(m, c.c0);
    _mm_storeu_ps(m + 4, c.c1);
    _mm_storeu_ps(m + 8, c.c2);
    _mm_storeu_ps(m + 12, c.c3);
}

inline Columns Multiply(const Columns& a, const Columns& b)
{
    return {MulColumn(a.c0, a.c1, a.c2, a.c3, b.c0), MulColumn(a.c0, a.c1, a.c2, a.c3, b.c1),
            MulColumn(a.c0, a.c1, a.c2, a.c3, b.c2), MulColumn(a.c0, a.c1, a.c2, a.c3, b.c3)};
}

// Scalar counterpart of Multiply. Element (row 2, column 1) is r[6] = a[2]*b[4] + a[6]*b[5] +
// a[10]*b[6] + a[14]*b[7], added left to right as the brackets demand.
inline void ScalarMultiply(const float* a, const float* b, float* out)
{
    float r[16];
    for (int j = 0; j < 4; ++j)
        for (int row = 0; row < 4; ++row)
            r[j * 4 + row] = ((a[row] * b[j * 4] + a[4 + row] * b[j * 4 + 1]) + a[8 + row] * b[j * 4 + 2]) +
                             a[12 + row] * b[j * 4 + 3];
    // The result is complete in r before out is touched, so out may be the same matrix as a or b.
    memcpy(out, r, sizeof(r));
}
} // namespace

void CopyMatrix4x4(const Matrix4x4f* src, Matrix4x4f* dst)
{
    StoreColumns(KernelFloats(dst), LoadColumns(KernelFloats(src)));
}

void TransposeMatrix4x4(const Matrix4x4f* src, Matrix4x4f* dst)
{
    Columns m = LoadColumns(KernelFloats(src));
    // The macro rewrites the four registers in place, turning columns into rows.
    _MM_TRANSPOSE4_PS(m.c0, m.c1, m.c2, m.c3);
    StoreColumns(KernelFloats(dst), m);
}

void MultiplyMatrices4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out)
{
    // Both inputs are in registers before out is written: out may alias either.
    Columns ca = LoadColumns(KernelFloats(a));
    Columns cb = LoadColumns(KernelFloats(b));
    StoreColumns(KernelFloats(out), Multiply(ca, cb));
}

// Each pair is loaded before its product is stored, so out may be the same array as a or b. An out
// shifted against an input would overwrite matrices still to be read. A count of 0 or less writes
// nothing.
void MultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count)
{
    const float* pa = KernelFloats(a);
    const float* pb = KernelFloats(b);
    float* po = KernelFloats(out);
    for (int i = 0; i < count; ++i)
        StoreColumns(po + 16 * i, Multiply(LoadColumns(pa + 16 * i), LoadColumns(pb + 16 * i)));
}

void MultiplyMatrixArrays4x4(const Matrix4x4f* a, const Matrix4x4f* b, const Matrix4x4f* c, Matrix4x4f* out,
                             int count)
{
    // The common left factor is loaded once and stays in registers for the whole loop.
    Columns left = LoadColumns(KernelFloats(a));
    const float* pb = KernelFloats(b);
    const float* pc = KernelFloats(c);
    float* po = KernelFloats(out);
    for (int i = 0; i < count; ++i)
    {
        // b[i] * c[i] comes first and the left factor last. Grouping it as (a * b[i]) * c[i] would
        // round differently and no longer match the scalar form.
        Columns bc = Multiply(LoadColumns(pb + 16 * i), LoadColumns(pc + 16 * i));
        StoreColumns(po + 16 * i, Multiply(left, bc));
    }
}

void ScalarCopyMatrix4x4(const Matrix4x4f* src, Matrix4x4f* dst)
{
    // memmove allows src and dst to be the same matrix.
    memmove(KernelFloats(dst), KernelFloats(src), 16 * sizeof(float));
}

void ScalarTransposeMatrix4x4(const Matrix4x4f* src, Matrix4x4f* dst)
{
    const float* s = KernelFloats(src);
    float r[16];
    // Row and column swap places: s[13] (row 1, column 3) lands in r[7] (row 3, column 1). The
    // local array keeps this correct when src and dst are the same.
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            r[col * 4 + row] = s[row * 4 + col];
    memcpy(KernelFloats(dst), r, sizeof(r));
}

void ScalarMultiplyMatrices4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out)
{
    ScalarMultiply(KernelFloats(a), KernelFloats(b), KernelFloats(out));
}

void ScalarMultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count)
{
    for (int i = 0; i < count; ++i)
        ScalarMultiply(KernelFloats(a) + 16 * i, KernelFloats(b) + 16 * i, KernelFloats(out) + 16 * i);
}

void ScalarMultiplyMatrixArrays4x4(const Matrix4x4f* a, const Matrix4x4f* b, const Matrix4x4f* c, Matrix4x4f* out,
                                   int count)
{
    for (int i = 0; i < count; ++i)
    {
        float bc[16];
        ScalarMultiply(KernelFloats(b) + 16 * i, KernelFloats(c) + 16 * i, bc);
        // The left factor is read again on every pass, so no matrix written on an earlier pass may
        // overlap it.
        ScalarMultiply(KernelFloats(a), bc, KernelFloats(out) + 16 * i);
    }
}
