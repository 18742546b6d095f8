// The tracker module's camera frame reader (the engine's checked reader) and
// its own grey PNG reader against OpenCV's image reader, which they stand in
// for: the same pixels, or no answer at all.
#include <gtest/gtest.h>
#include <dirent.h>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>
#include "Classes/WebCam/CaptureModule/CaptureFrameFile.h"
#include "Kits/Trak/Vision/Module/TrakMedia.h"

namespace
{
// Holds two readers to OpenCV's pixels, byte for byte. ReadCameraFrameFile gets sampled recording
// frames and pictures encoded here and written to the test folder, and SameAsImageReader compares
// its BGRA result with imread's. TrakDecodeGrayPng works on bytes in memory and is compared with
// imdecode's grey picture. Input that a reader must turn down has to give an empty picture with a
// reason, or false from the grey reader. The helpers above the cases list, read, write and compare
// files and share no state.
std::vector<std::string> JpegFiles(const std::string& folder)
{
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (const dirent* entry = readdir(dir))
        {
            const std::string name = entry->d_name;
            // The length test comes first because size() - 4 would wrap around for a shorter name;
            // it also drops a file named just ".jpg".
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0)
                files.push_back(folder + "/" + name);
        }
        closedir(dir);
    }
    // readdir gives names in no defined order, so without the sort the sampled frames could differ
    // between machines.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector rather than an error, so the caller has
    // to check for that.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before a reader opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool Same(const cv::Mat& a, const cv::Mat& b)
{
    // Size and type are compared first because cv::norm raises an error on pictures that differ in
    // either. A largest difference of 0 then means that all pixels are equal.
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// A camera frame as the readers keep it (BGRA straight from the decoder) is
// the image reader's BGR with an opaque alpha, and its grey is that BGR's.
::testing::AssertionResult SameAsImageReader(const cv::Mat& ours, const std::string& path)
{
    // imread gives an empty picture for a file it cannot decode, and cvtColor raises an error on
    // that, so the path must be one OpenCV reads.
    const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    cv::Mat expected, grey, expectedGrey;
    cv::cvtColor(bgr, expected, cv::COLOR_BGR2BGRA);
    if (!Same(ours, expected))
        return ::testing::AssertionFailure() << "other pixels than the image reader's";
    cv::cvtColor(ours, grey, cv::COLOR_BGRA2GRAY);
    cv::cvtColor(bgr, expectedGrey, cv::COLOR_BGR2GRAY);
    if (!Same(grey, expectedGrey))
        return ::testing::AssertionFailure() << "another grey than the image reader's";
    return ::testing::AssertionSuccess();
}
} // namespace

TEST(TrakImageReaders, RecordingFramesDecodeAsTheImageReaderDecodesThem)
{
    int compared = 0;
    for (const char* folder : {RAROD_TRAK_RECORDING_DIR, RAROD_TRAK_TRIAL_DIR})
    {
        const std::vector<std::string> files = JpegFiles(folder);
        ASSERT_FALSE(files.empty()) << folder;
        // Every 23rd file keeps the run short: a folder of 300 frames gives 14 comparisons,
        // indices 0 to 299.
        for (size_t i = 0; i < files.size(); i += 23)
        {
            std::string why;
            const cv::Mat ours = ReadCameraFrameFile(files[i], why);
            ASSERT_FALSE(ours.empty()) << files[i] << ": " << why;
            EXPECT_TRUE(SameAsImageReader(ours, files[i])) << files[i];
            ++compared;
        }
    }
    // Guards against folders that have shrunk to a few files, where the loop would pass having
    // compared next to nothing.
    EXPECT_GT(compared, 20);
}

TEST(TrakImageReaders, PicturesDecodeToTheImageReadersGrey)
{
    std::vector<uint8_t> marker = FileBytes(RAROD_TEST_DATA_DIR "/Raw/RarodMarker.png");
    cv::Mat gradient(37, 61, CV_8U);
    // The values run past a byte and wrap: the last pixel is 60 * 4 + 36 = 276, stored as 20.
    // Neighbours therefore differ both along rows and down columns, and a shifted or swapped pixel
    // shows.
    for (int y = 0; y < gradient.rows; ++y)
        for (int x = 0; x < gradient.cols; ++x)
            gradient.at<uint8_t>(y, x) = uint8_t(x * 4 + y);
    cv::Mat colours(29, 41, CV_8UC3);
    // Random colours put the weighting and rounding of the colour to grey conversion to the test,
    // which a grey picture would not.
    cv::randu(colours, 0, 256);
    std::vector<uint8_t> grey, colour;
    ASSERT_TRUE(cv::imencode(".png", gradient, grey));
    ASSERT_TRUE(cv::imencode(".png", colours, colour));
    for (std::vector<uint8_t>* png : {&marker, &grey, &colour})
    {
        ASSERT_FALSE(png->empty());
        cv::Mat ours;
        ASSERT_TRUE(TrakDecodeGrayPng(png->data(), png->size(), ours));
        EXPECT_TRUE(Same(ours, cv::imdecode(*png, cv::IMREAD_GRAYSCALE)));
    }
}

// Camera frames are read by their bytes, whatever their names; what is cut,
// empty or missing gives no picture and says why.
TEST(TrakImageReaders, CameraFramesAreReadByTheirBytesOrNamedWithTheReason)
{
    const std::string folder = testing::TempDir();
    cv::Mat picture(48, 64, CV_8UC3, cv::Scalar(40, 120, 200));
    std::vector<uint8_t> jpeg, greyJpeg;
    ASSERT_TRUE(cv::imencode(".jpg", picture, jpeg));
    ASSERT_TRUE(cv::imencode(".jpg", cv::Mat(16, 16, CV_8U, cv::Scalar(90)), greyJpeg));
    std::vector<uint8_t> alphaPng, greyPng, bilevelPng;
    cv::Mat translucent(20, 30, CV_8UC4);
    cv::randu(translucent, 0, 256);
    ASSERT_TRUE(cv::imencode(".png", translucent, alphaPng));
    ASSERT_TRUE(cv::imencode(".png", cv::Mat(12, 9, CV_8U, cv::Scalar(77)), greyPng));
    cv::Mat checks(10, 14, CV_8U);
    for (int y = 0; y < checks.rows; ++y)
        for (int x = 0; x < checks.cols; ++x)
            checks.at<uint8_t>(y, x) = (x + y) % 2 ? 255 : 0;
    // One bit per pixel has to be widened to 0 or 255, and 14 columns leave the second byte of
    // each row partly unused.
    ASSERT_TRUE(cv::imencode(".png", checks, bilevelPng, {cv::IMWRITE_PNG_BILEVEL, 1}));
    std::vector<uint8_t> exif = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 'i', 'f', 0, 0};
    // The Exif segment goes in right after the start marker, so the first two bytes of the JPEG,
    // the same marker, are skipped. Its length of 8 counts the two length bytes and the six of the
    // identifier; no orientation follows.
    exif.insert(exif.end(), jpeg.begin() + 2, jpeg.end());
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* why; // empty: decodes as the image reader decodes it
    } cases[] = {
        {"whole.jpg", jpeg, ""},
        {"whole.png.jpeg.bmp", jpeg, ""},
        {"turned.jpg", exif, ""},
        {"grey.jpg", greyJpeg, ""},
        {"alpha.png", alphaPng, ""},
        {"grey.png", greyPng, ""},
        {"bilevel.png", bilevelPng, ""},
        {"cut.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2)), "Premature end of JPEG file"},
        {"empty.jpg", {}, "not a JPEG or PNG file"},
    };
    for (const auto& c : cases)
    {
        WriteBytes(folder + "/" + c.name, c.bytes);
        std::string why;
        const cv::Mat ours = ReadCameraFrameFile(folder + "/" + c.name, why);
        // The reason has to stay empty on success, so a reader that decodes but still complains
        // fails here too.
        EXPECT_EQ(why, c.why) << c.name;
        if (*c.why == 0)
            EXPECT_TRUE(SameAsImageReader(ours, folder + "/" + c.name)) << c.name;
        else
            EXPECT_TRUE(ours.empty()) << c.name;
    }
    std::string why;
    EXPECT_TRUE(ReadCameraFrameFile(folder + "/missing.jpg", why).empty());
    EXPECT_EQ(why, "it cannot be opened");
}

// What the grey reader does not read exactly as the image reader does is left to it.
TEST(TrakImageReaders, WhatTheGreyReaderDoesNotReadIsLeftToTheImageReader)
{
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", cv::Mat(48, 64, CV_8UC3, cv::Scalar(40, 120, 200)), jpeg));
    cv::Mat ours;
    std::vector<uint8_t> alpha, wide;
    ASSERT_TRUE(cv::imencode(".png", cv::Mat(8, 8, CV_8UC4, cv::Scalar(1, 2, 3, 4)), alpha));
    ASSERT_TRUE(cv::imencode(".png", cv::Mat(8, 8, CV_16U, cv::Scalar(900)), wide));
    EXPECT_FALSE(TrakDecodeGrayPng(alpha.data(), alpha.size(), ours)) << "alpha";
    EXPECT_FALSE(TrakDecodeGrayPng(wide.data(), wide.size(), ours)) << "16 bits";
    EXPECT_FALSE(TrakDecodeGrayPng(jpeg.data(), jpeg.size(), ours)) << "no PNG";
    std::vector<uint8_t> grey;
    ASSERT_TRUE(cv::imencode(".png", cv::Mat(30, 30, CV_8U, cv::Scalar(7)), grey));
    // The first half keeps a valid signature and header, so the refusal has to come from the
    // missing picture data. The four bytes below do not even fill the 8-byte signature.
    EXPECT_FALSE(TrakDecodeGrayPng(grey.data(), grey.size() / 2, ours)) << "truncated";
    EXPECT_FALSE(TrakDecodeGrayPng(grey.data(), 4, ours));
}
