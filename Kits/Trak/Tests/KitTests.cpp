// The kit's entry points, called as the managed layer calls them.
#include <gtest/gtest.h>
#include <cmath>
#include <dlfcn.h>
#include <cstring>
#include <fstream>
#include <sstream>
#include <opencv2/imgcodecs.hpp>
#include "Classes/WebCam/WebCamDevices.h"
#include "Kits/Trak/DataSet/TrakDataSetFile.h"
#include "Kits/Trak/Kit/TrakKit.h"
#include "Kits/Trak/Tests/TrakKitTestSupport.h"
#include "Kits/Trak/TrakRarodPlayer.h"
#include "Kits/Trak/Vision/TrakVision.h"
#include "Platform/Folders.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Testing/TestFolder.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
// Drives the kit's C functions on data sets and on a camera played from numbered picture files,
// and checks return values, reported errors, poses and view changes. Cases load an XML file and
// its archive into the fixture's dataSet and activate it; for tracking they then open and start
// the camera, start the tracker and call updateTrak once per frame into a TrakFrameState. Errors
// collect in g_TrakKitErrors, which cases clear before a load that has to fail. Camera sources and
// the device scan live outside the fixture, so the cases that play a recording in this process put
// them back at their end.
class TrakKit : public TrakKitDataSetTest
{
protected:
    void PlayARecordingWithAGap();
    void TearDown() override
    {
        // Cases force 0, tracking on request, or 1, tracking ahead. Setting -1 here keeps that
        // choice out of the next case, even when a failed assertion ended this one early.
        SetTrakKitTracksAhead(-1);
        TrakKitDataSetTest::TearDown();
    }
};

// Writes the pair of files that makes a data set, name.xml and name.dat. The archive holds one
// flat grey picture of 32 x 32 under the name "a\xc3\xa9", three bytes of UTF-8, so an XML that is
// meant to load names its target the same.
void WriteSet(const std::string& folder, const std::string& name, const std::string& xml)
{
    std::ofstream(folder + "/" + name + ".xml") << xml;
    TrakTargetFeatures f;
    f.name = "a\xc3\xa9";
    const cv::Mat picture(32, 32, CV_8U, cv::Scalar(128));
    cv::imencode(".png", picture, f.png);
    f.pictureWidth = f.pictureHeight = 32;
    const std::vector<uint8_t> archive = WriteTrakArchive({f});
    std::ofstream(folder + "/" + name + ".dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
}
} // namespace

TEST_F(TrakKit, NamedPathsStayInsideRaw)
{
    // The second argument says how the path is meant: 1 is relative to the Raw folder, 2 is taken
    // as a full path.
    EXPECT_EQ(dataSetExists("Trak/RarodMarker.xml", 1), 1);
    EXPECT_EQ(dataSetExists(RAROD_TEST_DATA_DIR "/Raw/Trak/RarodMarker.xml", 2), 1);
    // Paths with ".." are refused even where they lead back into Raw, and so is a full path given
    // as a relative one. The archive and the empty path are no data set either.
    const char* refused[] = {"../x", "../Raw/Trak/RarodMarker.xml", "Trak/../Trak/RarodMarker.xml",
                             RAROD_TEST_DATA_DIR "/Raw/Trak/RarodMarker.xml", "Trak/RarodMarker.dat", ""};
    for (const char* path : refused)
    {
        EXPECT_EQ(dataSetExists(path, 1), 0) << path;
        EXPECT_EQ(dataSetLoad(path, 1, dataSet), 0) << path;
    }
    // A relative path given as a full one is not looked up in Raw, and 3 is no kind of path the
    // kit takes.
    EXPECT_EQ(dataSetExists("Trak/RarodMarker.xml", 2), 0);
    EXPECT_EQ(dataSetExists("Trak/RarodMarker.xml", 3), 0);
}

TEST_F(TrakKit, LoadsTheMarkerSetAndKeepsItThroughABadLoad)
{
    ASSERT_EQ(dataSetLoad("Trak/RarodMarker.xml", 1, dataSet), 1) << (g_TrakKitErrors.empty() ? "" : g_TrakKitErrors[0]);
    ASSERT_EQ(dataSetGetNumTrackableType(1, dataSet), 1);
    EXPECT_EQ(dataSetGetNumTrackableType(2, dataSet), 0);
    TrakImageTargetData target;
    ASSERT_EQ(dataSetGetTrackablesOfType(1, &target, 1, dataSet), 1);
    EXPECT_FLOAT_EQ(target.width, 300.0f);
    char name[128];
    ASSERT_EQ(dataSetGetTrackableName(dataSet, target.id, name, sizeof(name)), 1);
    EXPECT_STREQ(name, "RarodMarker");
    float size[2] = {50, 25};
    // The new size has another shape than a square, 50 by 25, and is taken as given; the height
    // comes back as the second value.
    EXPECT_EQ(imageTargetSetSize(dataSet, "RarodMarker", size), 1);
    float back[2] = {};
    EXPECT_EQ(imageTargetGetSize(dataSet, "RarodMarker", back), 1);
    EXPECT_FLOAT_EQ(back[1], 25.0f);
    // One component that is not a number is enough to refuse the whole size, though the other is
    // valid.
    const float bad[2] = {NAN, 1};
    EXPECT_EQ(imageTargetSetSize(dataSet, "RarodMarker", bad), 0);

    const std::string folder = MakeTestFolder();
    // The root counts as level 1 and a to g as levels 2 to 8, so h is the ninth level and the
    // first one too deep.
    WriteSet(folder, "deep", "<TrakDataSet version=\"1\"><a><b><c><d><e><f><g><h/></g></f></e></d></c></b></a></TrakDataSet>");
    g_TrakKitErrors.clear();
    EXPECT_EQ(dataSetLoad((folder + "/deep.xml").c_str(), 2, dataSet), 0);
    ASSERT_EQ(g_TrakKitErrors.size(), 1u);
    EXPECT_NE(g_TrakKitErrors[0].find(folder + "/deep.xml: elements nested deeper than 8"), std::string::npos) << g_TrakKitErrors[0];
    // The refused load must leave the earlier set usable: its target is still counted, and the id
    // taken before the failure still finds a name.
    EXPECT_EQ(dataSetGetNumTrackableType(1, dataSet), 1);
    EXPECT_EQ(dataSetGetTrackableName(dataSet, target.id, name, sizeof(name)), 1);
    // A handle the kit did not give out has to be refused by comparison with the known ones, since
    // following the pointer would crash.
    EXPECT_EQ(dataSetLoad("Trak/RarodMarker.xml", 1, reinterpret_cast<void*>(0x1234)), 0);
}

// The scripts may end without destroying their data sets. The kit, a static,
// goes only after the way out has released the memory manager's allocators,
// when its frees give nothing back: the engine's shutdown callbacks free the
// sets before that (under the leak checker the loaded set leaked).
TEST_F(TrakKit, ADataSetTheScriptsLeftGoesWithTheShutdownCallbacks)
{
    // The threadsafe style starts the test program afresh for the child instead of forking a
    // process that may already run threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child leaves with code 2 if the load fails, so that cannot pass for success. After the
    // callbacks the handle must be unknown: destroying it and counting its targets both give 0.
    // The result is taken before the allocators go, and std::exit rather than _Exit then runs the
    // static destructors, the kit's among them, without those allocators.
    EXPECT_EXIT(
        {
            if (dataSetLoad("Trak/RarodMarker.xml", 1, dataSet) != 1)
                std::_Exit(2);
            RunShutdownCallbacks();
            const bool freed = imageTrackerDestroyDataSet(dataSet) == 0 && dataSetGetNumTrackableType(1, dataSet) == 0;
            EngineMemoryThreadStopped(); // the allocators go, as on the player's way out
            std::fputs(freed ? "freed\n" : "kept\n", stderr);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^freed\n$");
}

// Sixteen targets of 4096 x 4096 would take activation many seconds and
// gigabytes: the set is refused at load by its pixel bound, before any
// picture is decoded or target built, and the data set keeps what it had.
TEST_F(TrakKit, AHostileDataSetIsRefusedByItsBoundsAtLoad)
{
    const std::string folder = MakeTestFolder();
    std::string xml = "<TrakDataSet version=\"1\">";
    std::vector<TrakTargetFeatures> targets;
    // One picture of 4096 x 4096 holds 16,777,216 pixels, already four times the bound of
    // 4,194,304 named in the error; all sixteen hold 64 times the bound.
    for (int i = 0; i < 16; ++i)
    {
        TrakTargetFeatures f;
        f.name = "huge" + std::to_string(i);
        xml += "<ImageTarget name=\"" + f.name + "\" size=\"1 1\"/>";
        f.pictureWidth = f.pictureHeight = 4096;
        // A PNG header claiming the size; nothing gets as far as decoding it.
        f.png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0x10, 0, 0, 0, 0x10, 0};
        // 33 bytes are the 8 of the signature and the 25 of the header chunk. The size fields are
        // set above, 0x1000 being 4096, and the rest stays zero.
        f.png.resize(33, 0);
        targets.push_back(f);
    }
    std::ofstream(folder + "/huge.xml") << xml + "</TrakDataSet>";
    const std::vector<uint8_t> archive = WriteTrakArchive(targets);
    std::ofstream(folder + "/huge.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
    // The set is activated while still empty, so a load that were accepted would have to build its
    // targets at once.
    ASSERT_EQ(imageTrackerActivateDataSet(dataSet), 1);
    g_TrakKitErrors.clear();
    EXPECT_EQ(dataSetLoad((folder + "/huge.xml").c_str(), 2, dataSet), 0);
    ASSERT_EQ(g_TrakKitErrors.size(), 1u);
    EXPECT_EQ(g_TrakKitErrors[0], "Data set " + folder + "/huge.dat: its pictures hold more than 4194304 pixels");
    EXPECT_EQ(dataSetGetNumTrackableType(1, dataSet), 0);
}

TEST_F(TrakKit, AReloadThatCannotBeActivatedLeavesTheActiveSetAsItWas)
{
    // The marker set is loaded and active first, so the failing load has something to put back.
    ASSERT_EQ(dataSetLoad("Trak/RarodMarker.xml", 1, dataSet), 1);
    ASSERT_EQ(imageTrackerActivateDataSet(dataSet), 1);
    const std::string folder = MakeTestFolder();
    std::ofstream(folder + "/broken.xml") << "<TrakDataSet version=\"1\"><ImageTarget name=\"b\" size=\"1 1\"/></TrakDataSet>";
    TrakTargetFeatures f;
    f.name = "b";
    // A PNG header of 32 x 32, which the reader accepts, over data that
    // nothing decodes: the set loads and only its activation fails.
    f.png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 32, 0, 0, 0, 32, 8, 0};
    // The signature and the start of the header take 26 bytes; the filler after them is no valid
    // picture data.
    f.png.resize(64, 0x5a);
    f.pictureWidth = f.pictureHeight = 32;
    const std::vector<uint8_t> archive = WriteTrakArchive({f});
    std::ofstream(folder + "/broken.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
    TrakDataSetDesc desc;
    std::vector<TrakTargetFeatures> read;
    std::string error;
    // Reading the pair directly shows that the files themselves are accepted, so the failure below
    // belongs to the activation.
    ASSERT_TRUE(LoadTrakDataSetFiles(folder + "/broken.xml", desc, read, error)) << error;
    g_TrakKitErrors.clear();
    // Loading into an active set also activates the new targets. When that fails, both the old
    // contents and the active state have to come back.
    EXPECT_EQ(dataSetLoad((folder + "/broken.xml").c_str(), 2, dataSet), 0);
    ASSERT_EQ(g_TrakKitErrors.size(), 1u);
    EXPECT_EQ(g_TrakKitErrors[0], "Cannot activate the target b: the target picture cannot be decoded");
    TrakImageTargetData target;
    ASSERT_EQ(dataSetGetTrackablesOfType(1, &target, 1, dataSet), 1);
    char name[128];
    ASSERT_EQ(dataSetGetTrackableName(dataSet, target.id, name, sizeof(name)), 1);
    EXPECT_STREQ(name, "RarodMarker");
    // The deactivation returning 1 is the evidence that the old set stayed active through the
    // failed load.
    EXPECT_EQ(imageTrackerDeactivateDataSet(dataSet), 1) << "still active";
}

TEST_F(TrakKit, TextBuffersAreCutAtACharacterAndTerminated)
{
    const std::string folder = MakeTestFolder();
    WriteSet(folder, "accent", "<TrakDataSet version=\"1\"><ImageTarget name=\"a\xc3\xa9\" size=\"1 1\"/></TrakDataSet>");
    ASSERT_EQ(dataSetLoad((folder + "/accent.xml").c_str(), 2, dataSet), 1) << (g_TrakKitErrors.empty() ? "" : g_TrakKitErrors[0]);
    TrakImageTargetData target;
    ASSERT_EQ(dataSetGetTrackablesOfType(1, &target, 1, dataSet), 1);
    // The name takes three bytes and a terminator, so 4 is the smallest capacity that holds it
    // all. At 3 there is room for "a" and half of the accented letter, so the cut falls back to
    // "a"; at 1 the terminator alone fits.
    const struct
    {
        int capacity;
        const char* text;
    } cases[] = {{8, "a\xc3\xa9"}, {4, "a\xc3\xa9"}, {3, "a"}, {2, "a"}, {1, ""}};
    for (const auto& c : cases)
    {
        char buffer[8];
        // The filler makes a write past the stated capacity visible in the byte that follows it.
        std::memset(buffer, 'x', sizeof(buffer));
        ASSERT_EQ(dataSetGetTrackableName(dataSet, target.id, buffer, c.capacity), 1);
        EXPECT_STREQ(buffer, c.text) << c.capacity;
        // With the full capacity of 8 there is no byte after the end to look at.
        if (c.capacity < int(sizeof(buffer)))
        {
            EXPECT_EQ(buffer[c.capacity], 'x') << "written past the capacity " << c.capacity;
        }
    }
    char untouched[4] = {'x', 'x', 'x', 'x'};
    // Without room for a terminator nothing can be written, so the call fails and leaves the
    // buffer as it was.
    EXPECT_EQ(dataSetGetTrackableName(dataSet, target.id, untouched, 0), 0);
    EXPECT_EQ(dataSetGetTrackableName(dataSet, target.id, untouched, -5), 0);
    EXPECT_EQ(untouched[0], 'x');
}

TEST_F(TrakKit, BufferSizesFollowThePixelFormat)
{
    EXPECT_EQ(trakGetBufferSize(640, 480, kTrakFormatRGB565), 640 * 480 * 2);
    EXPECT_EQ(trakGetBufferSize(640, 480, kTrakFormatRGB888), 640 * 480 * 3);
    EXPECT_EQ(trakGetBufferSize(640, 480, kTrakFormatRGBA8888), 640 * 480 * 4);
    // A format the kit does not know counts as one byte per pixel.
    EXPECT_EQ(trakGetBufferSize(640, 480, 99), 640 * 480);
    EXPECT_EQ(trakGetBufferSize(-1, 480, 2), 0);
    // 65536 x 65536 is 4,294,967,296 pixels, more than 32 bits hold; the answer is 0 rather than a
    // small wrapped size that a caller would then allocate.
    EXPECT_EQ(trakGetBufferSize(65536, 65536, 16), 0);
}

// The recording played through the camera, the frame update and the
// projection, as the AR layer plays it.
TEST_F(TrakKit, UpdatesTrackTheRecordingAndProjectOntoItsCorners)
{
    // The source is a numbered pattern, so frame000.jpg is the first picture and update i of the
    // loop below shows frame i.
    SetWebCamSources({WebCamSource{"", RAROD_TRAK_RECORDING_DIR "/frame%03d.jpg", false}});
    SetWebCamDeviceScan(false);
    ASSERT_EQ(dataSetLoad("Trak/RarodMarker.xml", 1, dataSet), 1);
    ASSERT_EQ(imageTrackerActivateDataSet(dataSet), 1);
    ASSERT_EQ(cameraDeviceInitCamera(0), 1);
    ASSERT_EQ(cameraDeviceSelectVideoMode(-1), 1);
    ASSERT_EQ(trakSetFrameFormat(kTrakFormatRGB888, 1), 1);
    ASSERT_EQ(cameraDeviceStartCamera(), 1);
    ASSERT_EQ(imageTrackerStart(), 1);

    std::ifstream truthFile(RAROD_TRAK_RECORDING_DIR "/groundtruth.txt");
    std::vector<std::vector<double>> truth;
    std::string line;
    while (std::getline(truthFile, line))
        if (!line.empty() && line[0] != '#')
        {
            std::istringstream in(line);
            // Of the 18 columns the checks use four: 1 is nonzero while the marker is in view, 2
            // while it is fully in view, and 10 and 11 are the pixel position of its top-left
            // corner.
            std::vector<double> v(18);
            for (double& x : v)
                in >> x;
            truth.push_back(v);
        }
    // One row per frame, which the loops below rely on when they index by frame number.
    ASSERT_EQ(truth.size(), 300u);

    float projection[16];
    ASSERT_EQ(getProjectionGL(1.0f, 1000.0f, projection, 3), 1);
    TrakFrameState state;
    initFrameState(&state);
    std::vector<uint8_t> pixels;
    TrakImageHeaderData header = {};
    header.pixelFormat = kTrakFormatRGB888;
    int tracked = 0;
    double worst = 0, sum = 0;
    for (int i = 0; i < 300; ++i)
    {
        updateTrak(&header, 1, &state, 3, -1);
        EXPECT_EQ(state.videoMode->width, 640);
        // The first update meets a header without a buffer, so it gives the size needed and copies
        // no pixels. The buffer belongs to the test: pixels has to outlive the header's pointer
        // into it and must not be resized while the kit writes there.
        if (header.needsReallocation != 0)
        {
            pixels.resize(size_t(trakGetBufferSize(header.bufferWidth, header.bufferHeight, header.pixelFormat)));
            header.pixels = pixels.data();
            EXPECT_EQ(header.hasNewPixels, 0);
            EXPECT_EQ(i, 0);
        }
        else
        {
            ASSERT_EQ(header.hasNewPixels, 1) << i;
            // Update 1 is the first that copies pixels, so it is compared with the recording's
            // second picture.
            if (i == 1)
            {
                // The source's decoder may round differently from imread's, never by much.
                const cv::Mat frame = cv::imread(RAROD_TRAK_RECORDING_DIR "/frame001.jpg");
                // These are the first pixel, row 1 column 360, the middle at row 240 column 320,
                // and the last pixel. A wrong row length or an upside-down copy would move them.
                for (int at : {0, 1000, 640 * 240 + 320, 640 * 480 - 1})
                {
                    const cv::Vec3b bgr = frame.at<cv::Vec3b>(at / 640, at % 640);
                    // The copied buffer runs red, green, blue while imread gives blue, green, red,
                    // hence the index 2 - ch.
                    for (int ch = 0; ch < 3; ++ch)
                        EXPECT_NEAR(pixels[3 * size_t(at) + size_t(ch)], bgr[2 - ch], 3) << at << " channel " << ch;
                }
            }
        }
        // Frames where the marker is partly out of view or not tracked are skipped rather than
        // failed; the count of tracked frames after the loop keeps that from hiding a tracker that
        // finds little.
        if (truth[size_t(i)][2] == 0 || state.trackableResultCount != 1 || state.trackableResults[0].status < 2)
            continue;
        ++tracked;
        // The picture's top-left corner in target units (y runs down the
        // picture): the pose, then the projection, then pixels.
        const TrakPoseData& pose = state.trackableResults[0].pose;
        // The quaternion is stored x, y, z, w.
        const float* q = pose.orientation;
        // The target's origin is its centre, and the marker is 300 units wide, so the corner lies
        // 150 from the centre on both axes.
        const double c[3] = {-150, -150, 0};
        // v' = v + 2w (u x v) + 2 u x (u x v)
        const double u[3] = {q[0], q[1], q[2]}, w = q[3];
        // t is the cross product u x c. For no rotation u is zero and w is 1, so t vanishes and p
        // is just the corner plus the position.
        const double t[3] = {u[1] * c[2] - u[2] * c[1], u[2] * c[0] - u[0] * c[2], u[0] * c[1] - u[1] * c[0]};
        const double p[3] = {c[0] + 2 * (w * t[0] + u[1] * t[2] - u[2] * t[1]) + pose.position[0],
                             c[1] + 2 * (w * t[1] + u[2] * t[0] - u[0] * t[2]) + pose.position[1],
                             c[2] + 2 * (w * t[2] + u[0] * t[1] - u[1] * t[0]) + pose.position[2]};
        // The projection takes view space, where the camera looks down -z.
        double clip[4];
        // The matrix is stored column by column, so element 4 * column + r belongs to row r. The
        // third column is subtracted because the pose's z grows away from the camera, and the last
        // is added whole because the point's fourth component is 1.
        for (int r = 0; r < 4; ++r)
            clip[r] = projection[r] * p[0] + projection[4 + r] * p[1] - projection[8 + r] * p[2] + projection[12 + r];
        // Dividing by clip[3] gives -1 to 1 across the picture, and the half pixel puts whole
        // numbers on pixel centres: 0 becomes 319.5, the middle of columns 0 to 639. The vertical
        // line flips the sign because rows count downwards.
        const double px = (clip[0] / clip[3] + 1) * 0.5 * 640 - 0.5;
        const double py = (1 - clip[1] / clip[3]) * 0.5 * 480 - 0.5;
        const double error = std::hypot(px - truth[size_t(i)][10], py - truth[size_t(i)][11]);
        // Fast, blurred frames may stray further; the recording's mean may not.
        EXPECT_LE(error, 1.5) << "frame " << i;
        worst = std::max(worst, error);
        sum += error;
    }
    // At least 151 of the 300 frames have to be measured, so the mean below rests on enough of
    // them and does not divide by zero.
    ASSERT_GT(tracked, 150);
    EXPECT_LE(sum / tracked, 1.0);
    // Each entry of the marker into view is found once, by 3 frames after it is
    // fully in view, and lost once, by 3 frames after it has left.
    const std::vector<TrakViewChange> changes = TrakKitViewChanges();
    // next walks through the reported changes in step with the true entries, taking one "found"
    // and one "lost" for a full pass of the marker.
    size_t next = 0;
    for (int i = 0; i < 300; ++i)
    {
        // An entry is a frame with the marker in view whose predecessor had it out of view; frame
        // 0 counts when the marker is there from the start.
        if (truth[size_t(i)][1] == 0 || (i > 0 && truth[size_t(i - 1)][1] != 0))
            continue;
        // end becomes the first frame without the marker, or 300, and fully the first frame of
        // this pass that shows the whole marker, or -1 if none does.
        int end = i, fully = -1;
        while (end < 300 && truth[size_t(end)][1] != 0)
        {
            if (fully < 0 && truth[size_t(end)][2] != 0)
                fully = end;
            ++end;
        }
        // A pass that never shows the whole marker is expected to report no change, so next stays
        // where it is.
        if (fully < 0)
            continue;
        ASSERT_LT(next, changes.size()) << "entry at " << i;
        EXPECT_TRUE(changes[next].found);
        EXPECT_EQ(changes[next].name, "RarodMarker");
        EXPECT_GE(changes[next].cameraFrame, i);
        EXPECT_LE(changes[next].cameraFrame, fully + 3) << "fully in view at " << fully;
        ++next;
        // A marker still in view at the last frame has not left, so no loss is due.
        if (end == 300)
            continue;
        ASSERT_LT(next, changes.size()) << "leaving at " << end;
        EXPECT_FALSE(changes[next].found);
        EXPECT_LE(changes[next].cameraFrame, end + 3) << "left at " << end;
        ++next;
    }
    // Changes left over would mean that the tracker lost and found the marker again within one
    // pass, or saw it where it was not.
    EXPECT_EQ(next, changes.size());
    // The first update counts too, although it only gave the size of the buffer.
    EXPECT_EQ(TrakKitCameraFrames(), 300);
    for (const TrakViewChange& c : changes)
        std::printf("%s %s at camera frame %d\n", c.name.c_str(), c.found ? "found" : "lost", c.cameraFrame);
    std::printf("projected corner off by %.3f px on average, %.3f at worst, over %d frames\n", sum / tracked, worst,
                tracked);
    deinitFrameState(&state);
    EXPECT_EQ(state.videoMode, nullptr);
    EXPECT_EQ(cameraDeviceStopCamera(), 1);
    EXPECT_EQ(cameraDeviceDeinitCamera(), 1);
    SetWebCamSources({});
    SetWebCamDeviceScan(true);
}

// A copy of the recording without its frames 50 to 99 plays on over the
// gap: the kit's 100th camera frame is the recording's 149th, then it starts
// again from its first; the camera frames counted are the frames shown. A
// stop and start of the camera just after an update, while the next frame
// is being read, loses none of them.
TEST_F(TrakKit, ARecordingWithAGapPlaysOnWithTheNextFrame)
{
    for (int ahead : {0, 1})
    {
        SCOPED_TRACE(ahead ? "tracking ahead" : "tracking on request");
        // The second pass needs the kit as new, since the number of camera frames checked at its
        // end counts from the start of the pass.
        ResetTrakKit();
        SetTrakKitTracksAhead(ahead);
        PlayARecordingWithAGap();
    }
}

void TrakKit::PlayARecordingWithAGap()
{
    const std::string folder = MakeTestFolder();
    for (int i = 0; i < 150; ++i)
    {
        // 100 files remain, 000 to 049 and 100 to 149, which makes one round of the recording 100
        // frames long.
        if (i >= 50 && i < 100)
            continue;
        char name[32];
        std::snprintf(name, sizeof(name), "/frame%03d.jpg", i);
        std::ifstream from(std::string(RAROD_TRAK_RECORDING_DIR) + name, std::ios::binary);
        std::ofstream(folder + name, std::ios::binary) << from.rdbuf();
    }
    SetWebCamSources({WebCamSource{"", (folder + "/frame%03d.jpg").c_str(), false}});
    SetWebCamDeviceScan(false);
    ASSERT_EQ(cameraDeviceInitCamera(0), 1);
    ASSERT_EQ(cameraDeviceSelectVideoMode(-1), 1);
    ASSERT_EQ(trakSetFrameFormat(kTrakFormatRGB888, 1), 1);
    ASSERT_EQ(cameraDeviceStartCamera(), 1);
    TrakFrameState state;
    initFrameState(&state);
    std::vector<uint8_t> pixels;
    TrakImageHeaderData header = {};
    header.pixelFormat = kTrakFormatRGB888;
    // The frame that update i shows, as the recording's number.
    const auto expected = [](int shown) { return shown % 100 < 50 ? shown % 100 : shown % 100 + 50; };
    // shown counts the frames taken from the camera. Through expected, 49 stays 49, 50 becomes
    // 100, 99 becomes 149 and 100 is 0 again.
    int shown = 0;
    // 106 updates go past the end of the 100 files and a few frames into the second round.
    for (int i = 0; i < 106; ++i)
    {
        // The camera is restarted just before the updates that show frames 30 and 31, twice in a
        // row. A frame dropped by either restart would shift the pictures compared at 30 and 32.
        if (shown == 30 || shown == 31)
        {
            EXPECT_EQ(cameraDeviceStopCamera(), 1);
            EXPECT_EQ(cameraDeviceStartCamera(), 1);
        }
        updateTrak(&header, 1, &state, 3, -1);
        if (header.needsReallocation != 0)
        {
            pixels.resize(size_t(trakGetBufferSize(header.bufferWidth, header.bufferHeight, header.pixelFormat)));
            header.pixels = pixels.data();
            ++shown; // its frame is taken, not copied
            continue;
        }
        ASSERT_EQ(header.hasNewPixels, 1) << i;
        // Besides the frames around the restarts, these lie on either side of the gap and on
        // either side of the return to the first picture.
        if (shown == 30 || shown == 32 || shown == 49 || shown == 50 || shown == 99 || shown == 100)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "/frame%03d.jpg", expected(shown));
            const cv::Mat frame = cv::imread(folder + name);
            double difference = 0;
            // The step of 97 does not divide the width of 640, so the samples spread over the
            // columns instead of running down a few of them.
            for (int at = 0; at < 640 * 480; at += 97)
            {
                const cv::Vec3b bgr = frame.at<cv::Vec3b>(at / 640, at % 640);
                for (int ch = 0; ch < 3; ++ch)
                    difference += std::abs(int(pixels[3 * size_t(at) + size_t(ch)]) - int(bgr[2 - ch]));
            }
            // The divisor is close to the number of values summed, three channels of 3,168
            // samples, so the limit is a mean difference of 2 grey levels. That leaves room for
            // decoder rounding but not for another picture.
            EXPECT_LT(difference / (3 * 640 * 480 / 97), 2.0) << "update " << shown << ": frame " << name;
        }
        ++shown;
    }
    EXPECT_EQ(TrakKitCameraFrames(), shown);
    deinitFrameState(&state);
    EXPECT_EQ(cameraDeviceStopCamera(), 1);
    EXPECT_EQ(cameraDeviceDeinitCamera(), 1);
    SetWebCamSources({});
    SetWebCamDeviceScan(true);
}

// Each of the table's 98 tracker rows names the kit function of that name,
// the one "__Internal" finds among the executable's symbols.
TEST_F(TrakKit, TheTablesTrackerRowsPointAtTheKitsEntryPoints)
{
    // The table has to be filled before it is read; its first 98 rows are the tracker's, and rows
    // of others may follow.
    RegisterTrakNativeEntryPoints();
    int count = 0;
    const NativeEntryPointRow* rows = NativeEntryPointTable(count);
    ASSERT_GE(count, 98);
    for (int i = 0; i < 98; ++i)
    {
        // dlsym finds a function only if the executable exports its name. One that is not exported
        // gives null, which then differs from the row's pointer.
        const void* symbol = dlsym(RTLD_DEFAULT, rows[i].name);
        EXPECT_NE(rows[i].function, nullptr) << rows[i].name;
        EXPECT_EQ(reinterpret_cast<const void*>(rows[i].function), symbol) << rows[i].name;
    }
    EXPECT_EQ(reinterpret_cast<const void*>(FindNativeEntryPoint("updateTrak")), reinterpret_cast<const void*>(&updateTrak));
}

TEST_F(TrakKit, LaunchReportsTheCameraSourceAndSurfaceChangesDirtyTheRenderer)
{
    InstallTrakKit();
    SetWebCamDeviceScan(false);
    SetWebCamSources({});
    // An earlier case in the same process may have loaded the module, and then the later check
    // that it is not loaded would say nothing about this launch.
    const bool loadedBefore = IsTrakVisionLoaded();
    TrakRarodPlayer::Instance()->Launch("LandscapeLeft");
    EXPECT_EQ(getInitErrorCode(), kTrakInitNoCamera);
    // Without a camera source nothing needs the OpenCV module (ctest runs each case in a process of its own).
    EXPECT_EQ(cameraDeviceInitCamera(0), 0);
    ASSERT_EQ(dataSetLoad("Trak/RarodMarker.xml", 1, dataSet), 1);
    if (!loadedBefore)
    {
        EXPECT_FALSE(IsTrakVisionLoaded());
    }
    // The second launch looks at the sources again, so a camera added after a failed launch clears
    // the error.
    SetWebCamSources({WebCamSource{"", RAROD_TRAK_RECORDING_DIR "/frame%03d.jpg", false}});
    TrakRarodPlayer::Instance()->Launch("LandscapeLeft");
    EXPECT_EQ(getInitErrorCode(), 0);

    // This call takes whatever the launches left set. Reading the flag also clears it, so each
    // change below gives one 1 and then 0.
    isRendererDirty();
    EXPECT_EQ(isRendererDirty(), 0);
    TrakRarodPlayer::Instance()->SurfaceChanged(480, 320);
    EXPECT_EQ(isRendererDirty(), 1);
    EXPECT_EQ(isRendererDirty(), 0);
    TrakRarodPlayer::Instance()->SetOrientation(1);
    EXPECT_EQ(isRendererDirty(), 1);
    EXPECT_EQ(getSurfaceOrientation(), 1);
    // The player is taken away so that a later case does not inherit its surface and orientation.
    TrakRarodPlayer::SetInstance(nullptr);
    SetWebCamSources({});
    SetWebCamDeviceScan(true);
}

// With a camera source the vision module loads beside the game once the
// shell has shown its first frame, not from the launch. In a process of its
// own: an earlier case may have loaded the module.
TEST_F(TrakKit, TheVisionModuleLoadsOnceTheFirstFrameIsShown)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit code names the step that failed: 1 the module was loaded from the start, 2 the
    // launch alone loaded it, 3 the first frame did not, 4 the launch after it reported an error.
    // _Exit ends the child at once, without static destructors.
    const auto launchAndShow = [] {
        InstallTrakKit();
        SetWebCamDeviceScan(false);
        SetWebCamSources({WebCamSource{"", RAROD_TRAK_RECORDING_DIR "/frame%03d.jpg", false}});
        if (IsTrakVisionLoaded())
            std::_Exit(1);
        TrakRarodPlayer::Instance()->Launch("LandscapeLeft");
        // The destruction joins a loader that runs: none does before the first frame.
        TrakRarodPlayer::Instance()->Destroy();
        if (IsTrakVisionLoaded())
            std::_Exit(2);
        TrakRarodPlayer::Instance()->Launch("LandscapeLeft");
        TrakRarodPlayer::Instance()->FirstFrameShown();
        // Destroy waits for the loader that the first frame started, so the check below does not
        // race with it.
        TrakRarodPlayer::Instance()->Destroy();
        if (!IsTrakVisionLoaded())
            std::_Exit(3);
        TrakRarodPlayer::Instance()->Launch("LandscapeLeft");
        std::_Exit(getInitErrorCode() == 0 ? 0 : 4);
    };
    EXPECT_EXIT(launchAndShow(), testing::ExitedWithCode(0), "");
}

TEST_F(TrakKit, VirtualButtonsComeFromTheSetAndAtRunTimeAndKeepTheirIdsThroughAReload)
{
    const std::string folder = MakeTestFolder();
    // A rectangle lists left, top, right and bottom with y growing upwards, so this button reaches
    // from -0.5 to 0 across and from -0.25 to 0.25 in height.
    WriteSet(folder, "buttons",
             "<TrakDataSet version=\"1\"><ImageTarget name=\"a\xc3\xa9\" size=\"2 1\">"
             "<VirtualButton name=\"red\" rectangle=\"-0.5 0.25 0 -0.25\" enabled=\"true\"/>"
             "</ImageTarget></TrakDataSet>");
    const std::string path = folder + "/buttons.xml";
    ASSERT_EQ(dataSetLoad(path.c_str(), 2, dataSet), 1) << (g_TrakKitErrors.empty() ? "" : g_TrakKitErrors[0]);
    const char* target = "a\xc3\xa9";
    ASSERT_EQ(imageTargetGetNumVirtualButtons(dataSet, target), 1);
    const int red = virtualButtonGetId(dataSet, target, "red");
    EXPECT_GT(red, 0);

    const float blue[4] = {0.1f, 0.4f, 0.3f, 0.2f};
    // Each entry breaks one rule: an empty name, no width, a top below the bottom, and a value
    // that is not a number. The first one's rectangle is valid by itself and the third's is not,
    // and both are used again below for that.
    const struct
    {
        const char* name;
        float rectangle[4];
    } refused[] = {{"", {0, 1, 1, 0}}, {"flat", {0, 1, 0, 0}}, {"upside", {0, 0, 1, 1}}, {"nan", {NAN, 1, 1, 0}}};
    for (const auto& r : refused)
        EXPECT_EQ(imageTargetCreateVirtualButton(dataSet, target, r.name, r.rectangle), 0) << r.name;
    EXPECT_EQ(imageTargetCreateVirtualButton(dataSet, "nobody", "blue", blue), 0);
    ASSERT_EQ(imageTargetCreateVirtualButton(dataSet, target, "blue", blue), 1);
    const int blueId = virtualButtonGetId(dataSet, target, "blue");
    // Creating a button under a name already taken reports success but changes nothing: the id
    // stays, the count below is still 2, and the bottom edge read back is blue's 0.2, not the 0
    // passed here.
    EXPECT_EQ(imageTargetCreateVirtualButton(dataSet, target, "blue", refused[0].rectangle), 1);
    EXPECT_EQ(virtualButtonGetId(dataSet, target, "blue"), blueId);
    EXPECT_NE(blueId, red);
    EXPECT_EQ(virtualButtonGetId(dataSet, target, "green"), -1);

    // A button fills one record of two integers, the id first, and one rectangle at the same
    // index.
    int32_t records[2][2] = {};
    float rectangles[2][4] = {};
    ASSERT_EQ(imageTargetGetNumVirtualButtons(dataSet, target), 2);
    // The 1 returned means success, not the number of buttons, so the count has to be asked for
    // separately.
    ASSERT_EQ(imageTargetGetVirtualButtons(records, rectangles, 2, dataSet, target), 1);
    EXPECT_EQ(records[0][0], red);
    EXPECT_EQ(records[1][0], blueId);
    EXPECT_FLOAT_EQ(rectangles[0][1], 0.25f);
    EXPECT_FLOAT_EQ(rectangles[1][3], 0.2f);
    char name[128];
    ASSERT_EQ(imageTargetGetVirtualButtonName(dataSet, target, 1, name, sizeof(name)), 1);
    EXPECT_STREQ(name, "blue");
    // Indices start at 0, so 2 is one past the last of the two buttons.
    EXPECT_EQ(imageTargetGetVirtualButtonName(dataSet, target, 2, name, sizeof(name)), 0);

    EXPECT_EQ(virtualButtonSetSensitivity(dataSet, target, "red", 2), 1);
    // 2 is the last sensitivity accepted, and 3 is refused.
    EXPECT_EQ(virtualButtonSetSensitivity(dataSet, target, "red", 3), 0);
    EXPECT_EQ(virtualButtonSetEnabled(dataSet, target, "red", 0), 1);
    EXPECT_EQ(virtualButtonSetAreaRectangle(dataSet, target, "blue", refused[2].rectangle), 0);
    EXPECT_EQ(virtualButtonSetAreaRectangle(dataSet, target, "blue", refused[0].rectangle), 1);

    // A reload keeps the target's and the authored button's ids; the run-time button goes.
    TrakImageTargetData before;
    ASSERT_EQ(dataSetGetTrackablesOfType(1, &before, 1, dataSet), 1);
    ASSERT_EQ(dataSetLoad(path.c_str(), 2, dataSet), 1);
    TrakImageTargetData after;
    ASSERT_EQ(dataSetGetTrackablesOfType(1, &after, 1, dataSet), 1);
    EXPECT_EQ(after.id, before.id);
    EXPECT_EQ(virtualButtonGetId(dataSet, target, "red"), red);
    EXPECT_EQ(virtualButtonGetId(dataSet, target, "blue"), -1);

    // A button from the file can be destroyed at run time as well; the second call finds nothing
    // and gives 0.
    EXPECT_EQ(imageTargetDestroyVirtualButton(dataSet, target, "red"), 1);
    EXPECT_EQ(imageTargetDestroyVirtualButton(dataSet, target, "red"), 0);
    EXPECT_EQ(imageTargetGetNumVirtualButtons(dataSet, target), 0);
    // Refused arguments are answered by the return value and not logged as errors. The message
    // after << is evaluated on failure, when the list holds at least one entry.
    EXPECT_TRUE(g_TrakKitErrors.empty()) << g_TrakKitErrors[0];
}

namespace
{
// The updates of the authored recording with the tracker changed between
// some of them, each as text: the frame index, every result's status and
// pose (bit for bit) and the buttons.
std::vector<std::string> UpdatesWithChangesBetween(void* dataSet, int ahead)
{
    // The mode is set before the camera starts, so the whole run is tracked one way.
    SetTrakKitTracksAhead(ahead);
    EXPECT_EQ(dataSetLoad("Trak/RarodMarker.xml", 1, dataSet), 1);
    EXPECT_EQ(imageTrackerActivateDataSet(dataSet), 1);
    EXPECT_EQ(cameraDeviceInitCamera(0), 1);
    EXPECT_EQ(cameraDeviceSelectVideoMode(-1), 1);
    EXPECT_EQ(cameraDeviceStartCamera(), 1);
    EXPECT_EQ(imageTrackerStart(), 1);
    TrakFrameState state;
    initFrameState(&state);
    std::vector<std::string> updates;
    const float smaller[2] = {60, 60}, middle[4] = {-20, 20, 20, -20};
    for (int i = 0; i < 160; ++i)
    {
        // Each change comes after the next frame was tracked ahead, and undoes it.
        if (i % 10 == 9)
        {
            // Waiting here makes sure the next frame is already tracked when the change comes;
            // otherwise timing would decide whether the change arrived before or after it. On
            // request there is nothing to wait for, and the call gives false.
            EXPECT_EQ(WaitForTrakKitFrameTrackedAhead(), ahead == 1) << "update " << i;
        }
        // The case numbers all end in 9, so the changes follow directly on that wait.
        switch (i)
        {
        case 19: // the marker is tracked: it is found afresh
            EXPECT_EQ(imageTrackerDeactivateDataSet(dataSet), 1);
            EXPECT_EQ(imageTrackerActivateDataSet(dataSet), 1);
            break;
        case 39:
            // The size shrinks from 300 to 60 units, so a pose computed ahead with the old size
            // would be wrong for this update.
            EXPECT_EQ(imageTargetSetSize(dataSet, "RarodMarker", smaller), 1);
            break;
        case 49:
            // The tracker stays stopped for ten updates, 49 to 58, while the camera plays on.
            imageTrackerStop();
            break;
        case 59:
            EXPECT_EQ(imageTrackerStart(), 1);
            break;
        case 69:
            // The button is a square of 40 units around the centre and so lies within the target,
            // now 60 units wide.
            EXPECT_EQ(imageTargetCreateVirtualButton(dataSet, "RarodMarker", "middle", middle), 1);
            break;
        case 89:
            EXPECT_EQ(virtualButtonSetEnabled(dataSet, "RarodMarker", "middle", 0), 1);
            break;
        case 99:
            // The frame already read ahead must be neither lost nor shown twice by the restart;
            // the frame index in the text would show it.
            EXPECT_EQ(cameraDeviceStopCamera(), 1);
            EXPECT_EQ(cameraDeviceStartCamera(), 1);
            break;
        case 129:
            // For updates 129 to 138 no data set is active, so a result tracked ahead for the old
            // set has to be dropped.
            EXPECT_EQ(imageTrackerDeactivateDataSet(dataSet), 1);
            break;
        case 139:
            EXPECT_EQ(imageTrackerActivateDataSet(dataSet), 1);
            break;
        }
        // No image header is passed, since this comparison is about results and not pixels.
        updateTrak(nullptr, 0, &state, 3, -1);
        std::ostringstream line;
        line << state.frameIndex;
        for (int r = 0; r < state.trackableResultCount; ++r)
        {
            const TrakTrackableResultData& t = state.trackableResults[r];
            uint32_t bits[7];
            // The pose is seven floats, three for the position and four for the orientation.
            // Copying their bits makes the comparison exact, where printed decimals could hide a
            // small difference.
            std::memcpy(bits, &t.pose, sizeof(bits));
            line << " | " << t.status; // ids count on through the reset between the runs
            for (uint32_t b : bits)
                line << " " << b;
        }
        for (int b = 0; b < state.virtualButtonResultCount; ++b)
        {
            int32_t record[2];
            // The results come as an untyped block of 8-byte records, which are copied out rather
            // than read through a cast pointer. The second integer of each goes into the text.
            std::memcpy(record, static_cast<const char*>(state.virtualButtonResults) + 8 * b, 8);
            line << " button " << record[1];
        }
        updates.push_back(line.str());
    }
    deinitFrameState(&state);
    EXPECT_EQ(cameraDeviceStopCamera(), 1);
    EXPECT_EQ(cameraDeviceDeinitCamera(), 1);
    return updates;
}
} // namespace

// The kit may track a file's next frame while the engine works on the one
// before; what a script changes between two updates still applies to the
// second, exactly as when every frame is tracked on request.
TEST_F(TrakKit, TrackingAheadGivesTheSameUpdatesAsTrackingOnRequest)
{
    SetWebCamSources({WebCamSource{"", RAROD_TRAK_RECORDING_DIR "/frame%03d.jpg", false}});
    SetWebCamDeviceScan(false);
    const std::vector<std::string> onRequest = UpdatesWithChangesBetween(dataSet, 0);
    // The reset drops the tracker and the data set, so both are made again, the tracker first. The
    // fixture's own dataSet is replaced, which leaves its later steps with the new handle.
    ResetTrakKit();
    ASSERT_EQ(trackerManagerInitTracker(0), 1);
    dataSet = imageTrackerCreateDataSet();
    const std::vector<std::string> ahead = UpdatesWithChangesBetween(dataSet, 1);
    ASSERT_EQ(ahead.size(), onRequest.size());
    int withResults = 0;
    for (size_t i = 0; i < ahead.size(); ++i)
    {
        EXPECT_EQ(ahead[i], onRequest[i]) << "update " << i;
        withResults += onRequest[i].find(" | ") != std::string::npos ? 1 : 0;
    }
    // Two runs that track nothing would also be equal, so more than 60 of the 160 updates must
    // carry a result.
    EXPECT_GT(withResults, 60);
    EXPECT_TRUE(g_TrakKitErrors.empty()) << g_TrakKitErrors[0];
    SetWebCamSources({});
    SetWebCamDeviceScan(true);
}
