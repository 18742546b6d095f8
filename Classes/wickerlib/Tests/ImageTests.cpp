/*
 * Checks the picture helpers, which keep pixels as premultiplied bytes in the order alpha, red,
 * green, blue. One group blends a picture with a mask and a background colour and compares the
 * result with integer arithmetic worked out in the test. The others send pixels through raw bytes
 * and back, and decode PNG and JPEG data under a size budget. Bad input has two outcomes: the mask
 * function throws, while the byte and file functions return null.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <stdexcept>
#include "Classes/wickerlib/support/QZImage.h"
#include "Runtime/Images/ImageFiles.h"
#include "Runtime/Images/Tests/ImageFileFixtures.h"
#include "Runtime/Images/TextureFormat.h"

namespace
{
// A premultiplied ARGB image with the same colour everywhere.
QZImage Solid(int width, int height, uint8_t a, uint8_t r, uint8_t g, uint8_t b)
{
    QZImage image;
    image.width = width;
    image.height = height;
    // Rows follow each other without padding, four bytes a pixel: 3 by 2 pixels make 24 bytes.
    for (int i = 0; i < width * height; ++i)
        image.pixels.insert(image.pixels.end(), {a, r, g, b});
    return image;
}
} // namespace

TEST(WickerlibImages, MasksCombineAsAlphaOverTheBackground)
{
    const QZImage source = Solid(3, 2, 255, 200, 100, 10);
    // Two components stand for a grey level and its alpha.
    const QZColor grey{{0.5f, 1.0f}};
    // Red 255 everywhere: opaque and equal to the source.
    const QZImage full = Solid(3, 2, 255, 255, 0, 0);
    // The three masks differ only in red, their own alpha being 255 each time, so the alpha of the
    // result can come only from the red channel.
    QZImageRef opaque = qz_combineWithAlphaImage(source, &full, &grey);
    ASSERT_NE(opaque, nullptr);
    EXPECT_EQ(opaque->pixels, source.pixels);
    // Red 0 everywhere: fully transparent.
    const QZImage clear = Solid(3, 2, 255, 0, 0, 0);
    QZImageRef transparent = qz_combineWithAlphaImage(source, &clear, &grey);
    ASSERT_NE(transparent, nullptr);
    for (uint8_t byte : transparent->pixels)
        EXPECT_EQ(byte, 0);
    // Red 128 over grey 127: c' = bg + (c - bg) * 255 / a, then a * c' / 255.
    const QZImage half = Solid(3, 2, 255, 128, 0, 0);
    QZImageRef blended = qz_combineWithAlphaImage(source, &half, &grey);
    ASSERT_NE(blended, nullptr);
    // Half grey is 0.5 * 255 = 127.5, cut to 127.
    const int bg = 127;
    // For red 200 the steps give 73 * 255 / 128 = 145, 127 + 145 = 272 and 128 * 272 / 255 = 136.
    const int expectedRed = (128 * (bg + ((200 - bg) * 255) / 128)) / 255;
    // For blue 10 the difference is -117 * 255 / 128 = -233, and 127 - 233 is below zero. It is
    // held at 0, since a negative value would wrap around when stored in a byte.
    const int expectedBlue = (128 * std::max(0, bg + ((10 - bg) * 255) / 128)) / 255;
    EXPECT_EQ(blended->pixels[0], 128);
    EXPECT_EQ(blended->pixels[1], uint8_t(expectedRed));
    EXPECT_EQ(blended->pixels[3], uint8_t(expectedBlue));
}

TEST(WickerlibImages, MissingArgumentsAndFailures)
{
    const QZImage source = Solid(2, 2, 255, 1, 2, 3);
    const QZImage other = Solid(3, 2, 255, 1, 2, 3);
    const QZColor colour{{0, 0, 0, 1}};
    // Each case breaks one requirement and meets the others, so the message shows which check
    // refused it.
    struct Case
    {
        const QZImage* mask;
        const QZColor* colour;
        const char* message;
    } cases[] = {{nullptr, &colour, "alphaImage may not be nil"},
                 {&source, nullptr, "backgroundColor may not be nil"},
                 {&other, &colour, "Source and alpha images must have equal dimensions"}};
    for (const Case& c : cases)
    {
        try
        {
            qz_combineWithAlphaImage(source, c.mask, c.colour);
            // Reached only when the call did not throw.
            ADD_FAILURE() << "no exception for " << c.message;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    QZImage empty;
    EXPECT_EQ(qz_createBytesFromImage(&empty), nullptr);
    // A size no context can have, then missing pixels: each failure says which.
    testing::internal::CaptureStdout();
    const uint8_t pixel[4] = {};
    // A zero width fails at the first step, the context. Null pixels with a valid size get past it
    // and fail at the image.
    EXPECT_EQ(qz_imageWithBytes(pixel, 0, 2), nullptr);
    EXPECT_EQ(qz_imageWithBytes(nullptr, 2, 2), nullptr);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("Could not create context\n"), std::string::npos) << said;
    EXPECT_NE(said.find("Could not create image\n"), std::string::npos) << said;

    // Width and height are truncated; the bytes round-trip.
    QZImage fractional = Solid(2, 2, 255, 9, 8, 7);
    // The pixels still hold 2 by 2 by 4 = 16 bytes, which fits only if 2.7 is cut to 2 and not
    // rounded to 3.
    fractional.width = 2.7;
    uint8_t* bytes = qz_createBytesFromImage(&fractional);
    ASSERT_NE(bytes, nullptr);
    QZImageRef back = qz_imageWithBytes(bytes, 2.7, 2);
    // The caller owns the block and frees it with free. The image is compared afterwards, so it
    // must hold its own copy of the bytes.
    std::free(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pixels, Solid(2, 2, 255, 9, 8, 7).pixels);
}

TEST(WickerlibImages, FileBytesDecodeAsPremultipliedArgb)
{
    uint8_t rgba[2 * 1 * 4] = {255, 0, 0, 255, 0, 255, 0, 128};
    // The row length is 8 bytes: two pixels of four.
    ImageView view(kTexFormatRGBA32, 2, 1, 8, rgba);
    dynamic_array<uint8_t> png;
    ASSERT_TRUE(EncodeImageAsPNG(view, png));
    QZImageRef image = QZImageFromFileBytes(png.data(), png.size(), kPictureImageBudget);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 2);
    // The second pixel is green 255 at alpha 128. Premultiplied, green becomes 255 * 128 / 255 =
    // 128, and alpha moves to the front.
    EXPECT_EQ(image->pixels, (std::vector<uint8_t>{255, 255, 0, 0, 128, 0, 128, 0}));
    const uint8_t text[] = "not an image at all";
    EXPECT_EQ(QZImageFromFileBytes(text, sizeof(text), kPictureImageBudget), nullptr);
    EXPECT_EQ(QZImageFromFileBytes(png.data(), png.size() / 2, kPictureImageBudget), nullptr);
    // Just the first markers of a JPEG, enough to be recognized as one but with no picture behind
    // them.
    const uint8_t jpegStart[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16};
    EXPECT_EQ(QZImageFromFileBytes(jpegStart, sizeof(jpegStart), kPictureImageBudget), nullptr);
}

// The banners' decoder refuses the same headers as the textures' before
// allocating, and a file that ends early.
TEST(WickerlibImages, HeaderBombsAndCutFilesAreNoImages)
{
    for (const imagefixture::Bomb& bomb : imagefixture::HeaderBombs())
    {
        QZImageRef image;
        // The peak memory is measured around the decoding alone. A decoder that allocated by the
        // size in the header before checking it would pass the 10 MB allowed below.
        const size_t growth = imagefixture::PeakResidentGrowth(
            [&] { image = QZImageFromFileBytes(bomb.bytes.data(), bomb.bytes.size(), kPictureImageBudget); });
        EXPECT_EQ(image, nullptr) << bomb.name;
        EXPECT_LT(growth, size_t(10) << 20) << bomb.name;
    }
    const std::vector<uint8_t> cut = imagefixture::TruncatedJpeg();
    EXPECT_EQ(QZImageFromFileBytes(cut.data(), cut.size(), kPictureImageBudget), nullptr);
    // A complete JPEG must still decode, which shows that the refusals above do not come from JPEG
    // support being absent.
    const std::vector<uint8_t> whole = imagefixture::MakeColourJpeg(64, 64, true);
    QZImageRef image = QZImageFromFileBytes(whole.data(), whole.size(), kPictureImageBudget);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 64);
}
