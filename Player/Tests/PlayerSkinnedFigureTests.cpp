// The engine scene's skinned figure, read back from the frames the player
// writes: it stands where nothing else in the scene moves, so within its box
// on screen (its bounds projected by the main camera) its fur shows and its
// idle clip changes the pixels from one written frame to the next.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include "Runtime/Testing/CommandOutput.h"
#include "Runtime/Testing/FrameImage.h"
#include "Tools/DataAuthoring/AuthorCreature.h"
#include "Tools/DataAuthoring/AuthorShowcase.h"

namespace
{
struct ScreenBox
{
    int x0, y0, x1, y1;
};

// The frame pixels the figure's bounds (however the clip moves it) can cover,
// seen by the main camera (looking along +z), with a pixel's margin.
ScreenBox FigureBox()
{
    typedef ShowcaseLook L;
    const float s = EngineFigureLook::kScale, r = CreatureLook::kRadius * s, h = CreatureLook::kHeight * s;
    const float* at = EngineFigureLook::kPlace;
    const float t = std::tan(L::kFieldOfView / 2 * float(M_PI) / 180), aspect = float(L::kWidth) / L::kHeight;
    ScreenBox box = {L::kWidth, L::kHeight, 0, 0};
    for (int corner = 0; corner < 8; ++corner)
    {
        const float dx = at[0] + (corner & 1 ? r : -r) - L::kCameraPosition[0];
        const float dy = at[1] + (corner & 2 ? h : 0) - L::kCameraPosition[1];
        const float dz = at[2] + (corner & 4 ? r : -r) - L::kCameraPosition[2];
        const int x = int(std::floor((dx / dz / (t * aspect) + 1) / 2 * L::kWidth));
        const int y = int(std::floor((1 - dy / dz / t) / 2 * L::kHeight));
        box = {std::min(box.x0, x - 1), std::min(box.y0, y - 1), std::max(box.x1, x + 1), std::max(box.y1, y + 1)};
    }
    return box;
}

// The fur where the light reaches it: far redder than blue, which neither the
// floor, the background nor the point light's halo behind the figure is.
bool Fur(const uint8_t* p)
{
    return p[0] > p[1] && int(p[0]) - int(p[2]) > 90;
}
} // namespace

TEST(PlayerSkinnedFigure, TheIdleClipMovesTheFiguresOutlineBetweenFrames)
{
    namespace fs = std::filesystem;
    const fs::path work = fs::temp_directory_path() / ("rarod-figure-" + std::to_string(getpid()));
    fs::remove_all(work);
    // Frames 30 and 60: half a second apart, a quarter of the 2 s idle loop.
    const std::string command = std::string("'") + RAROD_PLAYER_EXECUTABLE + "' --data '" + RAROD_TEST_DATA_DIR +
                                "' --size " + std::to_string(ShowcaseLook::kWidth) + "x" +
                                std::to_string(ShowcaseLook::kHeight) +
                                " --clock pinned --frames 61 --frame-every 30 --output '" + work.string() + "' 2>&1";
    std::string out;
    const int status = RunCommandCapturingOutput(command, out);
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find("\nSkinned meshes: drawn in "), std::string::npos) << out;

    Frame first, second;
    ASSERT_TRUE(ReadFrame((work / "Frames" / "frame_000030.png").string(), first)) << out;
    ASSERT_TRUE(ReadFrame((work / "Frames" / "frame_000060.png").string(), second)) << out;
    ASSERT_EQ(first.width, ShowcaseLook::kWidth);
    ASSERT_EQ(first.height, ShowcaseLook::kHeight);
    const ScreenBox box = FigureBox();
    // Wholly in the frame, and a figure a user sees, not a speck.
    ASSERT_TRUE(box.x0 >= 0 && box.y0 >= 0 && box.x1 < first.width && box.y1 < first.height)
        << box.x0 << "," << box.y0 << " to " << box.x1 << "," << box.y1;
    ASSERT_GT(box.y1 - box.y0, first.height / 10);

    size_t before = 0, after = 0, moved = 0;
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x)
        {
            const uint8_t *a = first.At(x, y), *b = second.At(x, y);
            before += Fur(a) ? 1 : 0;
            after += Fur(b) ? 1 : 0;
            moved += std::abs(a[0] - b[0]) > 6 || std::abs(a[1] - b[1]) > 6 || std::abs(a[2] - b[2]) > 6 ? 1 : 0;
        }
    // The figure is there, whole, in both frames, and its clip moves it.
    ASSERT_GT(before, 250u);
    ASSERT_GT(after, 250u);
    EXPECT_GE(moved, before / 10) << moved << " of " << before;
    fs::remove_all(work);
}
