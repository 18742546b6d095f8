// Tracking the authored recording of the marker against its ground truth.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <sys/stat.h>
#include "Classes/WebCam/Tests/CameraFrameFixtures.h"
#include "Kits/Trak/Tests/TrakRecordingSupport.h"

namespace
{
using Truth = TrakTruth;

struct TrackedRun
{
    std::vector<std::vector<TrakVisionResult>> frames;
};

std::vector<Truth> ReadTruth()
{
    return ReadTrakTruth(RAROD_TRAK_RECORDING_DIR);
}

TrakIntrinsics ReadCalibration()
{
    return ReadTrakCalibration(RAROD_TRAK_RECORDING_DIR);
}

TrakVision* MakeMarkerTracker()
{
    std::string error;
    TrakVision* vision = MakeTrakMarkerVision(7, error);
    EXPECT_NE(vision, nullptr) << error;
    return vision;
}

TrackedRun TrackRecording()
{
    TrackedRun run;
    TrakVision* vision = MakeMarkerTracker();
    if (vision == nullptr)
        return run;
    const TrakIntrinsics k = ReadCalibration();
    for (int i = 0; i < 300; ++i)
    {
        char name[512];
        std::snprintf(name, sizeof(name), RAROD_TRAK_RECORDING_DIR "/frame%03d.jpg", i);
        const cv::Mat frame = cv::imread(name, cv::IMREAD_GRAYSCALE);
        if (frame.empty())
            ADD_FAILURE() << "cannot read " << name;
        if (frame.empty())
            break;
        TrakVisionResult results[4];
        const int n = vision->ProcessFrame(frame.data, frame.cols, frame.rows, int(frame.step), kTrakPixelsGray, k,
                                           results, 4);
        run.frames.emplace_back(results, results + n);
    }
    vision->Destroy();
    return run;
}

double AngleBetween(const float a[4], const double b[4])
{
    double dot = 0;
    for (int i = 0; i < 4; ++i)
        dot += a[i] * b[i];
    return 2.0 * std::acos(std::min(1.0, std::fabs(dot))) * 180.0 / M_PI;
}

class TrakTracking : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Truth = new std::vector<Truth>(ReadTruth());
        s_Run = new TrackedRun(TrackRecording());
    }
    static void TearDownTestSuite()
    {
        delete s_Truth;
        delete s_Run;
    }
    static std::vector<Truth>* s_Truth;
    static TrackedRun* s_Run;
};
std::vector<Truth>* TrakTracking::s_Truth;
TrackedRun* TrakTracking::s_Run;
} // namespace

TEST_F(TrakTracking, PoseAndCornersMatchTheGroundTruthWhileFullyInView)
{
    const std::vector<Truth>& truth = *s_Truth;
    ASSERT_EQ(truth.size(), 300u);
    ASSERT_EQ(s_Run->frames.size(), 300u);
    int checked = 0;
    double cornerSum = 0, worstCorner = 0, worstAngle = 0, worstDistance = 0;
    for (size_t i = 0; i < truth.size(); ++i)
    {
        const std::vector<TrakVisionResult>& got = s_Run->frames[i];
        if (!truth[i].full || got.empty() || got[0].status < kTrakStatusDetected)
            continue;
        ++checked;
        const TrakVisionResult& r = got[0];
        EXPECT_EQ(r.id, 7);
        const double corner = TrakCornerError(r, truth[i]);
        const double distance = std::sqrt(truth[i].position[0] * truth[i].position[0] +
                                          truth[i].position[1] * truth[i].position[1] +
                                          truth[i].position[2] * truth[i].position[2]);
        double offset = 0;
        for (int a = 0; a < 3; ++a)
            offset += (r.position[a] - truth[i].position[a]) * (r.position[a] - truth[i].position[a]);
        const double angle = AngleBetween(r.rotation, truth[i].rotation);
        // Fast, blurred frames may stray further; the recording's mean may not.
        EXPECT_LE(corner, 1.5) << "frame " << i;
        cornerSum += corner;
        EXPECT_LE(angle, 1.0) << "frame " << i;
        EXPECT_LE(std::sqrt(offset), 0.01 * distance) << "frame " << i;
        worstCorner = std::max(worstCorner, corner);
        worstAngle = std::max(worstAngle, angle);
        worstDistance = std::max(worstDistance, std::sqrt(offset) / distance);
    }
    ASSERT_GT(checked, 150);
    EXPECT_LE(cornerSum / checked, 0.5);
    std::printf("mean corner %.3f px, worst corner %.3f px, angle %.3f deg, position %.4f of distance over %d frames\n", cornerSum / checked, worstCorner,
                worstAngle, worstDistance, checked);
}

TEST_F(TrakTracking, FoundSoonAfterComingIntoViewAndGoneAfterLeaving)
{
    const std::vector<Truth>& truth = *s_Truth;
    const std::vector<std::vector<TrakVisionResult>>& frames = s_Run->frames;
    ASSERT_EQ(frames.size(), truth.size());
    int lastStatus = 0;
    int sinceFull = 0;
    for (size_t i = 0; i < truth.size(); ++i)
    {
        const int status = frames[i].empty() ? 0 : frames[i][0].status;
        if (!truth[i].inView)
        {
            EXPECT_EQ(status, 0) << "frame " << i << " has a result with nothing in view";
        }
        sinceFull = truth[i].full ? sinceFull + 1 : 0;
        // A frame whose corners moved more than 30 pixels is smeared by its
        // exposure: its fit is uncertain and the tracker may give it up.
        double moved = 0;
        for (int c = 0; i > 0 && c < 4; ++c)
            moved = std::max(moved, std::hypot(truth[i].corners[2 * c] - truth[i - 1].corners[2 * c],
                                               truth[i].corners[2 * c + 1] - truth[i - 1].corners[2 * c + 1]));
        if (sinceFull > 3 && moved <= 30)
        {
            EXPECT_GE(status, kTrakStatusDetected) << "frame " << i << " is fully in view since " << sinceFull;
        }
        // Detected only after nothing or a loss; tracked only after a detection or tracking.
        const bool wasSeen = lastStatus == kTrakStatusDetected || lastStatus == kTrakStatusTracked;
        if (status == kTrakStatusDetected)
        {
            EXPECT_FALSE(wasSeen) << "frame " << i;
        }
        else if (status == kTrakStatusTracked || status == kTrakStatusLost)
        {
            EXPECT_TRUE(wasSeen) << "frame " << i;
        }
        lastStatus = status;
    }
}

TEST_F(TrakTracking, TwoRunsAreIdentical)
{
    const TrackedRun again = TrackRecording();
    ASSERT_EQ(again.frames.size(), s_Run->frames.size());
    for (size_t i = 0; i < again.frames.size(); ++i)
    {
        ASSERT_EQ(again.frames[i].size(), s_Run->frames[i].size()) << "frame " << i;
        for (size_t r = 0; r < again.frames[i].size(); ++r)
            EXPECT_EQ(std::memcmp(&again.frames[i][r], &s_Run->frames[i][r], sizeof(TrakVisionResult)), 0)
                << "frame " << i;
    }
}

// The grey a frame is read with is the one the tracker makes of its BGRA, at
// the recording's size and scaled either way.
TEST(TrakTrackingLayouts, TheGreyReadWithAFrameIsTheGreyOfItsBgra)
{
    TrakVision* vision = MakeMarkerTracker();
    ASSERT_NE(vision, nullptr);
    ASSERT_TRUE(vision->OpenSource(RAROD_TRAK_RECORDING_DIR "/frame%03d.jpg")) << vision->LastError();
    const cv::Size sizes[] = {{640, 480}, {320, 240}, {800, 600}};
    for (const cv::Size& size : sizes)
    {
        cv::Mat bgra(size, CV_8UC4), gray(size, CV_8U, cv::Scalar(7)), expected;
        ASSERT_TRUE(vision->ReadFrame(bgra.data, size.width, size.height, gray.data)) << size;
        cv::cvtColor(bgra, expected, cv::COLOR_BGRA2GRAY);
        EXPECT_EQ(cv::norm(gray, expected, cv::NORM_INF), 0) << size;
        EXPECT_GT(cv::norm(gray, cv::NORM_L1), 0) << size;
    }
    // Without a grey buffer only the colour frame is written.
    cv::Mat bgra(480, 640, CV_8UC4);
    EXPECT_TRUE(vision->ReadFrame(bgra.data, 640, 480, nullptr));
    vision->Destroy();
}

// A grey frame is read in place and the others converted: the same picture in
// each layout, one after the other, gives the same answers.
TEST(TrakTrackingLayouts, GreyRgbAndBgraFramesTrackAlike)
{
    TrakVision* vision = MakeMarkerTracker();
    ASSERT_NE(vision, nullptr);
    const TrakIntrinsics k = ReadCalibration();
    TrakVisionResult first[3][2];
    int counts[3][2] = {};
    const int layouts[3] = {kTrakPixelsGray, kTrakPixelsRGB, kTrakPixelsBGRA};
    const int conversions[3] = {-1, cv::COLOR_GRAY2RGB, cv::COLOR_GRAY2BGRA};
    for (int l = 0; l < 3; ++l)
    {
        vision->Reset();
        for (int f = 0; f < 2; ++f)
        {
            char name[512];
            std::snprintf(name, sizeof(name), RAROD_TRAK_RECORDING_DIR "/frame%03d.jpg", 60 + f);
            cv::Mat frame = cv::imread(name, cv::IMREAD_GRAYSCALE);
            ASSERT_FALSE(frame.empty()) << name;
            if (conversions[l] >= 0)
                cv::cvtColor(frame, frame, conversions[l]);
            counts[l][f] = vision->ProcessFrame(frame.data, frame.cols, frame.rows, int(frame.step), layouts[l], k,
                                                &first[l][f], 1);
        }
    }
    vision->Destroy();
    for (int l = 0; l < 3; ++l)
        for (int f = 0; f < 2; ++f)
        {
            ASSERT_EQ(counts[l][f], 1) << "layout " << layouts[l] << ", frame " << f;
            EXPECT_EQ(first[l][f].status, f == 0 ? kTrakStatusDetected : kTrakStatusTracked);
            EXPECT_EQ(std::memcmp(&first[l][f], &first[0][f], sizeof(TrakVisionResult)), 0)
                << "layout " << layouts[l] << ", frame " << f;
        }
}

// The picture twice, as two targets: both are found in a frame that shows it,
// unless at most one may be in view; then the other is looked for only once
// the first is lost.
TEST(TrakTrackingLimit, NoMoreTargetsAreInViewThanAllowed)
{
    std::string error;
    TrakDataSetDesc desc;
    std::vector<TrakTargetFeatures> features;
    ASSERT_TRUE(LoadTrakDataSetFiles(RAROD_TEST_DATA_DIR "/Raw/Trak/RarodMarker.xml", desc, features, error)) << error;
    TrakVision* vision = CreateTrakVision(error);
    ASSERT_NE(vision, nullptr) << error;
    const TrakTargetFeatures& f = features[0];
    for (int id : {1, 2})
        ASSERT_TRUE(vision->AddTarget(id, f.png.data(), f.png.size(), f.pictureWidth, f.pictureHeight,
                                      f.keypoints.data(), f.descriptors.data(), int(f.keypoints.size()), 300, 300));
    const TrakIntrinsics k = ReadCalibration();
    const cv::Mat frame = cv::imread(RAROD_TRAK_RECORDING_DIR "/frame100.jpg", cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(frame.empty());
    const auto inView = [&](int limit) {
        vision->Reset();
        vision->SetMaxTargets(limit);
        TrakVisionResult results[4];
        const int n = vision->ProcessFrame(frame.data, frame.cols, frame.rows, int(frame.step), kTrakPixelsGray, k,
                                           results, 4);
        std::string ids;
        for (int i = 0; i < n; ++i)
            ids += std::to_string(results[i].id) + ":" + std::to_string(results[i].status) + " ";
        return ids;
    };
    EXPECT_EQ(inView(2), "1:2 2:2 ");
    EXPECT_EQ(inView(1), "1:2 ");
    EXPECT_EQ(inView(0), "1:2 "); // at least one
    vision->Destroy();
}

// The kit's camera reader skips a recording's hostile frame on its thread,
// names it once and costs no memory for it; a frame of 60000 x 60000 is one.
TEST(TrakCameraSource, HostileFramesAreNamedOnceAndSkipped)
{
    TrakVision* vision = MakeMarkerTracker();
    ASSERT_NE(vision, nullptr);
    for (const imagefixture::Bomb& bomb : camerafixture::HostileFrames())
    {
        const std::string folder = testing::TempDir() + "/hostile-" + std::to_string(std::hash<std::string>()(bomb.name));
        ::mkdir(folder.c_str(), 0755);
        const std::string pattern = camerafixture::WriteRecording(folder, bomb.bytes);
        ASSERT_TRUE(vision->OpenSource(pattern.c_str())) << bomb.name << ": " << vision->LastError();
        cv::Mat bgra(48, 64, CV_8UC4);
        camerafixture::ExpectFrame5Skipped(bomb.name, folder, [&](int& blue) {
            if (!vision->ReadFrame(bgra.data, 64, 48, nullptr))
                return false;
            blue = bgra.data[0];
            return true;
        });
    }
    vision->CloseSource();

    // A single picture plays on; a video above the camera budget does not open.
    const std::string folder = testing::TempDir();
    cv::imwrite(folder + "/still.jpg", cv::Mat(48, 64, CV_8UC3, cv::Scalar(200, 100, 50)));
    ASSERT_TRUE(vision->OpenSource((folder + "/still.jpg").c_str())) << vision->LastError();
    cv::Mat bgra(48, 64, CV_8UC4);
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(vision->ReadFrame(bgra.data, 64, 48, nullptr)) << i;
        EXPECT_NEAR(bgra.data[0], 200, 3);
    }
    const std::string video = folder + "/large.avi";
    {
        cv::VideoWriter writer(video, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10, cv::Size(1920, 1080));
        ASSERT_TRUE(writer.isOpened());
        writer.write(cv::Mat(1080, 1920, CV_8UC3, cv::Scalar(1, 2, 3)));
    }
    EXPECT_FALSE(vision->OpenSource(video.c_str()));
    EXPECT_EQ(vision->LastError(), "the camera file '" + video +
                                       "' has frames of 1920 x 1080 pixels, more than a camera's 1280 x 720; it is not opened");
    vision->Destroy();
}
