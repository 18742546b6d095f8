// The player's first lit frame: the authored level's cube under its
// directional light and ambient colour, on the camera's background colour,
// read back from the frame PNGs the player writes; on ES 2.0 and, with
// targetGlesGraphics 0, through the fixed pipeline of ES 1.1.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "Tools/DataAuthoring/AuthorLitScene.h"
#include "Runtime/Testing/CommandOutput.h"
#include "Runtime/Testing/FrameImage.h"

namespace
{
int ToByte(float value)
{
    return int(std::lround(std::fmin(1.0f, std::fmax(0.0f, value)) * 255.0f));
}

float LitNDotL()
{
    // The face looks at the camera (normal -z), the light is pitched and turned from +z.
    const float toRadians = float(M_PI) / 180.0f;
    return std::cos(LitSceneLook::kLightPitchDegrees * toRadians) * std::cos(LitSceneLook::kLightYawDegrees * toRadians);
}

void ExpectBackgroundCorner(const Frame& frame)
{
    // The camera's default background (49, 77, 121) around the cube.
    const uint8_t* corner = frame.At(2, 2);
    EXPECT_EQ(int(corner[0]), 49);
    EXPECT_EQ(int(corner[1]), 77);
    EXPECT_EQ(int(corner[2]), 121);
}
} // namespace

TEST(PlayerLitFrame, TheCubesLitFaceFollowsDiffuseAndTheBackgroundIsTheCameras)
{
    namespace fs = std::filesystem;
    const fs::path work = fs::temp_directory_path() / ("rarod-lit-" + std::to_string(getpid()));
    fs::remove_all(work);
    const std::string command = std::string("'") + RAROD_PLAYER_EXECUTABLE + "' --data '" + RAROD_TEST_DATA_DIR +
                                "' --frames 3 --frame-every 1 --output '" + work.string() + "' 2>&1";
    std::string out;
    const int status = RunCommandCapturingOutput(command, out);
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;

    Frame frame;
    ASSERT_TRUE(ReadFrame((work / "Frames" / "frame_000002.png").string(), frame)) << out;
    // Diffuse: albedo x (2 x light x N.L + ambient).
    const float nDotL = LitNDotL();
    const uint8_t* centre = frame.At(frame.width / 2, frame.height / 2);
    for (int c = 0; c < 3; ++c)
    {
        const float light = LitSceneLook::kLightColor[c] * LitSceneLook::kLightIntensity;
        const float lit = LitSceneLook::kMaterialColor[c] * (2.0f * light * nDotL + LitSceneLook::kAmbient[c]);
        EXPECT_NEAR(int(centre[c]), ToByte(lit), 2) << "channel " << c;
    }
    ExpectBackgroundCorner(frame);
    fs::remove_all(work);
}

TEST(PlayerLitFrame, WithTargetGlesGraphicsZeroTheFixedPipelineLightsTheCube)
{
    namespace fs = std::filesystem;
    const fs::path work = fs::temp_directory_path() / ("rarod-lit-es1-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "Bundle" / "Data");
    fs::copy(RAROD_MANAGED_DIR, work / "Bundle" / "Data" / "Managed", fs::copy_options::recursive);
    const std::string data = (work / "Bundle" / "Data").string();
    std::string out;
    int status = RunCommandCapturingOutput(
        std::string("'") + RAROD_AUTHOR_EXECUTABLE + "' '" + data + "' --target-gles-graphics 0 2>&1", out);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    status = RunCommandCapturingOutput(std::string("'") + RAROD_PLAYER_EXECUTABLE + "' --data '" + data +
                                           "' --frames 3 --frame-every 1 --output '" + (work / "Output").string() +
                                           "' 2>&1",
                                       out);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    // No error or warning line (the driver's extension list, which names
    // "GL_KHR_no_error" and "GL_OES_texture_mirrored_repeat", aside).
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.find("GL_KHR_") == std::string::npos && line.find("GL_OES_") == std::string::npos)
        {
            EXPECT_TRUE(line.find("rror") == std::string::npos && line.find("arning") == std::string::npos) << line;
        }

    Frame frame;
    ASSERT_TRUE(ReadFrame((work / "Output" / "Frames" / "frame_000002.png").string(), frame)) << out;
    // The vertex pass: primary = albedo x (ambient / 2 + light x N.L), clamped
    // to 1, doubled by the texture stage (the texture is white).
    const float nDotL = LitNDotL();
    const uint8_t* centre = frame.At(frame.width / 2, frame.height / 2);
    for (int c = 0; c < 3; ++c)
    {
        const float light = LitSceneLook::kLightColor[c] * LitSceneLook::kLightIntensity;
        const float primary =
            std::fmin(1.0f, LitSceneLook::kMaterialColor[c] * (0.5f * LitSceneLook::kAmbient[c] + light * nDotL));
        EXPECT_NEAR(int(centre[c]), ToByte(2.0f * primary), 2) << "channel " << c;
    }
    ExpectBackgroundCorner(frame);
    fs::remove_all(work);
}
