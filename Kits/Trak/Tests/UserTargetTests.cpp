// User-defined targets: the scan's frame quality, building a target from the
// camera picture and tracking it, on a recording of a textured card.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Kits/Trak/Tests/TrakCardRecording.h"
#include "Kits/Trak/Tests/TrakKitTestSupport.h"
#include "Runtime/Testing/TestFolder.h"

namespace
{
class TrakUserTargets : public TrakKitDataSetTest
{
protected:
    void SetUp() override
    {
        TrakKitDataSetTest::SetUp();
        initFrameState(&state);
    }
    void TearDown() override
    {
        deinitFrameState(&state);
        TrakKitDataSetTest::TearDown();
    }
    // The camera on the card recording, the image tracker started.
    void StartCamera()
    {
        const std::string folder = MakeTestFolder();
        WriteTrakCardRecording(folder);
        SetWebCamSources({WebCamSource{"", (folder + "/frame%03d.png").c_str(), false}});
        SetWebCamDeviceScan(false);
        ASSERT_EQ(cameraDeviceInitCamera(0), 1);
        ASSERT_EQ(cameraDeviceSelectVideoMode(-1), 1);
        ASSERT_EQ(cameraDeviceStartCamera(), 1);
        ASSERT_EQ(imageTrackerStart(), 1);
    }
    // One update; the frame of the recording it took (the recording repeats).
    int Update()
    {
        updateTrak(nullptr, 0, &state, 3, -1);
        return (state.frameIndex - 1) % kTrakCardFrames;
    }
    // The status of trackable `id` in the last update, 0 when not reported.
    int Status(int32_t id) const
    {
        for (int i = 0; i < state.trackableResultCount; ++i)
            if (state.trackableResults[i].id == id)
                return state.trackableResults[i].status;
        return 0;
    }
    // Builds `name` from the next good frame; false when no frame of the next 80 is.
    bool BuildNext(const char* name, float width)
    {
        if (imageTargetBuilderBuild(name, width) != 1)
            return false;
        for (int i = 0; i < 80 && imageTargetBuilderGetTrackableSource() == nullptr; ++i)
            Update();
        return imageTargetBuilderGetTrackableSource() != nullptr;
    }
    TrakFrameState state = {};
};
} // namespace

TEST_F(TrakUserTargets, BuildRefusesBadNamesAndWidthsAndNeedsTheImageTracker)
{
    const std::string longest(64, 'n'), tooLong(65, 'n');
    struct Case
    {
        const char* name;
        float width;
        int answer;
    };
    const Case cases[] = {
        {"card", 1.5f, 1}, {longest.c_str(), 1, 1}, {tooLong.c_str(), 1, 0}, {"", 1, 0},    {nullptr, 1, 0},
        {"card", 0, 0},    {"card", -2, 0},         {"card", NAN, 0},        {"card", INFINITY, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(imageTargetBuilderBuild(c.name, c.width), c.answer) << (c.name ? c.name : "null") << " " << c.width;
    // Nothing is built without camera frames, nor scanned.
    EXPECT_EQ(imageTargetBuilderGetTrackableSource(), nullptr);
    EXPECT_EQ(imageTargetBuilderGetFrameQuality(), 0);
    ASSERT_EQ(imageTrackerDestroyDataSet(dataSet), 1);
    ASSERT_EQ(trackerManagerDeinitTracker(0), 1);
    EXPECT_EQ(imageTargetBuilderBuild("card", 1), 0);
    EXPECT_TRUE(g_TrakKitErrors.empty()) << g_TrakKitErrors[0];
}

TEST_F(TrakUserTargets, TheScanRatesTheMiddleAndTheBuildTakesTheNextGoodFrame)
{
    StartCamera();
    // Built without a scan: the frames of the table alone are passed over.
    ASSERT_EQ(imageTargetBuilderBuild("edge", 2), 1);
    int builtAt = -1;
    for (int i = 0; i < kTrakCardTableFrames + kTrakCardPartFrames && builtAt < 0; ++i)
    {
        const int frame = Update();
        if (imageTargetBuilderGetTrackableSource() != nullptr)
            builtAt = frame;
    }
    EXPECT_EQ(builtAt, kTrakCardTableFrames);
    void* edge = imageTargetBuilderGetTrackableSource();

    imageTargetBuilderStartScan();
    EXPECT_EQ(imageTargetBuilderGetFrameQuality(), 0);
    // The card's second pass: table, edge, then all of the middle.
    std::string qualities, expected;
    while (Update() != kTrakCardFrames - 1)
        ;
    for (int i = 0; i < kTrakCardTableFrames + kTrakCardPartFrames + 4; ++i)
    {
        const int frame = Update();
        qualities += std::to_string(imageTargetBuilderGetFrameQuality());
        expected += frame < kTrakCardTableFrames ? '0' : frame < kTrakCardTableFrames + kTrakCardPartFrames ? '1' : '2';
    }
    EXPECT_EQ(qualities, expected);
    imageTargetBuilderStopScan();
    EXPECT_EQ(imageTargetBuilderGetFrameQuality(), 0);
    // A new build forgets the last source until its own is made.
    EXPECT_EQ(imageTargetBuilderGetTrackableSource(), edge);
    ASSERT_EQ(imageTargetBuilderBuild("middle", 2), 1);
    EXPECT_EQ(imageTargetBuilderGetTrackableSource(), nullptr);
    Update();
    EXPECT_NE(imageTargetBuilderGetTrackableSource(), nullptr);
    EXPECT_NE(imageTargetBuilderGetTrackableSource(), edge);
    EXPECT_TRUE(g_TrakKitErrors.empty()) << g_TrakKitErrors[0];
}

TEST_F(TrakUserTargets, ABuiltTargetIsTrackedFromTheNextFrameAndFollowsTheCard)
{
    ASSERT_EQ(imageTrackerActivateDataSet(dataSet), 1);
    StartCamera();
    while (Update() < kTrakCardTableFrames + kTrakCardPartFrames)
        ;
    ASSERT_TRUE(BuildNext("card", 120));
    void* source = imageTargetBuilderGetTrackableSource();
    char name[128] = "x";
    int32_t id = -1;
    ASSERT_EQ(dataSetCreateTrackable(dataSet, source, name, sizeof name, &id), 1);
    EXPECT_STREQ(name, "card");
    EXPECT_GT(id, 0);
    float size[2] = {};
    ASSERT_EQ(imageTargetGetSize(dataSet, "card", size), 1);
    EXPECT_FLOAT_EQ(size[0], 120);
    EXPECT_FLOAT_EQ(size[1], 120);
    TrakImageTargetData listed = {};
    ASSERT_EQ(dataSetGetNumTrackableType(1, dataSet), 1);
    ASSERT_EQ(dataSetGetTrackablesOfType(1, &listed, 1, dataSet), 1);
    EXPECT_EQ(listed.id, id);

    // Found in the next frame, then tracked while the card slides right.
    const int first = Update();
    EXPECT_EQ(Status(id), 2) << "frame " << first;
    ASSERT_GT(state.trackableResultCount, 0);
    const float startX = state.trackableResults[0].pose.position[0];
    int tracked = 0;
    float endX = startX;
    while (Update() < kTrakCardFrames - 1)
    {
        tracked += Status(id) == 3 ? 1 : 0;
        if (Status(id) == 3)
            endX = state.trackableResults[0].pose.position[0];
    }
    EXPECT_EQ(tracked, kTrakCardFrames - 2 - first);
    EXPECT_GT(endX, startX + 5) << "the card moved some 30 pixels right";
    // Gone with the card at the recording's start.
    Update();
    EXPECT_LT(Status(id), 2);

    // A reload of the data set keeps the target; destroying it forgets it.
    ASSERT_EQ(dataSetLoad("Trak/RarodMarker.xml", 1, dataSet), 1);
    EXPECT_EQ(dataSetGetNumTrackableType(1, dataSet), 2);
    EXPECT_EQ(dataSetGetTrackableName(dataSet, id, name, sizeof name), 1);
    EXPECT_EQ(dataSetDestroyTrackable(dataSet, id), 1);
    EXPECT_EQ(imageTargetGetSize(dataSet, "card", size), 0);
    EXPECT_TRUE(g_TrakKitErrors.empty()) << g_TrakKitErrors[0];
}

TEST_F(TrakUserTargets, ADataSetTakesTwentyUserTargetsOfDistinctNames)
{
    StartCamera();
    while (Update() < kTrakCardTableFrames + kTrakCardPartFrames)
        ;
    char name[128];
    int32_t id = -1;
    int bogus = 0;
    EXPECT_EQ(dataSetCreateTrackable(dataSet, &bogus, name, sizeof name, &id), 0);
    ASSERT_EQ(g_TrakKitErrors.size(), 1u);
    EXPECT_NE(g_TrakKitErrors[0].find("not one the image-target builder made"), std::string::npos) << g_TrakKitErrors[0];
    g_TrakKitErrors.clear();
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ(dataSetHasReachedTrackableLimit(dataSet), 0) << i;
        const std::string target = "card " + std::to_string(i);
        ASSERT_TRUE(BuildNext(target.c_str(), 1)) << i;
        ASSERT_EQ(dataSetCreateTrackable(dataSet, imageTargetBuilderGetTrackableSource(), name, sizeof name, &id), 1)
            << i;
        EXPECT_EQ(name, target);
    }
    EXPECT_EQ(dataSetHasReachedTrackableLimit(dataSet), 1);
    ASSERT_TRUE(BuildNext("card 20", 1));
    void* last = imageTargetBuilderGetTrackableSource();
    id = -7;
    EXPECT_EQ(dataSetCreateTrackable(dataSet, last, name, sizeof name, &id), 0);
    EXPECT_EQ(id, -7);
    ASSERT_EQ(g_TrakKitErrors.size(), 1u);
    EXPECT_NE(g_TrakKitErrors[0].find("holds 20 user-defined targets already"), std::string::npos) << g_TrakKitErrors[0];
    g_TrakKitErrors.clear();

    // Another data set takes it; a second one of that name is refused.
    void* other = imageTrackerCreateDataSet();
    EXPECT_EQ(dataSetCreateTrackable(other, last, name, sizeof name, &id), 1);
    EXPECT_EQ(dataSetCreateTrackable(other, last, name, sizeof name, &id), 0);
    ASSERT_EQ(g_TrakKitErrors.size(), 1u);
    EXPECT_NE(g_TrakKitErrors[0].find("a target named card 20 already"), std::string::npos) << g_TrakKitErrors[0];
    EXPECT_EQ(dataSetHasReachedTrackableLimit(other), 0);
}
