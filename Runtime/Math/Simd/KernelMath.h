#pragma once
// Private building blocks of the vertex kernels. The vector and the scalar
// helpers perform the same float operations in the same order (no fused
// multiply-add on this target), so the two forms of a kernel agree bit for bit.
#include <emmintrin.h>
#include <cstdint>
#include <cstring>

namespace KernelMath
{
inline float LoadFloat(const uint8_t* p)
{
    float v;
    memcpy(&v, p, sizeof(v));
    return v;
}

inline int32_t LoadInt(const uint8_t* p)
{
    int32_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

inline void StoreFloats(uint8_t* p, const float* v, int n)
{
    memcpy(p, v, sizeof(float) * size_t(n));
}

// ---- vector form: a matrix is four column registers ----

struct Mat
{
    __m128 c0, c1, c2, c3;
};

inline Mat LoadMat(const float* m)
{
    return {_mm_loadu_ps(m), _mm_loadu_ps(m + 4), _mm_loadu_ps(m + 8), _mm_loadu_ps(m + 12)};
}

inline Mat Scaled(const Mat& m, float w)
{
    __m128 s = _mm_set1_ps(w);
    return {_mm_mul_ps(m.c0, s), _mm_mul_ps(m.c1, s), _mm_mul_ps(m.c2, s), _mm_mul_ps(m.c3, s)};
}

inline Mat AddScaled(const Mat& acc, const Mat& m, float w)
{
    __m128 s = _mm_set1_ps(w);
    return {_mm_add_ps(acc.c0, _mm_mul_ps(m.c0, s)), _mm_add_ps(acc.c1, _mm_mul_ps(m.c1, s)),
            _mm_add_ps(acc.c2, _mm_mul_ps(m.c2, s)), _mm_add_ps(acc.c3, _mm_mul_ps(m.c3, s))};
}

// M * (p, 1): the translation column plus three multiply-accumulates.
inline __m128 TransformPoint(const Mat& m, const uint8_t* p)
{
    __m128 r = _mm_add_ps(m.c3, _mm_mul_ps(m.c0, _mm_set1_ps(LoadFloat(p))));
    r = _mm_add_ps(r, _mm_mul_ps(m.c1, _mm_set1_ps(LoadFloat(p + 4))));
    r = _mm_add_ps(r, _mm_mul_ps(m.c2, _mm_set1_ps(LoadFloat(p + 8))));
    return r;
}

// Upper 3x3 of M times a direction.
inline __m128 TransformDirection(const Mat& m, const uint8_t* d)
{
    __m128 r = _mm_mul_ps(m.c0, _mm_set1_ps(LoadFloat(d)));
    r = _mm_add_ps(r, _mm_mul_ps(m.c1, _mm_set1_ps(LoadFloat(d + 4))));
    r = _mm_add_ps(r, _mm_mul_ps(m.c2, _mm_set1_ps(LoadFloat(d + 8))));
    return r;
}

// Writes exactly x, y, z (12 bytes).
inline void Store3(uint8_t* p, __m128 v)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
    _mm_store_ss(reinterpret_cast<float*>(p + 8), _mm_movehl_ps(v, v));
}

inline void Prefetch(const void* p)
{
    _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0);
}

// ---- scalar form: the same sums on plain floats ----

struct ScalarMat
{
    float m[16];
};

inline ScalarMat LoadScalarMat(const float* m)
{
    ScalarMat r;
    memcpy(r.m, m, sizeof(r.m));
    return r;
}

inline ScalarMat Scaled(const ScalarMat& m, float w)
{
    ScalarMat r;
    for (int i = 0; i < 16; ++i)
        r.m[i] = m.m[i] * w;
    return r;
}

inline ScalarMat AddScaled(const ScalarMat& acc, const ScalarMat& m, float w)
{
    ScalarMat r;
    for (int i = 0; i < 16; ++i)
        r.m[i] = acc.m[i] + m.m[i] * w;
    return r;
}

inline void TransformPoint(const ScalarMat& m, const uint8_t* p, float out[3])
{
    float x = LoadFloat(p), y = LoadFloat(p + 4), z = LoadFloat(p + 8);
    for (int r = 0; r < 3; ++r)
        out[r] = ((m.m[12 + r] + m.m[r] * x) + m.m[4 + r] * y) + m.m[8 + r] * z;
}

inline void TransformDirection(const ScalarMat& m, const uint8_t* d, float out[3])
{
    float x = LoadFloat(d), y = LoadFloat(d + 4), z = LoadFloat(d + 8);
    for (int r = 0; r < 3; ++r)
        out[r] = (m.m[r] * x + m.m[4 + r] * y) + m.m[8 + r] * z;
}
} // namespace KernelMath
