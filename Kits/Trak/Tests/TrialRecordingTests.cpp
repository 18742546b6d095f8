// The tracker on the trial recording, footage it was not tuned on: other
// backgrounds, a look-alike picture, steep and small views, dim and uneven
// light, heavy motion blur, a hand over the marker, stretches without it.
// Every pose it reports must be right; it must find the marker at 60 pixels
// wide and at 70 degrees.
#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include "Kits/Trak/Tests/TrakRecordingSupport.h"

namespace
{
// Running totals for one scene, or for all of them. The mean error is errorSum over poses, and
// only reports made while the marker is in view enter either of them.
struct SceneTally
{
    int inView = 0, found = 0, falsePositives = 0, poses = 0;
    double errorSum = 0, worstError = 0;

    void Add(const TrakTruth& truth, const TrakVisionResult* r)
    {
        inView += truth.inView ? 1 : 0;
        // With nothing reported, the frame has already been counted in inView, so a miss lowers
        // the found rate.
        if (r == nullptr)
            return;
        // Out of view there is no true quad to measure against, so the report counts as a false
        // positive and stays out of the error sums.
        if (!truth.inView)
        {
            ++falsePositives;
            return;
        }
        ++found;
        ++poses;
        const double e = TrakCornerError(*r, truth);
        errorSum += e;
        worstError = std::max(worstError, e);
    }
    // Sums are added and the larger worst error kept, so the mean over all scenes is weighted by
    // poses rather than being a mean of scene means.
    void Add(const SceneTally& o)
    {
        inView += o.inView, found += o.found, falsePositives += o.falsePositives, poses += o.poses;
        errorSum += o.errorSum, worstError = std::max(worstError, o.worstError);
    }
};

// One scene name a line, skipping blank and # lines as ReadTrakTruth does. The index is read only
// to get past it: a name belongs to a frame by its place in the list.
std::vector<std::string> ReadScenes()
{
    std::ifstream f(RAROD_TRAK_TRIAL_DIR "/scenes.txt");
    std::vector<std::string> scenes;
    std::string line;
    while (std::getline(f, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in(line);
        int index;
        std::string name;
        in >> index >> name;
        scenes.push_back(name);
    }
    return scenes;
}
} // namespace

TEST(TrakTrial, EveryReportedPoseIsRightAndSmallAndSteepMarkersAreFound)
{
    const std::vector<TrakTruth> truth = ReadTrakTruth(RAROD_TRAK_TRIAL_DIR);
    const std::vector<std::string> scenes = ReadScenes();
    ASSERT_GT(truth.size(), 300u);
    // scenes is indexed with truth's index below, so the two lists must be equally long.
    ASSERT_EQ(scenes.size(), truth.size());
    const TrakIntrinsics k = ReadTrakCalibration(RAROD_TRAK_TRIAL_DIR);
    std::string error;
    TrakVision* vision = MakeTrakMarkerVision(3, error);
    ASSERT_NE(vision, nullptr) << error;

    // The map sorts its keys by name; this list keeps the scenes in the order they first appear,
    // for the printed table.
    std::vector<std::string> order;
    std::map<std::string, SceneTally> tallies;
    int small = 0, smallFound = 0, steep = 0, steepFound = 0;
    for (size_t i = 0; i < truth.size(); ++i)
    {
        char name[512];
        std::snprintf(name, sizeof(name), RAROD_TRAK_TRIAL_DIR "/frame%03zu.jpg", i);
        const cv::Mat frame = cv::imread(name, cv::IMREAD_GRAYSCALE);
        ASSERT_FALSE(frame.empty()) << name;
        TrakVisionResult results[2];
        const int n = vision->ProcessFrame(frame.data, frame.cols, frame.rows, int(frame.step), kTrakPixelsGray, k,
                                           results, 2);
        // Only the first result is looked at, and a status below kTrakStatusDetected counts as
        // nothing reported.
        const TrakVisionResult* reported =
            n > 0 && results[0].status >= kTrakStatusDetected ? &results[0] : nullptr;
        // This must come before tallies[scenes[i]], which inserts the missing entry and would make
        // each scene look known.
        if (tallies.find(scenes[i]) == tallies.end())
            order.push_back(scenes[i]);
        tallies[scenes[i]].Add(truth[i], reported);
        if (reported != nullptr && truth[i].inView)
        {
            EXPECT_LE(TrakCornerError(*reported, truth[i]), 3.0) << "frame " << i << " (" << scenes[i] << ")";
        }
        // The comma joins both counts under the one condition. The limit leaves 2 pixels over the
        // nominal 60, and only markers fully in the picture count.
        if (truth[i].full && truth[i].Width() <= 62.0)
            ++small, smallFound += reported != nullptr ? 1 : 0;
        if (truth[i].full && truth[i].Tilt() >= 69.5)
            ++steep, steepFound += reported != nullptr ? 1 : 0;
    }
    vision->Destroy();

    SceneTally all;
    std::printf("%-11s %8s %6s %4s %9s %9s\n", "scene", "in view", "found", "FP", "mean px", "worst px");
    for (const std::string& s : order)
    {
        const SceneTally& t = tallies[s];
        std::printf("%-11s %8d %6d %4d %9.3f %9.3f\n", s.c_str(), t.inView, t.found, t.falsePositives,
                    t.poses > 0 ? t.errorSum / t.poses : 0.0, t.worstError);
        all.Add(t);
    }
    std::printf("%-11s %8d %6d %4d %9.3f %9.3f\n", "all", all.inView, all.found, all.falsePositives,
                all.poses > 0 ? all.errorSum / all.poses : 0.0, all.worstError);
    std::printf("60 px wide: found in %d of %d frames; 70 degrees: found in %d of %d frames\n", smallFound, small,
                steepFound, steep);

    EXPECT_EQ(all.falsePositives, 0);
    EXPECT_LE(all.worstError, 3.0);
    // Without such frames the "at least half" checks below would pass as 0 >= 0.
    ASSERT_GT(small, 0);
    ASSERT_GT(steep, 0);
    // At least half, without dividing: of 13 frames, 7 found gives 14 >= 13 and passes, 6 gives 12
    // and fails.
    EXPECT_GE(smallFound * 2, small);
    EXPECT_GE(steepFound * 2, steep);
    // Found in most frames in view, also where the light is dim or a hand covers part of it.
    EXPECT_GE(all.found * 10, all.inView * 7);
    EXPECT_GE(tallies["dim"].found * 10, tallies["dim"].inView * 8);
    EXPECT_GE(tallies["occluded"].found * 10, tallies["occluded"].inView * 8);
}
