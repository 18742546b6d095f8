// The managed quaternions and matrices run through the runtime with the
// engine's internal calls, against double-precision references.
#include <cmath>
#include <random>
#include <vector>
#include "Runtime/ExportGenerated/Tests/ManagedMathTestSupport.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
// Components are stored x, y, z, w, so brace initialisers put the real part last: the identity is
// {0, 0, 0, 1}.
struct Quat
{
    double x, y, z, w;
};
struct Vec
{
    double x, y, z;
};

// Hamilton product. Order matters: used as a rotation, the right factor b acts first and a second.
// For example, {1, 0, 0, 0} times {0, 1, 0, 0} gives {0, 0, 1, 0}, and swapping the two gives {0,
// 0, -1, 0}.
Quat Product(const Quat& a, const Quat& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// q p q* for a unit q, written as the sandwich product.
Vec Rotate(const Quat& q, const Vec& p)
{
    // The point travels as a quaternion with w = 0, and the last factor is the conjugate of q. The
    // conjugate equals the inverse at unit length only; a longer q would also scale the point by
    // its squared length.
    Quat r = Product(Product(q, {p.x, p.y, p.z, 0.0}), {-q.x, -q.y, -q.z, q.w});
    return {r.x, r.y, r.z};
}

// The rotation matrix of any q (not normalised), row r, column c.
double RotationElement(const Quat& q, int r, int c)
{
    // For a unit q this agrees with Rotate, but the two part ways at other lengths. With q = {0,
    // 0, 0, 2} each product here is 0 and the matrix is the identity, while Rotate would multiply
    // the point by 4. Tests with unnormalised input therefore need this form.
    const double m[3][3] = {
        {1 - 2 * (q.y * q.y + q.z * q.z), 2 * (q.x * q.y - q.w * q.z), 2 * (q.x * q.z + q.w * q.y)},
        {2 * (q.x * q.y + q.w * q.z), 1 - 2 * (q.x * q.x + q.z * q.z), 2 * (q.y * q.z - q.w * q.x)},
        {2 * (q.x * q.z - q.w * q.y), 2 * (q.y * q.z + q.w * q.x), 1 - 2 * (q.x * q.x + q.y * q.y)}};
    return m[r][c];
}

Quat AxisAngle(double degrees, double ax, double ay, double az)
{
    // Dividing by 360 rather than 180 yields the half angle in radians: 90 degrees becomes pi / 4,
    // whose sine and cosine are both 0.7071.
    const double half = degrees * M_PI / 360.0;
    // Dividing by the axis length lets callers pass an axis of another length, such as (1, -2,
    // 0.5). A zero axis would divide by zero, so it must not be passed.
    const double s = std::sin(half) / std::sqrt(ax * ax + ay * ay + az * az);
    return {ax * s, ay * s, az * s, std::cos(half)};
}

// Compares component by component with an absolute tolerance, so it also pins the sign: -q fails
// here although it is the same rotation. Use ExpectSameRotation where either sign is acceptable.
void ExpectQuaternion(const Quaternionf& got, const Quat& want, double tolerance = 2e-6)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
    EXPECT_NEAR(got.w, want.w, tolerance);
}

// The same rotation: q or -q.
void ExpectSameRotation(const Quaternionf& got, const Quat& want, double tolerance = 2e-6)
{
    // The sign of the four-component dot product tells which of want and -want lies nearer to got.
    // The sum is formed before the comparison with 0, and a dot product of exactly 0 keeps want as
    // it is.
    const double sign = got.x * want.x + got.y * want.y + got.z * want.z + got.w * want.w < 0 ? -1.0 : 1.0;
    ExpectQuaternion(got, {want.x * sign, want.y * sign, want.z * sign, want.w * sign}, tolerance);
}

Quat ToDouble(const Quaternionf& q)
{
    return {q.x, q.y, q.z, q.w};
}

struct LoggedLine
{
    std::string message;
    int type;
};
// OnLog is passed as a plain function and can carry no state of its own, so the lines live in a
// function-local static. They persist between tests, which is why a test must clear them before it
// records.
std::vector<LoggedLine>& Logged()
{
    static std::vector<LoggedLine> lines;
    return lines;
}
void OnLog(const std::string& message, const std::string&, int type)
{
    Logged().push_back({message, type});
}

class ManagedQuaternion : public testing::Test
{
protected:
    // A fatal failure in SetUp makes the test framework skip the test body, so no managed call is
    // tried without the engine image.
    void SetUp() override { ASSERT_NE(EngineImage(), nullptr); }
};
} // namespace

TEST_F(ManagedQuaternion, AngleAxisTurnsByDegreesAndZeroAxesGiveIdentity)
{
    float angle = 90.0f;
    Vector3f axis(0, 0, 2);
    // The axis has length 2, so the expected {0, 0, sin 45, cos 45} also shows that the axis is
    // normalised.
    ExpectQuaternion(Call<Quaternionf>("Quaternion:AngleAxis (single,RarodEngine.Vector3)", &angle, &axis),
                     {0, 0, 0.7071068, 0.7071068});

    angle = -130.0f;
    axis = Vector3f(1, -2, 0.5f);
    ExpectQuaternion(Call<Quaternionf>("Quaternion:AngleAxis (single,RarodEngine.Vector3)", &angle, &axis),
                     AxisAngle(-130, 1, -2, 0.5));

    // The angle is still -130 here, so an identity result can come from the degenerate axis alone.
    // The three cases are an exact zero, a length too small to normalise, and NaN.
    for (Vector3f tiny : {Vector3f(0, 0, 0), Vector3f(0, 1e-6f, 0), Vector3f(NAN, 0, 0)})
    {
        Quaternionf q = Call<Quaternionf>("Quaternion:AngleAxis (single,RarodEngine.Vector3)", &angle, &tiny);
        EXPECT_EQ(q, Quaternionf::identity()) << tiny.x << " " << tiny.y;
    }
}

TEST_F(ManagedQuaternion, LookRotationLooksAlongAndLogsAZeroDirection)
{
    const char* look = "Quaternion:LookRotationUp (RarodEngine.Vector3)";
    // The ordinary case keeps +y up: forward (1, 0, 0) is a quarter turn about y.
    Vector3f forward(3, 0, 0);
    ExpectSameRotation(Call<Quaternionf>(look, &forward), AxisAngle(90, 0, 1, 0));

    // Along the up hint: the turn of +z onto the direction, which is about -x.
    forward = Vector3f(0, 1, 0);
    Quaternionf up = Call<Quaternionf>(look, &forward);
    // A turn of -90 degrees about x carries +z onto +y; it is written here as +90 about -x.
    ExpectSameRotation(up, AxisAngle(90, -1, 0, 0));
    // Checks the direction separately from the quaternion's sign: q appears twice in the sandwich
    // product, so q and -q give the same vector.
    Vec turned = Rotate(ToDouble(up), {0, 0, 1});
    EXPECT_NEAR(turned.y, 1.0, 1e-6);

    Logged().clear();
    // The callback is installed just around the one call and removed before the checks, so a
    // failing ASSERT cannot leave OnLog registered for later tests.
    SetLogMessageCallback(&OnLog, true);
    forward = Vector3f(0, 0, 0);
    Quaternionf zero = Call<Quaternionf>(look, &forward);
    SetLogMessageCallback(nullptr, true);
    EXPECT_EQ(zero, Quaternionf::identity());
    // This has to be an ASSERT, because the next lines index element 0.
    ASSERT_EQ(Logged().size(), 1u);
    EXPECT_EQ(Logged()[0].message, "Look rotation viewing vector is zero");
    EXPECT_EQ(Logged()[0].type, kLogTypeLog);
}

TEST_F(ManagedQuaternion, FromToRotationTurnsOneDirectionOntoTheOther)
{
    // The lengths differ, 2 against about 0.707, so the result must depend on the directions
    // alone. The unit x axis should land on (0, 0.7071, 0.7071).
    Vector3f from(2, 0, 0), to(0, 0.5f, 0.5f);
    Quaternionf q = Call<Quaternionf>("Quaternion:FromToRotation (RarodEngine.Vector3,RarodEngine.Vector3)", &from, &to);
    Vec turned = Rotate(ToDouble(q), {1, 0, 0});
    EXPECT_NEAR(turned.x, 0.0, 1e-6);
    EXPECT_NEAR(turned.y, std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(turned.z, std::sqrt(0.5), 1e-6);
}

TEST_F(ManagedQuaternion, InterpolationsClampTheFractionAndLerpTakesTheShorterWay)
{
    const char* lerp = "Quaternion:Lerp (RarodEngine.Quaternion,RarodEngine.Quaternion,single)";
    const char* slerp = "Quaternion:Slerp (RarodEngine.Quaternion,RarodEngine.Quaternion,single)";
    // Both ends stand for the same rotation with opposite signs. A plain blend at one half would
    // sum to zero and have no direction; negating one end first leaves the identity.
    Quaternionf identity = Quaternionf::identity(), flipped(0, 0, 0, -1);
    float half = 0.5f;
    EXPECT_EQ(Call<Quaternionf>(lerp, &identity, &flipped, &half), identity);

    const Quat a = AxisAngle(10, 0, 1, 0), b = AxisAngle(70, 0, 1, 0);
    Quaternionf fa(a.x, a.y, a.z, a.w), fb(b.x, b.y, b.z, b.w);
    float t = 0.5f;
    // Both ends turn about y, so the halfway rotation is the mean angle: (10 + 70) / 2 = 40
    // degrees.
    ExpectSameRotation(Call<Quaternionf>(slerp, &fa, &fb, &t), AxisAngle(40, 0, 1, 0));
    // The normalised blend of the two, in double.
    Quat mid = {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2, (a.w + b.w) / 2};
    // The half angles are 5 and 35 degrees, so the mean of the two quaternions has length cos 15 =
    // 0.966. Without the division the expected value would miss the tolerance.
    const double length = std::sqrt(mid.x * mid.x + mid.y * mid.y + mid.z * mid.z + mid.w * mid.w);
    ExpectQuaternion(Call<Quaternionf>(lerp, &fa, &fb, &t), {mid.x / length, mid.y / length, mid.z / length, mid.w / length});

    for (const char* method : {lerp, slerp})
    {
        // Fractions beyond 0..1 must stop at the ends: 1.5 gives b and -0.5 gives a, with no
        // extrapolation.
        float over = 1.5f, under = -0.5f;
        ExpectSameRotation(Call<Quaternionf>(method, &fa, &fb, &over), b);
        ExpectSameRotation(Call<Quaternionf>(method, &fa, &fb, &under), a);
    }
}

TEST_F(ManagedQuaternion, InverseIsTheConjugateWithoutNormalising)
{
    const char* inverse = "Quaternion:Inverse (RarodEngine.Quaternion)";
    // A true inverse of w = 2 would be w = 0.5. Getting the input back shows that there is no
    // division by the squared length.
    Quaternionf q(0, 0, 0, 2);
    EXPECT_EQ(Call<Quaternionf>(inverse, &q), q);
    q = Quaternionf(1, -2, 3, 4);
    EXPECT_EQ(Call<Quaternionf>(inverse, &q), Quaternionf(-1, 2, -3, 4));
}

TEST_F(ManagedQuaternion, EulerDegreesRoundTripThroughTheEngineConversions)
{
    Quaternionf identity = Quaternionf::identity();
    Vector3f zero = CallOn<Vector3f>("Quaternion:GetEulerDegrees ()", &identity);
    EXPECT_EQ(zero, Vector3f(0, 0, 0));

    // Angles as the engine reports them: 0..360, x away from the poles.
    const Vector3f angles[] = {{30, 45, 60}, {10, 200, 350}, {300, 5, 90}, {0, 0, 170}};
    for (Vector3f degrees : angles)
    {
        // z first, then x, then y.
        Quat expected = Product(Product(AxisAngle(degrees.y, 0, 1, 0), AxisAngle(degrees.x, 1, 0, 0)),
                                AxisAngle(degrees.z, 0, 0, 1));
        Quaternionf q = Call<Quaternionf>("Quaternion:FromEulerDegrees (single,single,single)", &degrees.x, &degrees.y,
                                          &degrees.z);
        ExpectSameRotation(q, expected);
        EXPECT_EQ(Call<Quaternionf>("Quaternion:FromEulerVector (RarodEngine.Vector3)", &degrees), q);
        // Starting from unrelated components makes one that the setter failed to write show up in
        // the comparison.
        Quaternionf assigned(5, 6, 7, 8);
        CallOn<void>("Quaternion:AssignEulerDegrees (RarodEngine.Vector3)", &assigned, &degrees);
        EXPECT_EQ(assigned, q);

        Vector3f back = CallOn<Vector3f>("Quaternion:GetEulerDegrees ()", &q);
        // Angles are compared modulo 360, so a reported 359.999 for an expected 0 counts as an
        // error of 0.001 and not of almost a full turn.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(std::remainder(back[i] - degrees[i], 360.0), 0.0, 2e-3) << i;
    }

    // A rotation that is not of unit length reports the angles of its direction.
    Quaternionf scaled(0, 0.7071068f * 3, 0, 0.7071068f * 3);
    Vector3f quarter = CallOn<Vector3f>("Quaternion:GetEulerDegrees ()", &scaled);
    EXPECT_NEAR(quarter.y, 90.0, 1e-3);
}

TEST_F(ManagedQuaternion, MultiplyAndRotateVectorMatchADoubleReference)
{
    std::mt19937 random(47);
    std::uniform_real_distribution<float> component(-2.0f, 2.0f);
    for (int i = 0; i < 100; ++i)
    {
        // The compiler chooses the order in which these arguments are evaluated, so which draw
        // lands in which component is not fixed. The checks don't depend on it, because the
        // reference reads a, b and p back.
        Quaternionf a(component(random), component(random), component(random), component(random));
        Quaternionf b(component(random), component(random), component(random), component(random));
        Vector3f p(component(random), component(random), component(random));

        ExpectQuaternion(Call<Quaternionf>("Quaternion:Multiply (RarodEngine.Quaternion,RarodEngine.Quaternion)", &a, &b),
                         Product(ToDouble(a), ToDouble(b)), 1e-5);

        // Any q: the matrix of q applied to p, q not normalised first.
        Vector3f turned = Call<Vector3f>("Quaternion:RotateVector (RarodEngine.Quaternion,RarodEngine.Vector3)", &a, &p);
        const double pv[3] = {p.x, p.y, p.z};
        for (int r = 0; r < 3; ++r)
        {
            double want = 0;
            for (int c = 0; c < 3; ++c)
                want += RotationElement(ToDouble(a), r, c) * pv[c];
            // The tolerance grows with the result, since components up to 2 give matrix elements
            // up to 2 * (4 + 4) = 16 in size. For want = 50 it is 2e-4 * 51 = 0.0102.
            EXPECT_NEAR(turned[r], want, 2e-4 * (1 + std::fabs(want))) << i;
        }
    }

    // The operators are the same operations.
    Quaternionf a(0.1f, 0.2f, 0.3f, 0.9f), b(-0.4f, 0.5f, 0.1f, 0.7f);
    Vector3f p(1, 2, 3);
    EXPECT_EQ(Call<Quaternionf>("Quaternion:op_Multiply (RarodEngine.Quaternion,RarodEngine.Quaternion)", &a, &b),
              Call<Quaternionf>("Quaternion:Multiply (RarodEngine.Quaternion,RarodEngine.Quaternion)", &a, &b));
    EXPECT_EQ(Call<Vector3f>("Quaternion:op_Multiply (RarodEngine.Quaternion,RarodEngine.Vector3)", &a, &p),
              Call<Vector3f>("Quaternion:RotateVector (RarodEngine.Quaternion,RarodEngine.Vector3)", &a, &p));
}

TEST_F(ManagedQuaternion, TranslationRotationScaleScalesThenRotatesThenTranslates)
{
    // Three different scale factors expose a wrong order: in R * S they multiply the columns of
    // the rotation, in S * R they would multiply its rows.
    Vector3f t(1, -2, 3), s(2, 3, 0.5f);
    const Quat rotation = AxisAngle(35, 1, 2, -1);
    Quaternionf q(rotation.x, rotation.y, rotation.z, rotation.w);
    Matrix4x4f m = Call<Matrix4x4f>(
        "Matrix4x4:FromTranslationRotationScale (RarodEngine.Vector3,RarodEngine.Quaternion,RarodEngine.Vector3)", &t,
        &q, &s);
    // T * R * S composed here, column by column.
    const double scale[3] = {s.x, s.y, s.z}, translation[3] = {t.x, t.y, t.z};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            double want;
            if (r == 3)
                want = c == 3 ? 1 : 0;
            else if (c == 3)
                want = translation[r];
            else
                want = RotationElement(rotation, r, c) * scale[c];
            EXPECT_NEAR(m.Get(r, c), want, 2e-6) << r << "," << c;
        }
}

TEST_F(ManagedQuaternion, MatrixElementsAreFlatColumnByColumn)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
    {
        float value = i + 0.5f;
        CallOn<void>("Matrix4x4:SetElement (int,single)", &m, &i, &value);
    }
    // Flat index r + 4 * c means that row 1, column 2 is element 9 and holds 9.5.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(CallOn<float>("Matrix4x4:GetElementRowColumn (int,int)", &m, &r, &c), r + 4 * c + 0.5f);
    int row = 1, column = 0;
    // Swapped indices would read element 4 and give 4.5 instead of 1.5.
    EXPECT_EQ(CallOn<float>("Matrix4x4:get_Item (int,int)", &m, &row, &column), 1.5f);
    int c2 = 2;
    Vector4f col = CallOn<Vector4f>("Matrix4x4:ColumnAt (int)", &m, &c2);
    EXPECT_EQ(col, Vector4f(8.5f, 9.5f, 10.5f, 11.5f));

    // These are the nearest indices outside 0..15 on each side.
    for (int bad : {16, -1})
    {
        void* args[] = {&bad};
        ManagedOutcome get = InvokeEngine("Matrix4x4:GetElement (int)", &m, args);
        EXPECT_EQ(get.exceptionClass, "IndexOutOfRangeException");
        float value = 1;
        void* setArgs[] = {&bad, &value};
        ManagedOutcome set = InvokeEngine("Matrix4x4:SetElement (int,single)", &m, setArgs);
        EXPECT_EQ(set.exceptionClass, "IndexOutOfRangeException");
        EXPECT_EQ(set.exceptionMessage, get.exceptionMessage);
    }
    // Row 1 with column 4 maps to flat index 1 + 4 * 4 = 17, past the last element.
    int four = 4;
    void* args[] = {&row, &four};
    EXPECT_EQ(InvokeEngine("Matrix4x4:GetElementRowColumn (int,int)", &m, args).exceptionClass,
              "IndexOutOfRangeException");

    // Row by row: the first line is row 0.
    for (int i = 0; i < 16; ++i)
        m[i] = float(i);
    // Storage runs down the columns but the text runs along the rows, so the first line shows
    // elements 0, 4, 8 and 12. Tabs separate the values, and the last row also ends in a newline.
    EXPECT_EQ(CallOn<std::string>("Matrix4x4:ToString ()", &m),
              "0.00000\t4.00000\t8.00000\t12.00000\n1.00000\t5.00000\t9.00000\t13.00000\n"
              "2.00000\t6.00000\t10.00000\t14.00000\n3.00000\t7.00000\t11.00000\t15.00000\n");
}

TEST_F(ManagedQuaternion, MatrixProductAndConstantsMatchADoubleReference)
{
    std::mt19937 random(4747);
    std::uniform_real_distribution<float> element(-3.0f, 3.0f);
    Matrix4x4f a, b;
    for (int i = 0; i < 16; ++i)
    {
        a[i] = element(random);
        b[i] = element(random);
    }
    Matrix4x4f product = Call<Matrix4x4f>("Matrix4x4:op_Multiply (RarodEngine.Matrix4x4,RarodEngine.Matrix4x4)", &a, &b);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            // The cast on the first factor carries the whole sum in double. Rows of a meet columns
            // of b, so a swapped multiplication order in the runtime would show.
            double want = 0;
            for (int k = 0; k < 4; ++k)
                want += double(a.Get(r, k)) * b.Get(k, c);
            EXPECT_NEAR(product.Get(r, c), want, 1e-5);
        }
    Matrix4x4f identity = Call<Matrix4x4f>("Matrix4x4:MakeIdentity ()");
    Matrix4x4f zero = Call<Matrix4x4f>("Matrix4x4:MakeZero ()");
    for (int i = 0; i < 16; ++i)
    {
        // The diagonal of a flat 4x4 matrix is elements 0, 5, 10 and 15, the multiples of 5.
        EXPECT_EQ(identity[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
        EXPECT_EQ(zero[i], 0.0f) << i;
    }
}
