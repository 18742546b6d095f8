#pragma once
// 4x4 matrix kernels on column-major Matrix4x4f. The plain names are the
// vector (SSE2) forms; the Scalar* forms are the reference they must match
// bit for bit.
#include "Runtime/Math/Simd/KernelTypes.h"

void CopyMatrix4x4(const Matrix4x4f* src, Matrix4x4f* dst);
// src and dst may be the same matrix.
void TransposeMatrix4x4(const Matrix4x4f* src, Matrix4x4f* dst);
// out = a * b; out may be a or b.
void MultiplyMatrices4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out);
// out[i] = a[i] * b[i], count >= 1.
void MultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count);
// out[i] = a * (b[i] * c[i]), count >= 1: the skinning palette (common left
// factor, bone matrices, bind poses).
void MultiplyMatrixArrays4x4(const Matrix4x4f* a, const Matrix4x4f* b, const Matrix4x4f* c, Matrix4x4f* out,
                             int count);

void ScalarCopyMatrix4x4(const Matrix4x4f* src, Matrix4x4f* dst);
void ScalarTransposeMatrix4x4(const Matrix4x4f* src, Matrix4x4f* dst);
void ScalarMultiplyMatrices4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out);
void ScalarMultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count);
void ScalarMultiplyMatrixArrays4x4(const Matrix4x4f* a, const Matrix4x4f* b, const Matrix4x4f* c, Matrix4x4f* out,
                                   int count);
