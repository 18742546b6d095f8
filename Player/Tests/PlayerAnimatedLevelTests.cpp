// The player on a level with animated objects: after every frame the hands
// and roots stand where the straight-line clips put them at the frame's time,
// worked out here in double precision, for loop, ping-pong and once.
#include <gtest/gtest.h>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include "Runtime/Testing/CommandOutput.h"
#include "Tools/DataAuthoring/AuthorAnimation.h"

namespace
{
// The clip's time at the frame's time by wrap mode.
double Wrapped(int kind, double t)
{
    // Gives the time within the clip, from 0 to its length L. The kinds are numbered in the order
    // the probe prints them: 0 loop, 1 ping-pong, 2 once.
    const double length = AnimatedLevelLook::kClipLength;
    if (kind == 0)
        return std::fmod(t, length);
    // A triangle wave of period 2L. At t = 1.5L the remainder is 1.5L, its distance from L is 0.5L
    // and the result 0.5L, on the way back; at 2.25L the remainder 0.25L lies 0.75L from L and
    // gives 0.25L, forward again.
    if (kind == 1)
        return length - std::fabs(std::fmod(t, 2 * length) - length);
    return std::min(t, length);
}
} // namespace

TEST(PlayerAnimatedLevel, ObjectsFollowTheirClipsFrameByFrame)
{
    namespace fs = std::filesystem;
    // The process id keeps runs at the same time apart; the folder is cleared first, since an
    // earlier run with the same id may have left one.
    const fs::path work = fs::temp_directory_path() / ("rarod-animated-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "Bundle" / "Data");
    fs::copy(RAROD_MANAGED_DIR, work / "Bundle" / "Data" / "Managed", fs::copy_options::recursive);
    std::string out;
    const std::string data = (work / "Bundle" / "Data").string();
    // The authoring tool writes the level into the bundle's data folder and the player then runs
    // it, each as its own process. Stderr is joined to stdout so that errors can be searched for
    // too.
    int status = RunCommandCapturingOutput(std::string("'") + RAROD_AUTHOR_EXECUTABLE + "' '" + data +
                                               "' --animated-objects --script PlayerLifecycleProbes.dll:AnimatedObjectsProbe 2>&1",
                                           out);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    status = RunCommandCapturingOutput(std::string("'") + RAROD_PLAYER_EXECUTABLE + "' --data '" + data +
                                           "' --frames 150 --output '" + (work / "Output").string() + "' 2>&1",
                                       out);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;

    // Degrees times pi over 360 is half the angle in radians, as a quaternion needs. A turn of 90
    // degrees would give pi/4, so y and w would both end at about 0.7071.
    const double half = AnimatedLevelLook::kTurnDegrees * M_PI / 360.0;
    const double endY = std::sin(half), endW = std::cos(half);
    std::istringstream lines(out);
    std::string line;
    int frames = 0;
    double lastTime = 0.0;
    while (std::getline(lines, line))
    {
        // The player's other output is mixed in with the probe's, so only lines with this prefix
        // count as frames.
        const std::string prefix = "AnimatedObjectsProbe: ";
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::istringstream fields(line.substr(prefix.size()));
        double t = 0.0;
        fields >> t;
        lastTime = t;
        // After the time, a line holds three groups of name, x, y, qy, qw and playing. A short or
        // malformed line stops the test at the fail check.
        for (int kind = 0; kind < 3; ++kind)
        {
            std::string name, playing;
            double x = 0, y = 0, qy = 0, qw = 0;
            fields >> name >> x >> y >> qy >> qw >> playing;
            ASSERT_FALSE(fields.fail()) << line;
            const double u = Wrapped(kind, t) / AnimatedLevelLook::kClipLength;
            EXPECT_NEAR(x, AnimatedLevelLook::kHandEnd[0] * u, 1e-4) << line;
            EXPECT_NEAR(y, AnimatedLevelLook::kHandEnd[1] * u, 1e-4) << line;
            // The rotation is blended component by component from no turn (y 0, w 1) to the end
            // and then scaled back to length 1. For a turn of 90 degrees at u = 0.5 that is 0.3536
            // and 0.8536, length 0.9239, so qy 0.3827 and qw 0.9239.
            const double ry = endY * u, rw = 1.0 + (endW - 1.0) * u;
            const double length = std::sqrt(ry * ry + rw * rw);
            EXPECT_NEAR(qy, ry / length, 1e-4) << line;
            EXPECT_NEAR(qw, rw / length, 1e-4) << line;
            // The 0.05 s leaves room around the clip's end, where the flag is not checked; nor is
            // it checked for the once clip before that.
            if (kind == 2 && t > AnimatedLevelLook::kClipLength + 0.05)
            {
                EXPECT_EQ(playing, "False") << "a once clip ends disabled: " << line;
            }
            else if (kind < 2)
            {
                EXPECT_EQ(playing, "True") << line;
            }
        }
        ++frames;
    }
    // Without this the test would pass on output with no probe lines at all. 150 frames were asked
    // for.
    EXPECT_GT(frames, 100) << out;
    // An exit code of 0 does not rule out errors that were only logged, so the text is searched as
    // well.
    for (const char* unexpected : {"Exception", "cant resolve internal call", "Error", "must be marked as Legacy"})
        EXPECT_EQ(out.find(unexpected), std::string::npos) << unexpected << "\n" << out;
    EXPECT_GT(lastTime, 2 * AnimatedLevelLook::kClipLength) << "past a ping-pong turn and the once clip's end";
    fs::remove_all(work);
}
