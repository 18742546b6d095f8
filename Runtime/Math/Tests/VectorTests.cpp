/*
 * Checks the math value types against results worked out by hand: robust normalisation, rectangle
 * clipping, colour packing, serialised field names and the module slots. The normalisation and
 * rectangle tests loop over tables of inputs and expected outputs. The transfer tests pass a value
 * through RecordingTransfer, which gathers name and value pairs in its fields, and two of them
 * also feed pairs to ReplayTransfer to check the reading direction. The module slot test works on
 * state that outlives a single call, so the order of its statements matters.
 */
#include <cstring>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/ModuleSlots.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Tests/MathTestUtility.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

TEST(Vector3, NormalizeRobust)
{
    // 1 / sqrt(2), the size of each non-zero component when a unit vector has two equal ones.
    const float s = 0.70710677f;
    // For (3, -4, 0) the length is 5 and the largest magnitude 4, so factor is 4 / 5 = 0.8 and the
    // direction (0.6, -0.8, 0).
    struct
    {
        Vector3f in;
        Vector3f out;
        float factor;
        float largest;
    } cases[] = {
        {Vector3f(0, -3, 0), Vector3f(0, -1, 0), 1.0f, 3.0f},
        {Vector3f(1e-6f, 0, 0), Vector3f(0, 1, 0), 0.0f, 1.0f},
        {Vector3f(0, 0, 0), Vector3f(0, 1, 0), 0.0f, 1.0f},
        {Vector3f(3, -4, 0), Vector3f(0.6f, -0.8f, 0), 0.8f, 4.0f},
        {Vector3f(2, 2, 0), Vector3f(s, s, 0), s, 2.0f},         // tie keeps x
        {Vector3f(0, -5, -5), Vector3f(0, -s, -s), s, 5.0f},     // tie keeps y
        {Vector3f(1e30f, 1e30f, 0), Vector3f(s, s, 0), s, 1e30f}, // no overflow
        {Vector3f(3e-6f, 0, -4e-6f), Vector3f(0, 1, 0), 0.0f, 1.0f}, // every component below the epsilon
        {Vector3f(3e-3f, 0, -4e-3f), Vector3f(0.6f, 0, -0.8f), 0.8f, 4e-3f},
        {Vector3f(7, 5e-6f, 0), Vector3f(1, 0, 0), 1.0f, 7.0f}, // tiny components count as 0
    };
    for (const auto& c : cases)
    {
        // No row expects -1, so an output that the call forgets to write fails the checks below.
        float factor = -1, largest = -1;
        const Vector3f out = NormalizeRobust(c.in, factor, largest);
        EXPECT_TRUE(VectorNear(out, c.out, 1e-6f)) << c.in.x << " " << c.in.y << " " << c.in.z;
        EXPECT_NEAR(factor, c.factor, 1e-6f);
        // This comparison scales with the value, which suits expected results running from 4e-3 to
        // 1e30; a fixed tolerance would not.
        EXPECT_FLOAT_EQ(largest, c.largest);
    }
    float invLength = 0;
    // The length is 5: factor 0.8 divided by largest 4 gives 0.2.
    NormalizeRobustInvLength(Vector3f(0, 3, 4), invLength);
    EXPECT_FLOAT_EQ(invLength, 0.2f);
}

TEST(Vector3, SharedConstants)
{
    EXPECT_EQ(Vector3f::zero, Vector3f(0, 0, 0));
    // isinf accepts either sign, so the sign needs its own check.
    EXPECT_TRUE(std::isinf(Vector3f::infinityVec.x) && Vector3f::infinityVec.x > 0);
    EXPECT_TRUE(std::isinf(Vector3f::infinityVec.z) && Vector3f::infinityVec.z > 0);
    // Positive infinity loses every Min against a finite value, and its negation every Max, so
    // either can seed a running bound.
    EXPECT_EQ(Min(Vector3f::infinityVec, Vector3f(1, 2, 3)), Vector3f(1, 2, 3));
    EXPECT_EQ(Max(-Vector3f::infinityVec, Vector3f(1, 2, 3)), Vector3f(1, 2, 3));
    EXPECT_EQ(kEpsilon, 0.00001f);
}

TEST(Rect, IntersectWith)
{
    // Each axis is clipped separately. In the last row x would run from max(4, 0) = 4 to min(6, 1)
    // = 1, so the width becomes 0, while y still overlaps from 4 to 6 and keeps height 2.
    struct
    {
        Rectf a, b, expected;
    } cases[] = {
        {Rectf(0, 0, 10, 10), Rectf(5, 5, 10, 10), Rectf(5, 5, 5, 5)},
        {Rectf(0, 0, 10, 10), Rectf(2, 3, 4, 5), Rectf(2, 3, 4, 5)},
        {Rectf(0, 0, 1, 1), Rectf(5, 6, 2, 2), Rectf(5, 6, 0, 0)}, // disjoint
        {Rectf(4, 4, 2, 2), Rectf(0, 0, 1, 10), Rectf(4, 4, 0, 2)},
    };
    for (const auto& c : cases)
    {
        // IntersectWith changes its object in place, so it works on a copy of the const table row.
        Rectf r = c.a;
        r.IntersectWith(c.b);
        EXPECT_EQ(r, c.expected) << r.x << " " << r.y << " " << r.width << " " << r.height;
    }
    Rectf r(1, 2, 3, 4);
    EXPECT_EQ(r.GetXMax(), 4.0f);
    EXPECT_EQ(r.GetYMax(), 6.0f);
    r.Clear();
    EXPECT_EQ(r, Rectf(0, 0, 0, 0));
}

TEST(Color, ByteColourIsOneLittleEndianWordWithRedLow)
{
    const ColorRGBA32 c(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(c.GetUInt32(), 0x44332211u);
    uint32_t raw;
    // Copying the bytes reads the object's memory as a word without breaking the aliasing rules.
    // The expected value holds on a little-endian machine.
    std::memcpy(&raw, &c, 4);
    EXPECT_EQ(raw, 0x44332211u); // memory order r, g, b, a
    EXPECT_EQ(ColorRGBA32(0xddccbbaau), ColorRGBA32(0xaa, 0xbb, 0xcc, 0xdd));

    // Float channels are clamped and rounded to the nearest byte.
    EXPECT_EQ(ColorRGBA32(ColorRGBAf(1.5f, -0.2f, 0.5f, 1.0f)), ColorRGBA32(255, 0, 128, 255));
    // 51 / 255 = 0.2, so a byte channel maps to the range 0 to 1.
    const ColorRGBAf f(ColorRGBA32(255, 0, 51, 255));
    EXPECT_FLOAT_EQ(f.b, 0.2f);
}

TEST(Transfer, FieldNamesAndOrder)
{
    RecordingTransfer t;
    Vector2f v2(1, 2);
    Vector3f v3(3, 4, 5);
    Vector4f v4(6, 7, 8, 9);
    Quaternionf q(0.1f, 0.2f, 0.3f, 0.4f);
    Rectf r(10, 11, 12, 13);
    ColorRGBAf cf(0.25f, 0.5f, 0.75f, 1.0f);
    t.Transfer(v2, "v2");
    t.Transfer(v3, "v3");
    t.Transfer(v4, "v4");
    t.Transfer(q, "q");
    t.Transfer(r, "r");
    t.Transfer(cf, "c");
    // The recorded values are doubles. 0.1f widened to double differs from the literal 0.1, so the
    // quaternion entries need the f suffix for an exact match; the colour values are exact in both
    // types.
    const std::vector<std::pair<std::string, double>> expected = {
        {"v2.x", 1},     {"v2.y", 2},         {"v3.x", 3},        {"v3.y", 4},        {"v3.z", 5},
        {"v4.x", 6},     {"v4.y", 7},         {"v4.z", 8},        {"v4.w", 9},        {"q.x", 0.1f},
        {"q.y", 0.2f},   {"q.z", 0.3f},       {"q.w", 0.4f},      {"r.x", 10},        {"r.y", 11},
        {"r.width", 12}, {"r.height", 13},    {"c.r", 0.25},      {"c.g", 0.5},       {"c.b", 0.75},
        {"c.a", 1.0},
    };
    EXPECT_EQ(t.fields, expected);
}

TEST(Transfer, MatrixStreamsRowByRowWhileMemoryIsColumnMajor)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = (float)i; // element (r, c) holds c * 4 + r
    RecordingTransfer t;
    m.Transfer(t);
    // Stops the test here on a wrong count, since the loop below indexes 16 entries.
    ASSERT_EQ(t.fields.size(), 16u);
    const char* names[] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                           "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
    // Names give row, then column: e01 is row 0, column 1, stored at index 1 * 4 + 0 = 4.
    const double values[] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(t.fields[i].first, names[i]);
        EXPECT_EQ(t.fields[i].second, values[i]) << names[i];
    }

    // Reading the stream back restores the memory layout.
    ReplayTransfer replay;
    replay.fields = t.fields;
    Matrix4x4f back;
    // Starting from zeros means the non-zero elements can only match if the replay wrote them.
    back.SetZero();
    back.Transfer(replay);
    EXPECT_EQ(std::memcmp(&back, &m, sizeof(m)), 0);
}

TEST(Transfer, ByteColourIsOneWordNamedRgba)
{
    ColorRGBA32 c(0x11, 0x22, 0x33, 0x44);
    RecordingTransfer t;
    c.Transfer(t);
    ASSERT_EQ(t.fields.size(), 1u);
    EXPECT_EQ(t.fields[0].first, "rgba");
    // A double holds any 32-bit integer exactly, so the word survives the recording unchanged.
    EXPECT_EQ(t.fields[0].second, (double)0x44332211u);

    ReplayTransfer replay;
    // The lowest byte, 0x04, becomes red and the highest, 0x01, becomes alpha.
    replay.fields = {{"rgba", (double)0x01020304u}};
    c.Transfer(replay);
    EXPECT_EQ(c, ColorRGBA32(4, 3, 2, 1));
}

TEST(ModuleSlots, ValuesAndDefaults)
{
    // Expects the value from before any setter has run, so this must precede the call below.
    EXPECT_EQ(GetCurrentColorSpace(), -1);
    SetCurrentColorSpace(kLinearColorSpace);
    EXPECT_EQ(GetCurrentColorSpace(), 1);
    // Replaces the linear setting so that it does not leak into later tests.
    SetCurrentColorSpace(kUninitializedColorSpace);

    EXPECT_EQ(GetRaycastModule(), nullptr);
    EXPECT_EQ(GetNavMeshModule(), nullptr);
    // Only the address of this variable is used, as a non-null pointer to compare; the test never
    // reads through it.
    int dummy;
    INavMeshManager* nav = reinterpret_cast<INavMeshManager*>(&dummy);
    SetNavMeshModule(nav);
    EXPECT_EQ(GetNavMeshModule(), nav);
    // The slot must not keep the address of a local variable after the test returns.
    SetNavMeshModule(nullptr);
    EXPECT_EQ(GetNavMeshModule(), nullptr);

    ScreenManager* screen = reinterpret_cast<ScreenManager*>(&dummy);
    EXPECT_EQ(RegisterScreenManagerModule(screen), screen);
}
