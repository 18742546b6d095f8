/*
 * Checks quaternion code mostly by reaching the same rotation along independent routes: products,
 * matrices and back, Euler angles, shortest-arc and look rotations, and interpolation. Inputs are
 * mainly built from an axis and an angle, and results are compared as rotations, where the sign of
 * the quaternion doesn't matter, or applied to vectors. Many cases sit at the edges, such as half
 * turns, the Euler poles, opposite directions, zero-length vectors and non-finite numbers.
 */
#include "Runtime/Math/Tests/MathTestUtility.h"

TEST(Quaternion, HamiltonProductAndRotationAgreeWithTheMatrix)
{
    const Quaternionf a = AxisAngle(Vector3f(0, 0, 1), kPI / 2);
    const Quaternionf b = AxisAngle(Vector3f(1, 0, 0), kPI / 2);
    // a * b applies b first: y -> z (about x), then z stays (about z).
    EXPECT_TRUE(VectorNear(RotateVectorByQuat(a * b, Vector3f(0, 1, 0)), Vector3f(0, 0, 1)));
    // With the order swapped a acts first: y goes to -x about z, and the turn about x leaves it
    // there.
    EXPECT_TRUE(VectorNear(RotateVectorByQuat(b * a, Vector3f(0, 1, 0)), Vector3f(-1, 0, 0)));

    const Quaternionf q = Normalize(Quaternionf(0.3f, -0.5f, 0.2f, 0.8f));
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    const Vector3f v(1.5f, -2.0f, 0.25f);
    EXPECT_TRUE(VectorNear(m.MultiplyVector3(v), RotateVectorByQuat(q, v)));
    // q * v * q^-1 through full quaternion products.
    const Quaternionf sandwich = q * Quaternionf(v.x, v.y, v.z, 0) * Conjugate(q);
    // The vector went in as a quaternion with w = 0. The conjugate can stand for the inverse only
    // because q was normalized above.
    EXPECT_TRUE(VectorNear(Vector3f(sandwich.x, sandwich.y, sandwich.z), m.MultiplyVector3(v)));
    EXPECT_NEAR(m.GetDeterminant(), 1.0f, 1e-5f);

    Matrix4x4f m4;
    QuaternionToMatrix4x4(q, m4);
    // Zero tolerance: both conversions must give the same upper 3x3 values, not merely close ones.
    EXPECT_TRUE(MatrixNear(Matrix3x3f(m4), m, 0.0f));
    EXPECT_EQ(m4.GetColumn(3), Vector4f(0, 0, 0, 1));
    EXPECT_EQ(m4.GetRow(3), Vector4f(0, 0, 0, 1));
}

TEST(Quaternion, FromRotationMatrixRoundTripsEveryBranch)
{
    // Positive trace, and half turns whose largest diagonal is x, y or z; ties keep the lower index.
    const Quaternionf cases[] = {
        Quaternionf::identity(),
        AxisAngle(Vector3f(1, 2, 3), 0.5f),
        AxisAngle(Vector3f(1, 0, 0), kPI),
        AxisAngle(Vector3f(0, 1, 0), kPI),
        AxisAngle(Vector3f(0, 0, 1), kPI),
        AxisAngle(Vector3f(1, 1, 0), kPI),
        AxisAngle(Vector3f(-1, 0.2f, 3), 3.0f),
    };
    // The trace of a rotation matrix is 1 + 2 * cos(angle), about 2.76 for the 0.5 turn and -1 for
    // a half turn. There w is near zero and the result has to be built from x, y or z instead.
    for (const Quaternionf& q : cases)
    {
        Matrix3x3f m;
        QuaternionToMatrix3x3(q, m);
        Quaternionf back;
        QuaternionFromRotationMatrix(m, back);
        EXPECT_TRUE(RotationNear(back, q, 1e-5f));
        EXPECT_NEAR(Magnitude(back), 1.0f, 1e-6f);
    }
}

TEST(Quaternion, EulerAnglesApplyZThenXThenY)
{
    const Vector3f euler(0.4f, -1.1f, 0.9f);
    const Quaternionf q = EulerToQuaternion(euler);
    // The rightmost factor acts first, so the product reads z, x, y from right to left.
    const Quaternionf expected = AxisAngle(Vector3f(0, 1, 0), euler.y) * AxisAngle(Vector3f(1, 0, 0), euler.x) *
                                 AxisAngle(Vector3f(0, 0, 1), euler.z);
    EXPECT_TRUE(RotationNear(q, expected, 1e-6f));
}

TEST(Quaternion, EulerRoundTripsUpToThePoles)
{
    const float k2Pi = 6.2831855f;
    // The pole limit falls between two cases: sin 1.52 is 0.9987 and converts normally, sin 1.56
    // is 0.9999 and snaps. At a pole y and z turn about one axis, so only a combination survives:
    // y - z = 0.5 - 0.3 = 0.2 at the upper pole, y + z = 0.8 at the lower. The lower x of -pi / 2
    // is reported wrapped, as 4.712389.
    struct
    {
        Vector3f in;
        Vector3f out;
        bool ok;
        // Only the case that is snapped from 1.56 overrides this, since its x is moved by about
        // 0.011 and the rotation is no longer exactly the input.
        float tolerance = 2e-5f;
    } cases[] = {
        {Vector3f(0, 0, 0), Vector3f(0, 0, 0), true},
        {Vector3f(0.3f, 1.2f, 2.5f), Vector3f(0.3f, 1.2f, 2.5f), true},
        {Vector3f(-0.7f, -2.0f, -0.1f), Vector3f(k2Pi - 0.7f, k2Pi - 2.0f, k2Pi - 0.1f), true},
        {Vector3f(1.52f, 0.4f, 0.2f), Vector3f(1.52f, 0.4f, 0.2f), true}, // about 87 degrees
        {Vector3f(-1.52f, 0.4f, 0.2f), Vector3f(k2Pi - 1.52f, 0.4f, 0.2f), true},
        // Tiny negatives stay, larger ones wrap.
        {Vector3f(-0.00005f, 0, 0), Vector3f(-0.00005f, 0, 0), true},
        {Vector3f(-0.0002f, 0, 0), Vector3f(k2Pi - 0.0002f, 0, 0), true},
        // Poles: x snaps, z folds into y.
        {Vector3f(kPI / 2, 0.5f, 0.3f), Vector3f(kPI / 2, 0.2f, 0), false},
        {Vector3f(1.56f, 0.5f, 0.0f), Vector3f(kPI / 2, 0.5f, 0), false, 1e-4f}, // |sin x| > 0.999
        {Vector3f(-kPI / 2, 0.5f, 0.3f), Vector3f(4.712389f, 0.8f, 0), false},
    };
    for (const auto& c : cases)
    {
        // A false return at a pole still comes with usable angles. The 9s make sure they were
        // written, as out is compared in those cases too.
        Vector3f out(9, 9, 9);
        EXPECT_EQ(QuaternionToEulerAngles(out, EulerToQuaternion(c.in)), c.ok) << c.in.x;
        EXPECT_TRUE(VectorNear(out, c.out, c.tolerance)) << c.in.x << " " << c.in.y << " " << c.in.z;
    }
}

TEST(Quaternion, MakingAnglesPositiveUsesTheExactBounds)
{
    // Straight from matrices, without the quaternion round trip.
    struct
    {
        float angle;
        float expected;
    } cases[] = {{-0.00005f, -0.00005f}, {-0.0002f, 6.2831855f - 0.0002f}, {3.0f, 3.0f}};
    for (const auto& c : cases)
    {
        Matrix3x3f m;
        QuaternionToMatrix3x3(AxisAngle(Vector3f(0, 1, 0), c.angle), m);
        Vector3f out;
        EXPECT_TRUE(MatrixToEulerAngles(m, out));
        // The two small negative angles lie on either side of the wrapping bound: -0.00005 stays,
        // -0.0002 becomes about 6.282985. The tolerance is far smaller than either angle, so a
        // wrong choice can't hide.
        EXPECT_NEAR(out.y, c.expected, 1e-6f) << c.angle;
    }
}

TEST(Quaternion, SetRotationBetweenKnownAnswers)
{
    Matrix3x3f m;
    m.SetRotationBetween(Vector3f(0, 0, 1), Vector3f(0, 0, 1));
    EXPECT_TRUE(MatrixNear(m, Matrix3x3f::Identity(), 0.0f));

    // Opposite x axes: u from the y axis, a half turn about y.
    m.SetRotationBetween(Vector3f(1, 0, 0), Vector3f(-1, 0, 0));
    EXPECT_TRUE(MatrixNear(m, Matrix3x3f(-1, 0, 0, 0, 1, 0, 0, 0, -1), 1e-6f));

    // The last pair is almost but not exactly opposite, where the cross product of the two
    // directions is very short and gives a poor axis.
    const Vector3f pairs[][2] = {
        {Vector3f(0, 1, 0), Vector3f(0, -1, 0)},
        {Vector3f(0, 0, 1), Vector3f(1, 0, 0)},
        {Normalize(Vector3f(1, 2, 3)), Normalize(Vector3f(-3, 0.5f, 1))},
        {Normalize(Vector3f(1, 1, 1)), Normalize(Vector3f(-1, -1, -1.0001f))},
    };
    for (const auto& p : pairs)
    {
        m.SetRotationBetween(p[0], p[1]);
        EXPECT_TRUE(VectorNear(m.MultiplyVector3(p[0]), p[1], 1e-4f));
        // A reflection could carry p[0] to p[1] as well; a determinant of +1 rules it out.
        EXPECT_NEAR(m.GetDeterminant(), 1.0f, 1e-4f);
    }
}

TEST(Quaternion, FromToRotation)
{
    Quaternionf q;
    FromToRotationQuaternion(q, Vector3f(2, 0, 0), Vector3f(0, 0, 5));
    EXPECT_TRUE(VectorNear(RotateVectorByQuat(q, Vector3f(1, 0, 0)), Vector3f(0, 0, 1)));

    // Neither 1e-6 nor zero length gives a usable direction, so the result must be the identity
    // whichever argument is too short.
    FromToRotationQuaternion(q, Vector3f(1e-6f, 0, 0), Vector3f(0, 1, 0));
    EXPECT_EQ(q, Quaternionf::identity());
    FromToRotationQuaternion(q, Vector3f(0, 1, 0), Vector3f(0, 0, 0));
    EXPECT_EQ(q, Quaternionf::identity());
}

TEST(Quaternion, LookingAlong)
{
    Matrix3x3f m;
    ASSERT_TRUE(MatrixLookingAlong(Vector3f(3, 0, 0), Vector3f(0, 2, 0), m));
    EXPECT_TRUE(VectorNear(m.MultiplyVector3(Vector3f(0, 0, 1)), Vector3f(1, 0, 0)));
    EXPECT_TRUE(VectorNear(m.MultiplyVector3(Vector3f(0, 1, 0)), Vector3f(0, 1, 0)));
    EXPECT_NEAR(m.GetDeterminant(), 1.0f, 1e-6f);

    // Degenerate forward or up: false with the identity.
    for (const Vector3f& forward : {Vector3f(0, 0, 0), Vector3f(0, 4, 0)})
    {
        // The 5s show that the failing call writes the identity itself. The second forward fails
        // because it is parallel to up.
        Matrix3x3f d(5, 5, 5, 5, 5, 5, 5, 5, 5);
        EXPECT_FALSE(MatrixLookingAlong(forward, Vector3f(0, 1, 0), d));
        EXPECT_TRUE(MatrixNear(d, Matrix3x3f::Identity(), 0.0f));
    }

    // Unlike the matrix form, the quaternion form leaves its output alone when it fails, so
    // callers keep the value they had.
    Quaternionf q(0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_FALSE(QuaternionLookingAlong(Vector3f(0, 0, 0), Vector3f(0, 1, 0), q));
    EXPECT_EQ(q, Quaternionf(0.5f, 0.5f, 0.5f, 0.5f)); // untouched
    // This forward isn't perpendicular to up. Forward is met exactly, and up has to give way.
    ASSERT_TRUE(QuaternionLookingAlong(Vector3f(0, -1, 1), Vector3f(0, 1, 0), q));
    EXPECT_TRUE(VectorNear(RotateVectorByQuat(q, Vector3f(0, 0, 1)), Normalize(Vector3f(0, -1, 1))));
}

TEST(Quaternion, Slerp)
{
    const Quaternionf a = AxisAngle(Vector3f(0, 1, 0), 0.2f);
    const Quaternionf b = AxisAngle(Vector3f(0, 1, 0), 2.2f);
    EXPECT_TRUE(RotationNear(Slerp(a, b, 0.0f), a, 1e-6f));
    EXPECT_TRUE(RotationNear(Slerp(a, b, 1.0f), b, 1e-6f));
    // A quarter of the way from 0.2 to 2.2 is 0.2 + 0.25 * 2 = 0.7.
    EXPECT_TRUE(RotationNear(Slerp(a, b, 0.25f), AxisAngle(Vector3f(0, 1, 0), 0.7f), 1e-5f));

    // -b is the same rotation: the shorter arc is taken and t = 1 gives -(-b) = b.
    const Quaternionf r = Slerp(a, -b, 1.0f);
    // Dot(a, -b) is about -0.54, so the long way round would end at -b, on the far side of a. A
    // positive dot shows that the end was negated.
    EXPECT_GT(Dot(r, a), 0.0f);
    EXPECT_TRUE(RotationNear(r, b, 1e-6f));

    // Nearly equal: the normalised linear blend.
    const Quaternionf c = AxisAngle(Vector3f(0, 1, 0), 0.3f);
    const Quaternionf blend = Normalize(a + (c - a) * 0.5f);
    // The two are only 0.1 radians apart and their dot product is about 0.9988, close enough to 1
    // for the linear blend to be used.
    const Quaternionf s = Slerp(a, c, 0.5f);
    EXPECT_FLOAT_EQ(s.y, blend.y);
    EXPECT_FLOAT_EQ(s.w, blend.w);
}

// Whatever numbers come in, a unit rotation comes out: the identity for
// what has no direction, the same turn for what is too long to square.
TEST(Quaternion, NormalizeOrIdentityGivesAUnitRotationForAnyNumbers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Quaternionf identity = Quaternionf::identity();
    struct Case
    {
        Quaternionf in, out;
    };
    const Case cases[] = {
        {Quaternionf(0, 0, 0, 2), identity},
        {Quaternionf(0, 3, 0, 4), Quaternionf(0, 0.6f, 0, 0.8f)},
        {Quaternionf(0, 0, 0, 0), identity},
        {Quaternionf(1e-7f, 0, 0, 0), identity},
        {Quaternionf(nan, 0, 0, 1), identity},
        {Quaternionf(0, nan, nan, nan), identity},
        {Quaternionf(inf, 0, 0, 1), identity},
        {Quaternionf(0, -inf, inf, 0), identity},
        {Quaternionf(0, 1.5e38f, 0, 2e38f), Quaternionf(0, 0.6f, 0, 0.8f)},
        {Quaternionf(-3e38f, 0, 0, 0), Quaternionf(-1, 0, 0, 0)},
    };
    // In the last two cases the components are finite but their squares overflow a float, so the
    // length can't be taken directly. 1.5 and 2 stand in the ratio 3 to 4, which gives 0.6 and
    // 0.8.
    for (const Case& c : cases)
    {
        // A NaN left in q fails the check below, because EXPECT_NEAR doesn't accept a NaN
        // difference.
        const Quaternionf q = NormalizeOrIdentity(c.in);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c.out[i], q[i], 1e-6f) << c.in[0] << " " << c.in[1] << " " << c.in[2] << " " << c.in[3];
    }
}
