// The native functions as the game's scripts reach them: real C# through
// "__Internal", on the real managed runtime.
#include <mono/jit/jit.h>
#include <mono/metadata/assembly.h>
#include "Classes/banners/NativeEntryPoints.h"
#include "Classes/banners/RarodBannerSystem.h"
#include "Classes/banners/Tests/BannerTestSupport.h"
#include "Platform/Analytics.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"

using namespace bannertest;

namespace
{
// Runs each test against a fresh bridge and calls static methods of a C# probe class, which reach
// the native functions and give back their answers as text.
class BannerScripts : public BannerTest
{
  protected:
    void SetUp() override
    {
        BannerTest::SetUp();
        // The table is filled before any probe runs, so that the "__Internal" names can be
        // resolved.
        RegisterMakerNativeEntryPoints();
        EnsureManagedRuntime();
        MonoAssembly* a =
            mono_domain_assembly_open(mono_domain_get(), (TestManagedFolder() + "/BannerScriptProbes.dll").c_str());
        ASSERT_NE(a, nullptr);
        probes = mono_class_from_name(mono_assembly_get_image(a), "", "BannerScriptProbes");
        ASSERT_NE(probes, nullptr);
    }
    void TearDown() override
    {
        // The bridge is static and would otherwise carry its banners into the next test.
        RarodBannerSystem::destroyShared();
        AnalyticsReset();
        BannerTest::TearDown();
    }

    // Invokes a static probe, hence the null object. A missing method or a managed exception fails
    // the test without stopping it; the result is null for a void method or a null return.
    MonoObject* Call(const char* name, int argc = 0, void** args = nullptr)
    {
        MonoMethod* method = mono_class_get_method_from_name(probes, name, argc);
        EXPECT_NE(method, nullptr) << name;
        MonoObject* exception = nullptr;
        MonoObject* result = method ? mono_runtime_invoke(method, nullptr, args, &exception) : nullptr;
        EXPECT_EQ(exception, nullptr) << name;
        return result;
    }
    std::string Text(const char* name)
    {
        MonoObject* s = Call(name);
        if (s == nullptr)
            return "(null)";
        // Mono allocates this buffer, so it is copied and then given back with mono_free.
        char* utf8 = mono_string_to_utf8(reinterpret_cast<MonoString*>(s));
        std::string out(utf8);
        mono_free(utf8);
        return out;
    }
    void Language(const char* name)
    {
        // A string argument is passed as the object pointer itself, not as a pointer to a variable
        // holding it.
        void* args[] = {mono_string_new(mono_domain_get(), name)};
        Call("ChooseLanguage", 1, args);
    }

    MonoClass* probes = nullptr;
};
} // namespace

TEST_F(BannerScripts, TheTableHoldsTheMakersFunctions)
{
    int count = 0;
    const NativeEntryPointRow* rows = NativeEntryPointTable(count);
    for (int i = 98; i < count; ++i)
        EXPECT_NE(rows[i].function, nullptr) << rows[i].name;
    // One banner function and one device function stand for the two groups; comparing addresses
    // shows that each name leads to its own function.
    EXPECT_EQ(FindNativeEntryPoint("BannerSystemInitialize"), reinterpret_cast<NativeEntryPoint>(&BannerSystemInitialize));
    EXPECT_EQ(FindNativeEntryPoint("CheckInternet"), reinterpret_cast<NativeEntryPoint>(&CheckInternet));
    // An unknown name is refused instead of being added.
    EXPECT_FALSE(SetNativeEntryPoint("NoSuchEntryPoint", nullptr));
    char* copy = CopyCStringForScripts("abc");
    EXPECT_STREQ(copy, "abc");
    std::free(copy);
    EXPECT_EQ(CopyCStringForScripts(nullptr), nullptr);
}

TEST_F(BannerScripts, BeforeInitializeEverythingActsOnNothing)
{
    StoreBanners(300, 640, 220, {11, 12}, {"1", "1"});
    // The text reads as banner id and image, the two can-show answers, then interstitial image,
    // caption and id. Stored banners do not matter while no bridge exists.
    EXPECT_EQ(Text("Queries"), "0:null,False,False,null,null,0");
    EXPECT_EQ(Text("Replay"), "0,null");
    Call("Click"); // the fallback store link has no opener yet
    EXPECT_TRUE(OpenedURLs().empty());
    // None of the calls above may create the bridge as a side effect.
    EXPECT_EQ(RarodBannerSystem::existing(), nullptr);
}

TEST_F(BannerScripts, TwoInitializationsMakeOneBridgeAndSendEachFeedOnce)
{
    nettest::TestHttpServer server([](const nettest::Request&, nettest::Connection& c) {
        c.Send(nettest::Response("200 OK", "", "<feed><response>same</response></feed>"));
    });
    // This must precede Initialize, which starts the requests. A feed address in the bundle would
    // overwrite it in init().
    BannerSystemSettings().feedBaseAddress = server.Url("/feeder/csp?z");
    Call("Initialize");
    RarodBannerSystem* bridge = RarodBannerSystem::existing();
    ASSERT_NE(bridge, nullptr);
    Call("Initialize");
    EXPECT_EQ(RarodBannerSystem::existing(), bridge);
    ASSERT_TRUE(nettest::PumpUntil([&] {
        return !bridge->bannerSystem()->requestInFlight() && !bridge->interstitialBannerSystem()->requestInFlight();
    }));
    // Gives a surplus request time to arrive before the count is checked.
    nettest::PumpFor(30);
    const std::vector<nettest::Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Set 300 comes first because init() starts the promotional system before the interstitial
    // one.
    EXPECT_NE(requests[0].target.find("&set=300&w=640&h=220&"), std::string::npos) << requests[0].target;
    EXPECT_NE(requests[1].target.find("&set=301&w=640&h=1136&"), std::string::npos) << requests[1].target;
}

TEST_F(BannerScripts, NavigationReadsAsBooleansAndWraps)
{
    StoreBanners(300, 640, 220, {11}, {"1"});
    Call("Initialize");
    EXPECT_EQ(Text("Queries"), "11:banner_11_640_220.png,False,False,null,null,0");
    const std::string one = "11:banner_11_640_220.png";
    // With a single banner each step answers False and the banner stays.
    EXPECT_EQ(Text("Navigation"), one + " False " + one + " False " + one + " False " + one + " False " + one);
    RarodBannerSystem::destroyShared();

    StoreBanners(300, 640, 220, {11, 12, 13}, {"1", "1", "1"});
    // The new bridge must not start from preferences the first half left behind.
    ResetStandardPreferences();
    ::unlink(PreferencesFilePath().c_str());
    Call("Initialize");
    // The ids fit two steps back and two forward: 11 wraps to 13, then 12, back to 13, and 13
    // wraps to 11. The native -1 reads as True in C#.
    EXPECT_EQ(Text("Navigation"), "11:banner_11_640_220.png True 13:banner_13_640_220.png True 12:banner_12_640_220.png"
                                  " True 13:banner_13_640_220.png True 11:banner_11_640_220.png");
    // Navigation ended on 11, so the click opens that banner's link.
    Call("Click");
    ASSERT_EQ(OpenedURLs().size(), 1u);
    EXPECT_EQ(OpenedURLs()[0], "http://example.test/11");
}

TEST_F(BannerScripts, InterstitialCaptionIsNullWithoutTextForTheLanguage)
{
    StoreBanners(301, 640, 1136, {31}, {"1"});
    // The first and second replays are moments for an interstitial. The "de" replay is the first,
    // the "en" replay the second, and the last one in this test the third.
    const std::string locations = "1,2";
    Preferences::SetString(&locations, "ptq_game_parameter_interstitials_locations");
    Call("Initialize");
    Language("de");
    // The missing caption leaves the id intact: banner 31 is still chosen.
    EXPECT_EQ(Text("Replay"), "31,null");
    Language("en");
    EXPECT_EQ(Text("Replay"), "31,'Banner 31'");
    EXPECT_NE(Text("Queries").find(",'banner_31_640_1136.png','Banner 31',31"), std::string::npos) << Text("Queries");
    Call("Click");
    ASSERT_FALSE(OpenedURLs().empty());
    // Only the last opened address is compared, so links opened earlier do not matter.
    EXPECT_EQ(OpenedURLs().back(), "http://example.test/31");
    EXPECT_EQ(Text("Replay"), "0,null"); // the third replay is no moment
}

TEST_F(BannerScripts, AnalyticsEventsCarryTheirTexts)
{
    const std::string log = folder + "/analytics.log";
    AnalyticsSetLogPath(log);
    Call("Events");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(WLReadFile(log, bytes));
    const std::string text(bytes.begin(), bytes.end());
    // The fragments stand in the order the events are sent. In the last one "time" follows the
    // name directly, which shows that an event without parameters writes no such entry.
    const char* const expected[] = {
        "\"name\":\"GLOBAL_ATTR\",\"parameters\":{\"version\":\"2.000000\",\"best_score\":\"7\",\"times_played\":\"3\"}",
        "\"name\":\"PHOTOSCR_FLICK_DONE\",\"parameters\":{\"points\":\"-5\"}",
        "\"name\":\"MMENU_SCREEN_SHOWN\",\"parameters\":{\"version\":\"1\"}",
        "\"name\":\"LEVELWONSCR_SCREEN_SHOWN\",\"parameters\":{\"points\":\"120\",\"best\":\"300\"}",
        "\"name\":\"RESETSCR_NO_PRESSED\",\"time\"",
    };
    size_t at = 0;
    for (const char* line : expected)
    {
        // Each search starts where the previous fragment was found, so the order is checked too.
        // After a miss the position stays, and the remaining fragments are still looked for.
        const size_t found = text.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << text;
        at = found == std::string::npos ? at : found;
    }
    // Five events make five lines, so an additional event would fail here.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
}
