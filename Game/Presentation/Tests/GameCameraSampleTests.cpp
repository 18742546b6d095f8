// `make run`: the sample game's touches with the authored camera recording
// as the camera, so the real tracker follows the printed marker through the
// game. The run is checked against the recording's ground truth: when the
// marker is found and lost, where the creature stands in the frames, how
// the sun shades it and how its idle clip moves its outline.
//
// The game's three long runs on the recording are tests of their own
// (SampleCameraRuns), which ctest runs side by side before the checks that
// read them: the player's (`make run`), and the census player's on the
// ES 2.0 data and on the data authored for the ES 1.1 device, every GL call
// checked (GameFixedPipelineTests.cpp compares those two).
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include "Game/Presentation/Tests/GameRunSupport.h"
#include "Game/Presentation/Tests/SplashFrames.h"
#include "Runtime/Testing/FrameImage.h"
#include "Tools/DataAuthoring/AuthorEffects.h"

namespace
{
namespace fs = std::filesystem;

constexpr int kFrames = gamerun::kCameraSampleFrames, kFrameEvery = gamerun::kCameraSampleFrameEvery;
constexpr int kScreenWidth = 640, kScreenHeight = 960;
constexpr int kCameraWidth = 640, kCameraHeight = 480;
constexpr double kPi = 3.14159265358979323846;

struct Truth
{
    bool inView = false, full = false;
    double p[3] = {};
    double q[4] = {0, 0, 0, 1};
};

std::vector<Truth> ReadTruth()
{
    std::vector<Truth> truth;
    std::istringstream lines(gamerun::ReadFile(fs::path(RAROD_SAMPLE_RECORDING_DIR) / "groundtruth.txt"));
    for (std::string line; std::getline(lines, line);)
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in(line);
        int frame, inView, full;
        Truth t;
        in >> frame >> inView >> full >> t.p[0] >> t.p[1] >> t.p[2] >> t.q[0] >> t.q[1] >> t.q[2] >> t.q[3];
        t.inView = inView != 0, t.full = full != 0;
        truth.push_back(t);
    }
    return truth;
}

std::vector<int> Numbers(const std::string& list)
{
    std::vector<int> numbers;
    std::istringstream in(list);
    for (std::string n; std::getline(in, n, ',');)
        numbers.push_back(std::stoi(n));
    return numbers;
}

// A point of the world, where the marker lies on the ground at the origin
// with its picture's top away from the player, as the recording's camera
// sensor sees it: pixels (x right, y down the camera frame), false behind it.
bool Project(const Truth& t, double x, double y, double z, double out[2])
{
    // The tracker's target axes: x along the picture, y up it, z into it.
    const double v[3] = {x, z, -y};
    const double qx = t.q[0], qy = t.q[1], qz = t.q[2], qw = t.q[3];
    const double r[3][3] = {{1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy - qz * qw), 2 * (qx * qz + qy * qw)},
                            {2 * (qx * qy + qz * qw), 1 - 2 * (qx * qx + qz * qz), 2 * (qy * qz - qx * qw)},
                            {2 * (qx * qz - qy * qw), 2 * (qy * qz + qx * qw), 1 - 2 * (qx * qx + qy * qy)}};
    double c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = r[i][0] * v[0] + r[i][1] * v[1] + r[i][2] * v[2] + t.p[i];
    if (c[2] <= 1)
        return false;
    const double f = 0.5 * kCameraWidth / std::tan(30.0 * kPi / 180.0);
    out[0] = f * c[0] / c[2] + 0.5 * (kCameraWidth - 1);
    out[1] = 0.5 * (kCameraHeight - 1) - f * c[1] / c[2];
    return true;
}

// The portrait screen shows the camera frame turned a quarter clockwise and
// fitted to its height: the background rectangle (-40, 0, 720, 960).
constexpr double kFit = double(kScreenHeight) / kCameraWidth, kLeft = -(kCameraHeight * kFit - kScreenWidth) / 2;

void CameraToScreen(const double camera[2], double screen[2])
{
    const double u = kCameraHeight - 1 - camera[1], v = camera[0];
    screen[0] = kLeft + (u + 0.5) * kFit - 0.5;
    screen[1] = (v + 0.5) * kFit - 0.5;
}

// The camera frame's colour (RGB) under a screen pixel, sampled bilinearly
// as the background's texture is.
std::array<double, 3> CameraColour(const cv::Mat& frame, double sx, double sy)
{
    const double u = (sx + 0.5 - kLeft) / kFit - 0.5, v = (sy + 0.5) / kFit - 0.5;
    const double x = v, y = kCameraHeight - 1 - u;
    const int x0 = std::clamp(int(std::floor(x)), 0, kCameraWidth - 2), y0 = std::clamp(int(std::floor(y)), 0, kCameraHeight - 2);
    const double fx = std::clamp(x - x0, 0.0, 1.0), fy = std::clamp(y - y0, 0.0, 1.0);
    std::array<double, 3> rgb{};
    for (int c = 0; c < 3; ++c)
    {
        auto at = [&](int px, int py) { return double(frame.at<cv::Vec3b>(py, px)[2 - c]); };
        rgb[size_t(c)] = (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
                         (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
    }
    return rgb;
}

// How far the shown pixel is from the camera frame under it, the nearest of
// the samples within half a pixel (where the GPU's filtering puts an edge
// may differ by a fraction of a texel).
double Difference(const Frame& shown, const cv::Mat& camera, int sx, int sy)
{
    const uint8_t* p = shown.At(sx, sy);
    double best = 1e9;
    for (double dy : {0.0, -0.5, 0.5})
        for (double dx : {0.0, -0.5, 0.5})
        {
            const std::array<double, 3> expected = CameraColour(camera, sx + dx, sy + dy);
            double worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(p[c] - expected[size_t(c)]));
            best = std::min(best, worst);
        }
    return best;
}

// Screen areas the game's displays draw over on this phone: the score row,
// the launcher's mode button, the two bottom corners' buttons, the flick
// object held at the bottom of the view with the scan display's hint line
// and get-image button, and the scan display's two hints at the top.
bool UnderAnOverlay(int x, int y)
{
    struct Box
    {
        int x0, y0, x1, y1;
    };
    static const Box kOverlays[] = {{50, 50, 590, 292},   {0, 325, 154, 484},   {0, 700, 140, 960},
                                    {500, 700, 640, 960}, {170, 600, 470, 960}, {0, 0, 640, 250}};
    for (const Box& b : kOverlays)
        if (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1)
            return true;
    return false;
}

bool Inside(const std::vector<cv::Point2f>& hull, int x, int y)
{
    return !hull.empty() && cv::pointPolygonTest(hull, cv::Point2f(float(x), float(y)), false) >= 0;
}

// The convex outline on the screen of the world points (empty when any is
// behind the camera).
std::vector<cv::Point2f> ScreenHull(const Truth& t, const std::vector<std::array<double, 3>>& points)
{
    std::vector<cv::Point2f> screen, hull;
    for (const auto& w : points)
    {
        double c[2], s[2];
        if (!Project(t, w[0], w[1], w[2], c))
            return hull;
        CameraToScreen(c, s);
        screen.emplace_back(float(s[0]), float(s[1]));
    }
    cv::convexHull(screen, hull);
    return hull;
}

// Points of a vertical cylinder round the creature's home.
std::vector<std::array<double, 3>> Cylinder(double radius, double bottom, double top)
{
    std::vector<std::array<double, 3>> points;
    for (int i = 0; i < 24; ++i)
    {
        const double a = i * 2 * kPi / 24;
        points.push_back({radius * std::cos(a), bottom, radius * std::sin(a)});
        points.push_back({radius * std::cos(a), top, radius * std::sin(a)});
    }
    return points;
}

constexpr double kMarkerHalf = 150;

struct Areas
{
    std::vector<cv::Point> marker, creature;
};

// The free screen pixels on the marker's picture outside the creature's
// outline (with a margin), and those inside its inner cylinder. The
// creature's box is 120 x 160 x 120: turned any way about its axis it covers
// a cylinder of radius 60 and stays within one of radius 85.
Areas AreasOf(const Truth& t)
{
    Areas a;
    const std::vector<cv::Point2f> outer = ScreenHull(t, Cylinder(100, 0, 175));
    const std::vector<cv::Point2f> inner = ScreenHull(t, Cylinder(40, 15, 130));
    const std::vector<cv::Point2f> picture =
        ScreenHull(t, {{-kMarkerHalf + 12, 0, -kMarkerHalf + 12}, {kMarkerHalf - 12, 0, -kMarkerHalf + 12},
                       {kMarkerHalf - 12, 0, kMarkerHalf - 12}, {-kMarkerHalf + 12, 0, kMarkerHalf - 12}});
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
        {
            if (UnderAnOverlay(x, y))
                continue;
            if (Inside(inner, x, y))
                a.creature.emplace_back(x, y);
            else if (Inside(picture, x, y) && !Inside(outer, x, y))
                a.marker.emplace_back(x, y);
        }
    return a;
}

// The pixels of the creature's outline (the points inside the outer
// cylinder that differ clearly from the camera frame under them).
std::vector<bool> Silhouette(const Frame& shown, const cv::Mat& camera, const Truth& t)
{
    std::vector<bool> mask(size_t(kScreenWidth) * kScreenHeight, false);
    const std::vector<cv::Point2f> outer = ScreenHull(t, Cylinder(100, 0, 175));
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            if (!UnderAnOverlay(x, y) && Inside(outer, x, y))
                mask[size_t(y) * kScreenWidth + size_t(x)] = Difference(shown, camera, x, y) > 24;
    return mask;
}

// The red channel of the creature's fur pixels, told by their hue (orange:
// red well above green, green well above blue), which light scales but
// does not turn; sorted.
std::vector<int> FurLevels(const Frame& shown, const std::vector<cv::Point>& area)
{
    std::vector<int> levels;
    for (const cv::Point& p : area)
    {
        const uint8_t* c = shown.At(p.x, p.y);
        if (c[0] >= 30 && c[0] * 4 >= c[1] * 5 && c[1] * 10 >= c[2] * 13 && c[1] * 5 >= c[0] * 2)
            levels.push_back(c[0]);
    }
    std::sort(levels.begin(), levels.end());
    return levels;
}

// The recording's camera frame `frame`, as the player decodes it.
cv::Mat RecordingFrame(int frame)
{
    return cv::imread((fs::path(RAROD_SAMPLE_RECORDING_DIR) / cv::format("frame%04d.jpg", frame)).string());
}

void ReplaceOnce(std::string& text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << text;
    text.replace(at, from.size(), to);
}

// The sample run as `make run` plays it (the sample command), by the census
// build of the player on the given data folder, every GL call followed by
// glGetError as in a debug build.
void PlayCensusRun(const char* name, const fs::path& data)
{
    const fs::path folder = gamerun::SharedRunFolder(name);
    std::string command = gamerun::SampleCommand(RAROD_SAMPLE_CAMERA_GAME, folder / "Output", kFrames, kFrameEvery,
                                                 RAROD_SAMPLE_RECORDING_DIR "/frame%04d.jpg");
    ReplaceOnce(command, RAROD_PLAYER_EXECUTABLE, RAROD_GL_CENSUS_EXECUTABLE);
    ReplaceOnce(command, RAROD_GAME_DATA_DIR, data.string());
    std::string out;
    EXPECT_TRUE(gamerun::PlaySharedRun(folder,
                                       "RAROD_GL_CHECK_CALLS=1 RAROD_GL_CENSUS_FRAME=" +
                                           std::to_string(gamerun::kCameraSampleCensusFrame) + " " + command,
                                       out))
        << out;
}
} // namespace

TEST(SampleCameraRuns, ThePlayerPlaysTheRecording)
{
    const fs::path folder = gamerun::SharedRunFolder("camera-sample");
    std::string out;
    EXPECT_TRUE(gamerun::PlaySharedRun(folder,
                                       gamerun::SampleCommand(RAROD_SAMPLE_CAMERA_GAME, folder / "Output", kFrames,
                                                              kFrameEvery, RAROD_SAMPLE_RECORDING_DIR "/frame%04d.jpg"),
                                       out))
        << out;
}

TEST(SampleCameraRuns, TheCensusPlayerPlaysTheGameOnTheES20Data)
{
    PlayCensusRun("camera-sample-es20", RAROD_GAME_DATA_DIR);
}

// The game's data folder as the build authors it, for the ES 1.1 device.
TEST(SampleCameraRuns, TheCensusPlayerPlaysTheGameOnTheES11Data)
{
    const fs::path data = gamerun::SharedRunFolder("camera-sample-es11-data") / "Bundle" / "Data";
    fs::remove_all(data);
    fs::create_directories(data / "Managed");
    for (const char* assembly : {"RarodEngine.dll", "Assembly-RarodScript-firstpass.dll", "Assembly-CSharp.dll"})
        fs::copy_file(fs::path(RAROD_MANAGED_DIR) / assembly, data / "Managed" / assembly);
    std::string out;
    ASSERT_TRUE(gamerun::RunCommand(std::string("'") + RAROD_AUTHOR_EXECUTABLE + "' '" + data.string() +
                                        "' --game --target-gles-graphics 0",
                                    out))
        << out;
    ASSERT_TRUE(gamerun::RunCommand(std::string("'") + RAROD_AUTHOR_TRAK_EXECUTABLE + "' '" + data.string() + "'", out))
        << out;
    PlayCensusRun("camera-sample-es11", data);
}

TEST(SampleCameraGame, TheTrackerFollowsTheMarkerThroughTheGameAndTheCreatureStandsOnIt)
{
    const fs::path work = gamerun::SharedRunFolder("camera-sample");
    std::string out;
    ASSERT_TRUE(gamerun::ReadSharedRun(work, out)) << out;
    EXPECT_EQ(gamerun::UnexpectedReports(out, {"GuiStyleCatalog: ", "Hits so far: ", "Reporting achievement ",
                                               "Game over: ", "GameOverScreen: ", "Best score reported: ",
                                               "The kit reports ", "Taking a photo", "Looking for the photo file",
                                               "Photo file written: ", "Handing the photo to the album"}),
              std::vector<std::string>());
    // The first written frame is the start-up scene's: the retina phone's splash.
    Frame first;
    ASSERT_TRUE(ReadFrame((work / "Output" / "Frames" / "frame_000000.png").string(), first));
    EXPECT_TRUE(gamerun::ShowsSplash(first, 0));
    // All ten flicks are thrown and the game ends.
    EXPECT_TRUE(std::regex_search(out, std::regex("\nGame: final score [0-9]+, best score [0-9]+ \\(1 game finished\\)\n")))
        << out;

    // Found by 3 camera frames after the marker is fully in view, and not
    // before any of it is; lost by 3 frames after it has gone; once each.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("Tracker: RarodMarker found in camera frames ([0-9, ]+); lost in "
                                                     "camera frames ([0-9, ]+) \\(of ([0-9]+)\\)")))
        << out;
    const std::vector<int> found = Numbers(m[1]), lost = Numbers(m[2]);
    const int cameraFrames = std::stoi(m[3]);
    const std::vector<Truth> truth = ReadTruth();
    ASSERT_GE(int(truth.size()), cameraFrames);
    std::vector<std::array<int, 3>> entries; // first in view, first fully in view, first out of view
    for (int i = 0; i < cameraFrames; ++i)
    {
        if (truth[size_t(i)].inView && (i == 0 || !truth[size_t(i - 1)].inView))
            entries.push_back({i, -1, cameraFrames});
        if (!entries.empty() && truth[size_t(i)].full && entries.back()[1] < 0)
            entries.back()[1] = i;
        if (!entries.empty() && !truth[size_t(i)].inView && i > 0 && truth[size_t(i - 1)].inView)
            entries.back()[2] = i;
    }
    ASSERT_EQ(entries.size(), 2u) << "the recording brings the marker into view twice";
    ASSERT_EQ(found.size(), entries.size()) << m[0];
    ASSERT_EQ(lost.size(), 1u) << m[0];
    for (size_t e = 0; e < entries.size(); ++e)
    {
        EXPECT_GE(found[e], entries[e][0]) << "entry " << e;
        EXPECT_LE(found[e], entries[e][1] + 3) << "entry " << e;
    }
    EXPECT_GE(lost[0], entries[0][2]);
    EXPECT_LE(lost[0], entries[0][2] + 3);
    EXPECT_LT(lost[0], found[1]);

    // The session takes its first camera frame once the play level runs and
    // takes none while the help page rests it: from the help on, the frame
    // written after the player's frame P shows the camera frame P - start + 1.
    ASSERT_TRUE(std::regex_search(out, m, std::regex("Run summary: ([0-9]+) frames run")));
    const int start = std::stoi(m[1]) - cameraFrames;
    const auto cameraFrame = [&](int player) { return RecordingFrame(player - start + 1); };

    // Tracked, after the help and before the second flick (the creature
    // stands home): the creature covers its outline and the rest of the
    // picture shows the camera frame.
    const int trackedFrame = 660;
    ASSERT_GT(trackedFrame - start, entries[0][1] + 3);
    Frame shown;
    ASSERT_TRUE(ReadFrame((work / "Output" / "Frames" / cv::format("frame_%06d.png", trackedFrame)).string(), shown));
    const cv::Mat camera = cameraFrame(trackedFrame);
    ASSERT_FALSE(camera.empty());
    const Areas tracked = AreasOf(truth[size_t(trackedFrame - start + 1)]);
    ASSERT_GT(tracked.marker.size(), 3000u);
    ASSERT_GT(tracked.creature.size(), 3000u);
    size_t matching = 0, covered = 0;
    for (const cv::Point& p : tracked.marker)
        matching += Difference(shown, camera, p.x, p.y) <= 8 ? 1 : 0;
    for (const cv::Point& p : tracked.creature)
        covered += Difference(shown, camera, p.x, p.y) > 24 ? 1 : 0;
    // (A few pixels on the picture's sharpest edges stray further.)
    EXPECT_GE(matching, tracked.marker.size() * 90 / 100) << matching << " of " << tracked.marker.size();
    EXPECT_GE(covered, tracked.creature.size() * 97 / 100) << covered << " of " << tracked.creature.size();

    // The sun shades the creature: of its fur, the faces turned to the light
    // are far brighter than those the ambient alone lights.
    const std::vector<int> fur = FurLevels(shown, tracked.creature);
    ASSERT_GE(fur.size(), tracked.creature.size() / 3) << fur.size() << " of " << tracked.creature.size();
    const int dim = fur[fur.size() / 10], lit = fur[fur.size() * 9 / 10];
    EXPECT_GE(lit - dim, 60) << dim << " to " << lit;
    EXPECT_GE(lit, 2 * dim) << dim << " to " << lit;

    // While the camera holds still its idle clip moves the creature's bones:
    // its outline differs from one written frame to the next (the idle loop
    // runs 2 s; the creature came back to idle after the first catch and
    // fidgets no sooner than 5 s later, after the second flick has left).
    const int stillFrames[2] = {trackedFrame, trackedFrame + kFrameEvery};
    const Truth& still = truth[size_t(stillFrames[0] - start + 1)];
    const Truth& later = truth[size_t(stillFrames[1] - start + 1)];
    ASSERT_TRUE(std::equal(still.p, still.p + 3, later.p) && std::equal(still.q, still.q + 4, later.q))
        << "the camera stands still from frame " << stillFrames[0] << " to " << stillFrames[1];
    Frame next;
    ASSERT_TRUE(ReadFrame((work / "Output" / "Frames" / cv::format("frame_%06d.png", stillFrames[1])).string(), next));
    const std::vector<bool> outlineThen = Silhouette(shown, camera, still);
    const std::vector<bool> outlineNext = Silhouette(next, cameraFrame(stillFrames[1]), later);
    size_t outline = 0, moved = 0;
    for (size_t i = 0; i < outlineThen.size(); ++i)
    {
        outline += outlineThen[i] ? 1 : 0;
        moved += outlineThen[i] != outlineNext[i] ? 1 : 0;
    }
    EXPECT_GE(moved, outline / 25) << moved << " of " << outline;
    EXPECT_LE(moved, outline / 4) << moved << " of " << outline;

    // The skinned renderer drew the creature in the frames it was shown:
    // at least in every camera frame in which the marker was tracked.
    ASSERT_TRUE(std::regex_search(out, m, std::regex("\nSkinned meshes: drawn in ([0-9]+) frames\n"))) << out;
    EXPECT_GE(std::stoi(m[1]), (lost[0] - found[0]) + (cameraFrames - found[1])) << m[0];

    // The picture gone, the camera frame shows where it lay, and the
    // creature is not drawn: the first written frame after the loss.
    int goneFrame = (lost[0] + 2 + start) / kFrameEvery * kFrameEvery;
    while (goneFrame - start <= lost[0] + 1)
        goneFrame += kFrameEvery;
    ASSERT_GT(goneFrame - start, lost[0] + 1);
    ASSERT_LT(goneFrame - start, found[1]);
    int before = goneFrame - start + 1;
    while (before > 0 && !truth[size_t(before)].inView)
        --before;
    ASSERT_TRUE(ReadFrame((work / "Output" / "Frames" / cv::format("frame_%06d.png", goneFrame)).string(), shown));
    const cv::Mat empty = cameraFrame(goneFrame);
    ASSERT_FALSE(empty.empty());
    const Areas gone = AreasOf(truth[size_t(before)]);
    ASSERT_GT(gone.marker.size(), 3000u);
    ASSERT_GT(gone.creature.size(), 3000u);
    size_t plain = 0, bare = 0;
    for (const cv::Point& p : gone.marker)
        plain += Difference(shown, empty, p.x, p.y) <= 8 ? 1 : 0;
    for (const cv::Point& p : gone.creature)
        bare += Difference(shown, empty, p.x, p.y) <= 8 ? 1 : 0;
    EXPECT_GE(plain, gone.marker.size() * 90 / 100) << plain << " of " << gone.marker.size();
    EXPECT_GE(bare, gone.creature.size() * 90 / 100) << bare << " of " << gone.creature.size();
    // The camera's last frame with the picture, from the same place: there
    // the area shows the picture, which this frame does not.
    const cv::Mat withPicture = RecordingFrame(before);
    ASSERT_FALSE(withPicture.empty());
    size_t changed = 0;
    for (const cv::Point& p : gone.marker)
        changed += Difference(shown, withPicture, p.x, p.y) > 8 ? 1 : 0;
    EXPECT_GE(changed, gone.marker.size() / 2) << changed << " of " << gone.marker.size();

    // The effects the game's messages play: the summary counts the frames
    // in which each kind of particles was emitted, and the shape effect's
    // gold burst shows at the top of the frames in which it plays (a colour
    // that the camera picture and the displays never show).
    for (const char* kind : {"Particle systems", "Legacy particles"})
    {
        ASSERT_TRUE(std::regex_search(out, m, std::regex(std::string("\n") + kind + ": emitted in ([0-9]+) frames\n")))
            << kind << "\n" << out;
        EXPECT_GT(std::stoi(m[1]), 0) << kind;
    }
    int burstFrames = 0, plainFrames = 0, written = 0;
    for (int frame = 0; frame <= kFrames; frame += kFrameEvery, ++written)
    {
        ASSERT_TRUE(ReadFrame((work / "Output" / "Frames" / cv::format("frame_%06d.png", frame)).string(), shown));
        size_t gold = 0;
        double sumY = 0;
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x)
            {
                const uint8_t* p = shown.At(x, y);
                bool near = true;
                for (int c = 0; c < 3; ++c)
                    near = near && std::abs(p[c] - int(EffectsLook::kShapeColour[c])) <= 25;
                gold += near ? 1 : 0;
                sumY += near ? y : 0;
            }
        plainFrames += gold == 0 ? 1 : 0;
        if (gold >= 500)
        {
            EXPECT_LT(sumY / double(gold), kScreenHeight / 4.0) << "frame " << frame;
            ++burstFrames;
        }
    }
    EXPECT_GT(burstFrames, 0);
    EXPECT_GE(plainFrames, written * 3 / 4);

    // A second run, the census player's on the same data, writes the same
    // frames, byte for byte.
    const fs::path again = gamerun::SharedRunFolder("camera-sample-es20");
    std::string againOut;
    ASSERT_TRUE(gamerun::ReadSharedRun(again, againOut)) << againOut;
    int compared = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(work / "Output" / "Frames"))
    {
        const fs::path other = again / "Output" / "Frames" / entry.path().filename();
        ASSERT_TRUE(fs::exists(other)) << other;
        EXPECT_EQ(gamerun::ReadFile(entry.path()), gamerun::ReadFile(other)) << entry.path().filename();
        ++compared;
    }
    EXPECT_EQ(compared, kFrames / kFrameEvery + 1);
}
