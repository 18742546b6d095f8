// The kit's target finder over a local library, on the authored recording.
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include "Classes/WebCam/WebCamDevices.h"
#include "Kits/Trak/DataSet/TrakDataSetFile.h"
#include "Kits/Trak/Kit/TrakKit.h"
#include "Kits/Trak/Tests/TrakKitTestSupport.h"
#include "Kits/Trak/Vision/Module/TrakFeatures.h"
#include "Platform/Folders.h"
#include "Runtime/Testing/TestFolder.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Builds small target libraries on disk and runs the kit's finder over them, from loading through
// recognition to tracking. A library is a folder of .xml and .dat pairs, named by an environment
// setting that must be in place before the initialisation starts. Loading runs on a thread, so the
// tests poll its state before going on. After that each frame takes two calls in order, the kit's
// update and then the finder's; a result found this way supplies the handle that turns it into a
// tracked target.
void WriteFile(const std::string& path, const void* data, size_t n)
{
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), std::streamsize(n));
}

void WriteSet(const std::string& stem, const TrakDataSetDesc& desc, const std::vector<TrakTargetFeatures>& features)
{
    // Description and archive share one stem and differ only in extension, which is how the two
    // halves of a set belong together.
    const std::string xml = WriteTrakDataSetXml(desc);
    const std::vector<uint8_t> archive = WriteTrakArchive(features);
    WriteFile(stem + ".xml", xml.data(), xml.size());
    WriteFile(stem + ".dat", archive.data(), archive.size());
}

// Two targets: a grain picture first ("A-Grain.xml" sorts first), then the
// authored marker with metadata; the recording shows the second.
std::string MakeLibrary()
{
    const std::string folder = MakeTestFolder();
    cv::Mat grain(240, 240, CV_8U);
    // A fixed seed keeps the picture, and so its features, the same on each run.
    cv::RNG(88).fill(grain, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(grain, grain, cv::Size(5, 5), 0);
    TrakTargetFeatures f;
    f.name = "Grain";
    f.pictureWidth = f.pictureHeight = 240;
    cv::imencode(".png", grain, f.png);
    // The features come from the same blurred pixels that were encoded above; PNG is lossless, so
    // picture and features agree.
    ComputeTrakFeatures(grain, f.keypoints, f.descriptors);
    TrakDataSetDesc grainSet;
    grainSet.targets.resize(1);
    grainSet.targets[0].name = "Grain";
    grainSet.targets[0].size[0] = grainSet.targets[0].size[1] = 50;
    WriteSet(folder + "/A-Grain", grainSet, {f});

    TrakDataSetDesc marker;
    std::vector<TrakTargetFeatures> features;
    std::string error;
    // A non-fatal check, because the fatal ones return without a value and can't be used in a
    // function that returns a string.
    EXPECT_TRUE(LoadTrakDataSetFiles(RAROD_TEST_DATA_DIR "/Raw/Trak/RarodMarker.xml", marker, features, error))
        << error;
    // The ampersand has to be escaped in the XML and restored on loading; the test compares the
    // text it gets back with this one.
    marker.targets[0].metadata = "creature=1 & more";
    WriteSet(folder + "/RarodMarker", marker, features);
    return folder;
}

class TrakTargetFinder : public TrakKitTest
{
protected:
    void SetUp() override
    {
        TrakKitTest::SetUp();
        ASSERT_EQ(trackerManagerInitTracker(0), 1);
    }
    void TearDown() override
    {
        TrakKitTest::TearDown();
        // The setting belongs to the whole process and would otherwise reach the tests that run
        // after this one.
        unsetenv(TRAK_LIBRARY_SETTING);
    }
    // Polls as the layer does, once a frame; the loader's thread ends on its own.
    static int AwaitInit()
    {
        // Returns the first state that is not initialising, so failures come back to the caller as
        // well as success.
        int state = targetFinderGetInitState();
        while (state == kTrakFinderInitialising)
            std::this_thread::yield(), state = targetFinderGetInitState();
        return state;
    }
};
} // namespace

TEST_F(TrakTargetFinder, LibraryRecognisesTheRecordedTargetAndTracksItUnderAFreshId)
{
    setenv(TRAK_LIBRARY_SETTING, MakeLibrary().c_str(), 1);
    EXPECT_EQ(targetFinderGetInitState(), kTrakFinderNotInitialised);
    EXPECT_EQ(targetFinderStartRecognition(), 0);
    ASSERT_EQ(targetFinderStartInit("user", "secret"), 1);
    // A second start is refused whether the loader is still at work or has already finished, so
    // the check doesn't depend on timing.
    EXPECT_EQ(targetFinderStartInit("user", "secret"), 0);
    ASSERT_EQ(AwaitInit(), kTrakFinderReady);

    SetWebCamSources({WebCamSource{"", RAROD_TRAK_RECORDING_DIR "/frame%03d.jpg", false}});
    SetWebCamDeviceScan(false);
    ASSERT_EQ(cameraDeviceInitCamera(0), 1);
    ASSERT_EQ(cameraDeviceSelectVideoMode(-1), 1);
    ASSERT_EQ(cameraDeviceStartCamera(), 1);
    ASSERT_EQ(imageTrackerStart(), 1);
    ASSERT_EQ(targetFinderStartRecognition(), 1);

    TrakFrameState frame;
    initFrameState(&frame);
    TrakTargetFinderState state = {};
    int found = -1;
    for (int i = 0; i < 300 && found < 0; ++i)
    {
        // The kit's update goes first, so the finder's update follows a fresh camera frame.
        updateTrak(nullptr, 0, &frame, 3, -1);
        targetFinderUpdate(&state);
        EXPECT_EQ(state.updateFlag, 1);
        // Code 2 announces new results and ends the loop; an update without news gives 0.
        if (state.updateCode == 2)
            found = i;
        else
            EXPECT_EQ(state.updateCode, 0);
    }
    ASSERT_GE(found, 0) << "the marker was never recognised";
    // Updates count from 0 and the first one is searched, so a find at 10 fits and one at 12 would
    // not.
    EXPECT_EQ(found % 5, 0) << "one frame in five is searched";
    ASSERT_EQ(state.resultCount, 1);
    TrakTargetSearchResultData result = {};
    // Asking for two results when there is one is refused as a whole rather than filled in part.
    EXPECT_EQ(targetFinderGetResults(&result, 2), 0);
    ASSERT_EQ(targetFinderGetResults(&result, 1), 1);
    EXPECT_STREQ(result.targetName, "RarodMarker");
    // Identifiers count from 1 in the order of the sorted files: the grain picture takes 1 and the
    // marker 2.
    EXPECT_STREQ(result.uniqueTargetId, "2");
    EXPECT_STREQ(result.metaData, "creature=1 & more");
    EXPECT_FLOAT_EQ(result.targetSize, 300.0f);
    EXPECT_LE(result.trackingRating, 5);
    // The next update has nothing new and keeps the result.
    updateTrak(nullptr, 0, &frame, 3, -1);
    targetFinderUpdate(&state);
    EXPECT_EQ(state.updateCode, 0);
    EXPECT_EQ(state.resultCount, 1);

    TrakImageTargetData made = {};
    int bogus = 0;
    EXPECT_EQ(targetFinderEnableTracking(&bogus, &made), 0);
    // The id was 0 before the call, so -1 shows that a refusal still writes to the output.
    EXPECT_EQ(made.id, -1);
    ASSERT_EQ(targetFinderEnableTracking(result.resultHandle, &made), 1);
    EXPECT_GT(made.id, 0);
    EXPECT_FLOAT_EQ(made.width, 300.0f);
    int32_t ids[2] = {};
    targetFinderGetImageTargets(ids, 1);
    EXPECT_EQ(ids[0], made.id);

    bool tracked = false;
    for (int i = 0; i < 200 && !tracked; ++i)
    {
        updateTrak(nullptr, 0, &frame, 3, -1);
        // Recognition alone is not enough here: the new id must turn up among the ordinary
        // trackable results with status 2 or higher.
        for (int r = 0; r < frame.trackableResultCount; ++r)
            tracked = tracked || (frame.trackableResults[r].id == made.id && frame.trackableResults[r].status >= 2);
    }
    EXPECT_TRUE(tracked) << "the enabled target was never tracked";
    bool named = false;
    for (const TrakViewChange& c : TrakKitViewChanges())
        named = named || (c.name == "RarodMarker" && c.found);
    EXPECT_TRUE(named);

    targetFinderClearTrackables();
    targetFinderGetImageTargets(ids, 2);
    EXPECT_EQ(targetFinderEnableTracking(nullptr, &made), 0);
    EXPECT_EQ(targetFinderStop(), 1);
    EXPECT_EQ(targetFinderDeinit(), 1);
    // Deinitialising brings back the state the test began with.
    EXPECT_EQ(targetFinderGetInitState(), kTrakFinderNotInitialised);
    deinitFrameState(&frame);
    EXPECT_EQ(cameraDeviceStopCamera(), 1);
    EXPECT_TRUE(g_TrakKitErrors.empty()) << g_TrakKitErrors[0];
}

TEST_F(TrakTargetFinder, MissingOrRefusedLibrariesEndTheInitialisation)
{
    const std::string folder = MakeTestFolder();
    setenv(TRAK_LIBRARY_SETTING, (folder + "/none").c_str(), 1);
    ASSERT_EQ(targetFinderStartInit("", ""), 1);
    EXPECT_EQ(AwaitInit(), kTrakFinderNoLibrary);
    // A folder that doesn't exist is told through the state alone, with no error logged; the
    // damaged library below does log one.
    EXPECT_TRUE(g_TrakKitErrors.empty());

    // A library whose archive is cut short.
    const std::vector<uint8_t> archive = WriteTrakArchive({});
    // The description is well formed, so the halved archive is what gets the library refused.
    std::ofstream(folder + "/Cut.xml") << "<TrakDataSet version=\"1\"><ImageTarget name=\"a\" size=\"1 1\"/></TrakDataSet>";
    WriteFile(folder + "/Cut.dat", archive.data(), archive.size() / 2);
    setenv(TRAK_LIBRARY_SETTING, folder.c_str(), 1);
    // A failed initialisation doesn't block the next: this start is accepted with no
    // deinitialisation in between.
    ASSERT_EQ(targetFinderStartInit("", ""), 1);
    EXPECT_EQ(AwaitInit(), kTrakFinderLibraryRefused);
    ASSERT_EQ(g_TrakKitErrors.size(), 1u);
    EXPECT_NE(g_TrakKitErrors[0].find("Cut"), std::string::npos) << g_TrakKitErrors[0];
    EXPECT_EQ(targetFinderStartRecognition(), 0);
}
