// The AR layer's frame road as real C#: the camera device and its images,
// the renderer, the runtime helpers and the frame-update manager, over the
// real kit (counted) or over frame states a test kit fills itself.
#include <gtest/gtest.h>
#include <cmath>
#include <cstddef>
#include <opencv2/imgcodecs.hpp>
#include "Classes/WebCam/WebCamDevices.h"
#include "Kits/Trak/Scripting/Tests/TrakScriptingTestSupport.h"
#include "Platform/ScreenManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Log lines in order of arrival, with a one-letter prefix for their kind. A test takes out the
// lines it expects, then checks that no error or warning is left.
std::vector<std::string> g_Lines;
// One list for two writers, the managed probes through NoteEvent and the native device below.
// Sharing it lets a test check the order between kit calls and engine calls, not just that both
// happened.
std::string g_Events;

void KeepLine(const std::string& message, const std::string&, int type)
{
    // The prefix is what Problems and the "E:" and "I:" searches go by. A kind other than error or
    // warning becomes "I:", so it doesn't count as a problem.
    g_Lines.push_back((type == kLogTypeError ? "E:" : type == kLogTypeWarning ? "W:" : "I:") + message);
}

// Bound to the managed TrakFrameHooks::Note in SetUp. The comma ends an entry, so "U" then "R1"
// reads "U,R1,".
void NoteEvent(MonoString* text)
{
    char* utf8 = mono_string_to_utf8(text);
    g_Events += std::string(utf8) + ",";
    // The runtime allocated this copy, so it goes back through mono_free once the std::string has
    // its own.
    mono_free(utf8);
}

// Notes the engine's state resets and clears in the same list as the kit's calls.
class NotingDevice : public NullGfxDevice
{
public:
    void DropStateCache() override { g_Events += "D,"; }
    void ClearTargets(uint32_t mask, const float* rgba, float, int) override
    {
        char text[64];
        // The mask comes first, then the colour: clearing mask 1 to opaque black gives "C1:0 0 0
        // 1,". Depth and stencil values are left out of the text.
        std::snprintf(text, sizeof(text), "C%u:%g %g %g %g,", mask, rgba[0], rgba[1], rgba[2], rgba[3]);
        g_Events += text;
    }
};

// Fixture that puts a noting device, a log hook and a freshly reset kit around a test. These live
// outside the fixture object, so TearDown has to undo them, or they would reach into the next
// test.
class TrakFrames : public ScriptComponentTest
{
protected:
    void SetUp() override
    {
        ScriptComponentTest::SetUp();
        // Makes the managed isPlaying answer true. It has to be registered before a probe first
        // calls it, as the runtime looks the native function up by name.
        RegisterTrakTestApplication();
        // Internal calls belong to the process, not to a test, so one registration serves the
        // whole run.
        static bool hooked = false;
        if (!hooked)
            mono_add_internal_call("TrakFrameHooks::Note", reinterpret_cast<const void*>(&NoteEvent));
        hooked = true;
        probes = TrakProbeClass("TrakFrameProbes");
        ASSERT_NE(probes, nullptr);
        ResetTrakKit();
        // The pause switch holds the screen's rotations.
        if (ScreenManagerExists() == nullptr)
            CreateScreenManager();
        // Kept so TearDown can put it back. The noting device is a member of this fixture and dies
        // with it, so it must not stay current.
        saved = CurrentGfxDeviceUnchecked();
        SetCurrentGfxDevice(&device);
        // Emptied before the callback goes in, so a test starts without lines or events from an
        // earlier one or from the setup above.
        g_Lines.clear();
        g_Events.clear();
        SetLogMessageCallback(&KeepLine, true);
    }
    void TearDown() override
    {
        // Unhooked first, so lines logged by the rest of the teardown don't land in the list.
        SetLogMessageCallback(nullptr, true);
        SetCurrentGfxDevice(saved);
        ResetTrakKit();
        ScriptComponentTest::TearDown();
    }

    // Arguments follow mono_runtime_invoke: a value type goes in as the address of a native
    // variable, an array or string as the object pointer itself. The argument count also picks the
    // probe method, so a missing argument shows up as a method not found.
    MonoObject* Invoke(const char* name, std::vector<void*> args = {})
    {
        return CallTrakProbe(probes, name, int(args.size()), args.data());
    }
    std::string Call(const char* name, std::vector<void*> args = {}) { return TrakProbeText(Invoke(name, std::move(args))); }

    // Lines of the log that hold `part`, taken out of it.
    int Take(const std::string& part) { return TakeLogLines(g_Lines, part); }
    // Call it after the expected lines have been taken out. An empty text then means that nothing
    // else went wrong.
    std::string Problems() { return ProblemLogLines(g_Lines); }

    MonoClass* probes = nullptr;
    NotingDevice device;
    GfxDevice* saved = nullptr;
};

MonoArray* Floats(std::initializer_list<float> values)
{
    MonoArray* a = mono_array_new(mono_domain_get(), mono_get_single_class(), values.size());
    size_t i = 0;
    for (float v : values)
        mono_array_set(a, float, i++, v);
    return a;
}

MonoArray* Ints(std::initializer_list<int> values)
{
    MonoArray* a = mono_array_new(mono_domain_get(), mono_get_int32_class(), values.size());
    size_t i = 0;
    for (int v : values)
        mono_array_set(a, int32_t, i++, v);
    return a;
}

MonoArray* Bytes(std::initializer_list<int> values)
{
    MonoArray* a = mono_array_new(mono_domain_get(), mono_get_byte_class(), values.size());
    size_t i = 0;
    // The values come in as int for easy writing and are narrowed here, so they should stay within
    // 0 to 255.
    for (int v : values)
        mono_array_set(a, uint8_t, i++, uint8_t(v));
    return a;
}

// Copies a managed array into a vector. T must match the array's element type in size and layout,
// because the read is an unchecked cast. A null array gives an empty vector, which the callers'
// size checks then report.
template <class T> std::vector<T> Values(MonoObject* array)
{
    std::vector<T> out;
    MonoArray* a = reinterpret_cast<MonoArray*>(array);
    for (uintptr_t i = 0; a != nullptr && i < mono_array_length(a); ++i)
        out.push_back(mono_array_get(a, T, i));
    return out;
}

// Indexed by the orientation number, 0 to 4, and used just to name the case in failure messages.
const char* const kOrientationNames[] = {"none", "portrait", "upside down", "landscape left", "landscape right"};
} // namespace

TEST_F(TrakFrames, RecordsKeepTheirWireSizesAndShareTheKitsLayout)
{
    MonoClass* records = TrakProbeClass("TrakRecordProbes");
    const std::vector<int32_t> got = Values<int32_t>(CallTrakProbe(records, "Layouts", 0));
    // The order must match what the Layouts probe returns. The first nine sizes are fixed numbers;
    // the rest come from the native structs, so moving a field on one side alone breaks the
    // comparison.
    const std::vector<int32_t> expected = {
        28, 36, 8, 20, 56, 12, 28, 16, 8,
        int(sizeof(TrakFrameState)), int(offsetof(TrakFrameState, trackableResults)),
        int(offsetof(TrakFrameState, virtualButtonResults)), int(offsetof(TrakFrameState, wordResultCount)),
        int(offsetof(TrakFrameState, wordResults)), int(offsetof(TrakFrameState, newWordCount)),
        int(offsetof(TrakFrameState, newWords)), int(offsetof(TrakFrameState, videoMode)),
        int(sizeof(TrakImageHeaderData)), int(offsetof(TrakImageHeaderData, pixelFormat)),
        int(offsetof(TrakImageHeaderData, needsReallocation)), int(offsetof(TrakImageHeaderData, hasNewPixels)),
        int(offsetof(TrakImageHeaderData, pixels)), int(sizeof(TrakWordData)), int(offsetof(TrakWordData, size)),
        int(offsetof(TrakWordData, text))};
    // 56 and 20 stand in the list above as plain numbers, so these two checks tie the native
    // structs to them.
    EXPECT_EQ(int(sizeof(TrakWordResultData)), 56);
    EXPECT_EQ(int(sizeof(TrakObb2D)), 20);
    EXPECT_EQ(got, expected);
}

TEST_F(TrakFrames, FrameFormatsRegisterOnceAndRefusalsKeepTheImages)
{
    // Enabled twice: one kit call, one image; dropping a format never enabled
    // calls nothing; refusals keep the map; no image before its first copy.
    EXPECT_EQ(Call("CameraFormats"), "TrueTrue11|True1|False1FalseTrue|True0|TrueTrue640x480");
    // Taking a line out and counting it proves it was logged exactly once, and leaves the list
    // clean for the Problems check.
    EXPECT_EQ(Take("E:The camera refused frame format 16"), 1);
    EXPECT_EQ(Take("E:The camera refused to drop frame format 2"), 1);
    EXPECT_EQ(Problems(), "");
}

TEST_F(TrakFrames, InitAnswersTrueAlwaysAndTellsTheSessionOnlyWhenTheCameraIsReady)
{
    // Ints rather than literals, because the probe's argument is passed by address.
    int refused = 0, accepted = 1;
    EXPECT_EQ(Call("InitWithSession", {&refused}), "True,False,1,");
    EXPECT_EQ(Call("InitWithSession", {&accepted}), "True,True,1,B12FTrue");
    EXPECT_EQ(Problems(), "");
}

TEST_F(TrakFrames, ColoursTakeTheBytesAndTheLastOneFillsUpToAlpha)
{
    // Format 4 and the unlisted 99 read one byte and repeat it in four channels; format 2 reads
    // three and repeats the third as alpha; 16 reads four. In the last case the first pixel uses
    // 10, 20, 30 and one byte is left, too few for the second, which keeps its earlier 127.5.
    const struct
    {
        int format, pixels;
        std::initializer_list<int> bytes;
        const char* colours;
    } cases[] = {
        {4, 2, {51, 204}, "(51,51,51,51)(204,204,204,204)"},
        {99, 1, {7}, "(7,7,7,7)"},
        {2, 2, {1, 2, 3, 4, 5, 6}, "(1,2,3,3)(4,5,6,6)"},
        {16, 1, {1, 2, 3, 4}, "(1,2,3,4)"},
        // Two-byte pixels read three at a time run out: the rest stay as they were.
        {1, 2, {10, 20, 30, 40}, "(10,20,30,30)(127.5,127.5,127.5,127.5)"},
    };
    for (const auto& c : cases)
    {
        // Copied out of the const table because the call takes plain void pointers.
        int format = c.format, pixels = c.pixels;
        EXPECT_EQ(Call("FillColors", {&format, Bytes(c.bytes), &pixels}), c.colours) << c.format;
    }
    // Into a texture: its size and format follow the image.
    int rgba = 16, rgb = 2, grey = 4;
    EXPECT_EQ(Call("CopyToTexture", {&rgba, Bytes({10, 20, 30, 40, 50, 60, 70, 80})}), "2x1 4(10,20,30,40)(50,60,70,80)");
    // Unlike FillColors, a three-byte pixel comes back from the texture opaque: alpha is 255, not
    // a repeat of the third byte.
    EXPECT_EQ(Call("CopyToTexture", {&rgb, Bytes({10, 20, 30, 40, 50, 60})}), "2x1 3(10,20,30,255)(40,50,60,255)");
    // Just the size, the format and the alpha of both pixels are checked for the one-byte image;
    // the colour channels are left open.
    const std::string alpha = Call("CopyToTexture", {&grey, Bytes({51, 204})});
    EXPECT_EQ(alpha.substr(0, 5), "2x1 1");
    EXPECT_NE(alpha.find(",51)"), std::string::npos) << alpha;
    EXPECT_NE(alpha.find(",204)"), std::string::npos) << alpha;
    EXPECT_EQ(Problems(), "");
}

TEST_F(TrakFrames, ATimedSourceReportsAFrameAtOnceThenOnePer33Milliseconds)
{
    MonoArray* at = mono_array_new(mono_domain_get(), mono_get_double_class(), 9);
    const double times[] = {0, 10, 33, 34, 40, 66, 67.5, 100, 101};
    for (int i = 0; i < 9; ++i)
        mono_array_set(at, double, i, times[i]);
    // The first nine digits answer the nine times. The wait counts from the last reported frame: 0
    // reports, 33 is still too early, 34 reports, 66 is 32 later and doesn't, 67.5 reports, 100 is
    // 32.5 later and doesn't, 101 does.
    EXPECT_EQ(Call("TimedSource", {at}), "100100101False8");
    EXPECT_EQ(Take("E:A timed frame source stands in for a camera"), 1);
    EXPECT_EQ(Problems(), "");
}

TEST_F(TrakFrames, TheRendererReadsItsConfigurationBackAndANullTextureNeedsNoKit)
{
    EXPECT_EQ(Call("RendererConfig"), "True,28,True,0,False");
    EXPECT_EQ(Problems(), "");
}

// The recording through the camera device, the manager and a texture.
TEST_F(TrakFrames, TheRecordingFillsTheTextureInformationAndTheCameraImage)
{
    // Scanning is off so that cameras on the test machine can't take the place of the recording.
    SetWebCamDeviceScan(false);
    SetWebCamSources({WebCamSource{"", RAROD_TRAK_RECORDING_DIR "/frame%03d.jpg", false}});
    MonoObject* pixels = Invoke("RecordingFrames");
    // Reads what the RecordingFrames call left behind, so it must come after it. The 640x480 image
    // sits in a 1024x512 texture, the next powers of two, and 1920 is a row of 640 pixels at three
    // bytes.
    EXPECT_EQ(Call("LastReport"), "TrueTrueTrue|640x480|1024x512 640x480|TrueTrue640x480 1920");
    // Starting the camera clears the colour, not the depth, to opaque black.
    EXPECT_NE(g_Events.find("C1:0 0 0 1,"), std::string::npos) << g_Events;
    // Four bytes in this order, matching the elements of the managed array that Values copies.
    struct Rgba
    {
        uint8_t r, g, b, a;
    };
    const std::vector<Rgba> got = Values<Rgba>(pixels);
    ASSERT_EQ(got.size(), 640u * 480u);
    // The second update carries the second frame; the decoders may round a little apart.
    const cv::Mat frame = cv::imread(RAROD_TRAK_RECORDING_DIR "/frame001.jpg");
    // Spot checks by row * 640 + column: the first pixel, row 1 column 360, the centre and the
    // last pixel. A flipped or shifted picture would most likely miss at one of them.
    for (int at : {0, 1000, 640 * 240 + 320, 640 * 480 - 1})
    {
        // OpenCV addresses by row, then column, and stores blue first, so red is compared with
        // element 2.
        const cv::Vec3b bgr = frame.at<cv::Vec3b>(at / 640, at % 640);
        EXPECT_NEAR(got[size_t(at)].r, bgr[2], 3) << at;
        EXPECT_NEAR(got[size_t(at)].g, bgr[1], 3) << at;
        EXPECT_NEAR(got[size_t(at)].b, bgr[0], 3) << at;
        EXPECT_EQ(got[size_t(at)].a, 255) << at;
    }
    Take("I:");
    EXPECT_EQ(Problems(), "");
    // The sources and the scan switch are global, so they go back for the tests that follow.
    SetWebCamSources({});
    SetWebCamDeviceScan(true);
}

// The point becomes a fraction of the rectangle, then of the picture. (60, 45) is a quarter along
// both sides, so landscape left gives 640 / 4 = 160 and 480 / 4 = 120. Mirroring turns camera x
// around, 640 - 160 = 480; landscape right turns both, giving (480, 360).
TEST_F(TrakFrames, ScreenPointsMapToCameraPixelsForEachOrientationAndMirroring)
{
    // Background rectangle (10, 20, 200, 100), video 640 x 480.
    const struct
    {
        int orientation;
        bool mirrored;
        float x, y;
        // In portrait the axes swap. (110, 45) is half across and a quarter down: the quarter down
        // gives camera x = 160, the half across gives camera y = 240.
        int cx, cy;
    } cases[] = {
        {3, false, 10, 20, 0, 0},      {3, false, 210, 120, 640, 480}, {3, false, 60, 45, 160, 120},
        {3, true, 10, 20, 640, 0},     {3, true, 60, 45, 480, 120},    {0, false, 60, 45, 160, 120},
        {4, false, 60, 45, 480, 360},  {4, true, 60, 45, 160, 360},    {1, false, 110, 45, 160, 240},
        {1, true, 110, 45, 480, 240},  {2, false, 110, 45, 480, 240},  {2, true, 110, 45, 160, 240},
    };
    for (const auto& c : cases)
    {
        int o = c.orientation;
        MonoBoolean m = c.mirrored;
        const std::vector<int32_t> got =
            Values<int32_t>(Invoke("ScreenToCamera", {&o, &m, Floats({c.x, c.y}), Floats({10, 20, 200, 100}), Ints({640, 480})}));
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0], c.cx) << kOrientationNames[o] << (c.mirrored ? " mirrored" : "") << " " << c.x << "," << c.y;
        EXPECT_EQ(got[1], c.cy) << kOrientationNames[o] << (c.mirrored ? " mirrored" : "") << " " << c.x << "," << c.y;
    }

    // Back to the screen: the point again, up to the rounding to camera pixels.
    for (int o = 1; o <= 4; ++o)
        for (MonoBoolean m : {MonoBoolean(0), MonoBoolean(1)})
            for (const auto& p : {std::pair<float, float>{10, 20}, {33.3f, 71.7f}, {150.2f, 100.9f}, {209.9f, 20.1f}})
            {
                // ScreenToCamera returns whole pixels, so the way back can't be exact. The points
                // include a corner and uneven values near the edges.
                const std::vector<int32_t> camera = Values<int32_t>(
                    Invoke("ScreenToCamera", {&o, &m, Floats({p.first, p.second}), Floats({10, 20, 200, 100}), Ints({640, 480})}));
                ASSERT_EQ(camera.size(), 2u);
                const std::vector<float> back = Values<float>(Invoke(
                    "CameraToScreen", {&o, &m, Floats({float(camera[0]), float(camera[1])}), Floats({10, 20, 200, 100}), Ints({640, 480})}));
                ASSERT_EQ(back.size(), 2u);
                // Half a camera pixel, in screen units, along the longer mapping.
                EXPECT_NEAR(back[0], p.first, 0.5 * 200 / 480) << kOrientationNames[o] << int(m);
                // Which screen side maps to 480 pixels depends on the orientation. Dividing by 480
                // rather than 640 gives the wider bound, about 0.21 across and 0.10 down, which
                // covers both cases.
                EXPECT_NEAR(back[1], p.second, 0.5 * 100 / 480) << kOrientationNames[o] << int(m);
            }
    EXPECT_EQ(Problems(), "");
}

TEST_F(TrakFrames, CornersMapToTheCameraImagesCornersAndMakeTheRectangleAgain)
{
    // Rectangle (10, 20, 200, 100): top-left, top-right, bottom-left, bottom-right.
    const float tl[2] = {10, 20}, tr[2] = {210, 20}, bl[2] = {10, 120}, br[2] = {210, 120};
    const struct
    {
        int orientation;
        bool mirrored;
        // Screen corners where the camera picture's (0, 0) and (640, 480) land. In portrait
        // without mirroring the origin is at the top right and the far corner at the bottom left.
        const float *first, *second;
    } cases[] = {
        {1, false, tr, bl}, {1, true, br, tl}, {2, false, bl, tr}, {2, true, tl, br},
        {3, false, tl, br}, {3, true, tr, bl}, {4, false, br, tl}, {4, true, bl, tr}, {0, false, tl, br},
    };
    for (const auto& c : cases)
    {
        int o = c.orientation;
        MonoBoolean m = c.mirrored;
        const std::string what = std::string(kOrientationNames[o]) + (c.mirrored ? " mirrored" : "");
        // Eight floats: the first corner, the second corner, then the rectangle rebuilt from them.
        const std::vector<float> got = Values<float>(Invoke("Corners", {&o, &m, Floats({10, 20, 200, 100})}));
        ASSERT_EQ(got.size(), 8u);
        EXPECT_EQ(got[0], c.first[0]) << what;
        EXPECT_EQ(got[1], c.first[1]) << what;
        EXPECT_EQ(got[2], c.second[0]) << what;
        EXPECT_EQ(got[3], c.second[1]) << what;
        // The rebuilt rectangle must have its origin at the top left and a positive size, even
        // when the first corner is the bottom right one.
        EXPECT_EQ(std::vector<float>(got.begin() + 4, got.end()), (std::vector<float>{10, 20, 200, 100})) << what;
        // The first corner is the camera picture's origin, the second its far corner.
        for (int k = 0; k < 2; ++k)
        {
            const float* corner = k == 0 ? c.first : c.second;
            const std::vector<int32_t> camera = Values<int32_t>(
                Invoke("ScreenToCamera", {&o, &m, Floats({corner[0], corner[1]}), Floats({10, 20, 200, 100}), Ints({640, 480})}));
            EXPECT_EQ(camera, (k == 0 ? std::vector<int32_t>{0, 0} : std::vector<int32_t>{640, 480})) << what << " corner " << k;
        }
    }
    EXPECT_EQ(Problems(), "");
}

TEST_F(TrakFrames, BoxesTurnIntoScreenDegreesAndScale)
{
    const float halfPi = float(M_PI / 2);
    const struct
    {
        int orientation;
        bool mirrored;
        float rotation;
        // Sizes scale by the screen side they lie along. In portrait 48 * 200 / 480 = 20 and 64 *
        // 100 / 640 = 10; in landscape 48 * 200 / 640 = 15 and 64 * 100 / 480 = 13.33. The angle
        // goes from radians to degrees, with the orientation's turn added: portrait unmirrored
        // gives 90 + 90 = 180.
        float hx, hy, degrees;
    } cases[] = {
        {1, true, halfPi, 20, 10, 0},   // -90 + 90
        {1, false, halfPi, 20, 10, 180},
        {2, false, -halfPi, 20, 10, 180},
        {3, false, 0.5f, 15, 100.0f / 480 * 64, 28.6478897f},
        {4, true, 0, 15, 100.0f / 480 * 64, 180},
    };
    for (const auto& c : cases)
    {
        int o = c.orientation;
        MonoBoolean m = c.mirrored;
        // The picture's centre is the rectangle's whatever the orientation.
        const std::vector<float> got = Values<float>(Invoke(
            "CameraToScreenBox", {&o, &m, Floats({320, 240, 48, 64, c.rotation}), Floats({10, 20, 200, 100}), Ints({640, 480})}));
        ASSERT_EQ(got.size(), 5u);
        const std::string what = std::string(kOrientationNames[o]) + (c.mirrored ? " mirrored" : "");
        // The centre of the rectangle: 10 + 200 / 2 = 110, and 20 + 100 / 2 = 70 below.
        EXPECT_NEAR(got[0], 110, 1e-4) << what;
        EXPECT_NEAR(got[1], 70, 1e-4) << what;
        EXPECT_NEAR(got[2], c.hx, 1e-4) << what;
        EXPECT_NEAR(got[3], c.hy, 1e-4) << what;
        EXPECT_NEAR(got[4], c.degrees, 1e-4) << what;
    }
    EXPECT_EQ(Problems(), "");
}

TEST_F(TrakFrames, AnEmptyOrientationCacheAsksTheKitUntilItAnswers)
{
    // Answers 0, 0, 3: asked three times in five reads; landscape is 3 and 4 only.
    int reads = 5;
    EXPECT_EQ(Call("OrientationCache", {Ints({0, 0, 3}), &reads}), "00333,3,-P-PL-L--P,3");
    const struct
    {
        const char *path, *result;
    } paths[] = {
        {"a/b.c.d", "[b.c.d][d]"}, {"noext", "[noext][]"}, {"dir/", "[][]"}, {"/x/y.png", "[y.png][png]"}, {"a.b/c", "[c][b/c]"},
    };
    // The name is what follows the last slash. The extension is what follows the last dot of the
    // whole path, so "a.b/c" yields "b/c" although its file name has no dot.
    for (const auto& p : paths)
        EXPECT_EQ(Call("Paths", {mono_string_new(mono_domain_get(), p.path)}), p.result) << p.path;
    EXPECT_EQ(Problems(), "");
}

TEST_F(TrakFrames, TheTextureRendererRefusesLayersOutsideTheMaskAndLayerCullingMarksTheHierarchy)
{
    EXPECT_EQ(Call("RefusedLayers"), "0000");
    // Layers are bits of a 32-bit mask, so -1 and 32 are the nearest values outside 0 to 31.
    EXPECT_EQ(Take("E:The texture renderer cannot draw on layer -1"), 1);
    EXPECT_EQ(Take("E:The texture renderer cannot draw on layer 32"), 1);
    EXPECT_EQ(Call("LayerCulling"), "8,8,8,8,257");
    Object* shader = CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault);
    // The probe hands back two objects, the painted renderer and then the material it was given.
    const std::vector<MonoObject*> painted = Values<MonoObject*>(Invoke("MaterialAssign", {ManagedWrapperOf(shader)}));
    ASSERT_EQ(painted.size(), 2u);
    const Renderer* renderer = dynamic_cast<Renderer*>(ManagedObjectToNative(painted[0]));
    ASSERT_NE(renderer, nullptr);
    // Fatal, because the next line reads material 0. A count of one also shows that the assignment
    // added no second slot.
    ASSERT_EQ(renderer->GetMaterialCount(), 1);
    // Compared by instance ID, which links the managed material to the one the native renderer
    // holds.
    EXPECT_EQ(renderer->GetMaterial(0).GetInstanceID(), ManagedObjectInstanceID(painted[1]));
    EXPECT_EQ(Problems(), "");
}

TEST_F(TrakFrames, TheViewNeedsConfiguringWhenTheKitIsDirtyOrTheCameraStarted)
{
    EXPECT_EQ(Call("Reconfiguration"), "FalseTrueTrueFalseTrue4");
    EXPECT_EQ(Problems(), "");
}

TEST_F(TrakFrames, TheUpdateResizesTheResultsOnlyWhenTheirCountChanges)
{
    // 2, 0, 0, 1 results; the caller's video mode is the kit's.
    EXPECT_EQ(Call("ResultCounts"), "2(320x240)0011False");
    EXPECT_EQ(Take("I:The kit reports 2 trackable results"), 1);
    EXPECT_EQ(Take("I:The kit reports 0 trackable results"), 1);
    EXPECT_EQ(Take("I:The kit reports 1 trackable results"), 1);
    // Four updates but three messages: the second 0 in a row is no change and logs nothing. With
    // the three taken out, a repeated message would be counted here.
    EXPECT_EQ(Take("trackable results"), 0);
    EXPECT_EQ(Problems(), "");
}

TEST_F(TrakFrames, UpdatesOverTheStubSeeEmptyFrames)
{
    // The stub writes nothing: the caller's video mode keeps its value, the records read zero.
    EXPECT_EQ(Call("StubUpdates"), "007,007,007,0000");
    Take("I:");
    EXPECT_EQ(Problems(), "");
}

TEST_F(TrakFrames, SeenIdsLeaveAtOnceOutOfViewOrUnreported)
{
    EXPECT_EQ(Call("SeenList"), "1,2,3|2|2,1||");
    EXPECT_EQ(Problems(), "");
}

TEST_F(TrakFrames, OriginModeOneKeepsTheEarlierTargetUntilItLeavesOrIsDisabled)
{
    // B first alone; then B stays the origin with A in view; B disabled gives
    // A; B back in view queues behind A; A gone gives B; A back queues behind B.
    EXPECT_EQ(Call("OriginModeOne"), "ss|ms|ms|ss|sm|ss|ms|");
    Take("I:");
    EXPECT_EQ(Problems(), "");
}

TEST_F(TrakFrames, ASecondFrameFormatGrowsTheHeaderBlockBeforeTheNextUpdate)
{
    // Counts handed to the kit; before the third update, after it, after Deinit.
    EXPECT_EQ(Call("HeaderGrowth"), "0,1,2,2|1,2,0");
    EXPECT_EQ(Problems(), "");
}

TEST_F(TrakFrames, TheLayerDrawingTheBackgroundEndsEveryUpdateWithTheKitsUploadAndAStateReset)
{
    MonoBoolean layerDraws = false, kitDraws = true;
    Invoke("BackgroundUpdates", {&layerDraws});
    // The D comes from the native device and the other letters from the managed side. It must
    // follow R1 in all three updates; a reset ahead of the kit's call would read "D,R1".
    EXPECT_EQ(g_Events, "U,R1,D,U,R1,D,U,R1,D,P,T,");
    // The events just pile up, so the second run needs an empty list for a whole-text comparison.
    g_Events.clear();
    Invoke("BackgroundUpdates", {&kitDraws});
    // When the kit draws the background itself, the updates hold no R1 and no reset; a single D
    // comes after the R0 that follows the last update.
    EXPECT_EQ(g_Events, "U,U,U,P,R0,D,F,");
    EXPECT_EQ(Problems(), "");
}

TEST_F(TrakFrames, PausingHoldsTheRotationsAndHandsThePreviousResultsOnAgain)
{
    // Placed at (1, 0, 5) from the camera; paused, the kit only keeps its
    // state and the same result places the target again; resumed, the next frame.
    EXPECT_EQ(Call("Paused"), "1:315|FFFF|1:3111|TFTT|1:221");
    Take("I:");
    EXPECT_EQ(Problems(), "");
}
