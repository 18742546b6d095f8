#pragma once
// Four-lane float math of the motrix runtime. The plain functions are the
// vector (SSE2) forms: normalising by the reciprocal-square-root estimate
// refined by two Newton steps, reciprocals by the estimate and one step.
// motrix::scalar holds the reference forms on plain floats with exact square
// roots and divisions; the two agree to about 1e-4 relative.
#include <emmintrin.h>
#include <cmath>

namespace motrix
{
struct alignas(16) float4
{
    float x, y, z, w;

    float4() = default; // uninitialised, as plain vector registers are
    constexpr float4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    explicit constexpr float4(float v) : x(v), y(v), z(v), w(v) {}

    float operator[](int i) const { return (&x)[i]; }
    float& operator[](int i) { return (&x)[i]; }
};
static_assert(sizeof(float4) == 16 && alignof(float4) == 16, "float4 is four packed floats");

namespace simd
{
// Records may sit in blobs copied to any address: load and store unaligned.
inline __m128 Load(const float4& v)
{
    return _mm_loadu_ps(&v.x);
}
inline float4 Store(__m128 v)
{
    float4 r;
    _mm_storeu_ps(&r.x, v);
    return r;
}
template <int X, int Y, int Z, int W> inline __m128 Swizzle(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(W, Z, Y, X));
}
inline __m128 SignMask(bool x, bool y, bool z, bool w)
{
    return _mm_set_ps(w ? -0.0f : 0.0f, z ? -0.0f : 0.0f, y ? -0.0f : 0.0f, x ? -0.0f : 0.0f);
}
// The four-lane dot product in every lane.
inline __m128 Dot4(__m128 a, __m128 b)
{
    __m128 m = _mm_mul_ps(a, b);
    __m128 s = _mm_add_ps(m, Swizzle<1, 0, 3, 2>(m));
    return _mm_add_ps(s, Swizzle<2, 3, 0, 1>(s));
}
inline __m128 Rsqrt(__m128 x)
{
    const __m128 half = _mm_set1_ps(0.5f), threeHalves = _mm_set1_ps(1.5f);
    __m128 y = _mm_rsqrt_ps(x);
    __m128 hx = _mm_mul_ps(half, x);
    y = _mm_mul_ps(y, _mm_sub_ps(threeHalves, _mm_mul_ps(hx, _mm_mul_ps(y, y))));
    y = _mm_mul_ps(y, _mm_sub_ps(threeHalves, _mm_mul_ps(hx, _mm_mul_ps(y, y))));
    return y;
}
inline __m128 Rcp(__m128 x)
{
    __m128 y = _mm_rcp_ps(x);
    return _mm_mul_ps(y, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(x, y)));
}
inline __m128 Normalize4(__m128 v)
{
    return _mm_mul_ps(v, Rsqrt(Dot4(v, v)));
}
// Lane w of the result is 0.
inline __m128 Cross3(__m128 a, __m128 b)
{
    return _mm_sub_ps(_mm_mul_ps(Swizzle<1, 2, 0, 3>(a), Swizzle<2, 0, 1, 3>(b)),
                      _mm_mul_ps(Swizzle<2, 0, 1, 3>(a), Swizzle<1, 2, 0, 3>(b)));
}
// Hamilton product a x b (b applied first).
inline __m128 QuatMul(__m128 a, __m128 b)
{
    __m128 r = _mm_mul_ps(Swizzle<3, 3, 3, 3>(a), b);
    const __m128 negW = SignMask(false, false, false, true);
    r = _mm_add_ps(r, _mm_mul_ps(_mm_xor_ps(Swizzle<0, 1, 2, 0>(a), negW), Swizzle<3, 3, 3, 0>(b)));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_xor_ps(Swizzle<1, 2, 0, 1>(a), negW), Swizzle<2, 0, 1, 1>(b)));
    r = _mm_sub_ps(r, _mm_mul_ps(Swizzle<2, 0, 1, 2>(a), Swizzle<1, 2, 0, 2>(b)));
    return r;
}
inline __m128 QuatConj(__m128 q)
{
    return _mm_xor_ps(q, SignMask(true, true, true, false));
}
// q rotating v (q of unit length): v + w t + u x t with t = 2 (u x v).
inline __m128 QuatMulVec(__m128 q, __m128 v)
{
    __m128 t = Cross3(q, v);
    t = _mm_add_ps(t, t);
    return _mm_add_ps(v, _mm_add_ps(_mm_mul_ps(Swizzle<3, 3, 3, 3>(q), t), Cross3(q, t)));
}
} // namespace simd

inline float4 operator+(const float4& a, const float4& b)
{
    return simd::Store(_mm_add_ps(simd::Load(a), simd::Load(b)));
}
inline float4 operator-(const float4& a, const float4& b)
{
    return simd::Store(_mm_sub_ps(simd::Load(a), simd::Load(b)));
}
inline float4 operator-(const float4& a)
{
    return simd::Store(_mm_xor_ps(simd::Load(a), _mm_set1_ps(-0.0f)));
}
inline float4 operator*(const float4& a, const float4& b)
{
    return simd::Store(_mm_mul_ps(simd::Load(a), simd::Load(b)));
}
inline float4 operator*(const float4& a, float s)
{
    return simd::Store(_mm_mul_ps(simd::Load(a), _mm_set1_ps(s)));
}
inline float4 operator*(float s, const float4& a)
{
    return a * s;
}
inline float dot(const float4& a, const float4& b)
{
    return _mm_cvtss_f32(simd::Dot4(simd::Load(a), simd::Load(b)));
}
inline float4 normalize(const float4& v)
{
    return simd::Store(simd::Normalize4(simd::Load(v)));
}
inline float4 rcp(const float4& v)
{
    return simd::Store(simd::Rcp(simd::Load(v)));
}
inline float4 quatMul(const float4& a, const float4& b)
{
    return simd::Store(simd::QuatMul(simd::Load(a), simd::Load(b)));
}
inline float4 quatConj(const float4& q)
{
    return simd::Store(simd::QuatConj(simd::Load(q)));
}
inline float4 quatMulVec(const float4& q, const float4& v)
{
    return simd::Store(simd::QuatMulVec(simd::Load(q), simd::Load(v)));
}
inline float4 quatIdentity()
{
    return float4(0.0f, 0.0f, 0.0f, 1.0f);
}

// Component-wise powers through the C math library.
inline float4 pow(const float4& a, float e)
{
    return float4(std::pow(a.x, e), std::pow(a.y, e), std::pow(a.z, e), std::pow(a.w, e));
}
// sign(a) x |a|^e per component: mirrored (negative) scales keep their sign
// instead of turning NaN under a fractional power.
inline float SignedPow(float a, float e)
{
    float m = std::pow(std::fabs(a), e);
    return a < 0.0f ? -m : m;
}
inline float4 signedPow(const float4& a, float e)
{
    return float4(SignedPow(a.x, e), SignedPow(a.y, e), SignedPow(a.z, e), SignedPow(a.w, e));
}

namespace scalar
{
// Reference forms: the same formulas on plain floats, exact roots and divisions.
inline float dot(const float4& a, const float4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline float4 normalize(const float4& v)
{
    float k = 1.0f / std::sqrt(scalar::dot(v, v));
    return float4(v.x * k, v.y * k, v.z * k, v.w * k);
}
inline float4 rcp(const float4& v)
{
    return float4(1.0f / v.x, 1.0f / v.y, 1.0f / v.z, 1.0f / v.w);
}
inline float4 quatMul(const float4& a, const float4& b)
{
    return float4(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                  a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
inline float4 quatConj(const float4& q)
{
    return float4(-q.x, -q.y, -q.z, q.w);
}
inline float4 cross(const float4& a, const float4& b)
{
    return float4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
inline float4 quatMulVec(const float4& q, const float4& v)
{
    float4 t = scalar::cross(q, v);
    t = float4(2.0f * t.x, 2.0f * t.y, 2.0f * t.z, 0.0f);
    float4 u = scalar::cross(q, t);
    return float4(v.x + q.w * t.x + u.x, v.y + q.w * t.y + u.y, v.z + q.w * t.z + u.z, v.w);
}
} // namespace scalar
} // namespace motrix
