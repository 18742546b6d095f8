// The blitter against answers computed here from each format's channel
// fields (offset and width), independently of its masks and shift tables.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Images/Blitter.h"
#include "Runtime/Images/ImageView.h"
#include "Runtime/Images/TextureFormat.h"

namespace
{
// A channel's place inside a pixel read as a little-endian number. The default width of 0 stands
// for a channel the format lacks: Get then reads 0 and Put adds nothing, so callers can OR
// channels together without testing each one. Put does not mask, so its value must already fit the
// width. For the green of RGB565, {5, 6}, Get(0xFFFF) is 63 and Put(63) is 0x07E0.
struct Field
{
    int offset = -1, width = 0;
    bool Present() const { return width > 0; }
    uint32_t Get(uint32_t pixel) const { return Present() ? (pixel >> offset) & ((1u << width) - 1) : 0; }
    uint32_t Put(uint32_t value) const { return Present() ? value << offset : 0; }
};

// The fields of one layout must not overlap, because pixels are built by OR-ing them together.
// `bytes` is the packed pixel size from which the tests derive pitches and offsets.
struct Layout
{
    int format;
    int bytes;
    Field r, g, b, a;
};

// Offsets count from the lowest bit of the little-endian pixel, so they need not follow the
// letters of the name: ARGB32 has alpha at bit 0, its first byte in memory, while ARGB4444 has
// alpha in the top four bits of its 16-bit value. An empty {} is an absent channel. The pair test
// loops over this table twice, so a new row is at once paired with every format in it.
const Layout kLayouts[] = {
    {kTexFormatAlpha8, 1, {}, {}, {}, {0, 8}},
    {kTexFormatARGB4444, 2, {8, 4}, {4, 4}, {0, 4}, {12, 4}},
    {kTexFormatRGB24, 3, {0, 8}, {8, 8}, {16, 8}, {}},
    {kTexFormatRGBA32, 4, {0, 8}, {8, 8}, {16, 8}, {24, 8}},
    {kTexFormatARGB32, 4, {8, 8}, {16, 8}, {24, 8}, {0, 8}},
    {kTexFormatRGB565, 2, {11, 5}, {5, 6}, {0, 5}, {}},
    {kTexFormatRGB24Packed, 3, {0, 8}, {8, 8}, {16, 8}, {}},
    {kTexFormatRGBA4444, 2, {12, 4}, {8, 4}, {4, 4}, {0, 4}},
    {kTexFormatBGRA32, 4, {16, 8}, {8, 8}, {0, 8}, {24, 8}},
};

// A channel carried from `from` bits to `to` bits: narrowing keeps the top
// bits, widening leaves the new low bits 0.
uint32_t Resize(uint32_t v, int from, int to)
{
    // Five bits holding 31 become 31 << 3 = 248 in eight bits, not 255; 0x9A cut to four bits
    // becomes 9. Equal widths shift by 0 and change nothing.
    return from >= to ? v >> (from - to) : v << (to - from);
}

// Builds the expected pixel channel by channel. A colour that either side lacks stays 0, but an
// alpha that only the source lacks is filled in as opaque, so RGB24 to Alpha8 gives 255 while
// Alpha8 to RGB24 gives 0.
uint32_t ReferenceConvert(const Layout& s, const Layout& d, uint32_t p)
{
    uint32_t out = 0;
    // Pointers to members let one loop pair the same channel of both layouts, wherever each of
    // them keeps it.
    const Field Layout::*colours[3] = {&Layout::r, &Layout::g, &Layout::b};
    for (const Field Layout::*c : colours)
        if ((d.*c).Present() && (s.*c).Present())
            out |= (d.*c).Put(Resize((s.*c).Get(p), (s.*c).width, (d.*c).width));
    if (d.a.Present())
    {
        // Opaque means every bit of the destination's own field: 15 for four bits, 255 for eight.
        if (!s.a.Present())
            out |= d.a.Put((1u << d.a.width) - 1);
        else if (s.format == kTexFormatARGB4444 && d.format == kTexFormatBGRA32)
            out |= d.a.Put(s.a.Get(p) * 17); // the one specialised widening that repeats the bits
        else
            out |= d.a.Put(Resize(s.a.Get(p), s.a.width, d.a.width));
    }
    return out;
}

// Assembling the value from single bytes makes 3-byte pixels and unaligned addresses work and
// keeps the result independent of the host's byte order. `bytes` can be at most 4.
uint32_t ReadLE(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// The inverse of ReadLE. Bits above the pixel size are dropped, and 0x123456 in three bytes is
// stored as 56 34 12.
void WriteLE(uint8_t* p, int bytes, uint32_t v)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The source pixels for a format: every value of a 1- or 2-byte pixel, 4096
// random ones otherwise.
std::vector<uint32_t> SourcePixels(const Layout& s, std::mt19937& random)
{
    std::vector<uint32_t> pixels;
    // This yields 256, 65536 or 4096 pixels. Each count is a multiple of 256, which the pair test
    // relies on to lay them out in full rows of that width.
    if (s.bytes <= 2)
        for (uint32_t v = 0; v < (1u << (8 * s.bytes)); ++v)
            pixels.push_back(v);
    else
        for (int i = 0; i < 4096; ++i)
            pixels.push_back(random() & (s.bytes == 4 ? 0xFFFFFFFFu : 0xFFFFFFu));
    return pixels;
}

// Pixels follow each other without padding, so a view over the result needs a pitch of exactly
// width * bytes.
std::vector<uint8_t> Pack(const std::vector<uint32_t>& pixels, int bytes)
{
    std::vector<uint8_t> out(pixels.size() * bytes);
    for (size_t i = 0; i < pixels.size(); ++i)
        WriteLE(&out[i * bytes], bytes, pixels[i]);
    return out;
}

// Takes red, green, blue and alpha as 8-bit values and needs all four of them. Each is resized to
// the format's own field, and channels the format lacks drop out through Put. A format outside the
// table gives 0.
uint32_t PixelOf(int format, std::initializer_list<int> rgba)
{
    const int* c = rgba.begin();
    for (const Layout& l : kLayouts)
        if (l.format == format)
            return l.r.Put(Resize(uint32_t(c[0]), 8, l.r.width)) | l.g.Put(Resize(uint32_t(c[1]), 8, l.g.width)) |
                   l.b.Put(Resize(uint32_t(c[2]), 8, l.b.width)) | l.a.Put(Resize(uint32_t(c[3]), 8, l.a.width));
    return 0;
}
} // namespace

// Packs each source format once and blits it into all nine formats, itself included, in both
// modes. The expected value is computed from the number that was packed, not from the source
// bytes, so the result rests on the layouts alone.
TEST(Blitter, EveryOrderedPairConvertsAsItsChannelsSay)
{
    // A fixed seed gives the same random pixels on each run, so a reported pixel value can be
    // reproduced.
    std::mt19937 random(1234);
    for (const Layout& s : kLayouts)
    {
        const std::vector<uint32_t> pixels = SourcePixels(s, random);
        // The height comes out as 1 for Alpha8, 256 for the 2-byte formats and 16 for the larger
        // ones.
        const int width = 256, height = int(pixels.size() / width);
        std::vector<uint8_t> source = Pack(pixels, s.bytes);
        const ImageView from(s.format, width, height, width * s.bytes, source.data());
        for (const Layout& d : kLayouts)
        {
            // Unscaled, and twice as wide with nearest sampling (destination
            // pixel i is source pixel i / 2).
            for (int mode : {kBlitNoScale, kBlitNearest})
            {
                const int scale = mode == kBlitNoScale ? 1 : 2;
                // The filler makes pixels that the blit leaves unwritten stand out, which a zeroed
                // buffer would hide wherever 0 is the right answer.
                std::vector<uint8_t> out(size_t(width) * scale * height * d.bytes, 0xCD);
                ImageView(d.format, width * scale, height, width * scale * d.bytes, out.data()).BlitFrom(from, mode);
                // Both loops stop after three mismatches, so one broken conversion reports a few
                // samples per pair and mode instead of up to 131072 lines.
                int wrong = 0;
                for (int y = 0; y < height && wrong < 3; ++y)
                    for (int x = 0; x < width * scale && wrong < 3; ++x)
                    {
                        const uint32_t p = pixels[size_t(y) * width + x / scale];
                        const uint32_t got = ReadLE(&out[(size_t(y) * width * scale + x) * d.bytes], d.bytes);
                        const uint32_t want = s.format == d.format ? p : ReferenceConvert(s, d, p);
                        if (got != want)
                        {
                            ++wrong;
                            ADD_FAILURE() << s.format << " -> " << d.format << " mode " << mode << " pixel 0x"
                                          << std::hex << p << ": got 0x" << got << ", want 0x" << want;
                        }
                    }
            }
        }
    }
}

// Literal answers, so that a mistake in the layout table or in ReferenceConvert cannot hide a
// matching one in the blitter. The two ARGB4444 rows pin down the two ways of widening alpha 15:
// 15 << 4 = 240 towards RGBA32, and 15 * 17 = 255 towards BGRA32. In the last row blue 0x33, green
// 0x22, red 0x11 and alpha 0x80 keep their values but change places, which gives 0x33221180.
TEST(Blitter, KnownConversions)
{
    struct Case
    {
        int from;
        uint32_t pixel;
        int to;
        uint32_t expected;
    } cases[] = {
        {kTexFormatRGB565, 0xFFFF, kTexFormatRGBA32, PixelOf(kTexFormatRGBA32, {248, 252, 248, 255})},
        {kTexFormatARGB4444, 0xF000, kTexFormatRGBA32, 240u << 24},
        {kTexFormatARGB4444, 0xF000, kTexFormatBGRA32, 255u << 24},
        {kTexFormatRGB24, 0x123456, kTexFormatAlpha8, 255},
        {kTexFormatRGBA32, 0x7F010203, kTexFormatAlpha8, 0x7F},
        {kTexFormatAlpha8, 0x9A, kTexFormatRGBA32, 0x9Au << 24},
        {kTexFormatAlpha8, 0x9A, kTexFormatRGB24, 0},
        {kTexFormatBGRA32, 0x80112233, kTexFormatARGB32, 0x33221180},
    };
    for (const Case& c : cases)
    {
        // Four bytes hold one pixel of any format used here, and with a single row the pitch of 4
        // also suits the smaller pixels.
        uint8_t in[4] = {}, out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        WriteLE(in, TextureBytesPerPixel(c.from), c.pixel);
        ImageView(c.to, 1, 1, 4, out).BlitFrom(ImageView(c.from, 1, 1, 4, in));
        EXPECT_EQ(ReadLE(out, TextureBytesPerPixel(c.to)), c.expected) << c.from << " -> " << c.to;
    }
}

// Goes through Blit and BlitImage directly, because an ImageView is described by a texture format
// and these luminance descriptors have none. The descriptor is therefore handed over next to the
// pixels.
TEST(Blitter, LuminanceDestinations)
{
    const GreyEntry* grey = GreyTable();
    // Each weighted share is cut to an integer on its own before the sum: 76 + 149 + 29 = 254.
    // White thus never reaches 255, and the expectations below depend on that.
    EXPECT_EQ(grey[255].red + grey[255].green + grey[255].blue, 254);
    EXPECT_EQ(grey[100].red, 29); // 29.9
    EXPECT_EQ(grey[100].green, 58);
    EXPECT_EQ(grey[100].blue, 11);

    // 8-bit luminance with 8-bit alpha, and 4 + 4 bits: descriptors of the
    // luminance-alpha kind that no texture format uses.
    const PixelFormat l8a8 = MakeLuminanceAlphaPixelFormat(16, 0x00FF, 0xFF00);
    const PixelFormat l4a4 = MakeLuminanceAlphaPixelFormat(8, 0x0F, 0xF0);
    const uint8_t rgb[6] = {255, 255, 255, 10, 200, 30};
    uint8_t rgba[8] = {255, 255, 255, 77, 10, 200, 30, 5};
    BlitImage source, target;
    source.Init(ImageView(kTexFormatRGB24, 2, 1, 6, const_cast<uint8_t*>(rgb)), PixelFormatForTextureFormat(kTexFormatRGB24));

    uint8_t lum16[4] = {};
    // The fields are width, height, bytes per row, descriptor and data: two pixels of two bytes,
    // luminance in the low byte and alpha in the high one.
    target = BlitImage{2, 1, 4, l8a8, lum16};
    Blit(target, source, kBlitNoScale);
    EXPECT_EQ(ReadLE(lum16, 2), 0xFFFEu); // white is 254; no source alpha: opaque
    // 10, 200, 30: 2 (2.99) + 117 (117.4) + 3 (3.42).
    EXPECT_EQ(ReadLE(lum16 + 2, 2), 0xFF00u | 122u);

    uint8_t lum8[2] = {};
    // The same two colours as before, now with alpha values of their own, so the luminances are
    // again 254 and 122.
    source.Init(ImageView(kTexFormatRGBA32, 2, 1, 8, rgba), PixelFormatForTextureFormat(kTexFormatRGBA32));
    target = BlitImage{2, 1, 2, l4a4, lum8};
    Blit(target, source, kBlitNoScale);
    EXPECT_EQ(lum8[0], 0x4F); // luminance 254 keeps its top 4 bits, alpha 77 too
    EXPECT_EQ(lum8[1], 0x07); // 122 >> 4, alpha 5 >> 4

    // A luminance source gives its luminance to all three colours.
    const uint8_t la[2] = {0x9C, 0x40};
    // Read as a little-endian number the pixel is 0x409C: luminance 0x9C, alpha 0x40. The cast is
    // needed because BlitImage holds a plain pointer; this image is only the source.
    BlitImage from{1, 1, 2, l8a8, const_cast<uint8_t*>(la)};
    uint8_t out[4] = {};
    target.Init(ImageView(kTexFormatRGBA32, 1, 1, 4, out), PixelFormatForTextureFormat(kTexFormatRGBA32));
    Blit(target, from, kBlitNoScale);
    EXPECT_EQ(ReadLE(out, 4), 0x409C9C9Cu);
}

namespace
{
// Sample positions along one axis in 16.16 fixed point: the whole source pixel sits above bit 16
// and the blend fraction below it. Destination pixel i samples start + i * step.
struct Axis
{
    uint64_t start, step;
};

// Gives the positions for scaling `s` source pixels to `d` destination pixels. Shrinking and
// growing place their samples differently, and an unchanged size takes the growing branch, where
// the step is exactly one pixel.
Axis FilteredAxis(int s, int d)
{
    if (d < s)
    {
        // Shrinking samples at the centre of each destination pixel: half a step in, less half a
        // source pixel. For 4 to 2 the step is 2.0 and the start 0.5. As d < s, the step is at
        // least 65536, so the unsigned subtraction cannot wrap.
        const uint64_t step = uint64_t(s) * 65536 / d;
        return {step / 2 - 32768, step};
    }
    // Growing stretches the first and last source pixels onto the first and last destination
    // pixels: 2 to 4 steps by 65536 / 3 = 21845. The max avoids a division by zero when both sides
    // are one pixel, where the step is 0.
    return {0, uint64_t(s - 1) * 65536 / uint64_t(std::max(1, d - 1))};
}

// Bilinear reference: each channel of `l` at `weightBits` weights when given,
// otherwise moved to 8 bits with 16-bit weights.
std::vector<uint32_t> ReferenceScale(const Layout& l, const std::vector<uint32_t>& src, int sw, int sh, int dw, int dh,
                                     int weightBits)
{
    // Blends in a fixed order, first along x in two neighbouring rows and then along y, and cuts
    // off the fraction after each blend. Swapping the passes or rounding would change low bits,
    // and the test compares exactly.
    const Axis ax = FilteredAxis(sw, dw), ay = FilteredAxis(sh, dh);
    std::vector<uint32_t> out;
    const Field fields[4] = {l.r, l.g, l.b, l.a};
    for (int j = 0; j < dh; ++j)
    {
        const uint64_t y = ay.start + uint64_t(j) * ay.step;
        // At the last row there is no next one, so the neighbour is clamped to the row itself; x1
        // does the same for columns.
        const int y0 = int(y >> 16), y1 = std::min(y0 + 1, sh - 1);
        const uint32_t fy = uint32_t(y & 0xFFFF);
        for (int i = 0; i < dw; ++i)
        {
            const uint64_t x = ax.start + uint64_t(i) * ax.step;
            const int x0 = int(x >> 16), x1 = std::min(x0 + 1, sw - 1);
            const uint32_t fx = uint32_t(x & 0xFFFF);
            uint32_t pixel = 0;
            for (const Field& f : fields)
            {
                if (!f.Present())
                    continue;
                uint32_t c[4] = {f.Get(src[size_t(y0) * sw + x0]), f.Get(src[size_t(y0) * sw + x1]),
                                 f.Get(src[size_t(y1) * sw + x0]), f.Get(src[size_t(y1) * sw + x1])};
                uint32_t v;
                if (weightBits > 0)
                {
                    // Only the top bits of the fraction are used. With 4 bits, a fraction of
                    // 0x8000 becomes weight 8 of 16, so blending 15 with 0 gives (15 * 8) >> 4 =
                    // 7.
                    const uint32_t one = 1u << weightBits, wx = fx >> (16 - weightBits), wy = fy >> (16 - weightBits);
                    const uint32_t top = (c[0] * (one - wx) + c[1] * wx) >> weightBits;
                    const uint32_t next = (c[2] * (one - wx) + c[3] * wx) >> weightBits;
                    v = (top * (one - wy) + next * wy) >> weightBits;
                }
                else
                {
                    // The channels are widened before blending and narrowed afterwards, so a 4-bit
                    // 15 blends as 240 and comes back as 15 where all four neighbours agree. At
                    // 16-bit weights the sum is at most 255 * 65536, which fits in 32 bits.
                    for (uint32_t& k : c)
                        k = Resize(k, f.width, 8);
                    const uint32_t top = (c[0] * (65536 - fx) + c[1] * fx) >> 16;
                    const uint32_t next = (c[2] * (65536 - fx) + c[3] * fx) >> 16;
                    v = Resize((top * (65536 - fy) + next * fy) >> 16, 8, f.width);
                }
                pixel |= f.Put(v);
            }
            out.push_back(pixel);
        }
    }
    return out;
}
} // namespace

// Source and destination share one format here, since a blit that converts does not filter (see
// ScalingPositions).
TEST(Blitter, BilinearScalersUseTheirStatedWeights)
{
    std::mt19937 random(99);
    // The sizes shrink both axes, grow both, shrink by uneven ratios, and finally mix a single
    // source column that is repeated with three rows reduced to one.
    struct Size
    {
        int sw, sh, dw, dh;
    } sizes[] = {{7, 5, 3, 4}, {3, 2, 8, 7}, {16, 16, 5, 9}, {1, 3, 4, 1}};
    for (const Layout& l : kLayouts)
    {
        // The standard formats have their own weights: BGRA32 8 bits,
        // ARGB4444 4 bits, RGB565 5 bits; the rest are generic.
        const int weightBits = l.format == kTexFormatBGRA32     ? 8
                               : l.format == kTexFormatARGB4444 ? 4
                               : l.format == kTexFormatRGB565   ? 5
                                                                : 0;
        for (const Size& z : sizes)
        {
            std::vector<uint32_t> src;
            // Four-byte pixels get their own mask because shifting a 32-bit 1 by 32 places is
            // undefined.
            for (int i = 0; i < z.sw * z.sh; ++i)
                src.push_back(random() & (l.bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * l.bytes)) - 1));
            std::vector<uint8_t> in = Pack(src, l.bytes), out(size_t(z.dw) * z.dh * l.bytes, 0);
            ImageView(l.format, z.dw, z.dh, z.dw * l.bytes, out.data())
                .BlitFrom(ImageView(l.format, z.sw, z.sh, z.sw * l.bytes, in.data()), kBlitBilinear);
            const std::vector<uint32_t> want = ReferenceScale(l, src, z.sw, z.sh, z.dw, z.dh, weightBits);
            int wrong = 0;
            for (size_t i = 0; i < want.size() && wrong < 3; ++i)
                if (ReadLE(&out[i * l.bytes], l.bytes) != want[i])
                {
                    ++wrong;
                    ADD_FAILURE() << "format " << l.format << " " << z.sw << "x" << z.sh << " -> " << z.dw << "x"
                                  << z.dh << " pixel " << i << std::hex << ": got 0x"
                                  << ReadLE(&out[i * l.bytes], l.bytes) << ", want 0x" << want[i];
                }
        }
    }
}

TEST(Blitter, ScalingPositions)
{
    // 4x4 to 2x2 filtered: each 2x2 block averaged (start 0.5, step 2).
    uint8_t big[16 * 4];
    // Pixel i holds i * 16 plus twice the channel number, at most 246, so no byte wraps and each
    // channel can be told apart.
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 4; ++c)
            big[i * 4 + c] = uint8_t(i * 16 + c * 2);
    uint8_t small[4 * 4] = {};
    ImageView(kTexFormatRGBA32, 2, 2, 8, small).BlitFrom(ImageView(kTexFormatRGBA32, 4, 4, 16, big), kBlitBilinear);
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 2; ++bx)
        {
            // The blocks begin at pixels 0, 2, 8 and 10. The first one averages pixels 0, 1, 4 and
            // 5 to (0 + 16 + 64 + 80) / 4 = 40. These averages are exact, so truncation plays no
            // part.
            const int i00 = by * 8 + bx * 2; // pixel index of the block's first pixel
            const int avg = (i00 + (i00 + 1) + (i00 + 4) + (i00 + 5)) * 16 / 4;
            EXPECT_EQ(small[(by * 2 + bx) * 4], avg) << bx << "," << by;
            EXPECT_EQ(small[(by * 2 + bx) * 4 + 3], avg + 6) << bx << "," << by;
        }

    // 2 to 4 filtered: positions 0, 21845, 43690, 65535 between 0 and 255.
    const uint8_t two[8] = {0, 0, 0, 0, 255, 255, 255, 255};
    uint8_t four[16] = {};
    ImageView(kTexFormatRGBA32, 4, 1, 16, four).BlitFrom(ImageView(kTexFormatRGBA32, 2, 1, 8, const_cast<uint8_t*>(two)),
                                                       kBlitBilinear);
    // The values are 0, 84, 169 and 254. Three steps of 21845 end at 65535, just short of the
    // second pixel, so the last result is 254 rather than 255.
    const int expected[4] = {0, 255 * 21845 >> 16, 255 * 43690 >> 16, 255 * 65535 >> 16};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(four[i * 4], expected[i]) << i;

    // Converting while scaling samples the nearest pixel, even in filtered mode.
    uint16_t rgb565[16];
    // The pixel's index is stored in the 5-bit red field, so the red byte of the result, index <<
    // 3, tells which source pixel was sampled.
    for (int i = 0; i < 16; ++i)
        rgb565[i] = uint16_t(i << 11);
    uint8_t bgra[4 * 4] = {};
    ImageView(kTexFormatBGRA32, 2, 2, 8, bgra).BlitFrom(ImageView(kTexFormatRGB565, 4, 4, 8, rgb565), kBlitBilinear);
    const int nearest[4] = {5, 7, 13, 15}; // source pixels (1, 1), (3, 1), (1, 3), (3, 3)
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bgra[i * 4 + 2], nearest[i] << 3) << i;

    // Nearest scaling of one format is a plain copy of the sampled pixels.
    const uint8_t alpha[3] = {10, 20, 30};
    uint8_t alpha6[6] = {};
    ImageView(kTexFormatAlpha8, 6, 1, 6, alpha6).BlitFrom(ImageView(kTexFormatAlpha8, 3, 1, 3, const_cast<uint8_t*>(alpha)),
                                                        kBlitNearest);
    const uint8_t wantAlpha[6] = {10, 10, 20, 20, 30, 30};
    EXPECT_EQ(memcmp(alpha6, wantAlpha, 6), 0);
}

// Without scaling, differing sizes are neither stretched nor refused. The 3x1 target and the 2x2
// source share two pixels of the first row, so the third target pixel keeps its filler.
TEST(Blitter, UnscaledBlitsCopyTheOverlapFromTheFirstRowAndColumn)
{
    const uint8_t bgra[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint8_t rgba[3 * 1 * 4];
    memset(rgba, 0xEE, sizeof(rgba));
    ImageView(kTexFormatRGBA32, 3, 1, 12, rgba).BlitFrom(ImageView(kTexFormatBGRA32, 2, 2, 8, const_cast<uint8_t*>(bgra)));
    const uint8_t expected[12] = {3, 2, 1, 4, 7, 6, 5, 8, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(memcmp(rgba, expected, 12), 0);

    // Same format, padded rows: row by row, the pitch of each side.
    uint8_t padded[2 * 12];
    memset(padded, 0xEE, sizeof(padded));
    ImageView(kTexFormatBGRA32, 2, 2, 12, padded).BlitFrom(ImageView(kTexFormatBGRA32, 2, 2, 8, const_cast<uint8_t*>(bgra)));
    EXPECT_EQ(memcmp(padded, bgra, 8), 0);
    EXPECT_EQ(padded[8], 0xEE);
    EXPECT_EQ(memcmp(padded + 12, bgra + 8, 8), 0);

    // A view without data (a compressed format) makes the blit a no-op.
    ImageView(kTexFormatRGBA32, 3, 1, 12, rgba).BlitFrom(ImageView(kTexFormatDXT1, 2, 2, 8, const_cast<uint8_t*>(bgra)));
    EXPECT_EQ(memcmp(rgba, expected, 12), 0);
}

// Only an equal-sized blit between two float images goes through. Converting or scaling must log
// one message and leave the destination as it was.
TEST(Blitter, FloatImagesAreOnlyCopied)
{
    float source[2 * 2 * 4], target[4 * 4 * 4];
    for (int i = 0; i < 16; ++i)
        source[i] = float(i) * 0.25f;
    memset(target, 0, sizeof(target));
    {
        LogCapture log;
        // A 2x2 view with a 32-byte pitch uses the first 64 bytes of the larger target without
        // gaps, so one memcmp covers the whole copy.
        ImageView(kTexFormatRGBAFloat, 2, 2, 32, target).BlitFrom(ImageView(kTexFormatRGBAFloat, 2, 2, 32, source));
        EXPECT_TRUE(log.Empty());
    }
    EXPECT_EQ(memcmp(target, source, sizeof(source)), 0);

    uint8_t rgba[16];
    memset(rgba, 0x11, sizeof(rgba));
    const ImageView floats(kTexFormatRGBAFloat, 2, 2, 32, source);
    struct Case
    {
        ImageView to;
        int mode;
    } refused[] = {
        {ImageView(kTexFormatRGBA32, 2, 2, 8, rgba), kBlitNoScale},          // converting
        {ImageView(kTexFormatRGBAFloat, 4, 4, 64, target), kBlitBilinear},  // scaling
        {ImageView(kTexFormatRGBAFloat, 4, 4, 64, target), kBlitNearest},
    };
    // Clears what the successful copy left behind, so that a write by a refused blit shows up in
    // the final loop.
    memset(target, 0, sizeof(target));
    for (const Case& c : refused)
    {
        // A capture per case keeps the count at 1 for each refusal instead of adding up over the
        // loop.
        LogCapture log;
        c.to.BlitFrom(floats, c.mode);
        EXPECT_EQ(log.Count("Float blitting is not supported in the standalone player"), 1);
    }
    for (uint8_t b : rgba)
        EXPECT_EQ(b, 0x11);
    for (float f : target)
        EXPECT_EQ(f, 0.0f);
}
