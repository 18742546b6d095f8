// Words, word lists, the word-result manager and the text-recognition
// behaviour, run as real C# on the real runtime.
#include <gtest/gtest.h>
#include <fstream>
#include "Kits/Trak/Scripting/Tests/TrakScriptingTestSupport.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Platform/ScreenManager.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Classes/WebCam/WebCamDevices.h"
#include "Kits/Trak/Tests/TrakPrintedPage.h"
#include "Runtime/Testing/TestFolder.h"

namespace
{
std::vector<std::string> g_Logged;

void KeepLine(const std::string& message, const std::string&, int type)
{
    g_Logged.push_back(std::string(type == kLogTypeError ? "E: " : type == kLogTypeWarning ? "W: " : "I: ") + message);
}

class TrakWords : public ScriptComponentTest
{
protected:
    void SetUp() override
    {
        ScriptComponentTest::SetUp();
        RegisterTrakTestApplication();
        probes = TrakProbeClass("TrakWordProbes");
        ASSERT_NE(probes, nullptr);
        ResetTrakKit();
        // The camera fits the video background to the screen.
        if (ScreenManagerExists() == nullptr)
            CreateScreenManager();
        saved = CurrentGfxDeviceUnchecked();
        SetCurrentGfxDevice(&device);
        g_Logged.clear();
        SetLogMessageCallback(&KeepLine, true);
    }
    void TearDown() override
    {
        SetLogMessageCallback(nullptr, true);
        SetCurrentGfxDevice(saved);
        ResetTrakKit();
        ScriptComponentTest::TearDown();
    }
    std::string Call(const char* name, std::vector<int> ints = {})
    {
        std::vector<void*> args;
        for (int& i : ints)
            args.push_back(&i);
        return TrakProbeText(CallTrakProbe(probes, name, int(args.size()), args.empty() ? nullptr : args.data()));
    }
    MonoClass* probes = nullptr;
    NullGfxDevice device;
    GfxDevice* saved = nullptr;
};
} // namespace

TEST_F(TrakWords, LetterMaskAndBoxesAreAskedOnceAndListWordsTravelAsUtf16)
{
    EXPECT_EQ(Call("WordsAndLists"),
              "type 4 name Hello id 7\n"
              "mask 58x13 58x13 format 4 with pixels image 58x13 valid True first 255 0 asked 1\n"
              "boxes 5 0,3 4,7 8,11 12,15 16,19 same True asked 1\n"
              "refused False\n"
              "taken True loaded True added 3\n"
              "add 97 0 98 0 99 0 0 0; add 120 0 121 0 122 0 0 0; load Trak/words.txt 1; file Trak/more.txt 1");
    EXPECT_EQ(ProblemLogLines(g_Logged), "");
}

TEST_F(TrakWords, TheWordListIsFilledFromTheSettings)
{
    EXPECT_EQ(Call("FillsTheWordList", {1}), "load Trak/words.txt 1; add 65 0 66 0 0 0 0 0; add 67 0 68 0 0 0 0 0; "
                                             "add 69 0 70 0 0 0 0 0; mode 1; filters Trak/filter.txt 1; filter AB\\r; "
                                             "filter CD; filter EF");
    EXPECT_EQ(Call("FillsTheWordList", {0}), "load Trak/words.txt 1; add 65 0 66 0 0 0 0 0; add 67 0 68 0 0 0 0 0; "
                                             "add 69 0 70 0 0 0 0 0; mode 0");
    EXPECT_EQ(ProblemLogLines(g_Logged), "");
}

TEST_F(TrakWords, HandlersHearReadyOnceAndGoneBeforeFound)
{
    // A handler that leaves while the lost words are told costs the others nothing.
    EXPECT_EQ(Call("HandlersHearReadyOnceAndLostBeforeFound"),
              "leaving ready; leaving gone TABLE; early ready; early gone TABLE; early found HELLO; early found WORLD; late ready; late gone TABLE; "
              "late found HELLO; late found WORLD | load  1; mode 0; start");
}

TEST_F(TrakWords, BehavioursAreBoundWaitAndArePlacedAtTheWordsCorner)
{
    // A word of size (40, 10) at (1, 2, 3), facing the camera: its behaviour sits at
    // (-20, 0, -5) in the word's axes, which are the world's turned 90 degrees about x.
    EXPECT_EQ(Call("BindsWaitsAndPlaces", {1, 1}),
              "1: table any, chair none any at -19 7 3 scale 10 10 10 status 2\n"
              "2: fresh 2 then 0 any status 3\n"
              "3: lost 1 chair any any status 3 bound to CHAIR\n"
              "4: hello none hello status 0\n"
              "5: fresh 1 lost 1 current 2\n"
              "all lost: any -1 hello 0");

    EXPECT_EQ(Call("BindsWaitsAndPlaces", {0, 1}),
              "1: table none, chair none any at 0 0 0 scale 1 1 1 status 0\n"
              "2: fresh 2 then 0 any status 0\n"
              "3: lost 1 chair none any status 0 bound to nothing\n"
              "4: hello none hello status 0\n"
              "5: fresh 1 lost 1 current 2\n"
              "all lost: any 0 hello 0");
}

TEST_F(TrakWords, AOneWordBehaviourTakesItsWordAndClonesStandForTheOthers)
{
    // Up to three behaviours: CHAIR gets a clone of the any-word one, HELLO the
    // one for "Hello"; a word announced without a result is fresh and lost at
    // once, and a result of a word never announced is skipped.
    EXPECT_EQ(Call("BindsWaitsAndPlaces", {1, 3}),
              "1: table any, chair clone any at -19 7 3 scale 10 10 10 status 2\n"
              "2: fresh 2 then 0 any status 3\n"
              "3: lost 1 chair clone any status -1 bound to nothing\n"
              "4: hello hello hello status 2\n"
              "5: fresh 1 lost 1 current 2\n"
              "all lost: any -1 hello -1");
}

// The page HELLO, WORLD, TABLE enters at frame 4 and leaves at frame 28; the list holds hello and world.
TEST_F(TrakWords, HandlersHearThePrintedWordsComeAndGoWithThePage)
{
    const std::string folder = MakeTestFolder();
    WriteTrakPageRecording(folder, RenderHelloWorldTablePage(), 4, 24, 4);
    std::ofstream(folder + "/words.txt") << "hello\nworld\n";
    SetWebCamDeviceScan(false);
    SetWebCamSources({WebCamSource{"", (folder + "/frame%03d.png").c_str(), false}});
    MonoString* list = mono_string_new(mono_domain_get(), (folder + "/words.txt").c_str());
    const auto run = [&](int mode, const char* filter) {
        int frames = 32;
        MonoString* word = mono_string_new(mono_domain_get(), filter);
        void* args[] = {list, &mode, word, &frames};
        return TrakProbeText(CallTrakProbe(probes, "ReadsTheRecording", 4, args));
    };
    const std::string all = run(0, "");
    // Found once each, together, soon after the page comes; gone with it; TABLE never.
    EXPECT_NE(all.find(": found HELLO, found WORLD followed 2"), std::string::npos) << all;
    EXPECT_NE(all.find("28: gone HELLO, gone WORLD followed 0"), std::string::npos) << all;
    EXPECT_EQ(all.find("TABLE"), std::string::npos) << all;
    size_t found = 0;
    for (size_t at = all.find("found"); at != std::string::npos; at = all.find("found", at + 1))
        ++found;
    EXPECT_EQ(found, 2u) << all;
    const std::string filtered = run(1, "world");
    EXPECT_NE(filtered.find(": found HELLO followed 1"), std::string::npos) << filtered;
    EXPECT_EQ(filtered.find("WORLD"), std::string::npos) << filtered;
    EXPECT_EQ(ProblemLogLines(g_Logged), "");
    SetWebCamSources({});
    SetWebCamDeviceScan(true);
}

TEST_F(TrakWords, TheRegionOfInterestIsSetAndReadBackThroughTheKitInEachOrientation)
{
    SetWebCamDeviceScan(false);
    SetWebCamSources({WebCamSource{"", RAROD_TRAK_RECORDING_DIR "/frame%03d.jpg", false}});
    const Resolution before = ScreenManagerExists()->GetCurrentResolution();
    ScreenManagerExists()->SetResolution(800, 600, false, 0);
    EXPECT_EQ(Call("RegionOfInterestRoundTrips"),
              "no session False calls 0; 1: True True True; 2: True True True; 3: True True True; 4: True True True");
    TakeLogLines(g_Logged, "needs an AR session");
    EXPECT_EQ(ProblemLogLines(g_Logged), "");
    ScreenManagerExists()->SetResolution(before.width, before.height, false, 0);
    SetWebCamSources({});
    SetWebCamDeviceScan(true);
}
