#pragma once
// Camera recordings with one hostile frame, for the tests of both camera
// readers (the capture module and the tracker's vision module).
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <gtest/gtest.h>
#include <vector>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include "Runtime/Images/Tests/ImageFileFixtures.h"

namespace camerafixture
{
// What no camera frame reader takes: the image readers' header bombs, frames
// far beyond the camera budget and frames cut short or corrupt.
inline std::vector<imagefixture::Bomb> HostileFrames()
{
    std::vector<imagefixture::Bomb> frames = imagefixture::HeaderBombs();
    frames.push_back({"progressive JPEG 16000 x 16000", imagefixture::ProgressiveJpegClaiming(16000, 16000)});
    frames.push_back({"progressive JPEG 60000 x 60000", imagefixture::ProgressiveJpegClaiming(60000, 60000)});
    frames.push_back({"PNG 12000 x 12000", imagefixture::PngClaiming(12000, 12000)});
    frames.push_back({"JPEG cut short", imagefixture::TruncatedJpeg()});
    frames.push_back({"PNG 1280 x 720 of empty deflate blocks", imagefixture::PngOfEmptyDeflateBlocks(1280, 720, 8 << 10)});
    return frames;
}

// The file of frame n of a recording written by WriteRecording.
inline std::string RecordingFrame(const std::string& folder, int n)
{
    char name[32];
    std::snprintf(name, sizeof(name), "/frame%02d.png", n);
    return folder + name;
}

// A recording of ten 64 x 48 frames (frame n all blue n * 10), frame 5 the
// given bytes; its pattern.
inline std::string WriteRecording(const std::string& folder, const std::vector<uint8_t>& frame5)
{
    for (int n = 0; n < 10; ++n)
    {
        if (n == 5)
            std::ofstream(RecordingFrame(folder, n), std::ios::binary)
                .write(reinterpret_cast<const char*>(frame5.data()), std::streamsize(frame5.size()));
        else
            cv::imwrite(RecordingFrame(folder, n), cv::Mat(48, 64, CV_8UC3, cv::Scalar(n * 10, 100, 50)));
    }
    return folder + "/frame%02d.png";
}
// What the process writes to standard error from construction to Stop.
class StderrCapture
{
public:
    explicit StderrCapture(const std::string& file) : m_File(file)
    {
        std::fflush(stderr);
        m_Saved = ::dup(2);
        const int sink = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(sink, 2);
        ::close(sink);
    }
    ~StderrCapture() { Stop(); }
    std::string Stop()
    {
        if (m_Saved >= 0)
        {
            std::fflush(stderr);
            ::dup2(m_Saved, 2);
            ::close(m_Saved);
            m_Saved = -1;
        }
        std::ifstream in(m_File);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

private:
    std::string m_File;
    int m_Saved = -1;
};

inline size_t CountOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}
// Ten reads of a recording written by WriteRecording, opened by the caller:
// `readBlue(blue)` reads a frame and gives its first blue byte. Frame 5 is
// skipped, named once on standard error and costs no memory.
template <class ReadBlue>
void ExpectFrame5Skipped(const std::string& name, const std::string& folder, ReadBlue readBlue)
{
    StderrCapture capture(folder + "/stderr.txt");
    std::vector<int> shown;
    const size_t growth = imagefixture::PeakResidentGrowth([&] {
        for (int i = 0; i < 10; ++i)
        {
            int blue = 0;
            if (readBlue(blue))
                shown.push_back(blue / 10);
        }
    });
    const std::string reports = capture.Stop();
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 6, 7, 8, 9, 0})) << name;
    EXPECT_EQ(CountOf(reports, "the camera frame '" + RecordingFrame(folder, 5) + "' cannot be read ("), 1u)
        << name << ": " << reports;
    EXPECT_LT(growth, size_t(10) << 20) << name;
}
} // namespace camerafixture
