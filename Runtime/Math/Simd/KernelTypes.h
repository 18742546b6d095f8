#pragma once
// What the vector kernels share: the matrix type and raw float access to it.
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"

// Arrays of matrices are walked as runs of sixteen floats.
static_assert(sizeof(Matrix4x4f) == 16 * sizeof(float), "Matrix4x4f must be sixteen packed floats");

inline const float* KernelFloats(const Matrix4x4f* m)
{
    return m->GetPtr();
}
inline float* KernelFloats(Matrix4x4f* m)
{
    return m->GetPtr();
}
