/*
 * Image files are built in memory, decoded into a Texture2D and compared with the pixels that went
 * in. PNG data comes from libpng through MakePng, JPEG data from the shared fixtures, and Holder
 * owns the texture that receives them. Decoded images store their bottom row first, so most pixel
 * checks go through Holder's TopDown, which counts from the top. Input that cannot be decoded
 * still makes DecodeImageFile return true with a small placeholder picture, so the tests read the
 * placeholder flag to tell the two outcomes apart. The last test goes the other way, from pixels
 * to PNG and back.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Images/ImageFiles.h"
#include "Runtime/Images/Tests/ImageFileFixtures.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Testing/TestFolder.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/Tests/RecordingTextureDevice.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/File.h"

namespace
{
// A PNG written by libpng from rows given top row first, packed as the
// colour type and bit depth ask.
struct PngSpec
{
    PngSpec(int w, int h, int type, int depth) : width(w), height(h), colorType(type), bitDepth(depth) {}
    int width, height, colorType, bitDepth;
    bool interlaced = false;
    // 0 leaves the gAMA chunk out of the file.
    double gamma = 0.0;
    std::vector<png_color> palette;
    // Alpha for the first palette entries; it may be shorter than the palette, and the entries
    // beyond it are opaque.
    std::vector<uint8_t> trns;
};

// libpng calls this for each piece of output; the io pointer is the vector that MakePng
// registered.
void AppendBytes(png_structp png, png_bytep bytes, png_size_t count)
{
    std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), bytes, bytes + count);
}

// Needs one row for each line of spec.height, already packed to the bit depth, because libpng
// reads as many row pointers as the header announces.
std::vector<uint8_t> MakePng(const PngSpec& spec, const std::vector<std::vector<uint8_t>>& rows)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, &AppendBytes, nullptr);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty())
        png_set_PLTE(png, info, spec.palette.data(), int(spec.palette.size()));
    if (!spec.trns.empty())
        png_set_tRNS(png, info, spec.trns.data(), int(spec.trns.size()), nullptr);
    if (spec.gamma > 0.0)
        png_set_gAMA(png, info, spec.gamma);
    png_write_info(png, info);
    std::vector<png_bytep> pointers;
    for (const std::vector<uint8_t>& row : rows)
        pointers.push_back(const_cast<png_bytep>(row.data()));
    // Makes the Adam7 passes itself when interlacing is on, so the rows are given whole and just
    // once.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A JPEG of 1, 3 or 4 components at the best quality.
std::vector<uint8_t> MakeJpeg(int width, int height, int components, const std::vector<uint8_t>& pixels)
{
    return imagefixture::EncodeJpeg(width, height, components, pixels.data(), false, 100);
}

// Owns one texture for the length of a scope, so every block in the tests starts with a fresh one
// and a failed ASSERT does not leak it.
struct Holder
{
    Texture2D* texture = CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    ~Holder() { DestroyObjectFully(texture); }
    // ARGB32 pixel (x, y) with y counted from the top of the picture.
    const uint8_t* TopDown(int x, int y) const
    {
        const int bpp = TextureBytesPerPixel(texture->GetTextureFormat());
        // In an image 8 high, y = 0 gives row 7, the last one stored.
        const int row = texture->GetImageHeight() - 1 - y;
        return texture->GetImageData() + (size_t(row) * texture->GetImageWidth() + x) * bpp;
    }
};

// The usual case: no compression and the pixels kept readable.
bool Decode(Holder& h, const std::vector<uint8_t>& bytes, bool* placeholder = nullptr)
{
    return DecodeImageFile(*h.texture, bytes.data(), bytes.size(), false, 0, placeholder);
}
} // namespace

TEST(ImageDecoding, PngKindsLoadAsARGB32TopRowLast)
{
    EnsureEngineClassesRegistered();
    RecordingTextureDevice device;
    // Grey, 2 bits: 0, 1, 2, 3 -> 0, 85, 170, 255.
    {
        Holder h;
        const PngSpec spec(4, 2, PNG_COLOR_TYPE_GRAY, 2);
        // 0x1B is 00 01 10 11 in bits, the greys 0 to 3 from left to right; 0xE4 holds them in
        // reverse. Two-bit values are scaled by 85 to fill the byte.
        ASSERT_TRUE(Decode(h, MakePng(spec, {{0x1B}, {0xE4}})));
        EXPECT_EQ(h.texture->GetTextureFormat(), kTexFormatARGB32);
        const uint8_t expected[4] = {0, 85, 170, 255};
        for (int x = 0; x < 4; ++x)
        {
            const uint8_t* p = h.TopDown(x, 0);
            // ARGB32 stores alpha first, so index 0 is alpha and 1 to 3 are red, green and blue.
            EXPECT_EQ(p[0], 255) << x;
            EXPECT_EQ(p[1], expected[x]);
            EXPECT_EQ(p[2], expected[x]);
            EXPECT_EQ(p[3], expected[x]);
        }
        EXPECT_EQ(h.TopDown(0, 1)[1], 255); // the second file row is the bottom image row
        EXPECT_EQ(device.images[h.texture->GetTextureID()].width, 4);
    }
    // Palette with tRNS: per-pixel alpha.
    {
        Holder h;
        PngSpec spec(2, 1, PNG_COLOR_TYPE_PALETTE, 8);
        spec.palette = {{255, 0, 0}, {0, 0, 255}};
        // Covers palette entry 0 only: red gets alpha 128 and blue stays at 255.
        spec.trns = {128};
        ASSERT_TRUE(Decode(h, MakePng(spec, {{0, 1}})));
        const uint8_t* red = h.TopDown(0, 0);
        const uint8_t* blue = h.TopDown(1, 0);
        EXPECT_EQ(red[0], 128);
        EXPECT_EQ(red[1], 255);
        EXPECT_EQ(blue[0], 255);
        EXPECT_EQ(blue[3], 255);
    }
    // 16 bits a channel: the high bytes.
    {
        Holder h;
        const PngSpec spec(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16);
        // Two bytes a channel, high byte first: red 0x1234, green 0x5678, blue 0x9ABC, alpha
        // 0xDEF0. Keeping the high bytes gives 0x12, 0x56, 0x9A and 0xDE.
        ASSERT_TRUE(Decode(h, MakePng(spec, {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}})));
        const uint8_t* p = h.TopDown(0, 0);
        EXPECT_EQ(p[0], 0xDE);
        EXPECT_EQ(p[1], 0x12);
        EXPECT_EQ(p[2], 0x56);
        EXPECT_EQ(p[3], 0x9A);
    }
    // gAMA 0.5 with a screen gamma of 2 is the identity; 0.45455 is corrected.
    for (double gamma : {0.5, 0.45455})
    {
        Holder h;
        PngSpec spec(1, 1, PNG_COLOR_TYPE_RGB, 8);
        spec.gamma = gamma;
        ASSERT_TRUE(Decode(h, MakePng(spec, {{100, 100, 100}})));
        // The exponent is 1 / (2 x gamma). For 0.45455 that is about 1.1, which takes 100 down to
        // about 91, far enough from 100 for the tolerance of 1 to tell them apart.
        const int expected = gamma == 0.5 ? 100 : int(std::lround(255.0 * std::pow(100.0 / 255.0, 1.0 / (2.0 * gamma))));
        EXPECT_NEAR(h.TopDown(0, 0)[1], expected, 1) << gamma;
        if (gamma != 0.5)
        {
            EXPECT_NE(h.TopDown(0, 0)[1], 100);
        }
    }
    // Interlaced: every pass lands in its rows.
    {
        Holder h;
        PngSpec spec(8, 8, PNG_COLOR_TYPE_GRAY, 8);
        spec.interlaced = true;
        std::vector<std::vector<uint8_t>> rows(8, std::vector<uint8_t>(8));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                rows[y][x] = uint8_t(y * 8 + x);
        ASSERT_TRUE(Decode(h, MakePng(spec, rows)));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(h.TopDown(x, y)[1], y * 8 + x) << x << "," << y;
    }
}

TEST(ImageDecoding, JpegKindsLoadAsRGB24)
{
    EnsureEngineClassesRegistered();
    RecordingTextureDevice device;
    std::vector<uint8_t> colour(16 * 8 * 3);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
        {
            uint8_t* p = &colour[(size_t(y) * 16 + x) * 3];
            p[0] = y < 4 ? 220 : 20; // red on top
            p[1] = 30;
            p[2] = y < 4 ? 40 : 200; // blue below
        }
    {
        Holder h;
        ASSERT_TRUE(Decode(h, MakeJpeg(16, 8, 3, colour)));
        EXPECT_EQ(h.texture->GetTextureFormat(), kTexFormatRGB24);
        // The samples lie in rows 1 and 6, away from the colour change at row 4, and the tolerance
        // of 8 allows for lossy compression.
        EXPECT_NEAR(h.TopDown(8, 1)[0], 220, 8);
        EXPECT_NEAR(h.TopDown(8, 1)[2], 40, 8);
        EXPECT_NEAR(h.TopDown(8, 6)[2], 200, 8);
        // Row 0 of the image is the bottom of the picture.
        EXPECT_NEAR(h.texture->GetImageData()[2], 200, 8);
    }
    {
        Holder h;
        const std::vector<uint8_t> grey(8 * 8, 77);
        ASSERT_TRUE(Decode(h, MakeJpeg(8, 8, 1, grey)));
        const uint8_t* p = h.TopDown(3, 3);
        EXPECT_NEAR(p[0], 77, 1);
        // The single grey component must be spread to three equal channels.
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(p[1], p[2]);
    }
    // CMYK is refused before the texture is touched, then by the PNG decoder.
    {
        Holder h;
        // A 2 x 2 image put there beforehand shows whether the refused decode changed the texture.
        ASSERT_TRUE(h.texture->AllocateImage(2, 2, kTexFormatARGB32, 0, 1));
        const std::vector<uint8_t> cmyk(8 * 8 * 4, 90);
        const std::vector<uint8_t> bytes = MakeJpeg(8, 8, 4, cmyk);
        uint8_t* temporary = nullptr;
        EXPECT_FALSE(DecodeJPEGIntoTexture(*h.texture, bytes.data(), bytes.size(), false, &temporary));
        EXPECT_EQ(h.texture->GetImageWidth(), 2);
        // The same JPEG bytes are no PNG either, so both decoders fail and the full path below
        // ends at the placeholder.
        EXPECT_FALSE(DecodePNGIntoTexture(*h.texture, bytes.data(), bytes.size(), false, &temporary));
        bool placeholder = false;
        EXPECT_TRUE(Decode(h, bytes, &placeholder));
        EXPECT_TRUE(placeholder);
    }
    // A picture of the same size and format keeps the image and its mip flag.
    {
        Holder h;
        ASSERT_TRUE(h.texture->AllocateImage(16, 8, kTexFormatRGB24, kTextureCreateMipChain, 1));
        uint8_t* before = h.texture->GetImageData();
        ASSERT_TRUE(Decode(h, MakeJpeg(16, 8, 3, colour)));
        // An unchanged pointer proves that the pixels were written into the existing allocation.
        EXPECT_EQ(h.texture->GetImageData(), before);
        EXPECT_TRUE(h.texture->HasMipLevels());
        // A new width forces another allocation, yet the wish for mip levels must carry over from
        // the old image.
        ASSERT_TRUE(Decode(h, MakeJpeg(8, 8, 1, std::vector<uint8_t>(64, 1))));
        EXPECT_EQ(h.texture->GetImageWidth(), 8);
        EXPECT_TRUE(h.texture->HasMipLevels());
    }
}

TEST(ImageDecoding, BadInputGivesThePlaceholder)
{
    EnsureEngineClassesRegistered();
    RecordingTextureDevice device;
    const PngSpec spec(4, 4, PNG_COLOR_TYPE_RGB, 8);
    std::vector<uint8_t> truncated = MakePng(spec, std::vector<std::vector<uint8_t>>(4, std::vector<uint8_t>(12, 9)));
    // The closing IEND chunk takes 12 bytes, so cutting 20 also removes the checksum of the image
    // data and the last 4 bytes of its compressed stream.
    truncated.resize(truncated.size() - 20);
    // Nothing at all, bytes of no known format, and a real PNG that breaks off.
    const std::vector<uint8_t> inputs[] = {{}, {1, 2, 3}, truncated};
    for (const std::vector<uint8_t>& input : inputs)
    {
        Holder h;
        bool placeholder = false;
        EXPECT_TRUE(DecodeImageFile(*h.texture, input.data(), input.size(), false, 0, &placeholder));
        EXPECT_TRUE(placeholder) << input.size();
        EXPECT_EQ(h.texture->GetTextureFormat(), kTexFormatRGB24);
        ASSERT_EQ(h.texture->GetImageWidth(), 8);
        // 8 x 8 pixels at 3 bytes each make 192 bytes, so the whole picture is compared.
        EXPECT_EQ(std::memcmp(h.texture->GetImageData(), kImagePlaceholderRGB24, 192), 0);
        // The placeholder is sent to the device like a decoded picture, so the texture can be used
        // at once.
        EXPECT_TRUE(h.texture->IsUploaded());
    }
    // The question mark's dot is at the bottom, its hook at the top.
    EXPECT_EQ(kImagePlaceholderRGB24[3 * 3 + 1], 0);   // row 0, pixel 3: red
    EXPECT_EQ(kImagePlaceholderRGB24[7 * 24 + 1], 255); // row 7, pixel 0: white
}

// Headers that claim more than the texture limit or than their bytes hold
// are refused before anything is allocated for them; the time is measured by
// ImageFileBenchmarks.
TEST(ImageDecoding, HeaderBombsAreRefusedBeforeAllocating)
{
    EnsureEngineClassesRegistered();
    RecordingTextureDevice device;
    for (const imagefixture::Bomb& bomb : imagefixture::HeaderBombs())
    {
        Holder h;
        bool placeholder = false;
        // The decode runs inside the measurement, so memory that is taken and given back again
        // within the call still counts towards the peak.
        const size_t growth = imagefixture::PeakResidentGrowth([&] {
            EXPECT_TRUE(DecodeImageFile(*h.texture, bomb.bytes.data(), bomb.bytes.size(), false, 0, &placeholder));
        });
        EXPECT_TRUE(placeholder) << bomb.name;
        // A width of 8 is the placeholder's; none of the size claimed by the header may remain.
        EXPECT_EQ(h.texture->GetImageWidth(), 8) << bomb.name;
        // The bound is 10 MiB, which leaves room for the decoder's own working memory.
        EXPECT_LT(growth, size_t(10) << 20) << bomb.name;
    }
    // Within the limit and the bytes, the same header decodes.
    Holder h;
    // Starts as true, so the check below passes only if a successful decode clears the flag.
    bool placeholder = true;
    const std::vector<uint8_t> wide = imagefixture::MakeColourJpeg(1000, 8, true);
    EXPECT_TRUE(Decode(h, wide, &placeholder));
    EXPECT_FALSE(placeholder);
    EXPECT_EQ(h.texture->GetImageWidth(), 1000);
}

// A file that ends early is refused whole, not completed with made-up pixels.
TEST(ImageDecoding, TruncatedFilesAreRefused)
{
    EnsureEngineClassesRegistered();
    RecordingTextureDevice device;
    const std::vector<uint8_t> whole = imagefixture::MakeColourJpeg(64, 64, false);
    // Drops just the two-byte end marker. The picture data is complete, and the file must be
    // refused all the same.
    std::vector<uint8_t> withoutEnd(whole.begin(), whole.end() - 2);
    for (const std::vector<uint8_t>& cut : {imagefixture::TruncatedJpeg(), withoutEnd})
    {
        Holder h;
        uint8_t* temporary = nullptr;
        // The decoder itself reports failure; the placeholder comes from DecodeImageFile, which
        // Decode calls next.
        EXPECT_FALSE(DecodeJPEGIntoTexture(*h.texture, cut.data(), cut.size(), false, &temporary)) << cut.size();
        bool placeholder = false;
        EXPECT_TRUE(Decode(h, cut, &placeholder));
        EXPECT_TRUE(placeholder);
    }
    Holder h;
    // The uncut file must decode, or the refusals above would prove nothing about the missing
    // bytes.
    EXPECT_TRUE(Decode(h, whole));
    EXPECT_EQ(h.texture->GetImageWidth(), 64);
}

TEST(ImageDecoding, CompressedBranchAndNonReadable)
{
    EnsureEngineClassesRegistered();
    RecordingTextureDevice device;
    const PngSpec spec(4, 4, PNG_COLOR_TYPE_RGB, 8);
    const std::vector<uint8_t> png = MakePng(spec, std::vector<std::vector<uint8_t>>(4, std::vector<uint8_t>(12, 9)));
    GfxDeviceCaps& caps = GetGfxDeviceCaps();
    // The capabilities are shared by the whole process, so the old value is kept and put back
    // after the loop.
    const bool saved = caps.supportsTextureFormat[kTexFormatDXT1];
    for (bool dxt : {true, false})
    {
        caps.supportsTextureFormat[kTexFormatDXT1] = dxt;
        Holder h;
        // With DXT1 support the call returns false and leaves a DXT5 texture that is not uploaded.
        // Without it the picture stays ARGB32, is uploaded, and the call returns true.
        EXPECT_EQ(DecodeImageFile(*h.texture, png.data(), png.size(), true, 0), !dxt);
        EXPECT_EQ(h.texture->GetTextureFormat(), dxt ? kTexFormatDXT5 : kTexFormatARGB32);
        EXPECT_EQ(h.texture->IsUploaded(), !dxt);
    }
    caps.supportsTextureFormat[kTexFormatDXT1] = saved;
    Holder h;
    // The 1 asks for a texture that is not readable, so its pixels are given up once the device
    // has them.
    EXPECT_TRUE(DecodeImageFile(*h.texture, png.data(), png.size(), false, 1));
    EXPECT_FALSE(h.texture->IsReadable());
    EXPECT_TRUE(h.texture->IsDroppedForGood());
    EXPECT_EQ(h.texture->GetImageData(), nullptr);
}

TEST(ImageFiles, EncodingRoundTrips)
{
    EnsureEngineClassesRegistered();
    RecordingTextureDevice device;
    // RGBA32, rows bottom first: the PNG's first row is the view's last.
    uint8_t rgba[2 * 2 * 4] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
    const ImageView view(kTexFormatRGBA32, 2, 2, 8, rgba);
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(EncodeImageAsPNG(view, bytes));
    Holder h;
    ASSERT_TRUE(DecodeImageFile(*h.texture, bytes.data(), bytes.size(), false, 0));
    // Decoded as ARGB32, bottom row first again.
    const uint8_t* p = h.texture->GetImageData();
    // The first pixel 10, 20, 30, 40 comes back with its alpha in front. Byte 12 starts the fourth
    // pixel, whose red is 130.
    EXPECT_EQ(p[0], 40);
    EXPECT_EQ(p[1], 10);
    EXPECT_EQ(p[12 + 1], 130);

    // RGB565 gives an RGB file; Alpha8 an RGBA one of black carrying alpha.
    uint16_t rgb565[1] = {0xF800};
    dynamic_array<uint8_t> rgbBytes;
    ASSERT_TRUE(EncodeImageAsPNG(ImageView(kTexFormatRGB565, 1, 1, 2, rgb565), rgbBytes));
    // The colour type follows 8 bytes of signature, 4 of length, 4 of chunk name, 8 of width and
    // height and 1 of bit depth, which puts it at offset 25.
    EXPECT_EQ(rgbBytes[25], PNG_COLOR_TYPE_RGB); // IHDR colour type
    uint8_t alpha[1] = {99};
    dynamic_array<uint8_t> alphaBytes;
    ASSERT_TRUE(EncodeImageAsPNG(ImageView(kTexFormatAlpha8, 1, 1, 1, alpha), alphaBytes));
    EXPECT_EQ(alphaBytes[25], PNG_COLOR_TYPE_RGB_ALPHA);
    ASSERT_TRUE(DecodeImageFile(*h.texture, alphaBytes.data(), alphaBytes.size(), false, 0));
    // Alpha 99 is kept in the first byte, and the colour that the source lacks comes back as 0.
    EXPECT_EQ(h.texture->GetImageData()[0], 99);
    EXPECT_EQ(h.texture->GetImageData()[1], 0);

    const std::string folder = MakeTestFolder();
    const std::string path = folder + "/shot.png";
    ASSERT_TRUE(WriteImageAsPNGFile(view, path));
    // The file has to be as long as the encoding made in memory from the same view.
    EXPECT_EQ(FileSizeAtPath(path), int(bytes.size()));
    // A folder that does not exist is not created; the write fails and says so through its result.
    EXPECT_FALSE(WriteImageAsPNGFile(view, folder + "/missing/shot.png"));
}
