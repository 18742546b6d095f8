// The engine scene's skinned figure, read back from the frames the player
// writes: its idle clip moves its bones, so its outline on the camera's
// plain background changes from one written frame to the next.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "Runtime/Testing/CommandOutput.h"
#include "Runtime/Testing/FrameImage.h"

namespace
{
// The pixels of the frame's left part (the figure stands left of the cube)
// that are not the camera's background colour (49, 77, 121).
std::vector<bool> Outline(const Frame& frame, size_t& count)
{
    std::vector<bool> mask(size_t(frame.width) * size_t(frame.height), false);
    count = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width * 2 / 5; ++x)
        {
            const uint8_t* p = frame.At(x, y);
            const bool figure = std::abs(p[0] - 49) > 6 || std::abs(p[1] - 77) > 6 || std::abs(p[2] - 121) > 6;
            mask[size_t(y) * size_t(frame.width) + size_t(x)] = figure;
            count += figure ? 1 : 0;
        }
    return mask;
}
} // namespace

TEST(PlayerSkinnedFigure, TheIdleClipMovesTheFiguresOutlineBetweenFrames)
{
    namespace fs = std::filesystem;
    const fs::path work = fs::temp_directory_path() / ("rarod-figure-" + std::to_string(getpid()));
    fs::remove_all(work);
    // Frames 30 and 60: half a second apart, a quarter of the 2 s idle loop.
    const std::string command = std::string("'") + RAROD_PLAYER_EXECUTABLE + "' --data '" + RAROD_TEST_DATA_DIR +
                                "' --clock pinned --frames 61 --frame-every 30 --output '" + work.string() + "' 2>&1";
    std::string out;
    const int status = RunCommandCapturingOutput(command, out);
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("\nSkinned meshes: drawn in "), std::string::npos) << out;

    Frame first, second;
    ASSERT_TRUE(ReadFrame((work / "Frames" / "frame_000030.png").string(), first)) << out;
    ASSERT_TRUE(ReadFrame((work / "Frames" / "frame_000060.png").string(), second)) << out;
    size_t before = 0, after = 0;
    const std::vector<bool> a = Outline(first, before), b = Outline(second, after);
    // The figure is there, whole, in both frames.
    ASSERT_GT(before, 400u);
    ASSERT_GT(after, 400u);
    size_t moved = 0;
    for (size_t i = 0; i < a.size(); ++i)
        moved += a[i] != b[i] ? 1 : 0;
    EXPECT_GE(moved, before / 25) << moved << " of " << before;
    fs::remove_all(work);
}
