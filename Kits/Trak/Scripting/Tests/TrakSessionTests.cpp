// The AR session and its scene components as real C# over the real kit
// (counted): fitting the video background and the projection, start-up, the
// per-frame update, clearing and black frames, pause, suspend and shutdown;
// the data-set loader, the init-error screen and the video texture plane.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include "Classes/WebCam/WebCamDevices.h"
#include "Kits/Trak/DataSet/TrakDataSetFile.h"
#include "Kits/Trak/Scripting/Tests/TrakScriptingTestSupport.h"
#include "Kits/Trak/Tests/TrakCardRecording.h"
#include "Platform/Folders.h"
#include "Platform/ScreenManager.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/GlesPixelFixture.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Input/TrackerFeed.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Scripting/ScriptingObjectConversion.h"
#include "Runtime/Testing/TestFolder.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
std::vector<std::string> g_Lines;
int g_BlackClears = 0;
std::string g_CacheFolder;

void KeepLine(const std::string& message, const std::string&, int type)
{
    g_Lines.push_back((type == kLogTypeError ? "E:" : type == kLogTypeWarning ? "W:" : "I:") + message);
}

MonoString* TestCachePath()
{
    return mono_string_new(mono_domain_get(), g_CacheFolder.c_str());
}

MonoString* TestEngineVersion()
{
    return mono_string_new(mono_domain_get(), "4.2.2f1");
}

// Counts the colour-only clears to opaque black.
class ClearCountingDevice : public NullGfxDevice
{
public:
    void ClearTargets(uint32_t mask, const float* rgba, float, int) override
    {
        if (mask == 1 && rgba[0] == 0 && rgba[1] == 0 && rgba[2] == 0 && rgba[3] == 1)
            ++g_BlackClears;
    }
};

class TrakSession : public ScriptComponentTest
{
protected:
    void SetUp() override
    {
        ScriptComponentTest::SetUp();
        RegisterTrakTestApplication();
        static bool hooked = false;
        if (!hooked)
        {
            mono_add_internal_call("RarodEngine.Application::get_temporaryCachePath", reinterpret_cast<const void*>(&TestCachePath));
            mono_add_internal_call("RarodEngine.Application::get_rarodVersion", reinterpret_cast<const void*>(&TestEngineVersion));
        }
        hooked = true;
        g_CacheFolder = MakeTestFolder();
        const std::string data = RAROD_TEST_DATA_DIR;
        SetBundlePath(data.substr(0, data.rfind('/')));
        probes = TrakProbeClass("TrakSessionProbes");
        ASSERT_NE(probes, nullptr);
        ResetTrakKit();
        if (ScreenManagerExists() == nullptr)
            CreateScreenManager();
        ScreenManagerInstance().SetNativeSize(1024, 768);
        SetWebCamDeviceScan(false);
        SetWebCamSources({WebCamSource{"", RAROD_TRAK_RECORDING_DIR "/frame%03d.jpg", false}});
        saved = CurrentGfxDeviceUnchecked();
        SetCurrentGfxDevice(&device);
        g_Lines.clear();
        g_BlackClears = 0;
        SetLogMessageCallback(&KeepLine, true);
    }
    void TearDown() override
    {
        SetLogMessageCallback(nullptr, true);
        SetCurrentGfxDevice(saved);
        SetWebCamSources({});
        SetWebCamDeviceScan(true);
        ScriptComponentTest::TearDown();
        ResetTrakKit();
    }

    MonoObject* Invoke(const char* name, std::vector<void*> args = {})
    {
        return CallTrakProbe(probes, name, int(args.size()), args.data());
    }
    std::string Call(const char* name, std::vector<void*> args = {}) { return TrakProbeText(Invoke(name, std::move(args))); }
    int Int(const char* name, std::vector<void*> args = {})
    {
        MonoObject* boxed = Invoke(name, std::move(args));
        return boxed != nullptr ? *static_cast<int*>(mono_object_unbox(boxed)) : -9999;
    }
    MonoString* Text(const char* s) { return mono_string_new(mono_domain_get(), s); }
    MonoArray* Texts(std::initializer_list<const char*> values)
    {
        MonoArray* a = mono_array_new(mono_domain_get(), mono_get_string_class(), values.size());
        size_t i = 0;
        for (const char* v : values)
            mono_array_setref(a, i++, Text(v));
        return a;
    }

    Camera* MakeSession(bool withCamera = true)
    {
        MonoBoolean with = withCamera;
        MonoObject* camera = Invoke("MakeSession", {&with});
        return camera != nullptr ? static_cast<Camera*>(ScriptingObjectToObjectOfClass(camera, CLASS_Camera)) : nullptr;
    }
    void StartedSession(Camera*& camera)
    {
        camera = MakeSession();
        ASSERT_NE(camera, nullptr);
        int code = 0;
        Invoke("SetInitError", {&code});
        Invoke("StartSession");
        Invoke("OpenGate");
        // These tests load no shaders; the frame material is then left out.
        EXPECT_EQ(Take("E:The AR session's frame shader \"Unlit/Texture\" is missing"), 1);
        // Starting the camera cleared to black once.
        g_BlackClears = 0;
    }

    int Take(const std::string& part) { return TakeLogLines(g_Lines, part); }
    std::string Problems() { return ProblemLogLines(g_Lines); }

    MonoClass* probes = nullptr;
    ClearCountingDevice device;
    GfxDevice* saved = nullptr;
};

TEST_F(TrakSession, TheVideoBackgroundCoversTheScreenAndTheProjectionFollowsIt)
{
    struct Case
    {
        int w, h, vw, vh;
        const char* fit; // rectangle | size handed to the kit
        float m00, m11;  // the kit's 2 and 3, scaled
    };
    const Case cases[] = {
        {1024, 768, 640, 480, "0,0,1024,768|1024x768", 2.0f, 3.0f},
        {1024, 768, 640, 360, "-170,0,1365,768|1365x768", 2.0f * 1365 / 1024, 3.0f},
        {640, 1136, 640, 480, "-106,0,852,1136|852x1136", 2.0f * 852 / 640, 3.0f},
        // A square screen is a portrait one: 600 high is too narrow, so the width decides.
        {800, 800, 640, 480, "0,-133,800,1066|800x1066", 2.0f, 3.0f * 1066 / 800},
    };
    for (const Case& c : cases)
    {
        Camera* camera = MakeSession();
        ASSERT_NE(camera, nullptr);
        ScreenManagerInstance().SetNativeSize(c.w, c.h);
        int vw = c.vw, vh = c.vh;
        Invoke("SetVideoMode", {&vw, &vh});
        MonoBoolean apply = false;
        int reflection = 0;
        const std::string fit = Call("Fit", {&apply, &reflection});
        EXPECT_EQ(fit.substr(0, fit.find('|', fit.find('|') + 1)), c.fit) << c.w << "x" << c.h;
        EXPECT_EQ(fit.substr(fit.size() - 1), "B") << fit; // the background handler heard it
        int orientation = 3;
        Invoke("Project", {&orientation});
        EXPECT_FLOAT_EQ(camera->GetProjectionMatrix().Get(0, 0), c.m00) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(camera->GetProjectionMatrix().Get(1, 1), c.m11) << c.w << "x" << c.h;
    }
    EXPECT_EQ(Problems(), "");
}

TEST_F(TrakSession, TheMirroredFlagIsTheConfigurationsAsReadBeforeTheReflectionChanges)
{
    ASSERT_NE(MakeSession(), nullptr);
    MonoBoolean apply = true;
    int reflection = 1;
    // The kit's configuration had no reflection; the session's 1 goes to the kit.
    const std::string first = Call("Fit", {&apply, &reflection});
    EXPECT_NE(first.find("|11|False|"), std::string::npos) << first;
    apply = false;
    const std::string second = Call("Fit", {&apply, &reflection});
    EXPECT_NE(second.find("|11|True|"), std::string::npos) << second;
    EXPECT_EQ(Problems(), "");
}

TEST_F(TrakSession, StartUpRunsTheKitAndEachFrameUpdatesOnlyThroughAnOpenGate)
{
    Camera* camera = nullptr;
    StartedSession(camera);
    EXPECT_EQ(Call("State"), "True True True True");
    EXPECT_EQ(Call("Handlers"), "BI"); // the camera's start fitted the background first
    // The version report went to the cache folder.
    FILE* version = std::fopen((g_CacheFolder + "/trak_version.txt").c_str(), "r");
    ASSERT_NE(version, nullptr);
    char text[16] = {};
    EXPECT_NE(std::fgets(text, sizeof text, version), nullptr);
    std::fclose(version);
    EXPECT_STREQ(text, "4.2.2\n");

    const int savedFlags = camera->GetClearFlags();
    const int updatesBefore = Int("Calls", {Text("UpdateTrak")});
    Invoke("UpdateFrame");
    EXPECT_EQ(camera->GetClearFlags(), savedFlags); // the first frame chooses nothing
    Invoke("UpdateFrame");
    EXPECT_EQ(camera->GetClearFlags(), 3); // depth only while the kit draws the background
    EXPECT_EQ(Int("Calls", {Text("UpdateTrak")}), updatesBefore + 2);

    // A closed gate: no orientation query, no manager update, no handler.
    Invoke("CloseGate");
    const int orientationQueries = Int("Calls", {Text("GetSurfaceOrientation")});
    Invoke("UpdateFrame");
    EXPECT_EQ(Int("Calls", {Text("GetSurfaceOrientation")}), orientationQueries);
    EXPECT_EQ(Int("Calls", {Text("UpdateTrak")}), updatesBefore + 2);
    // The first frame fits again: the camera started with a reconfiguration pending.
    EXPECT_EQ(Call("Handlers"), "BIBUU");
    Invoke("OpenGate");

    // The kit stops drawing the background: noticed next frame, chosen the frame after.
    MonoBoolean kitDraws = false;
    Invoke("SetKitRendersBackground", {&kitDraws});
    Invoke("UpdateFrame");
    EXPECT_EQ(camera->GetClearFlags(), 3);
    Invoke("UpdateFrame");
    EXPECT_EQ(camera->GetClearFlags(), savedFlags);
    kitDraws = true;
    Invoke("SetKitRendersBackground", {&kitDraws});

    // A handler added late is told at once, then every frame.
    EXPECT_EQ(Call("AddLateHandler"), "I|IUU");
    // The origin mode is a setting of the editor, not of a running game.
    EXPECT_EQ(Call("OriginModeWhilePlaying"), "1");
    Invoke("Shutdown");
    EXPECT_EQ(Take("E:"), 0) << Problems();
}

TEST_F(TrakSession, TwelveFramesAfterTheCameraRestartsAreClearedToBlack)
{
    Camera* camera = nullptr;
    StartedSession(camera);
    Invoke("RestoreClearing");
    for (int i = 0; i < 12; ++i)
        Invoke("FinishFrame");
    EXPECT_EQ(g_BlackClears, 12);
    EXPECT_EQ(Int("BlackFramesLeft"), 0);
    Invoke("FinishFrame");
    EXPECT_EQ(g_BlackClears, 12);
    EXPECT_EQ(Int("Calls", {Text("RendererEnd")}), 13);
    Invoke("Shutdown");
    EXPECT_EQ(Problems(), "");
}

TEST_F(TrakSession, PauseSuspendAndShutdownStopAndTearDownWhatStartUpMade)
{
    Camera* camera = nullptr;
    StartedSession(camera);
    EXPECT_EQ(Call("LoadMarkerDataSet"), "True True True");
    // The text tracker exists (its behaviour made it) but is the behaviour's
    // to start: the session stops it and never starts it.
    EXPECT_EQ(Call("InitTextTracker"), "True");
    Call("TakeOrder");
    MonoBoolean paused = true;
    Invoke("Pause", {&paused});
    EXPECT_EQ(Call("TakeOrder"), "MarkerStop,ImageStop,TextStop,CameraStop,CameraDeinit,");
    EXPECT_EQ(g_BlackClears, 1);
    paused = false;
    Invoke("Pause", {&paused});
    EXPECT_EQ(Call("TakeOrder"), "CameraStart,MarkerStart,ImageStart,GetProjectionGL,");
    EXPECT_EQ(Int("BlackFramesLeft"), 12);
    EXPECT_EQ(Call("State"), "True True True True");

    Invoke("Suspend");
    EXPECT_EQ(Call("TakeOrder"), "MarkerStop,ImageStop,TextStop,CameraStop,CameraDeinit,");
    Invoke("Resume");
    EXPECT_EQ(Call("TakeOrder"), "CameraStart,MarkerStart,ImageStart,GetProjectionGL,");

    Invoke("Shutdown");
    EXPECT_EQ(Call("TakeOrder"),
              "DestroyDataSet,ImageStop,DestroyMarker,MarkerStop,TextStop,DeinitFrameState,Deinit1,Deinit0,Deinit2,");
    EXPECT_EQ(Call("State"), "True False False False");
    // Resume restarts only a session whose manager runs.
    Invoke("Resume");
    EXPECT_EQ(Call("TakeOrder"), "");
    EXPECT_EQ(Problems(), "");
}

TEST_F(TrakSession, AnInitErrorLeavesTheSessionInertAndTheScreenShowsItsText)
{
    Camera* camera = MakeSession();
    ASSERT_NE(camera, nullptr);
    camera->SetClearFlags(3);
    int code = -2;
    Invoke("SetInitError", {&code});
    Invoke("StartSession");
    Invoke("OpenGate");
    Invoke("UpdateFrame");
    EXPECT_EQ(Call("State"), "False False False False");
    EXPECT_EQ(Int("Calls", {Text("UpdateTrak")}), 0);
    EXPECT_EQ(Int("Calls", {Text("GetSurfaceOrientation")}), 0);
    EXPECT_EQ(Call("Handlers"), "");
    // Suspending it restores no clearing it never saved.
    Invoke("Suspend");
    EXPECT_EQ(camera->GetClearFlags(), 3);

    const std::string texts = Call("ErrorTexts");
    const std::string noCamera = texts.substr(0, texts.find('|')), service = texts.substr(texts.find('|') + 1);
    EXPECT_NE(noCamera, service);
    struct Case
    {
        int code;
        bool camera;
        std::string shown;
    };
    const Case cases[] = {
        {-2, true, noCamera + "|True|2"},
        {-1, true, service + "|True|2"},
        {7, true, "|True|2"},
        {0, true, "|False|3"},
        // No camera on the object: no clear flags to set, the window still shows.
        {-2, false, noCamera + "|True|-"},
    };
    for (const Case& c : cases)
    {
        int value = c.code;
        MonoBoolean camera = c.camera;
        EXPECT_EQ(Call("ErrorScreen", {&value, &camera}), c.shown) << c.code;
    }
    // An input script's tracker feed plays the camera's part: no window.
    SetRecordedTrackerFeedPlanned(true);
    for (int code : {-2, -1})
    {
        MonoBoolean camera = true;
        EXPECT_EQ(Call("ErrorScreen", {&code, &camera}), "|False|3") << code;
    }
    SetRecordedTrackerFeedPlanned(false);
    EXPECT_EQ(Call("FatalScreen"), "False|True|The tracker stopped");
    EXPECT_EQ(Problems(), "");
}

TEST_F(TrakSession, TheLoaderSkipsAMissingDataSetAndLoadsAndActivatesTheNext)
{
    EXPECT_EQ(Call("RunLoader", {Texts({"Missing", "RarodMarker"}), Texts({"RarodMarker", "Unlisted"})}),
              "Trak/RarodMarker.xml |Trak/RarodMarker.xml ");
    EXPECT_EQ(Take("E:The data set \"Missing\" does not exist"), 1);
    // Loaded but not listed for activation.
    EXPECT_EQ(Call("RunLoader", {Texts({"RarodMarker"}), Texts({})}), "Trak/RarodMarker.xml |");
    EXPECT_EQ(Problems(), "");
}

// The cloud component on the local library of two targets: the grain picture
// and the recorded marker, with metadata; the finder tracks what it recognised.
TEST_F(TrakSession, TheCloudComponentRecognisesTheRecordedTargetInTheLibraryAndTracksIt)
{
    const std::string library = MakeTestFolder();
    std::ofstream(library + "/A-Grain.xml") << "<TrakDataSet version=\"1\"><ImageTarget name=\"Grain\" size=\"50 50\"/></TrakDataSet>";
    TrakTargetFeatures grain;
    grain.name = "Grain";
    cv::imencode(".png", cv::Mat(16, 16, CV_8U, cv::Scalar(90)), grain.png);
    grain.pictureWidth = grain.pictureHeight = 16;
    const std::vector<uint8_t> archive = WriteTrakArchive({grain});
    std::ofstream(library + "/A-Grain.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
    std::ofstream(library + "/RarodMarker.xml")
        << "<TrakDataSet version=\"1\"><ImageTarget name=\"RarodMarker\" size=\"100 100\" metadata=\"m1\"/></TrakDataSet>";
    std::ifstream marker(RAROD_TEST_DATA_DIR "/Raw/Trak/RarodMarker.dat", std::ios::binary);
    std::ofstream(library + "/RarodMarker.dat", std::ios::binary) << marker.rdbuf();
    MonoClass* recognition = TrakProbeClass("TrakRecognitionProbes");
    setenv(TRAK_LIBRARY_SETTING, library.c_str(), 1);
    MonoBoolean find = true;
    void* args[1] = {&find};
    EXPECT_EQ(TrakProbeText(CallTrakProbe(recognition, "CloudOnTheRecording", 1, args)),
              "ready;scanning True;True|RarodMarker/2/100/m1;|Recognised RarodMarkerTrueTrue|1False");
    // Without its library the finder's initialisation fails.
    ResetTrakKit();
    setenv(TRAK_LIBRARY_SETTING, (library + "/none").c_str(), 1);
    find = false;
    EXPECT_EQ(TrakProbeText(CallTrakProbe(recognition, "CloudOnTheRecording", 1, args)), "initfailed -1;False||noneFalseFalse|0False");
    unsetenv(TRAK_LIBRARY_SETTING);
    Take("E:The AR session's frame shader");
    EXPECT_EQ(Problems(), "");
}

// The user-target component on a recording of a textured card: the scan's
// qualities as the card comes into the middle, a build across a pause, the
// built target tracked, and a data set's twenty-first target refused.
TEST_F(TrakSession, TheUserTargetComponentBuildsATargetOfTheRecordedCardThatIsThenTracked)
{
    const std::string recording = MakeTestFolder();
    WriteTrakCardRecording(recording);
    SetWebCamSources({WebCamSource{"", (recording + "/frame%03d.png").c_str(), false}});
    MonoClass* recognition = TrakProbeClass("TrakRecognitionProbes");
    EXPECT_EQ(TrakProbeText(CallTrakProbe(recognition, "UserTargetsOnTheRecording", 0)),
              "ready;quality 0;quality 1;quality 2;|quality -1;TrueFalse|quality 0;quality 2;built;quality -1;FalseFalse|"
              "UserCard card UserDefined 120x120 True|TrueTrue|++++++++++++++++++++L-");
    EXPECT_EQ(Take("I:Created trackable (1) card"), 21);
    EXPECT_EQ(Take("E:The data set holds 20 user-defined targets already: the target card 20 is refused"), 1);
    EXPECT_EQ(Take("E:Could not create a trackable in data set"), 1);
    Take("E:The AR session's frame shader");
    EXPECT_EQ(Problems(), "");
}

TEST_F(TrakSession, TheVideoPlaneShowsThePictureCornerOfTheTextureFittedToTheScreen)
{
    struct Case
    {
        bool mirrored;
        int orientation;
        const char* uvs;
    };
    const Case cases[] = {
        {false, 3, "0,0 0.625,0 0,0.9375 0.625,0.9375 "},
        {true, 3, "1,0 0.375,0 1,0.9375 0.375,0.9375 "},
        {false, 2, "0,0 0.625,0 0,0.9375 0.625,0.9375 "},
    };
    for (const Case& c : cases)
    {
        int tw = 1024, th = 512, iw = 640, ih = 480, o = c.orientation;
        MonoBoolean mirrored = c.mirrored;
        EXPECT_EQ(Call("VideoPlane", {&tw, &th, &iw, &ih, &mirrored, &o}),
                  std::string(c.uvs) + "|-1,1 1,1 -1,-1 1,-1 |032301|0.75|True")
            << c.mirrored << c.orientation;
    }
    // Landscape 1024 x 768 with 640 x 480: the aspects are equal, so 768 / 1024.
    EXPECT_EQ(Call("OrthographicSizes"), "0.75 0.5625 1 1");
    EXPECT_EQ(Problems(), "");
}
} // namespace

namespace
{
// The same session on the real ES 2.0 device over Mesa: the kit draws the
// camera picture where the session fitted it, and the black frames clear it.
class TrakSessionPixels : public GlesPixelFixture<TrakSession>
{
protected:
    void SetUp() override
    {
        TrakSession::SetUp();
        EnsureCameraEngineStarted();
        if (!OpenGles(2, kWidth, kHeight))
            GTEST_SKIP() << "no ES 2.0 context";
        // The kit draws through the device, whose viewport the engine's camera sets.
        m_Device->SetViewportRect(0, 0, kWidth, kHeight);
    }
    void TearDown() override
    {
        CloseGles();
        TrakSession::TearDown();
    }

    // The recording's first frame at picture pixel (x, y), top row first.
    Pixel Picture(int x, int y) const
    {
        const cv::Vec3b bgr = frame.at<cv::Vec3b>(y, x);
        return {bgr[2], bgr[1], bgr[0]};
    }

    static constexpr int kWidth = 160, kHeight = 90;
    const cv::Mat frame = cv::imread(RAROD_TRAK_RECORDING_DIR "/frame000.jpg");
};

bool Near(const Pixel& a, const Pixel& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
} // namespace

TEST_F(TrakSessionPixels, TheKitDrawsThePictureWhereTheSessionFittedItAndTwelveFramesClearItToBlack)
{
    ASSERT_FALSE(frame.empty());
    ScreenManagerInstance().SetNativeSize(kWidth, kHeight);
    Camera* camera = nullptr;
    StartedSession(camera);
    MonoBoolean draw = true;
    Invoke("DrawBackground", {&draw});
    // 160 x 90 with 640 x 480: the picture is 160 x 120, a quarter of its size,
    // with 15 rows cut above and below.
    Invoke("UpdateFrame");
    Invoke("BeforeRender");
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{20, 10}, {80, 45}, {140, 80}, {5, 85}, {150, 3}})
    {
        // Screen row y from the top is the read-back's row kHeight - 1 - y.
        const Pixel shown = At(x, kHeight - 1 - y);
        const Pixel expected = Picture(x * 4 + 2, (y + 15) * 4 + 2);
        EXPECT_TRUE(Near(shown, expected, 12)) << x << "," << y << ": " << shown << " for " << expected;
    }
    // The rows cut: of the vertical offsets 0 to 30, the picture's columns match the screen's best at 15.
    for (int x : {30, 80, 130})
    {
        int best = -1;
        long bestCost = 0;
        for (int d = 0; d <= 30; ++d)
        {
            long cost = 0;
            for (int y = 0; y < kHeight; ++y)
            {
                const Pixel a = At(x, kHeight - 1 - y), b = Picture(x * 4 + 2, (y + d) * 4 + 2);
                cost += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
            }
            if (best < 0 || cost < bestCost)
                best = d, bestCost = cost;
        }
        EXPECT_EQ(best, 15) << "column " << x;
    }
    // After rendering, the camera's first frames clear to opaque black...
    Invoke("FinishFrame");
    EXPECT_EQ(At(80, 45), (Pixel{0, 0, 0}));
    for (int i = 1; i < 12; ++i)
        Invoke("FinishFrame");
    // ...twelve of them; then the picture stays.
    Invoke("UpdateFrame");
    Invoke("BeforeRender");
    Invoke("FinishFrame");
    EXPECT_NE(At(80, 45), (Pixel{0, 0, 0}));
    EXPECT_EQ(g_BlackClears, 0); // the real device, not the counting one
    Invoke("Shutdown");
    EXPECT_EQ(Problems(), "");
}
