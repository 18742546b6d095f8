#pragma once
// Translation, rotation quaternion and scale, each four lanes; t.w is kept 0
// and s.w 1. The product a x b applies b first: scale, then rotation, then
// translation of a.
#include "Runtime/Motrix/Float4.h"

namespace motrix
{
struct alignas(16) xform
{
    float4 t, q, s;

    xform() = default;
    constexpr xform(const float4& t_, const float4& q_, const float4& s_) : t(t_), q(q_), s(s_) {}

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Field(t, "t");
        transfer.Field(q, "q");
        transfer.Field(s, "s");
    }
};
static_assert(sizeof(xform) == 48 && alignof(xform) == 16, "xform is three float4");

inline xform xformIdentity()
{
    return xform(float4(0.0f, 0.0f, 0.0f, 0.0f), float4(0.0f, 0.0f, 0.0f, 1.0f), float4(1.0f));
}

// a x b: t = a.t + a.q rotating (a.s x b.t), q = a.q x b.q, s = a.s x b.s.
inline xform xformMul(const xform& a, const xform& b)
{
    using namespace simd;
    __m128 aq = Load(a.q), as = Load(a.s);
    xform r;
    r.t = Store(_mm_add_ps(Load(a.t), QuatMulVec(aq, _mm_mul_ps(as, Load(b.t)))));
    r.q = Store(QuatMul(aq, Load(b.q)));
    r.s = Store(_mm_mul_ps(as, Load(b.s)));
    return r;
}

// b^-1 x a, which undoes the product: xformInvMul(b, xformMul(b, c)) = c.
inline xform xformInvMul(const xform& b, const xform& a)
{
    using namespace simd;
    __m128 iq = QuatConj(Load(b.q)), is = Rcp(Load(b.s));
    xform r;
    r.t = Store(_mm_mul_ps(QuatMulVec(iq, _mm_sub_ps(Load(a.t), Load(b.t))), is));
    r.q = Store(QuatMul(iq, Load(a.q)));
    r.s = Store(_mm_mul_ps(Load(a.s), is));
    return r;
}

inline xform xformInverse(const xform& x)
{
    return xformInvMul(x, xformIdentity());
}

// Translation x negated, rotation (x, -y, -z, w): the reflection in x = 0.
inline xform xformMirror(const xform& x)
{
    return xform(float4(-x.t.x, x.t.y, x.t.z, x.t.w), float4(x.q.x, -x.q.y, -x.q.z, x.q.w), x.s);
}

namespace scalar
{
inline float4 mul(const float4& a, const float4& b)
{
    return float4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w);
}
inline xform xformMul(const xform& a, const xform& b)
{
    float4 r = scalar::quatMulVec(a.q, scalar::mul(a.s, b.t));
    return xform(float4(a.t.x + r.x, a.t.y + r.y, a.t.z + r.z, a.t.w + r.w), scalar::quatMul(a.q, b.q),
                 scalar::mul(a.s, b.s));
}
inline xform xformInvMul(const xform& b, const xform& a)
{
    float4 iq = scalar::quatConj(b.q), is = scalar::rcp(b.s);
    float4 d(a.t.x - b.t.x, a.t.y - b.t.y, a.t.z - b.t.z, a.t.w - b.t.w);
    return xform(scalar::mul(scalar::quatMulVec(iq, d), is), scalar::quatMul(iq, a.q), scalar::mul(a.s, is));
}
} // namespace scalar
} // namespace motrix
