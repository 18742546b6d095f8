/*
 * Checks the 4x4 and 3x3 matrix types against answers worked by hand and against other routes to
 * the same result: storage order, composition of translation, rotation and scale, products,
 * inverses, determinants, projections and strided batch transforms. Two local helpers build most
 * of the less regular inputs, one from a translation, rotation and scale, the other from an array
 * written row by row. Several outputs are filled with junk bytes before the call, so that an
 * element left unwritten can't pass for a correct one. The tests share no state and can run in any
 * order.
 */
#include <cstring>
#include "Runtime/Math/Tests/MathTestUtility.h"

namespace
{
Matrix4x4f MakeTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
{
    Matrix4x4f m;
    m.SetTRS(t, q, s);
    return m;
}

// Goes through Get(r, c), so the arrays in the tests can be written as a matrix is read on paper
// although the storage runs column by column.
Matrix4x4f FromRows(const float rows[4][4])
{
    Matrix4x4f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.Get(r, c) = rows[r][c];
    return m;
}
} // namespace

TEST(Matrix4x4, StorageIsColumnMajorWithTranslationInColumnThree)
{
    Matrix4x4f m;
    m.SetTranslation(Vector3f(5, 6, 7));
    // Element (r, c) lives at index r + 4 * c. Column 3 therefore starts at 12, (1, 3) is 1 + 12 =
    // 13 and (3, 1) is 3 + 4 = 7.
    EXPECT_EQ(m.m_Data[12], 5.0f);
    EXPECT_EQ(m.m_Data[13], 6.0f);
    EXPECT_EQ(m.m_Data[14], 7.0f);
    EXPECT_EQ(&m.Get(1, 3), &m.m_Data[13]);
    EXPECT_EQ(&m.Get(3, 1), &m.m_Data[7]);

    Matrix3x3f r;
    r.SetIdentity();
    // In the 3x3 a column is three floats long, so (2, 1) is 2 + 3 = 5.
    EXPECT_EQ(&r.Get(2, 1), &r.m_Data[5]);
}

TEST(Matrix4x4, TRSAppliesScaleThenRotationThenTranslation)
{
    const Quaternionf q = AxisAngle(Vector3f(0, 0, 1), kPI / 2);
    const Matrix4x4f m = MakeTRS(Vector3f(10, 0, 0), q, Vector3f(2, 3, 4));
    // (1, 1, 1) scaled to (2, 3, 4), turned about z to (-3, 2, 4), moved to (7, 2, 4).
    EXPECT_TRUE(VectorNear(m.MultiplyPoint3(Vector3f(1, 1, 1)), Vector3f(7, 2, 4)));
    // MultiplyVector3 leaves the translation out, so the result stops at the turned and scaled
    // vector.
    EXPECT_TRUE(VectorNear(m.MultiplyVector3(Vector3f(1, 1, 1)), Vector3f(-3, 2, 4)));

    // The same through the composing operations and products: T * R * S.
    Matrix4x4f t, r, s;
    t.SetTranslation(Vector3f(10, 0, 0));
    QuaternionToMatrix4x4(q, r);
    s.SetScale(Vector3f(2, 3, 4));
    EXPECT_TRUE(MatrixNear(t * r * s, m));

    Matrix4x4f composed;
    composed.SetTranslationRotation(Vector3f(10, 0, 0), q);
    // Scale multiplies on the right, so it acts on a point before the pose already stored in the
    // matrix.
    composed.Scale(Vector3f(2, 3, 4));
    EXPECT_TRUE(MatrixNear(composed, m));

    // Translate also multiplies on the right: the offset is turned by the rotation already there.
    // The product tr * r would add it unturned and give another matrix.
    Matrix4x4f translated = r;
    translated.Translate(Vector3f(1, 2, 3));
    Matrix4x4f tr;
    tr.SetTranslation(Vector3f(1, 2, 3));
    EXPECT_TRUE(MatrixNear(translated, r * tr));
}

TEST(Matrix4x4, MultiplyByProductOrderAndAffineProduct)
{
    const Matrix4x4f a = MakeTRS(Vector3f(1, 2, 3), AxisAngle(Vector3f(1, 2, 3), 0.7f), Vector3f(1, 2, 0.5f));
    const Matrix4x4f b = MakeTRS(Vector3f(-4, 0, 2), AxisAngle(Vector3f(0, 1, -1), -1.1f), Vector3f(3, 1, 1));
    const Vector3f p(0.3f, -2.0f, 5.0f);

    // MultiplyBy(b) leaves a * b in the matrix, so a point passes through b first and a second.
    Matrix4x4f ab = a;
    ab.MultiplyBy(b);
    EXPECT_TRUE(VectorNear(ab.MultiplyPoint3(p), a.MultiplyPoint3(b.MultiplyPoint3(p)), 1e-4f));

    Matrix4x4f affine;
    // Setting all bits makes each element a NaN, which fails both checks below. An element the
    // affine product didn't write, the constant last row included, is caught that way.
    std::memset(&affine, 0xff, sizeof(affine));
    MultiplyAffineMatrices(a, b, affine);
    EXPECT_TRUE(MatrixNear(affine, ab, 1e-5f));
    EXPECT_EQ(affine.GetRow(3), Vector4f(0, 0, 0, 1));
}

TEST(Matrix4x4, InvertFullOfInvertibleMatricesInPlaceAndApart)
{
    Matrix4x4f perspective;
    perspective.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    const float permutationRows[4][4] = {{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 2}, {0, 3, 0, 0}};
    const Matrix4x4f cases[] = {
        Matrix4x4f::Identity(),
        MakeTRS(Vector3f(1, -2, 3), AxisAngle(Vector3f(1, 1, 0), 0.9f), Vector3f(2, 0.5f, 3)),
        perspective,
        FromRows(permutationRows), // needs row exchanges at every column
    };
    for (const Matrix4x4f& m : cases)
    {
        Matrix4x4f inv;
        ASSERT_TRUE(Matrix4x4f::InvertFull(m, inv));
        EXPECT_TRUE(MatrixNear(m * inv, Matrix4x4f::Identity(), 1e-4f));

        // Source and destination are one object here. The zero tolerance asks for the same values
        // as the separate call, so the inverse may not depend on input elements it has already
        // overwritten.
        Matrix4x4f inPlace = m;
        ASSERT_TRUE(Matrix4x4f::InvertFull(inPlace, inPlace));
        EXPECT_TRUE(MatrixNear(inPlace, inv, 0.0f));
    }
}

TEST(Matrix4x4, InvertFullOfSingularMatricesGivesFalseAndZeros)
{
    // The two inputs are singular for different reasons: column 1 of the first is all zeros, and
    // row 1 of the second is twice its row 0.
    const float zeroColumnRows[4][4] = {{1, 0, 2, 0}, {0, 0, 3, 1}, {4, 0, 1, 0}, {0, 0, 0, 1}};
    const float dependentRows[4][4] = {{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 1}, {1, 0, 0, 1}};
    for (const auto* rows : {zeroColumnRows, dependentRows})
    {
        Matrix4x4f m = FromRows(rows);
        Matrix4x4f out;
        // The byte 0x7f repeated is a huge but finite float, so the zeros checked below must have
        // been written by the failing call.
        std::memset(&out, 0x7f, sizeof(out));
        EXPECT_FALSE(Matrix4x4f::InvertFull(m, out));
        for (float v : out.m_Data)
            EXPECT_EQ(v, 0.0f);

        EXPECT_FALSE(Matrix4x4f::InvertFull(m, m)); // in place
        for (float v : m.m_Data)
            EXPECT_EQ(v, 0.0f);
    }
}

TEST(Matrix4x4, InvertAffineMatchesFullInverseAndTreatsTinyScaleAsSingular)
{
    const Matrix4x4f m = MakeTRS(Vector3f(5, -1, 2), AxisAngle(Vector3f(0.2f, 1, 0.4f), 2.1f), Vector3f(2, 2, 0.25f));
    Matrix4x4f affine, full;
    ASSERT_TRUE(InvertAffineMatrix(m, affine));
    ASSERT_TRUE(Matrix4x4f::InvertFull(m, full));
    EXPECT_TRUE(MatrixNear(affine, full, 1e-5f));
    EXPECT_EQ(affine.GetRow(3), Vector4f(0, 0, 0, 1));

    // A uniform scale s has determinant s * s * s. At 1e-4 that is 1e-12 and the matrix still
    // inverts; at 1e-5 it is 1e-15 and the call reports a singular matrix, though the determinant
    // isn't zero.
    struct
    {
        float scale;
        bool invertible;
    } scales[] = {{1e-5f, false}, {1e-4f, true}, {0.0f, false}};
    for (const auto& c : scales)
    {
        Matrix4x4f s;
        s.SetScale(Vector3f(c.scale, c.scale, c.scale));
        // The inverse holds the translation as -t / s, so 3 at scale 1e-4 becomes -30000. With
        // results of that size an absolute tolerance of 1 is still a close match.
        s.m_Data[12] = 3.0f;
        Matrix4x4f out;
        std::memset(&out, 0x7f, sizeof(out));
        EXPECT_EQ(InvertAffineMatrix(s, out), c.invertible) << c.scale;
        if (c.invertible)
        {
            EXPECT_NEAR(out.m_Data[0], 1.0f / c.scale, 1.0f);
            EXPECT_NEAR(out.m_Data[12], -3.0f / c.scale, 1.0f);
        }
        else
        {
            for (float v : out.m_Data)
                EXPECT_EQ(v, 0.0f);
        }
    }
}

TEST(Matrix4x4, DeterminantInDoublePrecision)
{
    Matrix4x4f s;
    s.SetScale(Vector3f(2, 3, 4));
    EXPECT_DOUBLE_EQ(s.GetDeterminant(), 24.0);
    // This is the identity with rows 0 and 1 exchanged, and one exchange flips the sign of the
    // determinant.
    const float permutationRows[4][4] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    EXPECT_DOUBLE_EQ(FromRows(permutationRows).GetDeterminant(), -1.0);
    // Expanding along column 1, which holds only 1 and 4 besides zeros, gives 1 * -8 - 4 * 3 =
    // -20.
    const float generalRows[4][4] = {{2, 0, 1, 3}, {1, 1, 0, 2}, {0, 4, 1, 1}, {3, 0, 2, 1}};
    EXPECT_DOUBLE_EQ(FromRows(generalRows).GetDeterminant(), -20.0);
    // Products far below float's precision are kept.
    s.SetScale(Vector3f(1e-20f, 1e-20f, 1e-20f));
    // 1e-20 cubed is 1e-60, while the smallest positive float is about 1.4e-45, so a float result
    // would be zero. Dividing by 1e-60 brings the value near 1, where an absolute tolerance is
    // meaningful.
    EXPECT_NEAR(s.GetDeterminant() / 1e-60, 1.0, 1e-6);
}

TEST(Matrix4x4, TransposeAndNearlyEqual)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = (float)i;
    Matrix4x4f t = m;
    t.Transpose();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(t.Get(r, c), m.Get(c, r));

    Matrix4x4f n = m;
    n.m_Data[9] += 0.01f;
    EXPECT_TRUE(Matrix4x4f::NearlyEqual(m, n, 0.02f));
    EXPECT_FALSE(Matrix4x4f::NearlyEqual(m, n, 0.005f));
    EXPECT_FALSE(Matrix4x4f::NearlyEqual(m, m, 0.0f)); // strict: |a - b| < tolerance
}

TEST(Matrix4x4, PerspectiveAndOrthoMapTheirVolumesToTheClipCube)
{
    Matrix4x4f p;
    p.SetPerspective(90.0f, 2.0f, 1.0f, 3.0f);
    // The cotangent of half of 90 degrees is 1, which is the y scale; x divides it by the aspect
    // 2. With near 1 and far 3, element 10 is -(3 + 1) / (3 - 1) = -2 and element 14 is -2 * 3 * 1
    // / (3 - 1) = -3.
    EXPECT_NEAR(p.m_Data[0], 0.5f, 1e-6f);
    EXPECT_NEAR(p.m_Data[5], 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p.m_Data[10], -2.0f);
    EXPECT_FLOAT_EQ(p.m_Data[14], -3.0f);
    // The -1 copies -z into w, so the view looks down negative z and w grows with distance.
    EXPECT_EQ(p.m_Data[11], -1.0f);
    EXPECT_EQ(p.m_Data[15], 0.0f);
    EXPECT_EQ(p.m_Data[1], 0.0f);

    // This is a corner of the near plane: z becomes -2 * -1 - 3 = -1 and w becomes 1. For the far
    // point below, z is 6 - 3 = 3 and w is 3, which divides to 1.
    const Vector4f nearPoint = p.MultiplyVector4(Vector4f(2, 1, -1, 1));
    EXPECT_NEAR(nearPoint.x / nearPoint.w, 1.0f, 1e-6f);
    EXPECT_NEAR(nearPoint.y / nearPoint.w, 1.0f, 1e-6f);
    EXPECT_NEAR(nearPoint.z / nearPoint.w, -1.0f, 1e-6f);
    const Vector4f farPoint = p.MultiplyVector4(Vector4f(0, 0, -3, 1));
    EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-6f);

    Matrix4x4f cot;
    cot.SetPerspectiveCotan(2.5f, 0.5f, 50.0f);
    EXPECT_EQ(cot.m_Data[0], 2.5f);
    EXPECT_EQ(cot.m_Data[5], 2.5f);

    Matrix4x4f o;
    // Near 1 and far 11 are distances along negative z, so the box reaches from (-2, -1, -1) to
    // (6, 3, -11), and those two corners must land on opposite corners of the cube.
    o.SetOrtho(-2, 6, -1, 3, 1, 11);
    EXPECT_TRUE(VectorNear(o.MultiplyPoint3(Vector3f(-2, -1, -1)), Vector3f(-1, -1, -1)));
    EXPECT_TRUE(VectorNear(o.MultiplyPoint3(Vector3f(6, 3, -11)), Vector3f(1, 1, 1)));
    EXPECT_EQ(o.GetRow(3), Vector4f(0, 0, 0, 1));
}

TEST(Matrix4x4, SetTranslationRotationInverseUndoesThePose)
{
    const Vector3f t(3, -4, 8);
    const Quaternionf q = AxisAngle(Vector3f(1, -1, 2), 1.3f);
    Matrix4x4f pose, inverse;
    pose.SetTranslationRotation(t, q);
    inverse.SetTranslationRotationInverse(t, q);
    EXPECT_TRUE(MatrixNear(pose * inverse, Matrix4x4f::Identity(), 1e-5f));
}

TEST(Matrix4x4, ClassifyMatrixScale)
{
    const Quaternionf turn = AxisAngle(Vector3f(1, 2, 3), 0.8f);
    // The non-uniform cases are expected to report a scale of 1. The case that is off by 1e-6 lies
    // within the 1e-5 tolerance and counts as having no scale.
    struct
    {
        Vector3f scale;
        int expected;
        float expectedScale;
    } cases[] = {
        {Vector3f(1, 1, 1), kNoScaleTransform, 1.0f},
        {Vector3f(2, 2, 2), kUniformScaleTransform, 2.0f},
        {Vector3f(1, 2, 1), kNonUniformScaleTransform, 1.0f},
        {Vector3f(0, 1, 1), kNonUniformScaleTransform, 1.0f},
        {Vector3f(1.000001f, 0.999999f, 1), kNoScaleTransform, 1.0f},
        {Vector3f(-3, -3, -3), kUniformScaleTransform, 3.0f}, // mirrored: column lengths are positive
    };
    for (const auto& c : cases)
    {
        // No case expects -1, so a call that leaves scale unwritten fails.
        float scale = -1.0f;
        EXPECT_EQ(ClassifyMatrixScale(MakeTRS(Vector3f(4, 5, 6), turn, c.scale), scale, 1e-5f), c.expected)
            << c.scale.x << " " << c.scale.y << " " << c.scale.z;
        EXPECT_NEAR(scale, c.expectedScale, 1e-5f);
    }
}

TEST(Matrix4x4, StridedTransformsOfPointsNormalsAndDirections)
{
    const Matrix4x4f m = MakeTRS(Vector3f(1, 2, 3), AxisAngle(Vector3f(0, 0, 1), kPI / 2), Vector3f(2, 2, 2));
    struct Vertex
    {
        // The pad makes the input stride larger than the output stride, so a transform that used
        // one stride for both would read the wrong floats.
        Vector3f position;
        float pad;
    };
    Vertex in[3] = {{Vector3f(1, 0, 0), 7}, {Vector3f(0, 1, 0), 8}, {Vector3f(0, 0, 1), 9}};
    Vector3f out[3];
    TransformPointsAffine(m, in, sizeof(Vertex), out, sizeof(Vector3f), 3);
    // (1, 0, 0) is doubled to (2, 0, 0), turned to (0, 2, 0) and moved to (1, 4, 3).
    EXPECT_TRUE(VectorNear(out[0], Vector3f(1, 4, 3)));
    EXPECT_TRUE(VectorNear(out[1], Vector3f(-1, 2, 3)));
    EXPECT_TRUE(VectorNear(out[2], Vector3f(1, 2, 5)));

    // In place with equal strides; the padding between records stays.
    TransformNormalsByMatrix(m, in, sizeof(Vertex), in, sizeof(Vertex), 3);
    // Normals get the rotation and the scale but no translation, and they aren't brought back to
    // unit length, hence the 2.
    EXPECT_TRUE(VectorNear(in[0].position, Vector3f(0, 2, 0)));
    EXPECT_TRUE(VectorNear(in[1].position, Vector3f(-2, 0, 0)));
    EXPECT_EQ(in[1].pad, 8.0f);

    Vector3f dirs[2] = {Vector3f(1, 0, 0), Vector3f(0, 0, -1)};
    Vector3f dirsOut[2] = {Vector3f(9, 9, 9), Vector3f(9, 9, 9)};
    TransformDirectionsByMatrix(m, dirs, dirsOut, 0);
    EXPECT_EQ(dirsOut[0], Vector3f(9, 9, 9)); // count 0 leaves the output untouched
    TransformDirectionsByMatrix(m, dirs, dirsOut, 2);
    EXPECT_TRUE(VectorNear(dirsOut[0], Vector3f(0, 2, 0)));
    EXPECT_TRUE(VectorNear(dirsOut[1], Vector3f(0, 0, -2)));
}

TEST(Matrix3x3, InvertAndNormalMatrix)
{
    Matrix3x3f m(2, 0, 0, 0, 4, 1, 0, 0, 0.5f);
    Matrix3x3f inv = m;
    ASSERT_TRUE(inv.Invert());
    EXPECT_TRUE(MatrixNear(m * inv, Matrix3x3f::Identity(), 1e-6f));

    Matrix3x3f normal = m;
    ASSERT_TRUE(normal.InvertTranspose());
    Matrix3x3f expected = inv;
    expected.Transpose();
    EXPECT_TRUE(MatrixNear(normal, expected, 0.0f));

    // The second triple is twice the first, so the matrix is singular. The failing call must
    // overwrite it with zeros.
    Matrix3x3f singular(1, 2, 3, 2, 4, 6, 0, 1, 1);
    EXPECT_FALSE(singular.Invert());
    for (float v : singular.m_Data)
        EXPECT_EQ(v, 0.0f);
}

TEST(Matrix3x3, ConversionsToAndFromMatrix4x4)
{
    Matrix4x4f m4;
    // Counting from 1 leaves no zero in m4, so the zeros expected in the rebuilt last row and
    // column can't have come from it.
    for (int i = 0; i < 16; ++i)
        m4.m_Data[i] = (float)(i + 1);
    Matrix3x3f m3(m4);
    EXPECT_EQ(m3.Get(2, 1), m4.Get(2, 1));
    EXPECT_EQ(m3.Get(0, 2), m4.Get(0, 2));

    Matrix4x4f back(m3);
    EXPECT_EQ(back.Get(1, 2), m4.Get(1, 2));
    EXPECT_EQ(back.GetRow(3), Vector4f(0, 0, 0, 1));
    EXPECT_EQ(back.GetColumn(3), Vector4f(0, 0, 0, 1));

    Matrix3x3f s;
    s.SetScale(Vector3f(2, 3, 4));
    EXPECT_EQ(s.MultiplyVector3(Vector3f(1, 1, 1)), Vector3f(2, 3, 4));
    EXPECT_EQ(s.Get(0, 1), 0.0f);
}
