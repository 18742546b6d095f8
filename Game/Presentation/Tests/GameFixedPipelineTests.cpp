// The sample game on the camera recording with the fixed pipeline: its data
// authored for the ES 1.1 device plays the sample's touches to the game-over
// screen as the ES 2.0 data does, frame for frame, and prints no error, with
// every GL call checked as a debug build checks it. Both runs also take a
// census of one frame's GL calls: every call the driver saw came through the
// GL call layer. The two runs are played by their own tests
// (SampleCameraRuns, GameCameraSampleTests.cpp).
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>
#include "Game/Presentation/Tests/GameRunSupport.h"
#include "Runtime/Testing/FrameImage.h"

namespace
{
namespace fs = std::filesystem;

constexpr int kFrames = gamerun::kCameraSampleFrames, kFrameEvery = gamerun::kCameraSampleFrameEvery;
constexpr int kCensusFrame = gamerun::kCameraSampleCensusFrame;

void ExpectCleanRun(const std::string& out, const char* device)
{
    EXPECT_EQ(gamerun::UnexpectedReports(out, {"GuiStyleCatalog: ", "Hits so far: ", "Reporting achievement ",
                                               "Game over: ", "GameOverScreen: ", "Best score reported: ",
                                               "The kit reports "}),
              std::vector<std::string>())
        << device;
    EXPECT_EQ(out.find("OpenGLES error"), std::string::npos) << device << "\n" << out;
    // All ten flicks are thrown and the game ends.
    const std::regex gameOver("\nGame: final score [0-9]+, best score [0-9]+ \\(1 game finished\\)\n");
    EXPECT_TRUE(std::regex_search(out, gameOver))
        << device << "\n" << out;
    // Every call the driver saw in the census frame came through the layer.
    std::smatch m;
    const std::regex census("GL census of frame " + std::to_string(kCensusFrame) +
                            ": ([0-9]+) calls through the call layer, ([0-9]+) at the driver");
    ASSERT_TRUE(std::regex_search(out, m, census))
        << device << "\n" << out;
    EXPECT_GT(std::stoll(m[1]), 100) << device;
    EXPECT_EQ(m[1], m[2]) << device;
    EXPECT_EQ(out.find("GL census: "), std::string::npos) << device << "\n" << out;
}

// The share of pixels any of whose channels differ by more than 8 levels.
double DifferingShare(const Frame& a, const Frame& b)
{
    if (a.width != b.width || a.height != b.height)
        return 1.0;
    size_t differing = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4)
    {
        bool differs = false;
        for (size_t c = 0; c < 3; ++c)
            differs = differs || std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) > 8;
        differing += differs ? 1 : 0;
    }
    return double(differing) / double(a.rgba.size() / 4);
}
} // namespace

TEST(SampleFixedPipelineGame, PlaysToTheGameOverScreenAsTheProgrammablePipelineDoesFrameForFrame)
{
    const fs::path es11Run = gamerun::SharedRunFolder("camera-sample-es11");
    const fs::path es20Run = gamerun::SharedRunFolder("camera-sample-es20");
    std::string es11, es20;
    ASSERT_TRUE(gamerun::ReadSharedRun(es11Run, es11)) << es11;
    ASSERT_TRUE(gamerun::ReadSharedRun(es20Run, es20)) << es20;
    ASSERT_NE(es11.find("Creating OpenGLES1.x graphics device"), std::string::npos) << es11;
    ASSERT_NE(es20.find("Creating OpenGLES2.0 graphics device"), std::string::npos) << es20;
    ExpectCleanRun(es11, "ES 1.1");
    ExpectCleanRun(es20, "ES 2.0");
    // The same game: the same score.
    const std::regex score("Game: final score [0-9]+, best score [0-9]+");
    std::smatch s11, s20;
    ASSERT_TRUE(std::regex_search(es11, s11, score));
    ASSERT_TRUE(std::regex_search(es20, s20, score));
    EXPECT_EQ(s11.str(), s20.str());

    int compared = 0;
    double worst = 0;
    std::string worstFrame;
    for (const fs::directory_entry& entry : fs::directory_iterator(es20Run / "Output" / "Frames"))
    {
        const std::string name = entry.path().filename().string();
        Frame programmable, fixed;
        ASSERT_TRUE(ReadFrame(entry.path().string(), programmable)) << name;
        ASSERT_TRUE(ReadFrame((es11Run / "Output" / "Frames" / name).string(), fixed)) << name;
        const double share = DifferingShare(programmable, fixed);
        EXPECT_LE(share, 0.02) << name;
        if (share >= worst)
            worst = share, worstFrame = name;
        ++compared;
    }
    EXPECT_EQ(compared, kFrames / kFrameEvery + 1);
    std::printf("Fixed against programmable pipeline: %d frames, at most %.2f %% of pixels differ by more than 8 "
                "levels (%s)\n",
                compared, 100.0 * worst, worstFrame.c_str());
}
