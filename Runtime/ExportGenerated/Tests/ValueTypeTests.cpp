// The managed vectors, colours, rectangles, bounds, rays and Mathf run
// through the runtime: their thresholds, NaN rules, hashes, equality and
// text forms.
#include <bit>
#include <cmath>
#include <limits>
#include "Runtime/ExportGenerated/Tests/ManagedMathTestSupport.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"

namespace
{
// Passed to and from the managed calls by address, so the field order is part of the contract:
// center first, then extents, which are half the size.
struct BoundsValue
{
    Vector3f center, extents;
};
// Origin comes before direction, matching what the managed Ray methods read and write through a
// pointer to this struct.
struct RayValue
{
    Vector3f origin, direction;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kOtherNaN = std::bit_cast<float>(0xFFC01234u); // negative, another payload
const float kInf = std::numeric_limits<float>::infinity();

// Compares bit patterns where == would mislead: 0.0 and -0.0 are different here, and a NaN is
// identical to itself if its payload matches.
bool Identical(float a, float b)
{
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// The result is signed so that >> on it copies the sign bit, as the hash formulas below require.
int32_t Bits(float f)
{
    return std::bit_cast<int32_t>(f);
}

// Left shifts logical, right shifts arithmetic, on the 32-bit patterns.
int32_t Shl(int32_t v, int n)
{
    // Shifting as unsigned drops the high bits without signed overflow; the cast back reinterprets
    // the remaining pattern.
    return int32_t(uint32_t(v) << n);
}

class ManagedValueTypes : public testing::Test
{
protected:
    // Fatal failure here keeps the test bodies from running against a null engine image.
    void SetUp() override { ASSERT_NE(EngineImage(), nullptr); }

    // Takes the value by copy, so temporaries can be passed and the call still has an address to
    // use as its receiver.
    template <class T>
    int Hash(const char* type, T value)
    {
        return CallOn<int>(std::string(type) + ":GetHashCode ()", &value);
    }
    // The receiver is the raw value and the argument a boxed object, so this reaches the object
    // overload of Equals and not the approximate operator ==.
    template <class T>
    bool EqualsBoxed(const char* type, T value, MonoObject* other)
    {
        return CallOn<bool>(std::string(type) + ":Equals (object)", &value, other);
    }
};
} // namespace

TEST_F(ManagedValueTypes, UnitOfNeedsALengthAboveTheSinglePrecisionEpsilon)
{
    // The cases put 1e-6 below the threshold and 2e-5 above it. A length that is too short gives
    // the zero vector instead of a division by almost nothing, and a NaN length ends the same way
    // because it does not compare above the threshold. (3, 0, 4) has length 5 and becomes (0.6, 0,
    // 0.8).
    struct Case
    {
        Vector3f in, out;
    } cases[] = {{{0, 0, 1e-6f}, {0, 0, 0}},
                 {{0, 0, 2e-5f}, {0, 0, 1}},
                 {{3, 0, 4}, {0.6f, 0, 0.8f}},
                 {{kNaN, 0, 1}, {0, 0, 0}}};
    for (const Case& c : cases)
    {
        Vector3f in = c.in;
        EXPECT_EQ(Call<Vector3f>("Vector3:UnitOf (RarodEngine.Vector3)", &in), c.out) << in.z;
        EXPECT_EQ(CallOn<Vector3f>("Vector3:ToUnit ()", &in), c.out) << in.z;
    }
    // A ray keeps its origin and makes its direction a unit vector.
    Vector3f origin(1, 2, 3), direction(0, 0, 5), tiny(0, 1e-6f, 0);
    RayValue ray = Call<RayValue>("Ray:FromOriginDirection (RarodEngine.Vector3,RarodEngine.Vector3)", &origin, &direction);
    EXPECT_EQ(ray.origin, origin);
    EXPECT_EQ(ray.direction, Vector3f(0, 0, 1));
    EXPECT_EQ(CallOn<Vector3f>("Ray:GetDirection ()", &ray), Vector3f(0, 0, 1));
    // A direction too short to normalise is no error for a ray: it ends up with a zero direction.
    ray = Call<RayValue>("Ray:FromOriginDirection (RarodEngine.Vector3,RarodEngine.Vector3)", &origin, &tiny);
    EXPECT_EQ(ray.direction, Vector3f(0, 0, 0));
}

TEST_F(ManagedValueTypes, NearEqualityIsStrictlyBelowTheSquaredEpsilonAndNaNIsNeverNear)
{
    // The squared distance is what gets compared: 9e-6 gives 8.1e-11, below 1e-10, while 1e-5 sits
    // on the limit and must fail the strict comparison.
    struct Case
    {
        float dx;
        bool near;
    } cases[] = {{1e-5f, false}, {9e-6f, true}, {0.0f, true}, {kNaN, false}, {kInf, false}};
    for (const Case& c : cases)
    {
        Vector2f a(0, 0), b(c.dx, 0);
        EXPECT_EQ(Call<bool>("Vector2:NearlyEqual (RarodEngine.Vector2,RarodEngine.Vector2)", &a, &b), c.near) << c.dx;
        EXPECT_EQ(Call<bool>("Vector2:op_Equality (RarodEngine.Vector2,RarodEngine.Vector2)", &a, &b), c.near) << c.dx;
        Vector3f p(0, 0, 0), q(0, c.dx, 0);
        // A NaN difference is neither near nor apart.
        const bool apart = !c.near && !std::isnan(c.dx);
        EXPECT_EQ(Call<bool>("Vector3:NotNearlyEqual (RarodEngine.Vector3,RarodEngine.Vector3)", &p, &q), apart) << c.dx;
        EXPECT_EQ(Call<bool>("Vector3:op_Inequality (RarodEngine.Vector3,RarodEngine.Vector3)", &p, &q), apart) << c.dx;
        EXPECT_EQ(Call<bool>("Vector2:op_Inequality (RarodEngine.Vector2,RarodEngine.Vector2)", &a, &b), apart) << c.dx;
        EXPECT_EQ(Call<bool>("Vector3:op_Equality (RarodEngine.Vector3,RarodEngine.Vector3)", &p, &q), c.near) << c.dx;
    }
}

TEST_F(ManagedValueTypes, ArithmeticPropagatesInfinitiesAndNaN)
{
    Vector3f v(1, -1, 0);
    float zero = 0.0f;
    // One division covers the three outcomes: 1 / 0 is +infinity, -1 / 0 is -infinity and 0 / 0 is
    // NaN.
    Vector3f divided = Call<Vector3f>("Vector3:DivideScalar (RarodEngine.Vector3,single)", &v, &zero);
    EXPECT_EQ(divided.x, kInf);
    EXPECT_EQ(divided.y, -kInf);
    EXPECT_TRUE(std::isnan(divided.z));
    EXPECT_EQ(Call<Vector3f>("Vector3:op_Division (RarodEngine.Vector3,single)", &v, &zero).x, kInf);

    Vector3f a(1, 2, 3), b(5, -6, 7);
    // At t = 0.25 the values are 1 + 0.25 * 4 = 2, 2 - 0.25 * 8 = 0 and 3 + 0.25 * 4 = 4. The
    // fractions 2 and -1 clamp to the ends b and a.
    struct Case
    {
        float t;
        Vector3f want;
    } cases[] = {{2.0f, b}, {-1.0f, a}, {0.25f, {2, 0, 4}}};
    for (const Case& c : cases)
    {
        float t = c.t;
        EXPECT_EQ(Call<Vector3f>("Vector3:InterpolateClamped (RarodEngine.Vector3,RarodEngine.Vector3,single)", &a, &b, &t),
                  c.want)
            << t;
    }
    // Unclamped, this would give 15.
    float from = 0, to = 10, over = 1.5f;
    EXPECT_EQ(Call<float>("Mathf:InterpolateClamped (single,single,single)", &from, &to, &over), 10.0f);

    // The component differences are 4, -8 and 4. The reference takes the root in double and rounds
    // once to float.
    EXPECT_EQ(Call<float>("Vector3:DistanceBetween (RarodEngine.Vector3,RarodEngine.Vector3)", &a, &b),
              float(std::sqrt(16.0 + 64.0 + 16.0)));
    Vector2f p(3, 4), q(-1, 2);
    EXPECT_EQ(CallOn<float>("Vector2:Length ()", &p), 5.0f);
    EXPECT_EQ(Call<Vector2f>("Vector2:MultiplyComponents (RarodEngine.Vector2,RarodEngine.Vector2)", &p, &q),
              Vector2f(-3, 8));
    EXPECT_EQ(Call<Vector3f>("Vector2:op_Implicit (RarodEngine.Vector2)", &p), Vector3f(3, 4, 0));
    float two = 2;
    EXPECT_EQ(Call<Vector3f>("Vector3:op_Multiply (single,RarodEngine.Vector3)", &two, &a), Vector3f(2, 4, 6));
}

TEST_F(ManagedValueTypes, ComponentIndexersFailOutsideTheirRange)
{
    Vector2f v2(1, 2);
    Vector3f v3(1, 2, 3);
    ColorRGBAf color(0.1f, 0.2f, 0.3f, 0.4f);
    int one = 1, two = 2, three = 3;
    EXPECT_EQ(CallOn<float>("Vector2:get_Item (int)", &v2, &one), 2.0f);
    EXPECT_EQ(CallOn<float>("Vector3:get_Item (int)", &v3, &two), 3.0f);
    float value = 0.9f;
    // Index 3 is alpha, the last component. The value is written through the indexer and then read
    // both from the native field and through the getter.
    CallOn<void>("Color:set_Item (int,single)", &color, &three, &value);
    EXPECT_EQ(color.a, 0.9f);
    EXPECT_EQ(CallOn<float>("Color:GetComponentAt (int)", &color, &three), 0.9f);

    // Each bad index is the first one past the end of its type: 2 for Vector2, 3 for Vector3 and 4
    // for Color. The -1 checks the lower side.
    int bad2 = 2, bad3 = 3, bad4 = 4, negative = -1;
    void* a2[] = {&bad2};
    void* a3[] = {&bad3};
    void* a4[] = {&bad4};
    // Argument arrays hold pointers in parameter order, here the index and then the value, so the
    // variables they point to must outlive the call.
    void* set4[] = {&bad4, &value};
    void* aNeg[] = {&negative};
    ManagedOutcome vector2 = InvokeEngine("Vector2:GetComponentAt (int)", &v2, a2);
    ManagedOutcome vector3 = InvokeEngine("Vector3:GetComponentAt (int)", &v3, a3);
    ManagedOutcome colorGet = InvokeEngine("Color:GetComponentAt (int)", &color, a4);
    ManagedOutcome colorSet = InvokeEngine("Color:SetComponentAt (int,single)", &color, set4);
    ManagedOutcome below = InvokeEngine("Vector3:GetComponentAt (int)", &v3, aNeg);
    for (const ManagedOutcome* o : {&vector2, &vector3, &colorGet, &colorSet, &below})
    {
        EXPECT_EQ(o->exceptionClass, "IndexOutOfRangeException");
        EXPECT_FALSE(o->exceptionMessage.empty());
    }
    // Vector3 and Color share their message; Vector2 has its own.
    EXPECT_EQ(vector3.exceptionMessage, colorGet.exceptionMessage);
    EXPECT_EQ(colorSet.exceptionMessage, colorGet.exceptionMessage);
    EXPECT_NE(vector2.exceptionMessage, vector3.exceptionMessage);
}

TEST_F(ManagedValueTypes, HashesCombineTheFloatHashesWithShifts)
{
    // The signs matter: y and w are negative, so shifting them right pulls in ones. A logical
    // right shift would give another hash for Vector4, Quaternion, Color and Rect.
    const float x = 1.5f, y = -2.25f, z = 3e7f, w = -0.125f;
    EXPECT_EQ(Hash("Vector2", Vector2f(x, y)), Bits(x) ^ Shl(Bits(y), 2));
    EXPECT_EQ(Hash("Vector3", Vector3f(x, y, z)), Bits(x) ^ Shl(Bits(y), 2) ^ (Bits(z) >> 2));
    const int four = Bits(x) ^ Shl(Bits(y), 2) ^ (Bits(z) >> 2) ^ (Bits(w) >> 1);
    EXPECT_EQ(Hash("Vector4", Vector4f(x, y, z, w)), four);
    EXPECT_EQ(Hash("Quaternion", Quaternionf(x, y, z, w)), four);
    EXPECT_EQ(Hash("Color", ColorRGBAf(x, y, z, w)), four);
    // Rect mixes x, width, y, height in that order.
    EXPECT_EQ(Hash("Rect", Rectf(x, y, z, w)), Bits(x) ^ Shl(Bits(z), 2) ^ (Bits(y) >> 2) ^ (Bits(w) >> 1));
    // Bounds hashes its two vectors separately and then combines them like two components: the
    // centre's hash XOR the extents' hash shifted left by 2.
    const int v1 = Bits(x) ^ Shl(Bits(y), 2) ^ (Bits(z) >> 2), v2 = Bits(w) ^ Shl(Bits(x), 2) ^ (Bits(y) >> 2);
    EXPECT_EQ(Hash("Bounds", BoundsValue{{x, y, z}, {w, x, y}}), v1 ^ Shl(v2, 2));

    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = float(i) * 1.25f - 7.0f;
    // Each column is hashed like a Vector4, and the four column hashes are then mixed with the
    // same pattern of shifts: none, left 2, right 2, right 1.
    int columns[4];
    for (int c = 0; c < 4; ++c)
        columns[c] = Bits(m[4 * c]) ^ Shl(Bits(m[4 * c + 1]), 2) ^ (Bits(m[4 * c + 2]) >> 2) ^ (Bits(m[4 * c + 3]) >> 1);
    EXPECT_EQ(Hash("Matrix4x4", m), columns[0] ^ Shl(columns[1], 2) ^ (columns[2] >> 2) ^ (columns[3] >> 1));
}

TEST_F(ManagedValueTypes, ValuesDifferingInSignedZeroOrNaNPatternHashAndCompareAlike)
{
    // Each pair: equal under the float equality, different bit patterns.
    const float pairs[][2] = {{0.0f, -0.0f}, {kNaN, kOtherNaN}};
    for (const auto& p : pairs)
    {
        const float a = p[0], b = p[1];
        // Guards the premise of the test: if the two had the same bits, the checks below would
        // pass without showing anything.
        ASSERT_FALSE(Identical(a, b));
        Vector3f va(a, 1, a), vb(b, 1, b);
        EXPECT_EQ(Hash("Vector3", va), Hash("Vector3", vb));
        EXPECT_TRUE(EqualsBoxed("Vector3", va, BoxAs("Vector3", vb)));
        Rectf ra(a, a, 2, a), rb(b, b, 2, b);
        EXPECT_EQ(Hash("Rect", ra), Hash("Rect", rb));
        EXPECT_TRUE(EqualsBoxed("Rect", ra, BoxAs("Rect", rb)));
        BoundsValue ba{{a, 0, 1}, {2, a, a}}, bb{{b, 0, 1}, {2, b, b}};
        EXPECT_EQ(Hash("Bounds", ba), Hash("Bounds", bb));
        EXPECT_TRUE(EqualsBoxed("Bounds", ba, BoxAs("Bounds", bb)));
        Matrix4x4f ma, mb;
        for (int i = 0; i < 16; ++i)
        {
            // Elements 0, 3, 6, 9, 12 and 15 receive the special value, which puts at least one in
            // each of the four columns.
            ma[i] = i % 3 == 0 ? a : float(i);
            mb[i] = i % 3 == 0 ? b : float(i);
        }
        EXPECT_EQ(Hash("Matrix4x4", ma), Hash("Matrix4x4", mb));
        EXPECT_TRUE(EqualsBoxed("Matrix4x4", ma, BoxAs("Matrix4x4", mb)));
        // Changes just the last element, so the comparison has to reach the end of the matrix to
        // notice.
        mb[15] = 99.0f;
        EXPECT_FALSE(EqualsBoxed("Matrix4x4", ma, BoxAs("Matrix4x4", mb)));
    }
}

TEST_F(ManagedValueTypes, EqualityWithAnObjectNeedsTheSameTypeAndTreatsNaNAsEqual)
{
    Vector3f nan(kNaN, 1, 2);
    // Equals treats NaN as equal to NaN, unlike operator ==, which reports false for it. A value
    // holding NaN can thus still be found by Equals.
    EXPECT_TRUE(EqualsBoxed("Vector3", nan, BoxAs("Vector3", nan)));
    // The first three components agree, so the difference in type is what has to make this false.
    EXPECT_FALSE(EqualsBoxed("Vector3", nan, BoxAs("Vector4", Vector4f(kNaN, 1, 2, 0))));
    EXPECT_FALSE(EqualsBoxed("Vector3", nan, BoxAs("Vector3", Vector3f(kNaN, 1, 3))));
    // The cast gives the null the type of an object reference; comparing with no object is false
    // and raises no exception.
    EXPECT_FALSE(CallOn<bool>("Vector3:Equals (object)", &nan, static_cast<MonoObject*>(nullptr)));

    Vector4f v4(1, 2, 3, 4);
    Quaternionf q(1, 2, 3, 4);
    EXPECT_TRUE(EqualsBoxed("Vector4", v4, BoxAs("Vector4", v4)));
    // Vector4 and Quaternion hold the same four numbers here, and neither may accept the other, in
    // either direction.
    EXPECT_FALSE(EqualsBoxed("Vector4", v4, BoxAs("Quaternion", q)));
    EXPECT_FALSE(EqualsBoxed("Quaternion", q, BoxAs("Vector4", v4)));
    EXPECT_TRUE(EqualsBoxed("Color", ColorRGBAf(kNaN, 0, 0, 1), BoxAs("Color", ColorRGBAf(kNaN, 0, 0, 1))));
    EXPECT_FALSE(EqualsBoxed("Color", ColorRGBAf(1, 2, 3, 4), BoxAs("Vector4", v4)));
    EXPECT_FALSE(EqualsBoxed("Rect", Rectf(1, 2, 3, 4), BoxAs("Rect", Rectf(1, 2, 3, 5))));
    // The Vector3 matches the centre of the bounds, so a comparison that looked at the leading
    // fields alone would wrongly succeed.
    EXPECT_FALSE(EqualsBoxed("Bounds", BoundsValue{{1, 2, 3}, {4, 5, 6}}, BoxAs("Vector3", Vector3f(1, 2, 3))));
}

TEST_F(ManagedValueTypes, MathfRoundsHalfToEvenAndClampsLowerBoundFirst)
{
    // Ties go to the even neighbour: 2.5 gives 2 but 3.5 gives 4, and -2.5 gives -2. Adding one
    // half and truncating would turn 2.5 into 3.
    struct Round
    {
        float in;
        int out;
    } rounds[] = {{2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {-3.5f, -4}, {1.4999999f, 1}, {0.5f, 0}};
    for (const Round& r : rounds)
    {
        float in = r.in;
        EXPECT_EQ(Call<int>("Mathf:RoundToInteger (single)", &in), r.out) << in;
        EXPECT_EQ(Call<float>("Mathf:RoundFloat (single)", &in), float(r.out)) << in;
    }

    // The first case has its bounds reversed: 5 is below the minimum 10, so 10 is returned before
    // the maximum is looked at. Testing the maximum first would return 0.
    struct Clamp
    {
        float value, min, max, out;
    } clamps[] = {{5, 10, 0, 10}, {-1, 0, 4, 0}, {7, 0, 4, 4}, {2, 0, 4, 2}};
    for (Clamp c : clamps)
        EXPECT_EQ(Call<float>("Mathf:ClampFloat (single,single,single)", &c.value, &c.min, &c.max), c.out) << c.value;
    float nan = kNaN, zero = 0, one = 1, minusZero = -0.0f, minusThree = -3, big = 1.5f, small = -0.5f;
    // NaN is neither below the minimum nor above the maximum, so it passes through both clamps
    // unchanged.
    EXPECT_TRUE(std::isnan(Call<float>("Mathf:ClampFloat (single,single,single)", &nan, &zero, &one)));
    EXPECT_TRUE(std::isnan(Call<float>("Mathf:ClampUnit (single)", &nan)));
    EXPECT_EQ(Call<float>("Mathf:ClampUnit (single)", &big), 1.0f);
    EXPECT_EQ(Call<float>("Mathf:ClampUnit (single)", &small), 0.0f);

    // Negative zero is not less than zero, so its sign survives. EXPECT_EQ could not show this,
    // since 0.0 == -0.0 is true.
    EXPECT_TRUE(Identical(Call<float>("Mathf:AbsFloat (single)", &minusZero), -0.0f));
    EXPECT_TRUE(Identical(Call<float>("Mathf:AbsFloat (single)", &nan), kNaN));
    EXPECT_EQ(Call<float>("Mathf:AbsFloat (single)", &minusThree), 3.0f);

    // A NaN on either side of the comparison gives the second argument.
    EXPECT_EQ(Call<float>("Mathf:SmallerFloat (single,single)", &nan, &one), 1.0f);
    EXPECT_TRUE(std::isnan(Call<float>("Mathf:SmallerFloat (single,single)", &one, &nan)));
    EXPECT_EQ(Call<float>("Mathf:LargerFloat (single,single)", &nan, &one), 1.0f);
    EXPECT_EQ(Call<float>("Mathf:SmallerFloat (single,single)", &small, &one), small);
    EXPECT_EQ(Call<float>("Mathf:LargerFloat (single,single)", &small, &one), 1.0f);
    int i3 = 3, i7 = 7;
    EXPECT_EQ(Call<int>("Mathf:SmallerInt (int,int)", &i7, &i3), 3);
    EXPECT_EQ(Call<int>("Mathf:LargerInt (int,int)", &i3, &i7), 7);

    float half = 0.5f, two = 2.0f;
    // The expected values are computed in double and then rounded to float, and the results must
    // match them exactly.
    EXPECT_EQ(Call<float>("Mathf:Acos (single)", &half), float(std::acos(0.5)));
    EXPECT_EQ(Call<float>("Mathf:Sqrt (single)", &two), float(std::sqrt(2.0)));
}

TEST_F(ManagedValueTypes, ColoursConvertToBytesByTruncation)
{
    struct RGBA
    {
        uint8_t r, g, b, a;
        bool operator==(const RGBA& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    };
    // Channels are clamped to 0..1, scaled by 255 and cut off: 0.5 gives 127.5 and becomes 127,
    // 0.999 gives 254.745 and becomes 254, and 0.0039 gives 0.99 and becomes 0. Rounding would
    // change all three.
    struct Case
    {
        ColorRGBAf in;
        RGBA out;
    } cases[] = {{{1.5f, -0.2f, 0.5f, 1}, {255, 0, 127, 255}}, {{0.999f, 1.0f, 0, 0.0039f}, {254, 255, 0, 0}}};
    for (Case c : cases)
    {
        RGBA bytes = Call<RGBA>("Color32:FromColor (RarodEngine.Color)", &c.in);
        EXPECT_TRUE(bytes == c.out) << int(bytes.r) << " " << int(bytes.g) << " " << int(bytes.b) << " " << int(bytes.a);
        EXPECT_TRUE(Call<RGBA>("Color32:op_Implicit (RarodEngine.Color)", &c.in) == c.out);
    }
    RGBA bytes{255, 0, 128, 255};
    ColorRGBAf back = Call<ColorRGBAf>("Color32:ToColor (RarodEngine.Color32)", &bytes);
    // The way back divides by 255, so byte 128 becomes about 0.502 and not 0.5.
    EXPECT_EQ(back, ColorRGBAf(1, 0, 128.0f / 255.0f, 1));

    EXPECT_EQ(Call<ColorRGBAf>("Color:FromRGB (single,single,single)", &back.r, &back.g, &back.b).a, 1.0f);
    struct Constant
    {
        const char* name;
        ColorRGBAf value;
    } constants[] = {{"Color:get_PureRed ()", {1, 0, 0, 1}},
                     {"Color:get_PureWhite ()", {1, 1, 1, 1}},
                     {"Color:get_PureBlack ()", {0, 0, 0, 1}},
                     {"Color:get_Transparent ()", {0, 0, 0, 0}}};
    for (const Constant& c : constants)
        EXPECT_EQ(Call<ColorRGBAf>(c.name), c.value) << c.name;
}

TEST_F(ManagedValueTypes, RectanglesContainTheirLeftAndTopEdgesOnly)
{
    // The left and top edges belong to the rectangle, the right and bottom edges do not, so
    // adjacent rectangles do not share points. A width of -10 from x = 10 puts the right edge at
    // 0, and no x is both at least 10 and below 0. NaN fails the comparisons, while an infinite
    // width still works.
    struct Case
    {
        Rectf rect;
        Vector2f point;
        bool inside;
    } cases[] = {
        {{0, 0, 10, 10}, {0, 0}, true},          {{0, 0, 10, 10}, {9.99f, 9.99f}, true},
        {{0, 0, 10, 10}, {10, 5}, false},        {{0, 0, 10, 10}, {5, 10}, false},
        {{0, 0, 10, 10}, {-0.01f, 5}, false},    {{10, 0, -10, 10}, {5, 5}, false},
        {{0, 10, 10, -10}, {5, 5}, false},       {{0, 0, 10, 10}, {kNaN, 5}, false},
        {{kNaN, 0, 10, 10}, {5, 5}, false},      {{0, 0, kInf, 10}, {1e30f, 5}, true},
    };
    for (Case c : cases)
    {
        EXPECT_EQ(CallOn<bool>("Rect:ContainsPoint (RarodEngine.Vector2)", &c.rect, &c.point), c.inside)
            << c.point.x << "," << c.point.y << " in " << c.rect.x << "," << c.rect.y << "," << c.rect.width;
        // The far-off z must make no difference: the three-component form tests x and y alone.
        Vector3f deep(c.point.x, c.point.y, -1e9f);
        EXPECT_EQ(CallOn<bool>("Rect:ContainsPoint3 (RarodEngine.Vector3)", &c.rect, &deep), c.inside);
    }
}

TEST_F(ManagedValueTypes, RectangleEdgesMoveAsNamed)
{
    // Each edit starts from a new 10 by 10 rectangle, so the expected values do not build on one
    // another.
    auto fresh = [] { return Rectf(0, 0, 10, 10); };
    auto expectRect = [](const Rectf& r, Rectf want) {
        EXPECT_EQ(r.x, want.x);
        EXPECT_EQ(r.y, want.y);
        EXPECT_EQ(r.width, want.width);
        EXPECT_EQ(r.height, want.height);
    };
    // Moving the left edge to 2 shrinks the width to 8, so the right edge stays at 10; moving the
    // top to -3 grows the height to 13. SetRight and SetBottom change the size and leave the
    // origin, while SetX shifts the rectangle and keeps its width.
    struct Edit
    {
        const char* method;
        float value;
        Rectf want;
    } edits[] = {{"Rect:SetLeftKeepRight (single)", 2, {2, 0, 8, 10}},
                 {"Rect:SetTopKeepBottom (single)", -3, {0, -3, 10, 13}},
                 {"Rect:SetRight (single)", 4, {0, 0, 4, 10}},
                 {"Rect:SetBottom (single)", 1, {0, 0, 10, 1}},
                 {"Rect:SetX (single)", 7, {7, 0, 10, 10}},
                 {"Rect:SetHeight (single)", 0.5f, {0, 0, 10, 0.5f}}};
    for (Edit e : edits)
    {
        Rectf r = fresh();
        CallOn<void>(e.method, &r, &e.value);
        expectRect(r, e.want);
    }
    float l = 1, t = 2, r = 4, b = 8;
    // Edges become sizes: the width is 4 - 1 = 3 and the height is 8 - 2 = 6.
    expectRect(Call<Rectf>("Rect:FromMinMax (single,single,single,single)", &l, &t, &r, &b), {1, 2, 3, 6});
    Rectf moved(1, 2, 3, 6);
    EXPECT_EQ(CallOn<float>("Rect:GetRight ()", &moved), 4.0f);
    EXPECT_EQ(CallOn<float>("Rect:GetBottom ()", &moved), 8.0f);
    EXPECT_EQ(CallOn<Vector2f>("Rect:GetCenter ()", &moved), Vector2f(2.5f, 5));
    // The reused variables hold 8, 4, 2 and 1 in this order, all different, so two swapped
    // parameters would show.
    CallOn<void>("Rect:AssignXYWH (single,single,single,single)", &moved, &b, &r, &t, &l);
    expectRect(moved, {8, 4, 2, 1});

    // The size is twice the extents. With these numbers it equals the centre, but the extents
    // differ from both.
    BoundsValue box{{1, 2, 3}, {0.5f, 1, 1.5f}};
    EXPECT_EQ(CallOn<Vector3f>("Bounds:GetSize ()", &box), Vector3f(1, 2, 3));
    EXPECT_EQ(CallOn<Vector3f>("Bounds:GetCenter ()", &box), Vector3f(1, 2, 3));
    EXPECT_EQ(CallOn<Vector3f>("Bounds:GetExtents ()", &box), Vector3f(0.5f, 1, 1.5f));
}

TEST_F(ManagedValueTypes, TextFormsUseTheInvariantCulture)
{
    MonoImage* corlib = mono_get_corlib();
    // The flag tells Mono that the signature includes the namespace. The description is needed for
    // the search alone and is freed at once; the method found belongs to the image and is not
    // freed.
    auto corlibMethod = [&](const char* signature) {
        MonoMethodDesc* desc = mono_method_desc_new(signature, true);
        MonoMethod* method = mono_method_desc_search_in_image(desc, corlib);
        mono_method_desc_free(desc);
        return method;
    };
    MonoMethod* getCulture = corlibMethod("System.Globalization.CultureInfo:get_CurrentCulture ()");
    MonoMethod* setCulture = corlibMethod("System.Globalization.CultureInfo:set_CurrentCulture (System.Globalization.CultureInfo)");
    MonoMethod* cultureByName = corlibMethod("System.Globalization.CultureInfo:GetCultureInfo (string)");
    // The lookup gives null for a method it cannot find, and invoking null must be avoided.
    ASSERT_TRUE(getCulture && setCulture && cultureByName);
    // The property is static, so there is no receiver. The old culture is kept for restoring at
    // the end.
    MonoObject* previous = mono_runtime_invoke(getCulture, nullptr, nullptr, nullptr);
    void* name[] = {mono_string_new(mono_domain_get(), "de-DE")};
    MonoObject* comma = mono_runtime_invoke(cultureByName, nullptr, name, nullptr);
    ASSERT_NE(comma, nullptr);
    void* setArgs[] = {comma};
    mono_runtime_invoke(setCulture, nullptr, setArgs, nullptr);
    // The culture itself writes a comma.
    float sample = 1.5f;
    MonoMethod* singleText = corlibMethod("System.Single:ToString ()");
    ASSERT_NE(singleText, nullptr);
    // Shows that the comma culture is really in force. Without this, the points in the texts below
    // could simply come from the machine's default culture.
    EXPECT_EQ(ManagedText(mono_runtime_invoke(singleText, &sample, nullptr, nullptr)), "1,5");

    Vector2f v2(1.5f, -2);
    // One decimal is printed, so 0.04 must appear as 0.0.
    Vector3f v3(1.5f, -2, 0.04f);
    Vector4f v4(1.5f, -2, 0.04f, 8);
    Quaternionf q(1.5f, -2, 0.04f, 8);
    ColorRGBAf color(0.5f, 0.25f, 1, 0.125f);
    uint8_t bytes[4] = {1, 20, 255, 0};
    Rectf rect(1.5f, -2, 3.25f, 0.5f);
    BoundsValue box{{1.5f, 0, 1}, {0.5f, 0.5f, 2}};
    Vector3f origin(0, 1.5f, 0), direction(0, 0, 3);
    // The ray is built by the managed factory, which normalises (0, 0, 3). That is why its text
    // shows a direction of (0.0, 0.0, 1.0).
    RayValue ray = Call<RayValue>("Ray:FromOriginDirection (RarodEngine.Vector3,RarodEngine.Vector3)", &origin, &direction);
    EXPECT_EQ(CallOn<std::string>("Vector2:ToString ()", &v2), "(1.5, -2.0)");
    EXPECT_EQ(CallOn<std::string>("Vector3:ToString ()", &v3), "(1.5, -2.0, 0.0)");
    EXPECT_EQ(CallOn<std::string>("Vector4:ToString ()", &v4), "(1.5, -2.0, 0.0, 8.0)");
    EXPECT_EQ(CallOn<std::string>("Quaternion:ToString ()", &q), CallOn<std::string>("Vector4:ToText ()", &v4));
    EXPECT_EQ(CallOn<std::string>("Color:ToString ()", &color), "RGBA(0.500, 0.250, 1.000, 0.125)");
    // The array decays to a pointer to four bytes, which serves as the Color32 receiver in r, g,
    // b, a order.
    EXPECT_EQ(CallOn<std::string>("Color32:ToString ()", bytes), "RGBA(1, 20, 255, 0)");
    EXPECT_EQ(CallOn<std::string>("Rect:ToString ()", &rect), "(x:1.50, y:-2.00, width:3.25, height:0.50)");
    EXPECT_EQ(CallOn<std::string>("Bounds:ToString ()", &box), "Center: (1.5, 0.0, 1.0), Extents: (0.5, 0.5, 2.0)");
    EXPECT_EQ(CallOn<std::string>("Ray:ToString ()", &ray), "Origin: (0.0, 1.5, 0.0), Dir: (0.0, 0.0, 1.0)");
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = i == 4 ? 0.5f : 0.0f;
    // Element 4 is row 0, column 1, so 0.5 comes second on the first line. Sixteen characters
    // cover two numbers of seven characters and their tabs.
    EXPECT_EQ(CallOn<std::string>("Matrix4x4:ToString ()", &m).substr(0, 16), "0.00000\t0.50000\t");

    // The address of previous serves as an argument array with one entry. Restoring the culture
    // keeps later tests in this process from formatting with commas.
    mono_runtime_invoke(setCulture, nullptr, reinterpret_cast<void**>(&previous), nullptr);
}
