// Frame markers and virtual buttons through the kit's entry points, on a
// recording the test renders: the authored target with a button, a frame
// marker beside it, and a hand that covers the button for three frames.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <fstream>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include "Classes/WebCam/WebCamDevices.h"
#include "Kits/Trak/Kit/TrakKit.h"
#include "Kits/Trak/Tests/TrakKitTestSupport.h"
#include "Kits/Trak/Vision/TrakPoseMath.h"
#include "Kits/Trak/Vision/TrakVision.h"
#include "Platform/Folders.h"
#include "Runtime/Testing/TestFolder.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Renders a seven-frame recording with known poses, plays it through the kit as a camera, and
// compares what the kit reports with the values the frames were drawn from. The placements at file
// scope feed both the renderer and the expected marker pose, so the two can't drift apart. The
// other test needs no camera and checks marker numbers, names and sizes and the order of creating
// and destroying. In the recording test the trackers, the data set with its buttons and the
// markers are set up before the camera starts; then one update is made per frame.
constexpr int kWidth = 640, kHeight = 480, kFrames = 7;
constexpr double kFocal = 600;
const bool kHand[kFrames] = {false, false, true, true, true, false, false};

struct Placement
{
    cv::Matx33d rotation; // camera image axes: x right, y down, z forward
    cv::Vec3d position;
};

cv::Matx33d Rotation(double rx, double ry, double rz)
{
    // The three angles form one rotation vector in degrees, not three turns made in sequence: its
    // direction is the axis and its length the angle. (-15, 10, 5) has a length of about 18.7, so
    // the target is turned once by 18.7 degrees.
    cv::Matx33d r;
    cv::Rodrigues(cv::Vec3d(rx, ry, rz) * (M_PI / 180.0), r);
    return r;
}

// Picture pixels to frame pixels for a picture of `side` pixels whose
// `span` pixels measure `size` units, centred.
cv::Matx33d Homography(const Placement& p, int side, double span, double size)
{
    // The principal point is the middle counted between pixel centres, 0.5 * (640 - 1) = 319.5 and
    // 239.5, and must agree with the cx and cy that RenderRecording writes to the calibration
    // file.
    const cv::Matx33d k(kFocal, 0, 0.5 * (kWidth - 1), 0, kFocal, 0.5 * (kHeight - 1), 0, 0, 1);
    const cv::Matx33d& r = p.rotation;
    // The picture lies in its own plane z = 0, so the rotation's third column drops out and the
    // position takes its place.
    const cv::Matx33d rt(r(0, 0), r(0, 1), p.position[0], r(1, 0), r(1, 1), p.position[1], r(2, 0), r(2, 1),
                         p.position[2]);
    const double unit = size / span;
    // Pixel u lies at (u + 0.5 - side / 2) * unit, which puts the picture's middle on the
    // placement's position. One side serves both axes, so the picture has to be square.
    const cv::Matx33d picture(unit, 0, (0.5 - 0.5 * side) * unit, 0, unit, (0.5 - 0.5 * side) * unit, 0, 0, 1);
    return k * rt * picture;
}

void Composite(cv::Mat& frame, const cv::Mat& picture, const cv::Matx33d& h)
{
    cv::Mat warped, mask;
    cv::warpPerspective(picture, warped, h, frame.size(), cv::INTER_LINEAR);
    // A white picture warped the same way shows where the picture lands. Interpolation blends its
    // edge with black, and the threshold drops pixels less than about half covered, which would
    // otherwise leave a dark rim.
    cv::warpPerspective(cv::Mat(picture.size(), CV_8U, cv::Scalar(255)), mask, h, frame.size(), cv::INTER_LINEAR);
    warped.copyTo(frame, mask > 128);
}

cv::Point2f Project(const cv::Matx33d& h, double u, double v)
{
    const cv::Vec3d q = h * cv::Vec3d(u, v, 1);
    return cv::Point2f(float(q[0] / q[2]), float(q[1] / q[2]));
}

// The middles project to 319.5 + 600 * -55 / 330 = 219.5 and 319.5 + 600 * 70 / 340 = 443 across,
// so target and marker stand side by side.
const Placement kTarget = {Rotation(-15, 10, 5), cv::Vec3d(-55, 0, 330)};
const Placement kMarker = {Rotation(25, -20, 12), cv::Vec3d(70, 15, 340)};
constexpr float kMarkerSize = 50;
// The button, left-top then right-bottom, in target units (x right, y up, 100 across).
const float kButton[4] = {10, 40, 40, 10};

// Writes the frames and the camera's calibration; false when a picture is missing.
bool RenderRecording(const std::string& folder)
{
    const cv::Mat target = cv::imread(RAROD_TEST_DATA_DIR "/Raw/RarodMarker.png", cv::IMREAD_COLOR);
    const cv::Mat marker = cv::imread(RAROD_TRAK_RECORDING_DIR "/FrameMarker042.png", cv::IMREAD_COLOR);
    if (target.empty() || marker.empty())
        return false;
    const cv::Matx33d ht = Homography(kTarget, target.cols, target.cols, 100);
    // The marker's 8 cells are 8 / 10 of its picture.
    const cv::Matx33d hm = Homography(kMarker, marker.cols, 0.8 * marker.cols, kMarkerSize);
    // The fixed seed renders the same recording on each run. The generator carries on through the
    // loop, so the grain still changes from frame to frame.
    cv::RNG noise(85);
    for (int i = 0; i < kFrames; ++i)
    {
        cv::Mat frame(kHeight, kWidth, CV_8UC3, cv::Scalar(190, 196, 200));
        Composite(frame, target, ht);
        Composite(frame, marker, hm);
        if (kHand[i])
        {
            // A hand: skin over the button's area, reaching in from below.
            const auto px = [&](float x) { return (x / 100.0 + 0.5) * target.cols - 0.5; };
            // Both lambdas undo the picture matrix in Homography, with y turned from up to down.
            // The button's top at 40 gives (0.5 - 0.4) * rows - 0.5, a tenth of the way down the
            // picture.
            const auto py = [&](float y) { return (0.5 - y / 100.0) * target.rows - 0.5; };
            const cv::Point2f a = Project(ht, px(kButton[0]), py(kButton[1]));
            const cv::Point2f b = Project(ht, px(kButton[2]), py(kButton[3]));
            const cv::Point centre((a + b) * 0.5f);
            // Half the diagonal would just reach the button's corners; 0.6 of it goes a little
            // past them, so the disc covers the whole button.
            const int radius = int(cv::norm(b - a) * 0.6);
            cv::ellipse(frame, centre, cv::Size(radius, radius), 0, 0, 360, cv::Scalar(120, 150, 205), cv::FILLED);
            cv::rectangle(frame, cv::Rect(centre.x - radius / 2, centre.y, radius, kHeight), cv::Scalar(120, 150, 205),
                          cv::FILLED);
        }
        cv::Mat grain(frame.size(), CV_8UC3);
        // The upper bound is exclusive, so 0 to 3 is added per channel, and the addition saturates
        // at 255 instead of wrapping.
        noise.fill(grain, cv::RNG::UNIFORM, 0, 4);
        frame += grain;
        char name[32];
        std::snprintf(name, sizeof(name), "/frame%03d.png", i);
        if (!cv::imwrite(folder + name, frame))
            return false;
    }
    std::ofstream(folder + "/camera-calibration.txt") << "width 640\nheight 480\nfx " << kFocal << "\nfy " << kFocal
                                                      << "\ncx 319.5\ncy 239.5\n";
    return true;
}

double AngleBetween(const float a[4], const float b[4])
{
    // A quaternion and its negative are the same rotation, hence the absolute value. Rounding can
    // push the dot product just over 1, where acos would give NaN, hence the cap. A turn of 1
    // degree gives a dot product of about 0.99996.
    double dot = 0;
    for (int i = 0; i < 4; ++i)
        dot += double(a[i]) * b[i];
    return 2.0 * std::acos(std::min(1.0, std::fabs(dot))) * 180.0 / M_PI;
}

class TrakMarkersAndButtons : public TrakKitTest
{
protected:
    TrakMarkersAndButtons() : TrakKitTest(true) {}
};
} // namespace

TEST_F(TrakMarkersAndButtons, MarkerNumbersSizesAndTheTrackersLifeAreChecked)
{
    EXPECT_EQ(markerTrackerCreateMarker(5, "early", 1), -1); // no marker tracker yet
    EXPECT_EQ(markerTrackerStart(), 0);
    ASSERT_EQ(trackerManagerInitTracker(1), 1);
    const struct
    {
        // The numbers -1 and 512 lie just outside the accepted range, whose two ends, 0 and 511,
        // are created further down.
        int number;
        const char* name;
        float size;
    } refused[] = {{-1, "a", 1}, {512, "a", 1}, {3, "", 1}, {3, nullptr, 1}, {3, "a", 0}, {3, "a", NAN}};
    for (const auto& r : refused)
        EXPECT_EQ(markerTrackerCreateMarker(r.number, r.name, r.size), -1) << r.number << " " << r.size;
    const int a = markerTrackerCreateMarker(0, "zero", 2);
    const int b = markerTrackerCreateMarker(511, "last", 2);
    EXPECT_GT(a, 0);
    EXPECT_GT(b, a);
    EXPECT_EQ(markerTrackerCreateMarker(511, "again", 2), -1); // a number names one marker
    EXPECT_EQ(trackerManagerDeinitTracker(1), 0);              // markers still there
    EXPECT_EQ(markerTrackerDestroyMarker(a), 1);
    EXPECT_EQ(markerTrackerDestroyMarker(a), 0);
    EXPECT_EQ(markerTrackerDestroyMarker(b), 1);
    EXPECT_EQ(markerTrackerStart(), 1);
    // The same call was refused while markers existed; it succeeds now that both are destroyed.
    EXPECT_EQ(trackerManagerDeinitTracker(1), 1);
    // The streamed expression is evaluated only when the check fails, and then the list has a
    // first element.
    EXPECT_TRUE(g_TrakKitErrors.empty()) << g_TrakKitErrors[0];
}

TEST_F(TrakMarkersAndButtons, AHandPressesTheButtonAfterTwoFramesAndTheMarkerHasItsPose)
{
    const std::string folder = MakeTestFolder();
    ASSERT_TRUE(RenderRecording(folder));
    SetWebCamDeviceScan(false);
    SetWebCamSources({WebCamSource{"", (folder + "/frame%03d.png").c_str(), false}});

    ASSERT_EQ(trackerManagerInitTracker(0), 1);
    ASSERT_EQ(trackerManagerInitTracker(1), 1);
    void* set = imageTrackerCreateDataSet();
    ASSERT_EQ(dataSetLoad("Trak/RarodMarker.xml", 1, set), 1);
    ASSERT_EQ(imageTargetCreateVirtualButton(set, "RarodMarker", "press", kButton), 1);
    // A second button that is disabled reports nothing.
    const float other[4] = {-40, -10, -10, -40};
    ASSERT_EQ(imageTargetCreateVirtualButton(set, "RarodMarker", "off", other), 1);
    ASSERT_EQ(virtualButtonSetEnabled(set, "RarodMarker", "off", 0), 1);
    ASSERT_EQ(virtualButtonSetSensitivity(set, "RarodMarker", "press", 1), 1);
    const int button = virtualButtonGetId(set, "RarodMarker", "press");
    ASSERT_EQ(imageTrackerActivateDataSet(set), 1);
    // Number and size must match the picture and scale used in RenderRecording. The size sets the
    // unit of the reported position, so another value here would scale the distance away from the
    // expected one.
    const int marker = markerTrackerCreateMarker(42, "FortyTwo", kMarkerSize);
    ASSERT_GT(marker, 0);
    ASSERT_GT(markerTrackerCreateMarker(511, "Absent", kMarkerSize), 0);
    ASSERT_EQ(imageTrackerStart(), 1);
    ASSERT_EQ(markerTrackerStart(), 1);
    ASSERT_EQ(cameraDeviceInitCamera(0), 1);
    ASSERT_EQ(cameraDeviceSelectVideoMode(-1), 1);
    ASSERT_EQ(cameraDeviceStartCamera(), 1);

    // The marker's pose in the kit's axes (engine camera: y up; the marker's
    // y down its picture, z out of it), in its size units.
    const cv::Matx33d flip(1, 0, 0, 0, -1, 0, 0, 0, 1);
    const cv::Matx33d halfTurnX(1, 0, 0, 0, -1, 0, 0, 0, -1);
    // The flips on both sides restate the rotation with y up; the half turn then points the
    // marker's y down its picture and its z out of it. Two mirrorings cancel, so the result is
    // still a proper rotation and can become a quaternion.
    const cv::Matx33d m = flip * kMarker.rotation * flip * halfTurnX;
    double rows[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            rows[i][j] = m(i, j);
    float truth[4];
    TrakQuaternionFromMatrix(rows, truth);
    // Only y changes sign between the two camera conventions: (70, 15, 340) becomes (70, -15,
    // 340).
    const double expected[3] = {kMarker.position[0], -kMarker.position[1], kMarker.position[2]};

    TrakFrameState state;
    initFrameState(&state);
    std::string pressed;
    for (int i = 0; i < kFrames; ++i)
    {
        updateTrak(nullptr, 0, &state, 0, -1);
        bool sawMarker = false, sawTarget = false;
        for (int r = 0; r < state.trackableResultCount; ++r)
        {
            const TrakTrackableResultData& d = state.trackableResults[r];
            sawTarget = sawTarget || (d.id != marker && (d.status == 2 || d.status == 3));
            if (d.id != marker)
                continue;
            sawMarker = true;
            // Status 2 comes with the first sighting and 3 while the marker is followed, including
            // the frames with the hand, which leaves the marker in view.
            EXPECT_EQ(d.status, i == 0 ? 2 : 3) << "frame " << i;
            EXPECT_LT(AngleBetween(d.pose.orientation, truth), 1.0) << "frame " << i;
            const double off = std::hypot(d.pose.position[0] - expected[0], d.pose.position[1] - expected[1],
                                          d.pose.position[2] - expected[2]);
            // The marker is about 347.5 units away, so one percent allows an error of about 3.5
            // units.
            EXPECT_LT(off, 0.01 * std::hypot(expected[0], expected[1], expected[2])) << "frame " << i;
        }
        EXPECT_TRUE(sawMarker) << "frame " << i;
        EXPECT_TRUE(sawTarget) << "frame " << i;
        // The disabled button adds no record, so a tracked target brings exactly one. The check is
        // fatal because the copy below relies on the count.
        ASSERT_EQ(state.virtualButtonResultCount, sawTarget ? 1 : 0) << "frame " << i;
        // A record is read as two 32-bit values, the button's id and its pressed flag. Without a
        // record both stay zero.
        int32_t record[2] = {};
        if (state.virtualButtonResultCount == 1)
            std::memcpy(record, state.virtualButtonResults, 8);
        EXPECT_EQ(record[0], sawTarget ? button : 0);
        pressed += record[1] != 0 ? '1' : '0';
    }
    // Covered in frames 2, 3 and 4: pressed from the second of them.
    EXPECT_EQ(pressed, "0001100");

    // A stopped marker tracker reports nothing; started again it finds the marker afresh.
    const auto markerStatus = [&] {
        for (int r = 0; r < state.trackableResultCount; ++r)
            if (state.trackableResults[r].id == marker)
                return state.trackableResults[r].status;
        return 0;
    };
    markerTrackerStop();
    updateTrak(nullptr, 0, &state, 0, -1);
    EXPECT_EQ(markerStatus(), 0);
    ASSERT_EQ(markerTrackerStart(), 1);
    updateTrak(nullptr, 0, &state, 0, -1);
    // Status 2 rather than 3 shows that stopping dropped the earlier track, as if this were frame
    // 0 again.
    EXPECT_EQ(markerStatus(), 2);
    deinitFrameState(&state);
    EXPECT_EQ(cameraDeviceStopCamera(), 1);
    EXPECT_EQ(cameraDeviceDeinitCamera(), 1);
    EXPECT_TRUE(g_TrakKitErrors.empty()) << g_TrakKitErrors[0];
}
