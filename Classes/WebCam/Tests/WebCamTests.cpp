// Webcam capture from recordings written here: device names and choice,
// presets, the capture thread, the readable copy, the states of a texture and
// its rotation.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "Classes/WebCam/CapturePresets.h"
#include "Classes/WebCam/CaptureSession.h"
#include "Classes/WebCam/Tests/CameraFrameFixtures.h"
#include "Classes/WebCam/MyAVController.h"
#include "Classes/WebCam/Tests/WebCamTestSupport.h"
#include "Classes/WebCam/WebCamTexture.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Images/TextureFormat.h"
#include "Platform/ScreenManager.h"
#include "Runtime/Testing/TestFolder.h"

namespace
{
// Width 0 leads to the smallest preset, 192 x 144. The caller ends the texture with
// DestroyObjectFully.
WebCamTexture* MakeWebCam(const char* device = "", int width = 0)
{
    EnsureEngineClassesRegistered();
    Object* object = CreateObjectOfClass(CLASS_WebCamTexture, 0, kMemTexture, kCreateObjectDefault);
    WebCamTexture* texture = dynamic_cast<WebCamTexture*>(object);
    if (texture != nullptr)
    {
        texture->SetDevice(device);
        texture->SetRequestedWidth(width);
    }
    return texture;
}

// BGRA of the buffer pixel, as bytes.
std::vector<int> BufferPixel(WebCamTexture& texture, int x, int y)
{
    // The capture queue may overwrite the buffer at any time, so the pixel is read under the lock.
    // This needs an open capture, since a closed texture has no controller.
    Mutex::AutoLock lock(texture.GetController()->FrameLock());
    // Rows are spaced by the padded width, which may be larger than the picture's width.
    const uint8_t* p =
        reinterpret_cast<const uint8_t*>(texture.GetImageBuffer() + size_t(y) * texture.GetPaddedWidth() + x);
    return {p[0], p[1], p[2], p[3]};
}

// The size check leaves this helper at once on a mismatch, so the loop cannot read past the end of
// `want`.
void ExpectNear(const std::vector<int>& got, const std::vector<int>& want, int tolerance)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << "channel " << i;
}
} // namespace

TEST(WebCamPresets, ClosestWidthTheSessionCanSet)
{
    auto all = [](int) { return true; };
    // The second argument of ChooseCapturePreset is asked whether the session can set a given
    // preset; this one rules out preset 3, the 1280 x 720 one.
    auto no720 = [](int i) { return i != 3; };
    // A request of 1000 is 280 away from the 1280 of preset 3, and falls back to preset 2 when
    // that one is ruled out. 336 is 144 away from both 192 and 480, and the lower index wins. 5000
    // is above the whole table and takes the widest.
    struct Case
    {
        int requested;
        bool can720;
        int expected;
    } cases[] = {
        {640, true, 2}, {1000, true, 3}, {1000, false, 2}, {0, true, 0}, {336, true, 0}, // equally far: the first
        {5000, true, 3},
    };
    for (const Case& c : cases)
    {
        if (c.can720)
            EXPECT_EQ(ChooseCapturePreset(c.requested, all), c.expected) << c.requested;
        else
            EXPECT_EQ(ChooseCapturePreset(c.requested, no720), c.expected) << c.requested;
    }
    // When the session can set no preset at all, the answer is -1 rather than a default.
    EXPECT_EQ(ChooseCapturePreset(640, [](int) { return false; }), -1);
    EXPECT_EQ(kCapturePresetTable[3].width, 1280);
    EXPECT_EQ(kCapturePresetTable[3].height, 720);
}

TEST(WebCamDevices, SameNamesGetSuffixesAndFlagsFollowTheSource)
{
    // The files need not exist, because listing the devices does not open them. The last source
    // has no name and takes the file name of its path.
    UseSources({{"N", "/a.avi", false}, {"N", "/b.avi", true}, {"N", "/c.avi", false}, {"", "/rec/desk.avi", false}});
    std::vector<WebCamDeviceEntry> devices;
    // An entry already in the list shows that enumeration replaces the contents instead of
    // appending to them.
    devices.push_back(WebCamDeviceEntry{"stale", 0});
    EnumerateWebCamDevices(devices);
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[0].name, "N");
    EXPECT_EQ(devices[1].name, "N 1");
    // A suffix is added to the name as it stands after the previous clash: the third "N" first
    // becomes "N 1", which is taken too, and then "N 1 2".
    EXPECT_EQ(devices[2].name, "N 1 2");
    EXPECT_EQ(devices[3].name, "desk.avi");
    EXPECT_EQ(devices[0].flags, 0);
    EXPECT_EQ(devices[1].flags, kWebCamFrontFacing);
    EXPECT_EQ(FindWebCamDeviceIndex("N 1"), 1);
    // An empty name asks for the default device, which is the first in the list.
    EXPECT_EQ(FindWebCamDeviceIndex(""), 0);
}

TEST(WebCamDevices, MissingDevicesAreReported)
{
    UseSources({{"Desk", "/a.avi", false}});
    {
        // The capture ends with this block, so its count does not mix with the messages of the
        // second half.
        LogCapture log;
        EXPECT_EQ(FindWebCamDeviceIndex("Garden"), -1);
        EXPECT_EQ(log.Count("Cannot find webcam device Garden."), 1);
    }
    UseSources({});
    LogCapture log;
    // An empty list also gives -1, but with a message of its own, so the log tells a wrong name
    // from a machine without cameras.
    EXPECT_EQ(FindWebCamDeviceIndex(""), -1);
    EXPECT_EQ(log.Count("No available webcams are found. Either there is no webcam connected, or they are all in use "
                        "by other applications (like Skype)."),
              1);
}

TEST(WebCamTexture, IsRegisteredUnderTexture)
{
    WebCamTexture* texture = MakeWebCam();
    ASSERT_NE(texture, nullptr);
    // The class ID is compared with a bare number, so a change of the constant is noticed here.
    EXPECT_EQ(texture->GetClassIDOfInstance(), 158);
    EXPECT_EQ(GetBaseClassID(CLASS_WebCamTexture), CLASS_Texture);
    EXPECT_TRUE(texture->IsDerivedFrom<Texture>());
    EXPECT_EQ(texture->GetBufferTextureFormat(), kTexFormatBGRA32);
    EXPECT_EQ(texture->GetRequestedHeight(), 0);
    EXPECT_EQ(texture->GetRequestedFPS(), 0.0f);
    DestroyObjectFully(texture);
}

TEST(WebCamTexture, UnknownDeviceLeavesItClosedButPlaying)
{
    UseSources({{"Desk", "/a.avi", false}});
    if (ScreenManagerExists() == nullptr)
        CreateScreenManager();
    // Portrait would turn the picture of an open camera by 90 degrees, so the 0 expected below can
    // only come from the texture being closed.
    ScreenManagerInstance().SetScreenOrientation(kPortrait);
    WebCamTexture* texture = MakeWebCam("Garden");
    {
        LogCapture log;
        // Starting succeeds even without a device: playing is the state of the texture, while
        // IsCaptureOpen tells whether a camera stands behind it.
        EXPECT_TRUE(texture->StartCapture());
        EXPECT_EQ(log.Count("Cannot find webcam device Garden."), 1);
    }
    EXPECT_TRUE(texture->IsPlaying());
    EXPECT_FALSE(texture->IsCaptureOpen());
    // A closed texture answers no rotation and no flip, whatever the screen.
    EXPECT_EQ(texture->RotationAngle(), 0);
    EXPECT_FALSE(texture->IsVerticallyFlipped());
    // The update also visits a texture that plays without a controller, and must neither fail on
    // it nor report a new frame.
    BaseVideoTexture::UpdateAll();
    EXPECT_FALSE(texture->DidUpdateThisFrame());
    DestroyObjectFully(texture);
}

TEST(WebCamTexture, SourceThatCannotBeOpenedIsReported)
{
    const std::string folder = MakeTestFolder();
    // The device is in the list, so the lookup by name succeeds and the failure comes from opening
    // its file, with a different message from that of an unknown name.
    UseSources({{"Gone", (folder + "/missing.avi").c_str(), false}});
    WebCamTexture* texture = MakeWebCam("Gone");
    LogCapture log;
    texture->StartCapture();
    EXPECT_EQ(log.Count("Cannot open webcam source"), 1);
    EXPECT_FALSE(texture->IsCaptureOpen());
    DestroyObjectFully(texture);
}

TEST(CaptureSession, OpeningASourceLoadsTheCaptureModuleIntoTheProcess)
{
    const std::string folder = MakeTestFolder();
    CaptureSession session;
    LogCapture log;
    WebCamSource source;
    source.path = (folder + "/missing.avi").c_str();
    // Even an open that fails has to go through the capture module, so a missing file is enough to
    // have it loaded.
    EXPECT_FALSE(session.Open(source));
    EXPECT_EQ(log.Count("Cannot open webcam source " + std::string(source.path.c_str()) + "."), 1);
    EXPECT_TRUE(CaptureModuleLoaded());
    // On Linux this file lists what is mapped into the process, so finding the module's path there
    // confirms the answer of CaptureModuleLoaded independently.
    std::ifstream maps("/proc/self/maps");
    const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    EXPECT_NE(mapped.find(CaptureModulePath()), std::string::npos) << CaptureModulePath();
}

// A recording as a newcomer leaves it: numbered from 10, frames 13 and 14
// missing, 15 no picture, 16 of another size. It plays 10, 11, 12, 16 (at
// the first's size), then again from 10; the gap, the bad frame and the
// size are each named once on standard error.
TEST(CaptureSession, ARecordingPlaysOnOverGapsBadFramesAndOtherSizes)
{
    const std::string folder = MakeTestFolder();
    // The number of a frame is coded in its blue channel as number * 10, so frame 16 has blue 160
    // and the division by 10 below gives 16 back. PNG is lossless, which keeps the value exact.
    const auto write = [&](int number, int width, int height) {
        const cv::Mat frame(height, width, CV_8UC3, cv::Scalar(number * 10, 100, 50));
        EXPECT_TRUE(cv::imwrite(folder + "/shot" + std::to_string(number) + ".png", frame));
    };
    for (int number : {10, 11, 12})
        write(number, 64, 48);
    std::ofstream(folder + "/shot15.png") << "not a picture";
    write(16, 128, 80);
    // For 17 the pattern gives shot17.png, so this file is not part of the recording and frame 16
    // is its last.
    std::ofstream(folder + "/shot0017.png") << "a number %d never gives";

    CaptureSession session;
    WebCamSource source;
    source.path = (folder + "/shot%d.png").c_str();
    // The session is opened before standard error is redirected, so only what the reads report is
    // compared.
    ASSERT_TRUE(session.Open(source));
    const std::string reportFile = folder + "/stderr.txt";
    // Text still buffered is flushed first, so that it does not end up in the report file.
    // Descriptor 2 itself is then replaced, which catches output whatever stream the writing code
    // uses.
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int sink = ::open(reportFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(sink, 2);
    std::vector<int> shown;
    // Nine reads are two full rounds of four frames and the start of a third, so a report repeated
    // in a later round would show up in the text compared below.
    for (int i = 0; i < 9; ++i)
    {
        CapturePixelBuffer frame;
        ASSERT_TRUE(session.ReadFrame(frame)) << i;
        // This holds for frame 16 too, which was written as 128 x 80 and is scaled to the size of
        // the first frame.
        EXPECT_EQ(frame.width, 64) << i;
        EXPECT_EQ(frame.height, 48) << i;
        shown.push_back(frame.base[0] / 10); // blue, BGRA
    }
    // Flushed again before the descriptor is put back, or buffered reports would miss the file.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(sink);
    EXPECT_EQ(shown, (std::vector<int>{10, 11, 12, 16, 10, 11, 12, 16, 10}));
    std::ifstream in(reportFile);
    const std::string reports((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The whole text is compared, so each report has to appear exactly once, in this order and
    // with nothing else around it.
    EXPECT_EQ(reports, "the camera recording '" + folder + "/shot%d.png' has no frames 13 to 14; it goes on with frame 15\n"
                       "the camera frame '" + folder + "/shot15.png' cannot be read (not a JPEG or PNG file); it is skipped\n"
                       "the camera frame '" + folder + "/shot16.png' is 128 x 80 pixels, the recording's first 64 x 48; "
                       "frames of another size are scaled to the first's\n");
}

TEST(WebCamTexture, ImageSequenceFramesArriveBottomRowFirst)
{
    const std::string folder = MakeTestFolder();
    TwoToneFrames frames;
    UseSources({{"Sequence", WriteImageSequence(folder, frames, 3).c_str(), false}});
    WebCamTexture* texture = MakeWebCam("Sequence", 0); // the 192 x 144 preset, the frames' own size
    ASSERT_TRUE(texture->StartCapture());
    ASSERT_TRUE(texture->IsCaptureOpen());
    EXPECT_EQ(texture->GetController()->ChosenPreset(), 0);
    ASSERT_TRUE(PumpUntilFrameUploaded(*texture));
    EXPECT_EQ(texture->GetImageWidth(), 192);
    EXPECT_EQ(texture->GetImageHeight(), 144);

    // Row 0 of the buffer is the picture's bottom row: lossless frames, exact bytes.
    const std::vector<int> top = {frames.top[0], frames.top[1], frames.top[2], 255};
    const std::vector<int> bottom = {frames.bottom[0], frames.bottom[1], frames.bottom[2], 255};
    // Rows 71 and 72 lie on either side of the border between the halves, and column 191 and row
    // 143 are the last ones. Without loss or scaling, the position can be checked to the pixel.
    EXPECT_EQ(BufferPixel(*texture, 0, 0), bottom);
    EXPECT_EQ(BufferPixel(*texture, 191, 71), bottom);
    EXPECT_EQ(BufferPixel(*texture, 5, 72), top);
    EXPECT_EQ(BufferPixel(*texture, 191, 143), top);

    // The readable copy gives the same picture in the asked format.
    std::vector<uint8_t> rgba(192 * 144 * 4);
    ImageView view(kTexFormatRGBA32, 192, 144, 192 * 4, rgba.data());
    {
        // The copy reads the buffer that the capture queue writes, so the caller holds the frame
        // lock around it.
        Mutex::AutoLock lock(texture->GetController()->FrameLock());
        ASSERT_TRUE(texture->CopyToImage(view, 0));
    }
    // The asked format is RGBA while the buffer is BGRA, so red and blue change places: byte 0 is
    // the bottom colour's red, 30, and byte 2 its blue, 200.
    EXPECT_EQ(rgba[0], frames.bottom[2]);
    EXPECT_EQ(rgba[2], frames.bottom[0]);
    // The first pixel of the last row, at byte 143 * 192 * 4 = 109824. It has the top colour, so
    // the copy keeps the bottom row first.
    EXPECT_EQ(rgba[size_t(143 * 192) * 4], frames.top[2]);
    DestroyObjectFully(texture);
}

TEST(WebCamTexture, RecordingTakesAnyPresetScaledToIt)
{
    const std::string folder = MakeTestFolder();
    TwoToneFrames frames;
    UseSources({{"Video", WriteVideo(folder, frames, 4, 30).c_str(), false}});
    WebCamTexture* texture = MakeWebCam("Video", 480);
    texture->StartCapture();
    ASSERT_TRUE(texture->IsCaptureOpen());
    // A width of 480 is matched exactly by preset 1, 480 x 360, so the frames of 192 x 144 are
    // scaled by 2.5 in both directions.
    EXPECT_EQ(texture->GetController()->ChosenPreset(), 1);
    ASSERT_TRUE(PumpUntilFrameUploaded(*texture));
    EXPECT_EQ(texture->GetImageWidth(), 480);
    EXPECT_EQ(texture->GetImageHeight(), 360);
    // MJPG is lossy: near the colours, bottom half at row 0.
    ExpectNear(BufferPixel(*texture, 240, 10), {frames.bottom[0], frames.bottom[1], frames.bottom[2], 255}, 12);
    // The halves meet at row 180 after scaling, so rows 10 and 350 are far from any mixing of the
    // colours.
    ExpectNear(BufferPixel(*texture, 240, 350), {frames.top[0], frames.top[1], frames.top[2], 255}, 12);
    DestroyObjectFully(texture);
}

TEST(WebCamTexture, RequestedRateLimitsTheSourceRateAndZeroKeepsIt)
{
    const std::string folder = MakeTestFolder();
    TwoToneFrames frames;
    UseSources({{"Video", WriteVideo(folder, frames, 2, 25).c_str(), false}});
    // The lower of the two rates counts. The source runs at 25 frames a second: 0 keeps its
    // interval of 0.04 s, 10 slows it to 0.1 s, and 60 cannot go beyond the source and stays at
    // 0.04 s.
    struct Case
    {
        int fps;
        double interval;
    } cases[] = {{0, 1.0 / 25}, {10, 1.0 / 10}, {60, 1.0 / 25}};
    for (const Case& c : cases)
    {
        // Each case has a controller of its own that is never started, so the interval is already
        // settled by InitCapture.
        MyAVController controller;
        ASSERT_TRUE(controller.InitCapture(0, 640, 480, c.fps, true));
        EXPECT_NEAR(controller.FrameInterval(), c.interval, 1e-6) << c.fps;
    }
}

TEST(WebCamTexture, PauseKeepsTheCaptureAndStopClosesIt)
{
    const std::string folder = MakeTestFolder();
    TwoToneFrames frames;
    UseSources({{"Sequence", WriteImageSequence(folder, frames, 2).c_str(), false}});
    WebCamTexture* texture = MakeWebCam("Sequence");
    texture->StartCapture();
    ASSERT_TRUE(texture->IsCaptureOpen());
    ASSERT_TRUE(PumpUntilFrameUploaded(*texture));
    MyAVController* controller = texture->GetController();
    EXPECT_TRUE(controller->IsRunning());

    BaseVideoTexture::SuspendAll(); // the application pauses
    EXPECT_FALSE(texture->IsPlaying());
    // A pause stops only the queue; the session and the controller stay as they are, so going on
    // needs no new opening.
    EXPECT_TRUE(texture->IsCaptureOpen());
    EXPECT_EQ(texture->GetController(), controller);
    EXPECT_FALSE(controller->IsRunning());
    // The buffer still holds the last frame, but an update during the pause must not present it as
    // a new one.
    BaseVideoTexture::UpdateAll();
    EXPECT_FALSE(texture->DidUpdateThisFrame());

    {
        LogCapture log;
        // On a texture with an open capture this continues with the same controller instead of
        // opening the device a second time.
        EXPECT_TRUE(texture->StartCapture());
        EXPECT_EQ(texture->GetController(), controller); // opened once
        EXPECT_TRUE(controller->IsRunning());
        // The readable state can be changed only while the texture is not playing; the call is
        // refused and logged.
        EXPECT_FALSE(texture->SetReadable(true));
        EXPECT_EQ(log.Count("Can't change readable state while already playing."), 1);
    }

    // Resuming does not continue the playback: the texture ends up closed, without controller or
    // buffer, and has to be started again.
    BaseVideoTexture::ResumeAll(); // stop, release, re-upload
    EXPECT_FALSE(texture->IsPlaying());
    EXPECT_FALSE(texture->IsCaptureOpen());
    EXPECT_EQ(texture->GetController(), nullptr);
    EXPECT_EQ(texture->GetImageBuffer(), nullptr);

    // Started again, it opens anew; destroyed while running, it stops first.
    texture->StartCapture();
    EXPECT_TRUE(texture->IsCaptureOpen());
    DestroyObjectFully(texture);
}

TEST(WebCamTexture, ReadableStateRules)
{
    UseSources({});
    WebCamTexture* texture = MakeWebCam();
    // Asking for readable is accepted on a texture that is not playing.
    EXPECT_TRUE(texture->SetReadable(true));
    {
        LogCapture log;
        EXPECT_FALSE(texture->SetReadable(false)); // no texture cache here
        EXPECT_EQ(log.Count("Can't change readable state because CVOpenGLESTextureCache is not supported."), 1);
    }
    // The refused call leaves the state as it was.
    EXPECT_TRUE(texture->IsReadable());
    DestroyObjectFully(texture);

    MyAVController controller;
    LogCapture log;
    // The last argument asks for capture that is not readable, which this platform lacks, so
    // InitCapture returns false and logs why.
    EXPECT_FALSE(controller.InitCapture(0, 0, 0, 0, false));
    EXPECT_EQ(log.Count("not yet available"), 1);
}

TEST(WebCamTexture, RotationFollowsTheScreenAndTheCamerasSide)
{
    const std::string folder = MakeTestFolder();
    TwoToneFrames frames;
    // Both devices play the same single picture, so a difference in rotation can come only from
    // the front flag.
    const std::string pattern = WriteImageSequence(folder, frames, 1);
    UseSources({{"Back", pattern.c_str(), false}, {"Front", pattern.c_str(), true}});
    if (ScreenManagerExists() == nullptr)
        CreateScreenManager();
    WebCamTexture* back = MakeWebCam("Back");
    WebCamTexture* front = MakeWebCam("Front");
    back->StartCapture();
    front->StartCapture();
    ASSERT_TRUE(back->IsCaptureOpen());
    ASSERT_TRUE(front->IsCaptureOpen());
    // In the two portrait orientations both cameras need the same angle, while in landscape the
    // front camera is half a turn away from the back one: 0 against 180 and 180 against 0. An
    // orientation outside these four gives 0 for both.
    struct Case
    {
        int orientation, back, front;
    } cases[] = {{kPortrait, 90, 90},
                 {kPortraitUpsideDown, 270, 270},
                 {kLandscapeLeft, 0, 180},
                 {kLandscapeRight, 180, 0},
                 {kAutoRotation, 0, 0}};
    for (const Case& c : cases)
    {
        ScreenManagerInstance().SetScreenOrientation(c.orientation);
        EXPECT_EQ(back->RotationAngle(), c.back) << c.orientation;
        EXPECT_EQ(front->RotationAngle(), c.front) << c.orientation;
        EXPECT_EQ(back->GetVideoRotationAngle(), c.back);
        EXPECT_FALSE(front->IsVerticallyFlipped());
    }
    // The screen manager is shared by the process, so the orientation is set back to portrait
    // instead of staying at the last case.
    ScreenManagerInstance().SetScreenOrientation(kPortrait);
    DestroyObjectFully(back);
    DestroyObjectFully(front);
}

TEST(MyAVController, CopyIsBoundedByTheDestination)
{
    // A buffer made for 4 x 3 pixels, then a frame of 8 x 6 with padded rows.
    const int destRowBytes = 4 * 4, destRows = 3;
    // Twelve pixels for the picture and 16 more behind them as a guard, all filled with a marker
    // that shows any write beyond the destination.
    std::vector<uint32_t> storage(4 * 3 + 16, 0xDEADBEEFu);
    MyAVController controller;
    // The copy needs only a buffer, so the controller is used without opening a device or starting
    // the queue.
    controller.InitTexture(storage.data(), destRowBytes, destRows);

    // A source row takes 8 * 4 + 8 = 40 bytes, so a copy that steps by the width instead of the
    // row pitch would drift and fail the comparison.
    const int width = 8, height = 6, rowBytes = width * 4 + 8;
    std::vector<uint8_t> frame(size_t(rowBytes) * height);
    // Each byte names its row and, within 16 bytes, its column: row 5, byte 3 holds 5 * 16 + 3 =
    // 83. The largest value is 95, so nothing wraps around.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < rowBytes; ++x)
            frame[size_t(y) * rowBytes + x] = uint8_t(y * 16 + x % 16);
    controller.CaptureOutput({frame.data(), width, height, rowBytes});
    EXPECT_TRUE(controller.IsUpdated());
    // Width and height report the frame as it arrived, not the part of it that fitted the buffer.
    EXPECT_EQ(controller.Width(), 8);
    EXPECT_EQ(controller.Height(), 6);
    // Destination row r is source row height-1-r, cut to the buffer's width.
    for (int r = 0; r < destRows; ++r)
        EXPECT_EQ(memcmp(reinterpret_cast<uint8_t*>(storage.data()) + r * destRowBytes,
                         &frame[size_t(height - 1 - r) * rowBytes], destRowBytes),
                  0)
            << r;
    // Every guard word must still hold the marker, so neither the extra rows nor the extra columns
    // were written.
    for (size_t i = 4 * 3; i < storage.size(); ++i)
        EXPECT_EQ(storage[i], 0xDEADBEEFu) << i;
}

TEST(MyAVController, FrameCopyWaitsForTheUploadLock)
{
    std::vector<uint32_t> storage(4 * 4, 0);
    MyAVController controller;
    controller.InitTexture(storage.data(), 16, 4);
    // Four rows of 16 bytes, all 7, so a copied pixel reads as 0x07070707 whatever the order of
    // its channels.
    std::vector<uint8_t> frame(16 * 4, 7);
    std::atomic<bool> copied{false};
    controller.FrameLock().Lock(); // as the main thread holds it while uploading
    std::thread queue([&] {
        controller.CaptureOutput({frame.data(), 4, 4, 16});
        copied = true;
    });
    // This gives the other thread time to reach the lock. A copy that did not wait would be
    // finished by then, while one that waits passes however slowly the thread starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(copied.load());
    // Reading the buffer here does not race with the copy, because this thread still holds the
    // lock.
    EXPECT_EQ(storage[0], 0u);
    // The lock has to be released before the join, or both threads would wait for each other.
    controller.FrameLock().Unlock();
    queue.join();
    EXPECT_TRUE(copied.load());
    EXPECT_EQ(storage[0], 0x07070707u);
}

// A ten-frame recording whose frame 5 is hostile plays the other nine in
// order; the hostile one is named once and costs no memory.
TEST(CaptureSession, HostileFramesAreNamedOnceAndSkipped)
{
    for (const imagefixture::Bomb& bomb : camerafixture::HostileFrames())
    {
        // A new folder for each hostile frame keeps its recording and the captured standard error
        // apart from the others.
        const std::string folder = MakeTestFolder();
        CaptureSession session;
        WebCamSource source;
        source.path = camerafixture::WriteRecording(folder, bomb.bytes).c_str();
        ASSERT_TRUE(session.Open(source)) << bomb.name;
        // The function adapts ReadFrame to what the shared check expects: false when no frame
        // came, otherwise the first blue byte, which the check divides by 10 to get the frame
        // number.
        camerafixture::ExpectFrame5Skipped(bomb.name, folder, [&](int& blue) {
            CapturePixelBuffer frame;
            if (!session.ReadFrame(frame))
                return false;
            blue = frame.base[0];
            return true;
        });
    }
}

// A single picture is a camera that shows it on; a video above the camera
// budget is refused from its header, before a frame is read.
TEST(CaptureSession, PicturesPlayOnAndLargeVideosAreRefused)
{
    const std::string folder = MakeTestFolder();
    cv::imwrite(folder + "/still.jpg", cv::Mat(48, 64, CV_8UC3, cv::Scalar(200, 100, 50)));
    CaptureSession session;
    WebCamSource source;
    source.path = (folder + "/still.jpg").c_str();
    ASSERT_TRUE(session.Open(source));
    // The recording has a single picture, so the second and third read show that it is repeated
    // rather than ending the stream.
    for (int i = 0; i < 3; ++i)
    {
        CapturePixelBuffer frame;
        ASSERT_TRUE(session.ReadFrame(frame)) << i;
        EXPECT_EQ(frame.width, 64);
        // The picture is a JPEG, so its blue may be off by a little.
        EXPECT_NEAR(frame.base[0], 200, 3);
    }
    // Closing lets the same session be opened again below with another source.
    session.Close();

    TwoToneFrames large;
    large.width = 1920;
    large.height = 1080;
    const std::string video = WriteVideo(folder, large, 2, 10);
    // Capturing begins only after the video is written, so messages of the writer are not part of
    // the compared text.
    camerafixture::StderrCapture capture(folder + "/stderr.txt");
    source.path = video.c_str();
    LogCapture log;
    // The video is a valid file, so the refusal comes from its frame size alone. The engine log
    // gets the general message and standard error the reason with both sizes.
    EXPECT_FALSE(session.Open(source));
    EXPECT_EQ(log.Count("Cannot open webcam source " + video + "."), 1);
    EXPECT_EQ(capture.Stop(), "the camera file '" + video +
                                  "' has frames of 1920 x 1080 pixels, more than a camera's 1280 x 720; it is not opened\n");
}
