/*
 * Compares the vector math and its scalar counterpart with the double-precision helpers of the
 * test utility. The first test feeds random quaternions, vectors and transforms through both forms
 * and expects each to match the same reference. The others pin down worked values: identity,
 * product order, and powers of negative numbers.
 */
#include <gtest/gtest.h>
#include "Runtime/Motrix/Tests/MotrixTestUtility.h"

using namespace motrix;
using namespace motrix_test;

// The vector forms and the scalar reference forms against double precision.
TEST(MotrixMath, QuaternionAndXformOperationsMatchDoublePrecision)
{
    // A fixed seed makes a failing case come back on the next run.
    Random rng(7);
    for (int i = 0; i < 500; ++i)
    {
        float4 a = rng.UnitQuat(), b = rng.UnitQuat();
        float4 v(rng.Range(-10, 10), rng.Range(-10, 10), rng.Range(-10, 10), 0.0f);
        D4 expected = QMul(ToD(a), ToD(b));
        ASSERT_TRUE(Near4(quatMul(a, b), expected));
        ASSERT_TRUE(Near4(scalar::quatMul(a, b), expected));
        expected = QRotate(ToD(a), ToD(v));
        ASSERT_TRUE(Near4(quatMulVec(a, v), expected));
        ASSERT_TRUE(Near4(scalar::quatMulVec(a, v), expected));
        ASSERT_TRUE(Near4(quatConj(a), QConj(ToD(a))));

        // w is at least 0.1, so the length is never 0 and normalising is defined.
        float4 raw(rng.Range(-3, 3), rng.Range(-3, 3), rng.Range(-3, 3), rng.Range(0.1f, 3));
        // Each factor is widened before multiplying, so the reference does not inherit float
        // rounding.
        double len =
            std::sqrt(double(raw.x) * raw.x + double(raw.y) * raw.y + double(raw.z) * raw.z + double(raw.w) * raw.w);
        D4 unit{raw.x / len, raw.y / len, raw.z / len, raw.w / len};
        ASSERT_TRUE(Near4(normalize(raw), unit));
        ASSERT_TRUE(Near4(scalar::normalize(raw), unit));
        ASSERT_TRUE(Near("dot", dot(raw, raw), len * len));
        D4 reciprocal{1.0 / raw.x, 1.0 / raw.y, 1.0 / raw.z, 1.0 / raw.w};
        ASSERT_TRUE(Near4(rcp(raw), reciprocal));
        ASSERT_TRUE(Near4(scalar::rcp(raw), reciprocal));

        xform x = rng.Xform(), y = rng.Xform();
        DX product = XMul(ToD(x), ToD(y));
        ASSERT_TRUE(NearX(xformMul(x, y), product));
        ASSERT_TRUE(NearX(scalar::xformMul(x, y), product));
        // The first argument is the one inverted, giving x^-1 y. Rng.Xform() yields positive
        // scales, so the division by the scale is defined.
        DX inverse = XInvMul(ToD(x), ToD(y));
        ASSERT_TRUE(NearX(xformInvMul(x, y), inverse));
        ASSERT_TRUE(NearX(scalar::xformInvMul(x, y), inverse));
        // The inverse product undoes the product.
        ASSERT_TRUE(NearX(xformInvMul(x, xformMul(x, y)), ToD(y)));
    }
}

TEST(MotrixMath, IdentityAndProductOrder)
{
    xform id = xformIdentity();
    EXPECT_TRUE(Near4(id.t, {0, 0, 0, 0}));
    EXPECT_TRUE(Near4(id.q, {0, 0, 0, 1}));
    EXPECT_TRUE(Near4(id.s, {1, 1, 1, 1}));

    // a scales by 2 then turns 90 degrees about z then moves by (1, 0, 0):
    // b's translation (1, 0, 0) lands at (1, 2, 0); w lanes stay 0 and 1.
    const float h = std::sqrt(0.5f);
    xform a(float4(1, 0, 0, 0), float4(0, 0, h, h), float4(2, 2, 2, 1));
    xform b(float4(1, 0, 0, 0), quatIdentity(), float4(1, 3, 1, 1));
    xform ab = xformMul(a, b);
    EXPECT_TRUE(Near4(ab.t, {1, 2, 0, 0}));
    // Scales multiply lane by lane and are not turned by the rotation of a: y is 2 * 3 = 6,
    // although a turns b's y axis onto x.
    EXPECT_TRUE(Near4(ab.s, {2, 6, 2, 1}));
    EXPECT_TRUE(Near4(xformMul(id, b).t, ToD(b.t)));
    EXPECT_TRUE(NearX(xformInvMul(a, a), ToD(id)));
}

TEST(MotrixMath, SignedPowerKeepsMirroredScales)
{
    // The root is taken of the magnitude and the sign put back, so -4 gives -2.
    float4 r = signedPow(float4(-4.0f, 4.0f, -2.0f, 1.0f), 0.5f);
    EXPECT_TRUE(Near4(r, {-2.0, 2.0, -1.414214, 1.0}));
    // The plain power has no real result for a negative base and a fractional exponent, which is
    // why the signed form is needed.
    EXPECT_TRUE(std::isnan(pow(float4(-4.0f), 0.5f).x));
}
