/*
 * Checks how a gradient stores its keys, evaluates them, precomputes them and passes them through
 * a stream. Keys are set as floats but held as bytes, with 16-bit times from 0 to 65535. Colour
 * and alpha are separate key sequences sharing eight slots: the rgb bytes of key[i] belong to one
 * and its alpha byte to the other. The stream tests run GradientNEW's own Transfer through a small
 * writer and reader, so a test can change single bytes between saving and loading.
 * OptimizedGradient is built from a finished gradient and compared with evaluating that gradient
 * directly.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>
#include "Runtime/Math/Gradient.h"

namespace
{
// The alpha of 1 has no effect on the gradient, since SetColorKeys does not store it.
GradientColorKey CKey(float r, float g, float b, float time)
{
    return {ColorRGBAf(r, g, b, 1.0f), time};
}

ColorRGBA32 Eval(const GradientNEW& g, float t)
{
    ColorRGBA32 c;
    EvaluateGradientColor32(c, g, t);
    return c;
}

// Writes fields as the stream transfers do (native little-endian bytes,
// alignment counted from the stream start) and records each field's dotted
// path and meta flags.
struct RecordingWriteTransfer
{
    std::vector<uint8_t> bytes;
    std::vector<std::string> paths;
    std::vector<uint32_t> metaFlags;
    std::string prefix;

    bool IsReading() const { return false; }

    template <class T>
    void TransferWithTypeString(T& value, const char* name, const char*, uint32_t meta = 0)
    {
        Transfer(value, name, meta);
    }
    template<class T>
    void Transfer(T& value, const char* name, uint32_t meta = 0)
    {
        paths.push_back(prefix + name);
        metaFlags.push_back(meta);
        if constexpr (std::is_arithmetic_v<T>)
        {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
            bytes.insert(bytes.end(), p, p + sizeof(T));
        }
        else
        {
            // Nested objects write their fields under an extended prefix, giving key0 and then
            // key0.rgba. The prefix is put back afterwards, or the next sibling would look like a
            // member of this object.
            std::string saved = prefix;
            prefix += std::string(name) + ".";
            value.Transfer(*this);
            prefix = saved;
        }
    }

    void AlignField()
    {
        // Pads with zeros to a multiple of 4, so 66 bytes become 68; an aligned size gains
        // nothing.
        while (bytes.size() % 4)
            bytes.push_back(0);
    }
};

// Reads the same stream back into an object.
struct ReplayingReadTransfer
{
    const std::vector<uint8_t>& bytes;
    size_t position = 0;

    bool IsReading() const { return true; }

    template <class T>
    void TransferWithTypeString(T& value, const char* name, const char*, uint32_t meta = 0)
    {
        Transfer(value, name, meta);
    }
    // Names and flags are ignored and values are matched by order alone, so fields must be visited
    // in the order they were written.
    template<class T>
    void Transfer(T& value, const char*, uint32_t = 0)
    {
        if constexpr (std::is_arithmetic_v<T>)
        {
            memcpy(&value, bytes.data() + position, sizeof(T));
            position += sizeof(T);
        }
        else
            value.Transfer(*this);
    }

    // Skips the writer's padding by the same rule: (66 + 3) & ~3 = 68.
    void AlignField() { position = (position + 3) & ~size_t(3); }
};

std::vector<uint8_t> Serialize(GradientNEW& g)
{
    RecordingWriteTransfer w;
    g.Transfer(w);
    return w.bytes;
}

GradientNEW Deserialize(const std::vector<uint8_t>& bytes)
{
    GradientNEW g;
    g.m_NumColorKeys = 0x55; // make sure the read really sets every field
    ReplayingReadTransfer r{bytes};
    g.Transfer(r);
    // The reader must stop exactly at the end, padding included; a field skipped or read twice
    // would show here.
    EXPECT_EQ(r.position, bytes.size());
    return g;
}

// Byte offsets of the stream form.
const size_t kColorCountOffset = 64;
// Eight 4-byte keys and two sets of eight 2-byte times come first, 32 + 16 + 16 = 64 bytes, so the
// two count bytes follow at 64 and 65.
const size_t kAlphaCountOffset = 65;
} // namespace

TEST(Gradient, DefaultIsWhiteAtEveryTime)
{
    GradientNEW g;
    EXPECT_EQ(g.m_NumColorKeys, 2);
    EXPECT_EQ(g.m_NumAlphaKeys, 2);
    EXPECT_EQ(g.ctime[1], 65535);
    EXPECT_EQ(g.atime[1], 65535);
    for (float t : {-1.0f, 0.0f, 0.3f, 0.5f, 1.0f, 2.0f})
        EXPECT_EQ(Eval(g, t), ColorRGBA32(255, 255, 255, 255)) << t;
}

TEST(Gradient, KeysAreClampedAndQuantised)
{
    GradientNEW g;
    GradientColorKey keys[] = {CKey(1.5f, -0.3f, 0.5f, -0.2f), CKey(0.2f, 1.0f, 0.0f, 0.5f),
                               CKey(0, 0, 0, 7.0f)};
    // Values are clamped to 0..1 before scaling, so time 7 becomes 65535. Adding 0.5 and
    // truncating then rounds to nearest: 0.2 * 255 + 0.5 = 51.5 gives 51.
    g.SetColorKeys(keys, 3);
    EXPECT_EQ(g.key[0].r, 255);
    EXPECT_EQ(g.key[0].g, 0);
    EXPECT_EQ(g.key[0].b, 128); // 0.5 * 255 + 0.5 = 128
    EXPECT_EQ(g.key[1].r, 51);
    EXPECT_EQ(g.ctime[0], 0);
    EXPECT_EQ(g.ctime[1], 32768); // 0.5 * 65535 + 0.5
    EXPECT_EQ(g.ctime[2], 65535);
    // Colour keys leave the alpha bytes alone.
    EXPECT_EQ(g.key[0].a, 255);
    EXPECT_EQ(g.key[2].a, 0);
}

// Known answers of c0 + floor((c1 - c0) * f / 256) on a gradient whose red
// falls 255 -> 0, green rises 0 -> 255, blue falls 200 -> 10 and whose alpha
// rises 51 -> 255. A falling channel shows the rounding toward minus infinity.
TEST(Gradient, EvaluationTable)
{
    GradientNEW g;
    GradientColorKey ck[] = {{ColorRGBAf(1, 0, 200 / 255.0f, 1), 0.0f}, {ColorRGBAf(0, 1, 10 / 255.0f, 1), 1.0f}};
    GradientAlphaKey ak[] = {{0.2f, 0.0f}, {1.0f, 1.0f}};
    // At t = 0.25 the fraction f is 64. Red becomes 255 + floor(-63.75) = 191 and green
    // floor(63.75) = 63, so the two add up to 254; truncating toward zero would give red 192.
    g.SetKeys(ck, 2, ak, 2);
    struct Case
    {
        float t;
        ColorRGBA32 expected;
    } cases[] = {
        {0.0f, ColorRGBA32(255, 0, 200, 51)},   {0.1f, ColorRGBA32(230, 24, 181, 70)},
        {0.25f, ColorRGBA32(191, 63, 152, 102)}, {0.5f, ColorRGBA32(127, 127, 105, 153)},
        {0.75f, ColorRGBA32(64, 190, 58, 203)}, {1.0f, ColorRGBA32(0, 255, 10, 255)},
        {-3.0f, ColorRGBA32(255, 0, 200, 51)},  {NAN, ColorRGBA32(255, 0, 200, 51)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(g, c.t), c.expected) << "t=" << c.t;
}

TEST(Gradient, OneOrNoKeysMakeAConstant)
{
    GradientNEW g;
    GradientColorKey red = CKey(1, 0, 0, 0.3f);
    // A single key is spread over slots 0 and 1 at times 0 and 65535, and its own time of 0.3 is
    // dropped. The count thus stays at two, leaving a segment to evaluate.
    g.SetColorKeys(&red, 1);
    EXPECT_EQ(g.m_NumColorKeys, 2);
    EXPECT_EQ(g.ctime[0], 0);
    EXPECT_EQ(g.ctime[1], 65535);
    for (float t : {0.0f, 0.3f, 0.9f, 1.0f})
        EXPECT_EQ(Eval(g, t), ColorRGBA32(255, 0, 0, 255)) << t;

    GradientAlphaKey half = {0.5f, 0.8f};
    g.SetAlphaKeys(&half, 1);
    EXPECT_EQ(Eval(g, 0.1f), ColorRGBA32(255, 0, 0, 128));

    // No keys: key[0]'s colour stays and becomes constant.
    g.key[0] = ColorRGBA32(10, 20, 30, 40);
    g.SetColorKeys(nullptr, 0);
    g.SetAlphaKeys(nullptr, 0);
    EXPECT_EQ(g.m_NumColorKeys, 2);
    EXPECT_EQ(g.m_NumAlphaKeys, 2);
    EXPECT_EQ(Eval(g, 0.7f), ColorRGBA32(10, 20, 30, 40));
}

TEST(Gradient, KeysAreSortedStablyAndEqualTimesMakeAStep)
{
    GradientNEW g;
    GradientColorKey keys[] = {CKey(1, 1, 1, 1.0f), CKey(1, 0, 0, 0.5f), CKey(0, 0, 1, 0.5f), CKey(0, 0, 0, 0.0f)};
    // The two keys at 0.5 form a hard step, so a sort that did not keep their input order could
    // swap red and blue.
    g.SetColorKeys(keys, 4);
    EXPECT_EQ(g.ctime[0], 0);
    EXPECT_EQ(g.ctime[1], 32768);
    EXPECT_EQ(g.ctime[2], 32768);
    EXPECT_EQ(g.ctime[3], 65535);
    // Time 32768 ends the black-to-red segment with the full fraction. Time 32769 is one unit into
    // the blue-to-white segment, where the fraction is still 0.
    EXPECT_EQ(g.key[1].r, 255); // red stays before blue: input order kept
    EXPECT_EQ(g.key[2].b, 255);

    // At the shared time: the earlier key's colour (fraction 256 of segment 1).
    EXPECT_EQ(Eval(g, 0.5f), ColorRGBA32(255, 0, 0, 255));
    // Just after it the colour starts from the later key.
    EXPECT_EQ(Eval(g, 32769 / 65535.0f), ColorRGBA32(0, 0, 255, 255));
    // At a key time: that key's colour; at 0: the first key's.
    EXPECT_EQ(Eval(g, 1.0f), ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(Eval(g, 0.0f), ColorRGBA32(0, 0, 0, 255));
}

TEST(Gradient, AlphaSortMovesOnlyAlphaBytes)
{
    GradientNEW g;
    GradientColorKey ck[] = {CKey(1, 0, 0, 0.0f), CKey(0, 1, 0, 1.0f)};
    GradientAlphaKey ak[] = {{1.0f, 1.0f}, {0.0f, 0.0f}};
    // The alpha keys arrive in descending order and the colour keys in ascending order. Sorting
    // whole 32-bit keys would swap red and green as well.
    g.SetKeys(ck, 2, ak, 2);
    EXPECT_EQ(g.key[0], ColorRGBA32(255, 0, 0, 0));
    EXPECT_EQ(g.key[1], ColorRGBA32(0, 255, 0, 255));
}

TEST(Gradient, OnlyTheFirstEightKeysAreUsed)
{
    GradientNEW g;
    GradientColorKey keys[10];
    for (int i = 0; i < 10; ++i)
        keys[i] = CKey(i / 8.0f, 0, 0, 1.0f - i / 10.0f); // descending times
    keys[9].time = 0.0f; // would come first if it were used
    // The list is cut to eight before it is sorted. The earliest key left is therefore number 7,
    // at 1 - 0.7 = 0.3, and not number 9.
    g.SetColorKeys(keys, 10);
    EXPECT_EQ(g.m_NumColorKeys, 8);
    for (int i = 1; i < 8; ++i)
        EXPECT_LE(g.ctime[i - 1], g.ctime[i]);
    EXPECT_EQ(g.ctime[0], 19661); // key 7 at 0.3
    EXPECT_EQ(g.key[0].r, 223);    // 7/8 * 255
    EXPECT_EQ(g.key[7].r, 0);      // key 0 at time 1
}

TEST(OptimizedGradient, BuildMergesTimesOfBothSequences)
{
    struct Case
    {
        std::vector<float> colorTimes, alphaTimes;
        std::vector<uint32_t> expectedTimes;
    } cases[] = {
        {{0, 1}, {0, 0.5f, 1}, {0, 32768, 65535}},
        {{1, 0.3f, 0}, {0.7f, 0, 0.3f, 1}, {0, 19661, 45875, 65535}},
        {{0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f},
         {0.05f, 0.15f, 0.25f, 0.35f, 0.45f, 0.55f, 0.65f, 1},
         {0, 3277, 6554, 9830, 13107, 16384, 19661, 22937, 26214, 29491, 32768, 36044, 39321, 42598, 45875, 65535}},
    };
    // The expected list is the sorted union of both time sets with shared times kept once, so 0.3
    // counts once in the second case. The third case shares none, and 8 + 8 fills sixteen entries.
    for (const Case& c : cases)
    {
        std::vector<GradientColorKey> ck;
        std::vector<GradientAlphaKey> ak;
        for (size_t i = 0; i < c.colorTimes.size(); ++i)
            ck.push_back(CKey(float(i) / 8, 1.0f - float(i) / 8, 0.5f, c.colorTimes[i]));
        for (size_t i = 0; i < c.alphaTimes.size(); ++i)
            ak.push_back({float(i) / 8, c.alphaTimes[i]});
        GradientNEW g;
        g.SetKeys(ck.data(), int(ck.size()), ak.data(), int(ak.size()));
        OptimizedGradient og;
        og.Build(g);

        ASSERT_EQ(og.count, int(c.expectedTimes.size()));
        for (int i = 0; i < og.count; ++i)
        {
            EXPECT_EQ(og.time[i], c.expectedTimes[i]) << i;
            // An entry that comes from a colour key alone carries an interpolated alpha, and the
            // other way round.
            EXPECT_EQ(og.color[i], Eval(g, c.expectedTimes[i] / 65535.0f)) << i;
        }
        for (int i = 1; i < og.count; ++i)
        {
            uint32_t d = og.time[i] - og.time[i - 1];
            // The + 1 makes up for the truncated division. With d = 65535 the quotient is 256, and
            // 65535 * 256 >> 16 is only 255; with 257 it is 256, so the segment's end reaches the
            // later key exactly.
            EXPECT_EQ(og.rcp[i], 16777216u / d + 1u);
            // The fraction runs 0 .. 256 across each segment.
            EXPECT_EQ((d * og.rcp[i]) >> 16, 256u);
        }
    }
}

TEST(OptimizedGradient, RcpOfTwoDistinctTimesTable)
{
    GradientNEW g;
    // The default colour keys at 0 and 1 add no new times, so three entries remain. As 0.5 is
    // stored as 32768, the segments are 32768 and 32767 units long, and both quotients truncate to
    // 512.
    GradientAlphaKey ak[] = {{1, 0.0f}, {1, 0.5f}, {1, 1.0f}};
    g.SetAlphaKeys(ak, 3);
    OptimizedGradient og;
    og.Build(g);
    ASSERT_EQ(og.count, 3);
    EXPECT_EQ(og.rcp[1], 513u); // 2^24 / 32768 + 1
    EXPECT_EQ(og.rcp[2], 513u); // 2^24 / 32767 + 1
}

TEST(GradientTransfer, StreamFormRoundTrips)
{
    GradientNEW g;
    GradientColorKey ck[] = {CKey(1, 0, 0, 0.0f), CKey(0, 1, 0, 0.4f), CKey(0, 0, 1, 1.0f)};
    GradientAlphaKey ak[] = {{0.0f, 0.0f}, {1.0f, 0.6f}, {0.5f, 0.8f}, {1.0f, 1.0f}};
    g.SetKeys(ck, 3, ak, 4);

    RecordingWriteTransfer w;
    g.Transfer(w);
    // 66 bytes of data, padded to 68.
    ASSERT_EQ(w.bytes.size(), 68u);
    EXPECT_EQ(w.bytes[0], 255); // key0's word: low byte is r
    EXPECT_EQ(w.bytes[3], 0);   // then g, b, a
    EXPECT_EQ(w.bytes[kColorCountOffset], 3);
    EXPECT_EQ(w.bytes[kAlphaCountOffset], 4);

    // Each key is a nested object with one field, so it yields two paths. Names and order are both
    // checked: keys, colour times, alpha times, then the counts.
    std::vector<std::string> expected;
    for (int i = 0; i < 8; ++i)
    {
        expected.push_back("key" + std::to_string(i));
        expected.push_back("key" + std::to_string(i) + ".rgba");
    }
    for (int i = 0; i < 8; ++i)
        expected.push_back("ctime" + std::to_string(i));
    for (int i = 0; i < 8; ++i)
        expected.push_back("atime" + std::to_string(i));
    expected.push_back("m_NumColorKeys");
    expected.push_back("m_NumAlphaKeys");
    EXPECT_EQ(w.paths, expected);
    for (size_t i = 0; i < w.paths.size(); ++i)
    {
        // Paths without a dot are the gradient's own fields, which must carry meta flag 1. The
        // flags of the nested rgba fields are not checked.
        if (w.paths[i].find('.') == std::string::npos)
        {
            EXPECT_EQ(w.metaFlags[i], 1u) << w.paths[i];
        }
    }

    GradientNEW back = Deserialize(w.bytes);
    // The whole arrays are compared, because the stream holds all eight slots however many are in
    // use.
    EXPECT_EQ(memcmp(back.key, g.key, sizeof(g.key)), 0);
    EXPECT_EQ(memcmp(back.ctime, g.ctime, sizeof(g.ctime)), 0);
    EXPECT_EQ(memcmp(back.atime, g.atime, sizeof(g.atime)), 0);
    EXPECT_EQ(back.m_NumColorKeys, 3);
    EXPECT_EQ(back.m_NumAlphaKeys, 4);
}

TEST(GradientTransfer, ReadRepairsCountsBelowTwo)
{
    GradientNEW g;
    g.key[0] = ColorRGBA32(1, 2, 3, 4);
    g.key[1] = ColorRGBA32(9, 9, 9, 9);
    g.ctime[1] = 500;
    g.atime[1] = 700;
    std::vector<uint8_t> bytes = Serialize(g);
    bytes[kColorCountOffset] = 1;
    bytes[kAlphaCountOffset] = 0;

    GradientNEW back = Deserialize(bytes);
    EXPECT_EQ(back.m_NumColorKeys, 2);
    EXPECT_EQ(back.m_NumAlphaKeys, 2);
    // Counts of 1 and 0 are repaired alike: slot 0 replaces the 9s in slot 1, alpha included, and
    // the times 500 and 700 become 65535.
    EXPECT_EQ(back.key[1], ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(back.ctime[0], 0);
    EXPECT_EQ(back.ctime[1], 65535);
    EXPECT_EQ(back.atime[0], 0);
    EXPECT_EQ(back.atime[1], 65535);
    EXPECT_EQ(Eval(back, 0.5f), ColorRGBA32(1, 2, 3, 4));
}

// A stored gradient keeps its times as the file gives them, in any order:
// every colour evaluated lies between its keys' channels.
TEST(GradientTransfer, StoredTimesOutOfOrderEvaluateBetweenTheKeys)
{
    const uint16_t orders[][3] = {{10000, 10000, 0}, {50000, 30000, 0}, {40000, 65535, 20000}, {30000, 30000, 10}};
    for (const auto& times : orders)
    {
        GradientNEW g;
        // The channels of all three keys lie within 100 to 140. A fraction outside 0..256 would
        // leave that range: 320 on the way from 100 to 140 would give 100 + 40 * 320 / 256 = 150.
        g.key[0] = ColorRGBA32(100, 140, 100, 140);
        g.key[1] = ColorRGBA32(140, 100, 140, 100);
        g.key[2] = ColorRGBA32(120, 120, 110, 130);
        for (int k = 0; k < 3; ++k)
            g.ctime[k] = g.atime[k] = times[k];
        g.m_NumColorKeys = g.m_NumAlphaKeys = 3;
        GradientNEW back = Deserialize(Serialize(g));
        for (int step = 0; step <= 64; ++step)
        {
            const ColorRGBA32 c = Eval(back, float(step) / 64.0f);
            for (int channel : {int(c.r), int(c.g), int(c.b), int(c.a)})
                EXPECT_TRUE(channel >= 100 && channel <= 140)
                    << times[0] << " " << times[1] << " " << times[2] << " at " << step << ": " << channel;
        }
    }
}

TEST(GradientTransfer, StoredCountAboveEightLoadsAsEightWithAWarning)
{
    GradientNEW g;
    std::vector<uint8_t> bytes = Serialize(g);
    bytes[kColorCountOffset] = 12;
    bytes[kAlphaCountOffset] = 255;

    // Capture has to start before the load, which prints the warnings. They quote the stored
    // counts, not the reduced ones.
    testing::internal::CaptureStdout();
    GradientNEW back = Deserialize(bytes);
    std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(back.m_NumColorKeys, 8);
    EXPECT_EQ(back.m_NumAlphaKeys, 8);
    EXPECT_NE(out.find("Gradient has 12 colour keys, more than the 8 it can hold"), std::string::npos) << out;
    EXPECT_NE(out.find("Gradient has 255 alpha keys"), std::string::npos) << out;

    // The precomputed form stays inside its sixteen entries.
    OptimizedGradient og;
    // Two sequences of eight keys give at most 8 + 8 distinct times, and fewer when times
    // coincide, hence a range instead of an exact count.
    og.Build(back);
    EXPECT_GE(og.count, 1);
    EXPECT_LE(og.count, 16);
}
