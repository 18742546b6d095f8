#include "Tools/DataAuthoring/AuthorTrak.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sys/stat.h>
#include "Kits/Trak/DataSet/TrakDataSetFile.h"
#include "Kits/Trak/Vision/Module/TrakFeatures.h"
#include "Kits/Trak/Vision/TrakFrameMarker.h"
#include "Kits/Trak/Vision/TrakPoseMath.h"
#include "Kits/Trak/Vision/TrakVision.h"
#include "Tools/DataAuthoring/AuthorMarker.h"

namespace
{
constexpr int kPictureSide = kMarkerPictureSide;
constexpr int kFrameWidth = 640, kFrameHeight = 480, kFrameCount = 300;
constexpr double kPi = 3.14159265358979323846;

bool MakeFolders(const std::string& path)
{
    for (size_t at = 1; at <= path.size(); ++at)
        if (at == path.size() || path[at] == '/')
        {
            const std::string part = path.substr(0, at);
            struct stat st;
            if (stat(part.c_str(), &st) != 0 && mkdir(part.c_str(), 0755) != 0)
                return false;
        }
    return true;
}

bool WriteBytes(const std::string& path, const void* data, size_t n, std::string& error)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f != nullptr && std::fwrite(data, 1, n, f) == n;
    if (f != nullptr)
        ok = std::fclose(f) == 0 && ok;
    if (!ok)
        error = "cannot write " + path + " (" + std::strerror(errno != 0 ? errno : EIO) + ")";
    return ok;
}

cv::Mat Background()
{
    cv::Mat b(kFrameHeight, kFrameWidth, CV_8UC3);
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x)
            b.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(90 + x / 12), uint8_t(110 + y / 10), uint8_t(120 + (x + y) / 20));
    cv::RNG rng(0xbac);
    for (int i = 0; i < 40; ++i)
    {
        const cv::Point c(rng.uniform(0, kFrameWidth), rng.uniform(0, kFrameHeight));
        cv::circle(b, c, rng.uniform(10, 70),
                   cv::Scalar(rng.uniform(60, 180), rng.uniform(60, 180), rng.uniform(60, 180)), cv::FILLED,
                   cv::LINE_AA);
    }
    cv::GaussianBlur(b, b, cv::Size(0, 0), 2.0);
    return b;
}

// Keyed poses: frame, x, y, distance (target widths), tilt about x, y and
// roll about z (degrees). Between keys the pose eases; keys with `shown`
// false bound an absence.
struct Key
{
    double frame, x, y, d, rx, ry, rz;
    bool shown;
};
const Key kKeys[] = {
    {0, -1.5, 0, 1.8, 5, 0, 0, false},     {20, -1.8, 0, 1.8, 5, 0, 0, true},
    {60, 0, 0, 1.8, 10, -5, 0, true},      {90, 0.1, 0.05, 2.0, 0, 20, 10, true},
    {120, 0, 0, 0.5, 0, 0, 0, true},       {140, 0, 0, 1.5, 0, 0, -10, true},
    {160, 0, 0, 1.7, 50, 0, 0, true},      {180, 0, 0, 1.7, 0, -50, 0, true},
    {190, 0, 0.05, 1.7, 15, 15, 15, true}, {209, 2.4, 0, 1.7, 10, 0, 0, true},
    {210, 2.4, 0, 1.7, 10, 0, 0, false},   {230, 0, -1.8, 1.8, 0, 0, 0, true},
    {260, 0, 0, 1.7, 15, 15, 5, true},     {300, 0.1, 0.05, 1.5, -20, 10, -5, true},
};

struct Pose
{
    bool shown = false;
    cv::Matx33d rotation; // engine camera axes
    cv::Vec3d position;
};

cv::Matx33d RotationX(double degrees)
{
    const double a = degrees * (kPi / 180.0), c = std::cos(a), s = std::sin(a);
    return cv::Matx33d(1, 0, 0, 0, c, -s, 0, s, c);
}

cv::Matx33d RotationY(double degrees)
{
    const double a = degrees * (kPi / 180.0), c = std::cos(a), s = std::sin(a);
    return cv::Matx33d(c, 0, s, 0, 1, 0, -s, 0, c);
}

cv::Matx33d RotationZ(double degrees)
{
    const double a = degrees * (kPi / 180.0), c = std::cos(a), s = std::sin(a);
    return cv::Matx33d(c, -s, 0, s, c, 0, 0, 0, 1);
}

// The keys a time falls between: the index of the earlier one (the last
// pair's past the end), and how far along the pair it is, eased in and out.
template <typename K, size_t N>
size_t KeyPair(const K (&keys)[N], double t, double& eased)
{
    size_t i = 0;
    while (i + 2 < N && keys[i + 1].frame <= t)
        ++i;
    const double u = std::clamp((t - keys[i].frame) / (keys[i + 1].frame - keys[i].frame), 0.0, 1.0);
    eased = 0.5 - 0.5 * std::cos(u * kPi);
    return i;
}

double Mix(double p, double q, double eased)
{
    return p + (q - p) * eased;
}

// The eased pose between a table's keys.
template <size_t N>
Pose KeyedPoseAt(const Key (&keys)[N], double t)
{
    Pose pose;
    double s;
    const size_t i = KeyPair(keys, t, s);
    const Key& a = keys[i];
    const Key& b = keys[i + 1];
    if (!b.shown)
        return pose;
    pose.shown = true;
    pose.rotation = RotationZ(Mix(a.rz, b.rz, s)) * RotationX(Mix(a.rx, b.rx, s)) * RotationY(Mix(a.ry, b.ry, s));
    pose.position = cv::Vec3d(Mix(a.x, b.x, s), Mix(a.y, b.y, s), Mix(a.d, b.d, s)) * double(kRarodMarkerSize);
    return pose;
}

Pose PoseAt(double t)
{
    return t < kKeys[1].frame ? Pose() : KeyedPoseAt(kKeys, t);
}

double FocalLength()
{
    return 0.5 * kFrameWidth / std::tan(30.0 * kPi / 180.0);
}

// Picture pixels to frame pixels for a pose.
cv::Matx33d Homography(const Pose& pose)
{
    const double f = FocalLength();
    const cv::Matx33d k(f, 0, 0.5 * (kFrameWidth - 1), 0, f, 0.5 * (kFrameHeight - 1), 0, 0, 1);
    const cv::Matx33d flip(1, 0, 0, 0, -1, 0, 0, 0, 1);
    const cv::Matx33d r = flip * pose.rotation * flip;
    const cv::Vec3d t(pose.position[0], -pose.position[1], pose.position[2]);
    const cv::Matx33d rt(r(0, 0), r(0, 1), t[0], r(1, 0), r(1, 1), t[1], r(2, 0), r(2, 1), t[2]);
    const double w = kRarodMarkerSize, px = w / kPictureSide;
    const cv::Matx33d picture(px, 0, (0.5 / kPictureSide - 0.5) * w, 0, px, (0.5 / kPictureSide - 0.5) * w, 0, 0, 1);
    return k * rt * picture;
}

// Adds `weight` times the frame with the picture laid over it through `h`.
// The buffers are the calling thread's, kept from frame to frame.
void Composite(const cv::Mat& frame, const cv::Mat& picture, const cv::Matx33d& h, float weight, cv::Mat& accumulator)
{
    thread_local cv::Mat warped, mask, opaque;
    if (opaque.size() != picture.size())
        opaque = cv::Mat(picture.size(), CV_32F, cv::Scalar(1));
    cv::warpPerspective(picture, warped, h, frame.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    cv::warpPerspective(opaque, mask, h, frame.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    for (int y = 0; y < frame.rows; ++y)
    {
        const uint8_t* over = warped.ptr<uint8_t>(y);
        const uint8_t* under = frame.ptr<uint8_t>(y);
        const float* m = mask.ptr<float>(y);
        float* out = accumulator.ptr<float>(y);
        for (int x = 0; x < frame.cols; ++x)
            for (int c = 0; c < 3; ++c)
                out[3 * x + c] += weight * (float(over[3 * x + c]) * m[x] + float(under[3 * x + c]) * (1.0f - m[x]));
    }
}

// The sample game's camera: a phone held 500 units above the ground and
// pointed at the marker's centre, first looking ahead over it, then tilting
// down onto it and stepping back and forth between the sample's flicks (moving in
// the 40 frames before each of the feed's camera changes); the picture is
// taken away for a while after the sixth flick. Keys: frame, horizontal
// distance, lift of the view above the marker's centre (degrees); the pose
// eases between them.
struct CameraKey
{
    double frame, distance, lift;
};
const CameraKey kSampleKeys[] = {
    {0, 300, 60},      {230, 300, 60},    {290, 300, 0},     {560, 300, 0},     {600, 350, 0},
    {800, 350, 0},     {840, 420, 0},     {1055, 420, 0},    {1095, 500, 0},    {1310, 500, 0},
    {1350, 550, 0},    {1580, 550, 0},    {1620, 600, 0},    {1850, 600, 0},    {1890, 450, 0},
    {2105, 450, 0},    {2145, 320, 0},    {2423, 320, 0},    {2463, 520, 0},    {2663, 520, 0},
    {2703, 400, 0},    {kSampleRecordingFrames, 400, 0},
};
constexpr double kSampleHeight = 500;
// The keys count the player's frames, as the sample's input script does; the
// session reads its first camera frame once the play scene has loaded, at
// the player's frame 153.
constexpr double kSampleCameraStart = 153;
constexpr double kSampleGoneFrom = 1740, kSampleGoneUntil = 1790;

// The marker lies on the ground at the world's origin, its picture's top
// away from the player. A world point (x, y, z) is the picture's (x, z) at
// height y; the pose is the one the camera's sensor sees, before the turn to
// the portrait surface (the sensor's x is the surface's -y).
Pose SamplePoseAt(double cameraFrame)
{
    Pose pose;
    const double t = cameraFrame + kSampleCameraStart;
    if (t >= kSampleGoneFrom && t < kSampleGoneUntil)
        return pose;
    double e;
    const size_t i = KeyPair(kSampleKeys, t, e);
    const CameraKey& a = kSampleKeys[i];
    const CameraKey& b = kSampleKeys[i + 1];
    const double distance = Mix(a.distance, b.distance, e), lift = Mix(a.lift, b.lift, e);
    const double pitch = std::atan2(kSampleHeight, distance) * 180.0 / kPi - lift;
    const cv::Matx33d camera = RotationX(pitch);
    const cv::Vec3d position(0, kSampleHeight, -distance);
    const cv::Matx33d toSensor = RotationZ(90) * camera.t();
    pose.shown = true;
    pose.rotation = toSensor * RotationX(90);
    pose.position = toSensor * (-position);
    return pose;
}

// The ground-truth line of a frame: in view, fully in view, the pose and the
// corner pixels.
std::string TruthLine(int i, const Pose& pose)
{
    char line[512];
    if (!pose.shown)
    {
        std::snprintf(line, sizeof(line), "%d 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0\n", i);
        return line;
    }
    const cv::Matx33d h = Homography(pose);
    const double e = kPictureSide - 0.5;
    const cv::Vec3d corners[4] = {{-0.5, -0.5, 1}, {e, -0.5, 1}, {e, e, 1}, {-0.5, e, 1}};
    double c[8];
    bool full = true;
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (int k = 0; k < 4; ++k)
    {
        const cv::Vec3d v = h * corners[k];
        c[2 * k] = v[0] / v[2];
        c[2 * k + 1] = v[1] / v[2];
        full = full && v[2] > 0 && c[2 * k] >= 0 && c[2 * k] <= kFrameWidth - 1 && c[2 * k + 1] >= 0 &&
               c[2 * k + 1] <= kFrameHeight - 1;
        x0 = std::min(x0, c[2 * k]), x1 = std::max(x1, c[2 * k]);
        y0 = std::min(y0, c[2 * k + 1]), y1 = std::max(y1, c[2 * k + 1]);
    }
    const bool any = x1 >= 0 && x0 <= kFrameWidth - 1 && y1 >= 0 && y0 <= kFrameHeight - 1;
    double rows[3][3];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            rows[r][k] = pose.rotation(r, k);
    float q[4];
    TrakQuaternionFromMatrix(rows, q);
    std::snprintf(line, sizeof(line),
                  "%d %d %d %.6f %.6f %.6f %.7f %.7f %.7f %.7f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f\n", i,
                  any ? 1 : 0, full ? 1 : 0, pose.position[0], pose.position[1], pose.position[2], q[0], q[1], q[2],
                  q[3], c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    return line;
}

bool SamePose(const Pose& a, const Pose& b)
{
    return a.shown == b.shown && (!a.shown || (a.rotation == b.rotation && a.position == b.position));
}

// "groundtruth.txt" and the camera's calibration beside the frames.
bool WriteTruth(const std::string& folder, int frames, Pose (*poseAt)(double), std::string& error)
{
    std::string truth = "# frame inView fullyInView px py pz qx qy qz qw x0 y0 x1 y1 x2 y2 x3 y3\n";
    for (int i = 0; i < frames; ++i)
        truth += TruthLine(i, poseAt(i));
    const double f = FocalLength();
    char calibration[256];
    std::snprintf(calibration, sizeof(calibration), "width %d\nheight %d\nfx %.6f\nfy %.6f\ncx %.6f\ncy %.6f\n",
                  kFrameWidth, kFrameHeight, f, f, 0.5 * (kFrameWidth - 1), 0.5 * (kFrameHeight - 1));
    return WriteBytes(folder + "/groundtruth.txt", truth.data(), truth.size(), error) &&
           WriteBytes(folder + "/" TRAK_CALIBRATION_FILE_NAME, calibration, std::strlen(calibration), error);
}

// Renders the frames in parallel; each frame's grain has its own seed, so
// the files do not depend on the scheduling.
bool WriteRecording(const std::string& folder, int frames, const char* nameFormat, uint64_t seed,
                    Pose (*poseAt)(double), std::string& error)
{
    if (!MakeFolders(folder))
        return error = "cannot make " + folder, false;
    const cv::Mat picture = RarodMarkerPicture();
    const cv::Mat background = Background();
    cv::Mat backgroundF;
    background.convertTo(backgroundF, CV_32FC3);
    const std::vector<int> jpeg = {cv::IMWRITE_JPEG_QUALITY, 92};
    std::vector<std::string> failed(frames);
    cv::parallel_for_(cv::Range(0, frames), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i)
        {
            // Motion blur: the exposure spans a third of a frame either side.
            const Pose sub[3] = {poseAt(i - 1.0 / 3), poseAt(i), poseAt(i + 1.0 / 3)};
            const bool still = SamePose(sub[0], sub[1]) && SamePose(sub[1], sub[2]);
            thread_local cv::Mat accumulator, grain, frame;
            accumulator.create(background.size(), CV_32FC3);
            accumulator.setTo(cv::Scalar::all(0));
            for (int k = still ? 1 : 0; k < (still ? 2 : 3); ++k)
            {
                const float weight = still ? 1.0f : 1.0f / 3;
                if (sub[k].shown)
                    Composite(background, picture, Homography(sub[k]), weight, accumulator);
                else
                    cv::scaleAdd(backgroundF, weight, accumulator, accumulator);
            }
            cv::RNG noise(seed * 1000003u + uint64_t(i));
            grain.create(background.size(), CV_32FC3);
            noise.fill(grain, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(2.0));
            accumulator += grain;
            accumulator.convertTo(frame, CV_8UC3);
            char name[32];
            std::snprintf(name, sizeof(name), nameFormat, i);
            if (!cv::imwrite(folder + name, frame, jpeg))
                failed[i] = "cannot write " + folder + name;
        }
    });
    for (const std::string& f : failed)
        if (!f.empty())
            return error = f, false;
    return WriteTruth(folder, frames, poseAt, error);
}

// The trial recording: footage the tracker was not tuned on. Segments of
// other backgrounds, a look-alike picture beside or instead of the marker,
// steep and small views, dim and uneven light, heavy motion blur, a hand
// over part of the marker and stretches without it. Keys as kKeys'.
const Key kTrialKeys[] = {
    {0, 0, 0, 1.8, 0, 0, 0, false},       {20, -0.9, 0.1, 2.2, 5, 0, 0, false},
    {21, -0.9, 0.1, 2.2, 5, 0, 0, true},  {50, -0.5, 0.1, 2.2, 10, 10, 5, true},
    {62, 0, 0, 1.6, 0, 0, 0, true},       {76, 0, 0, 1.6, 70, 0, 0, true},
    {84, 0, 0, 1.6, 70, 0, 0, true},      {96, 0, 0, 1.6, 0, -70, 0, true},
    {104, 0, 0, 1.6, 0, -70, 0, true},    {112, 0, 0, 2.0, 0, 0, 10, true},
    {136, 0.5, 0.3, 9.24, 0, 0, 10, true}, {150, 0.5, 0.3, 9.24, 0, 0, 10, true},
    {168, 0, 0, 1.9, 5, -10, 0, true},    {196, 0, 0, 1.9, 5, -10, 0, true},
    {203, 0.35, 0.05, 1.9, 5, -10, 0, true}, {210, -0.35, 0, 1.9, 5, -10, 0, true},
    {217, 0.35, 0.05, 1.9, 5, -10, 0, true}, {224, 0, 0, 1.8, 0, 0, 0, true},
    {254, 0, 0, 1.8, 0, 0, 0, true},      {262, 2.6, 0, 1.8, 0, 0, 0, true},
    {263, 2.6, 0, 1.8, 0, 0, 0, false},   {280, 0, 0, 2.5, 0, 0, 0, false},
    {281, 0, 0, 2.5, 20, 25, 0, true},    {300, 0.1, 0, 3.2, 60, 20, 10, true},
    {330, 0, 0.1, 2.0, 0, 0, -5, true},   {345, 0, 0.1, 2.0, 0, 0, -5, true},
};
constexpr int kTrialFrames = 345;

Pose TrialPoseAt(double t)
{
    return KeyedPoseAt(kTrialKeys, t);
}

// What a stretch of the trial shows, by its first frame.
struct TrialScene
{
    int from;
    const char* name;
    int background;   // 0 wood, 1 tiles, 2 the sample's
    bool lookAlike;   // the look-alike picture lies in view
    float gain;       // overall light
    float unevenness; // the light falls off by this share across the frame
    double exposure;  // frames either side of the frame's time the shutter is open
    bool hand;        // a hand over part of the marker
};
const TrialScene kTrialScenes[] = {
    {0, "absent", 0, true, 1.0f, 0.0f, 1.0 / 3, false},    {21, "distractor", 0, true, 1.0f, 0.0f, 1.0 / 3, false},
    {56, "steep", 1, false, 1.0f, 0.0f, 1.0 / 3, false},   {112, "small", 1, false, 1.0f, 0.0f, 1.0 / 3, false},
    {156, "dim", 0, false, 0.35f, 0.6f, 1.0 / 3, false},   {196, "blur", 2, false, 1.0f, 0.0f, 0.5, false},
    {224, "occluded", 1, false, 1.0f, 0.0f, 1.0 / 3, true}, {256, "absent", 1, true, 1.0f, 0.3f, 1.0 / 3, false},
    {281, "mixed", 0, true, 0.6f, 0.5f, 0.5, false},
};

// How far the marker's corners move between two times, in frame pixels.
double CornerTravel(double from, double to)
{
    const Pose a = TrialPoseAt(from), b = TrialPoseAt(to);
    if (!a.shown || !b.shown)
        return 0;
    const cv::Matx33d ha = Homography(a), hb = Homography(b);
    const double e = kPictureSide - 0.5;
    double d = 0;
    for (const cv::Vec3d& c : {cv::Vec3d(-0.5, -0.5, 1), cv::Vec3d(e, -0.5, 1), cv::Vec3d(e, e, 1), cv::Vec3d(-0.5, e, 1)})
    {
        const cv::Vec3d p = ha * c, q = hb * c;
        d = std::max(d, std::hypot(p[0] / p[2] - q[0] / q[2], p[1] / p[2] - q[1] / q[2]));
    }
    return d;
}

const TrialScene& TrialSceneAt(int frame)
{
    size_t i = 0;
    while (i + 1 < std::size(kTrialScenes) && kTrialScenes[i + 1].from <= frame)
        ++i;
    return kTrialScenes[i];
}

cv::Mat TrialBackground(int kind)
{
    if (kind == 2)
        return Background();
    cv::Mat b(kFrameHeight, kFrameWidth, CV_8UC3);
    cv::RNG rng(kind == 0 ? 0x300d : 0x711e);
    if (kind == 0)
    {
        // Wood: warm stripes bent by slow waves, with fine grain.
        for (int y = 0; y < kFrameHeight; ++y)
            for (int x = 0; x < kFrameWidth; ++x)
            {
                const double v = std::sin(0.05 * y + 3.0 * std::sin(0.011 * x) + 0.6 * std::sin(0.07 * x + 0.02 * y));
                const int base = int(110 + 35 * v);
                b.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(base * 0.55), uint8_t(base * 0.8), uint8_t(base));
            }
    }
    else
    {
        // Tiles with printed clutter: lines of letters and marks.
        b.setTo(cv::Scalar(200, 200, 196));
        for (int y = 0; y < kFrameHeight; y += 80)
            cv::line(b, cv::Point(0, y), cv::Point(kFrameWidth, y), cv::Scalar(150, 150, 150), 3);
        for (int x = 0; x < kFrameWidth; x += 80)
            cv::line(b, cv::Point(x, 0), cv::Point(x, kFrameHeight), cv::Scalar(150, 150, 150), 3);
        const char* words[] = {"SALE", "menu", "42", "open", "TEA", "no.7", "exit", "pull"};
        for (int i = 0; i < 40; ++i)
            cv::putText(b, words[i % 8], cv::Point(rng.uniform(0, kFrameWidth - 60), rng.uniform(15, kFrameHeight)),
                        cv::FONT_HERSHEY_SIMPLEX, rng.uniform(0.4, 1.1),
                        cv::Scalar(rng.uniform(20, 120), rng.uniform(20, 120), rng.uniform(20, 120)), 2, cv::LINE_AA);
    }
    cv::Mat grain(b.size(), CV_8UC3);
    rng.fill(grain, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(5));
    cv::add(b, grain, b, cv::noArray(), CV_8UC3);
    cv::GaussianBlur(b, b, cv::Size(0, 0), 0.8);
    return b;
}

// The look-alike lies flat, still, to the right of where the marker enters.
Pose LookAlikePose()
{
    Pose pose;
    pose.shown = true;
    pose.rotation = RotationX(25) * RotationY(-15);
    pose.position = cv::Vec3d(0.85, -0.25, 2.6) * double(kRarodMarkerSize);
    return pose;
}

// Composite with the picture taken from the level of its pyramid nearest
// the size it has in the frame, as a lens would average it.
void CompositeAveraged(const cv::Mat& frame, const std::vector<cv::Mat>& pyramid, const cv::Matx33d& h, float weight,
                       cv::Mat& accumulator)
{
    std::vector<cv::Point2f> quad(4);
    const double e = kPictureSide - 0.5;
    const cv::Vec3d corners[4] = {{-0.5, -0.5, 1}, {e, -0.5, 1}, {e, e, 1}, {-0.5, e, 1}};
    for (int k = 0; k < 4; ++k)
    {
        const cv::Vec3d v = h * corners[k];
        quad[size_t(k)] = cv::Point2f(float(v[0] / v[2]), float(v[1] / v[2]));
    }
    const double side = std::sqrt(std::fabs(cv::contourArea(quad)));
    size_t level = 0;
    while (level + 1 < pyramid.size() && side * double(1 << (level + 1)) <= kPictureSide)
        ++level;
    const double s = double(1 << level);
    Composite(frame, pyramid[level], h * cv::Matx33d(s, 0, 0, 0, s, 0, 0, 0, 1), weight, accumulator);
}

bool AuthorTrialFrames(const std::string& folder, std::string& error)
{
    std::vector<cv::Mat> picture = {RarodMarkerPicture()};
    while (picture.back().cols > 32)
        picture.push_back(cv::Mat()), cv::pyrDown(picture[picture.size() - 2], picture.back());
    const cv::Mat lookAlike = RarodMarkerPicture(0xa11e);
    const cv::Mat backgrounds[3] = {TrialBackground(0), TrialBackground(1), TrialBackground(2)};
    const std::vector<int> jpeg = {cv::IMWRITE_JPEG_QUALITY, 90};
    std::vector<std::string> failed(kTrialFrames);
    cv::parallel_for_(cv::Range(0, kTrialFrames), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i)
        {
            const TrialScene& scene = TrialSceneAt(i);
            cv::Mat under = backgrounds[scene.background].clone();
            if (scene.lookAlike)
            {
                cv::Mat laid(under.size(), CV_32FC3, cv::Scalar::all(0));
                Composite(under, lookAlike, Homography(LookAlikePose()), 1.0f, laid);
                laid.convertTo(under, CV_8UC3);
            }
            cv::Mat accumulator(under.size(), CV_32FC3, cv::Scalar::all(0)), underF;
            under.convertTo(underF, CV_32FC3);
            // Enough poses across the exposure that the smear is continuous.
            const double travel = CornerTravel(i - scene.exposure, i + scene.exposure);
            const int n = std::clamp(int(std::ceil(travel / 1.5)) + 1, 3, 96);
            for (int k = 0; k < n; ++k)
            {
                const double t = i + scene.exposure * (-1.0 + 2.0 * k / (n - 1));
                const Pose pose = TrialPoseAt(t);
                if (pose.shown)
                    CompositeAveraged(under, picture, Homography(pose), 1.0f / float(n), accumulator);
                else
                    cv::scaleAdd(underF, 1.0 / n, accumulator, accumulator);
            }
            if (scene.hand)
            {
                // A skin-coloured hand slides in from the right over a third of the marker.
                const Pose pose = TrialPoseAt(i);
                const cv::Vec3d centre = Homography(pose) * cv::Vec3d(kPictureSide * 0.5, kPictureSide * 0.5, 1);
                const double reach = std::min(1.0, (i - scene.from) / 12.0);
                const cv::Point at(int(centre[0] / centre[2] + 260 - 150 * reach), int(centre[1] / centre[2] + 20));
                cv::ellipse(accumulator, at, cv::Size(110, 60), -20, 0, 360, cv::Scalar(120, 150, 205), cv::FILLED);
                cv::ellipse(accumulator, at + cv::Point(60, 40), cv::Size(90, 50), -10, 0, 360,
                            cv::Scalar(110, 140, 195), cv::FILLED);
            }
            for (int y = 0; y < accumulator.rows; ++y)
            {
                float* row = accumulator.ptr<float>(y);
                for (int x = 0; x < accumulator.cols; ++x)
                {
                    const float light = scene.gain * (1.0f - scene.unevenness * (float(x) / kFrameWidth) *
                                                                 (0.5f + 0.5f * float(y) / kFrameHeight));
                    for (int c = 0; c < 3; ++c)
                        row[3 * x + c] *= light;
                }
            }
            cv::RNG noise(0x7a1a1 * 1000003u + uint64_t(i));
            cv::Mat grain(accumulator.size(), CV_32FC3), frame;
            noise.fill(grain, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(scene.gain < 0.5f ? 4.0 : 2.0));
            accumulator += grain;
            accumulator.convertTo(frame, CV_8UC3);
            char name[32];
            std::snprintf(name, sizeof(name), "/frame%03d.jpg", i);
            if (!cv::imwrite(folder + name, frame, jpeg))
                failed[i] = "cannot write " + folder + name;
        }
    });
    for (const std::string& f : failed)
        if (!f.empty())
            return error = f, false;
    return true;
}
} // namespace

bool AuthorMarkerDataSet(const std::string& dataFolder, std::string& error)
{
    const std::string xmlPath = dataFolder + "/" RAROD_MARKER_DATA_SET;
    if (!MakeFolders(xmlPath.substr(0, xmlPath.rfind('/'))))
        return error = "cannot make the folder of " + xmlPath + " (" + std::strerror(errno != 0 ? errno : EIO) + ")",
               false;
    const cv::Mat picture = RarodMarkerPicture();
    std::vector<uint8_t> png;
    if (!cv::imencode(".png", picture, png))
        return error = "cannot encode the marker picture", false;
    if (!WriteBytes(dataFolder + "/" RAROD_MARKER_PICTURE, png.data(), png.size(), error))
        return false;

    TrakTargetFeatures features;
    features.name = "RarodMarker";
    features.pictureWidth = picture.cols;
    features.pictureHeight = picture.rows;
    features.png = png;
    cv::Mat gray;
    cv::cvtColor(picture, gray, cv::COLOR_BGR2GRAY);
    ComputeTrakFeatures(gray, features.keypoints, features.descriptors);

    TrakDataSetDesc desc;
    TrakTargetDesc target;
    target.name = "RarodMarker";
    target.size[0] = target.size[1] = kRarodMarkerSize;
    desc.targets.push_back(target);
    const std::string xml = WriteTrakDataSetXml(desc);
    const std::vector<uint8_t> archive = WriteTrakArchive({features});
    const std::string datPath = xmlPath.substr(0, xmlPath.size() - 4) + ".dat";
    return WriteBytes(xmlPath, xml.data(), xml.size(), error) &&
           WriteBytes(datPath, archive.data(), archive.size(), error);
}

bool AuthorMarkerRecording(const std::string& folder, std::string& error)
{
    return WriteRecording(folder, kFrameCount, "/frame%03d.jpg", 0x0153, PoseAt, error);
}

bool AuthorSampleRecording(const std::string& folder, std::string& error)
{
    return WriteRecording(folder, kSampleRecordingFrames, "/frame%04d.jpg", 0x5a3e, SamplePoseAt, error);
}

bool AuthorFrameMarkerPicture(int number, int cellPixels, const std::string& path, std::string& error)
{
    if (number < 0 || number >= kTrakFrameMarkerNumbers || cellPixels < 1 || cellPixels > 256)
        return error = "no frame marker " + std::to_string(number) + " with cells of " + std::to_string(cellPixels) +
                       " pixels",
               false;
    // One white cell of margin all round, so the black frame stands out.
    const int side = (kTrakFrameMarkerCells + 2) * cellPixels;
    cv::Mat picture(side, side, CV_8U, cv::Scalar(255));
    for (int r = 0; r < kTrakFrameMarkerCells; ++r)
        for (int c = 0; c < kTrakFrameMarkerCells; ++c)
            if (TrakFrameMarkerCellIsBlack(number, r, c))
                picture(cv::Rect((c + 1) * cellPixels, (r + 1) * cellPixels, cellPixels, cellPixels)).setTo(0);
    std::vector<uint8_t> png;
    if (!cv::imencode(".png", picture, png))
        return error = "cannot encode frame marker " + std::to_string(number), false;
    return WriteBytes(path, png.data(), png.size(), error);
}

bool AuthorTrialRecording(const std::string& folder, std::string& error)
{
    if (!MakeFolders(folder))
        return error = "cannot make " + folder, false;
    std::string scenes = "# frame scene\n";
    for (int i = 0; i < kTrialFrames; ++i)
        scenes += std::to_string(i) + " " + TrialSceneAt(i).name + "\n";
    return AuthorTrialFrames(folder, error) && WriteTruth(folder, kTrialFrames, TrialPoseAt, error) &&
           WriteBytes(folder + "/scenes.txt", scenes.data(), scenes.size(), error);
}
