// The game's bridges to the native services, as the screens call them: the
// real C# of "Assembly-CSharp" on the real runtime, over the real native
// functions.
#include <mono/jit/jit.h>
#include <mono/metadata/assembly.h>
#include <fstream>
#include "Classes/Rarod/OpenURL.h"
#include "Classes/banners/DeviceServices.h"
#include "Classes/banners/NativeEntryPoints.h"
#include "Classes/banners/RarodBannerSystem.h"
#include "Classes/banners/Tests/BannerTestSupport.h"
#include "Platform/Analytics.h"
#include "Player/PlayerInternal.h"
#include "Runtime/Input/NativeMessageQueue.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"

using namespace bannertest;

namespace
{
// A function's static, so the callbacks below can reach the list without capturing it; its address
// also serves as the receiver they hand out.
std::vector<std::string>& Delivered()
{
    static std::vector<std::string> messages;
    return messages;
}

// The queued native messages as the scene would receive them.
std::vector<std::string> DeliverMessages()
{
    // Cleared first and returned as a copy, so each call gives the messages of its own dispatch
    // and a later call doesn't change an earlier result.
    Delivered().clear();
    // A receiver is found for "PopupObject" alone. Each message is kept as its method, a space and
    // its text, for example "ShowPopupWithMessageKey DOWNLOAD_DIALOG".
    SetNativeMessageDelivery(NativeMessageDelivery{
        [](const char* object) -> void* { return std::string(object) == "PopupObject" ? &Delivered() : nullptr; },
        [](void*, const char* method, const NativeMessageValue& value) {
            Delivered().push_back(std::string(method) + " " + value.text.c_str());
            return true;
        }});
    DispatchNativeMessages(NativeMessageQueueInstance());
    // The callbacks are taken out again so that a dispatch outside this function doesn't add to
    // the list.
    SetNativeMessageDelivery(NativeMessageDelivery{nullptr, nullptr});
    return Delivered();
}

// Calls static methods of the game's assembly by name and checks what comes out on the native
// side: opened addresses, queued messages, album files and analytics lines. The album and the log
// lie in the test's own folder.
class GameBridges : public BannerTest
{
  protected:
    void SetUp() override
    {
        BannerTest::SetUp();
        // The native functions and internal calls are registered before any test invokes a managed
        // method that may need them.
        RegisterMakerNativeEntryPoints();
        EnsureManagedRuntime();
        RegisterPlayerInternalCalls();
        MonoAssembly* a =
            mono_domain_assembly_open(mono_domain_get(), (TestManagedFolder() + "/Assembly-CSharp.dll").c_str());
        ASSERT_NE(a, nullptr);
        image = mono_assembly_get_image(a);
        SetBundlePath(folder + "/Bundle");
        SetPhotoAlbumFolder(folder + "/Album");
        analyticsLog = folder + "/analytics.log";
        AnalyticsSetLogPath(analyticsLog);
        // The flag is a managed static and outlives a single test in the same domain, so it is
        // reset here and again in TearDown.
        SetReady(false);
    }
    void TearDown() override
    {
        // Album writes still under way are finished first, before their folder is unset and the
        // base class tears down.
        JoinPhotoAlbumWrites();
        SetPhotoAlbumFolder("");
        AnalyticsSetLogPath("");
        AnalyticsReset();
        RarodBannerSystem::destroyShared();
        SetReady(false);
        BannerTest::TearDown();
    }

    // Finds the method by class name and argument count and invokes it without an instance. The
    // arguments follow Mono's rule: the address of a value type, the object itself for a string. A
    // missing method or a managed exception fails the test with the method's name.
    MonoObject* Call(const char* klass, const char* name, int argc = 0, void** args = nullptr)
    {
        MonoClass* c = mono_class_from_name(image, "", klass);
        MonoMethod* method = c ? mono_class_get_method_from_name(c, name, argc) : nullptr;
        EXPECT_NE(method, nullptr) << klass << "." << name;
        MonoObject* exception = nullptr;
        MonoObject* result = method ? mono_runtime_invoke(method, nullptr, args, &exception) : nullptr;
        EXPECT_EQ(exception, nullptr) << klass << "." << name;
        return result;
    }
    bool Bool(const char* klass, const char* name) { return *static_cast<MonoBoolean*>(mono_object_unbox(Call(klass, name))); }
    // Writes the static field directly, in place of a real sign-in. Statics belong to a class
    // within a domain, which is why the write goes through the vtable for the current domain.
    void SetReady(bool ready)
    {
        MonoClass* c = mono_class_from_name(image, "", "GameCenterManager");
        MonoBoolean value = ready;
        mono_field_static_set_value(mono_class_vtable(mono_domain_get(), c), mono_class_get_field_from_name(c, "ready"),
                                    &value);
    }
    // Reads the log afresh at each call, one entry per line; a log that can't be opened gives an
    // empty list.
    std::vector<std::string> AnalyticsLines()
    {
        std::vector<std::string> lines;
        std::ifstream in(analyticsLog);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    MonoImage* image = nullptr;
    std::string analyticsLog;
};
} // namespace

TEST_F(GameBridges, BannerAnswersPassThrough)
{
    // Before anything is chosen the interstitial's picture and text are null, not empty.
    EXPECT_EQ(Call("BannerSystemManager", "CallBannerSystemGetInterstitialsBannerImagePath"), nullptr);
    EXPECT_EQ(Call("BannerSystemManager", "CallBannerSystemGetInterstitialsBannerString"), nullptr);
    StoreBanners(300, 640, 220, {11, 12}, {"1", "1"});
    Call("BannerSystemManager", "CallBannerSystemInitialize");
    // The native yes is -1.
    EXPECT_EQ(BannerSystemCanShowNextBanner(), -1);
    // The managed side must take any nonzero answer as yes: a comparison with 1 would turn the
    // native -1 into false.
    EXPECT_TRUE(Bool("BannerSystemManager", "CallBannerSystemCanShowNextBanner"));
    // Of the two stored banners, 11 and 12, the first is current after the initialisation.
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(Call("BannerSystemManager", "CallBannerSystemGetCurrentBannerId"))), 11);
}

TEST_F(GameBridges, GameCenterViewsOpenTheApplicationUntilSignedIn)
{
    // SetUp has left the ready flag false, so these two calls run as signed out.
    Call("NativeLibs", "CallShowLeaderboard");
    Call("NativeLibs", "CallShowAchievements");
    EXPECT_EQ(std::vector<std::string>(OpenedURLs().begin(), OpenedURLs().end()),
              (std::vector<std::string>{"gamecenter:", "gamecenter:"}));
    SetReady(true);
    // Without this the two addresses opened above would still be in the list and the check for
    // none would fail.
    ClearOpenedURLs();
    Call("NativeLibs", "CallShowLeaderboard");
    Call("NativeLibs", "CallShowAchievements");
    EXPECT_TRUE(OpenedURLs().empty()); // the views themselves, no application
}

TEST_F(GameBridges, PrivacyAndTermsOpenTheirPageAndLogTheirEvent)
{
    // Starting the session writes the log's first line, so the three calls below bring it to four
    // and their events begin at index 1.
    ASSERT_TRUE(AnalyticsStartSession("key"));
    Call("AnalyticsManager", "CallAnalyticsSettingsScreen_PrivacyButtonPressed");
    Call("AnalyticsManager", "CallAnalyticsSettingsScreen_TermsButtonPressed");
    int points = 35;
    void* args[] = {&points};
    Call("AnalyticsManager", "CallAnalyticsGameScreen_FlickDone", 1, args);
    EXPECT_EQ(std::vector<std::string>(OpenedURLs().begin(), OpenedURLs().end()),
              (std::vector<std::string>{MakerServiceAddresses().privacyPolicy, MakerServiceAddresses().website + "tc.htm"}));
    const std::vector<std::string> lines = AnalyticsLines();
    // An assertion, not an expectation, because the lines below are read by index.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[1].find("SETSCR_PRIVACYBT_PRESSED"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("SETSCR_TERMSBT_PRESSED"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("35"), std::string::npos) << lines[3];
}

TEST_F(GameBridges, TheMarkerPictureGoesFromTheStreamingAssetsToTheAlbum)
{
    // No picture yet: the album refuses it.
    Call("NativeLibs", "CallSaveImageTargetInGallery");
    // The album answers through the message queue once its write is done; delivering before the
    // join could find the queue still empty.
    JoinPhotoAlbumWrites();
    EXPECT_EQ(DeliverMessages(), (std::vector<std::string>{"ShowPopupWithMessageKey DOWNLOAD_DIALOG_ERROR"}));
    MakeDirectoryTree(RawDataFolderPath().c_str());
    const std::string marker = std::string(RawDataFolderPath().c_str()) + "/RarodMarker.png";
    PngBytes(marker);
    Call("NativeLibs", "CallSaveImageTargetInGallery");
    JoinPhotoAlbumWrites();
    EXPECT_EQ(DeliverMessages(), (std::vector<std::string>{"ShowPopupWithMessageKey DOWNLOAD_DIALOG"}));
    // The refused attempt used up no number: the first picture saved is still IMG_0001.
    EXPECT_TRUE(IsFileAtPath(folder + "/Album/IMG_0001.png"));
    EXPECT_TRUE(IsFileAtPath(marker)); // the picture stays
}

TEST_F(GameBridges, LanguagesFromTheSystemTheStoreAndTheirCodes)
{
    // Takes the addresses of the arguments; how many there are also selects the method, and the
    // boxed answer is read as an int.
    auto call = [&](const char* name, std::vector<void*> args) {
        return *static_cast<int*>(mono_object_unbox(Call("LanguageSelector", name, int(args.size()), args.data())));
    };
    // (system language, index): English, Russian, Chinese, Ukrainian and the rest of the eleven.
    const std::pair<int, int> system[] = {{10, 0}, {30, 1}, {6, 2}, {38, 0}, {9, 3},  {14, 4},
                                          {15, 5}, {21, 6}, {22, 7}, {23, 8}, {28, 9}, {34, 10}};
    // Twelve pairs cover eleven indices because system languages 10 and 38 both lead to 0.
    for (const auto& c : system)
    {
        int value = c.first;
        EXPECT_EQ(call("FromSystemLanguage", {&value}), c.second) << c.first;
    }
    // (stored?, stored, system language, start language): a stored index wins
    // unless it names none of the eleven.
    struct Start
    {
        bool hasStored;
        int stored, system, start;
    } starts[] = {{true, 7, 30, 7}, {true, 11, 30, 1}, {true, -1, 6, 2}, {false, 0, 30, 1}, {true, 0, 30, 0}};
    // The indices run from 0 to 10, so a stored 11 or -1 falls back to the system language: 11
    // with system 30 starts at 1. A stored 0 is a real choice and wins over system 30, while the
    // same 0 marked as not stored gives 1.
    for (const Start& s : starts)
    {
        MonoBoolean has = s.hasStored;
        int stored = s.stored, sys = s.system;
        EXPECT_EQ(call("StartLanguage", {&has, &stored, &sys}), s.start) << s.stored;
    }
    // The codes are joined in index order, each followed by a space, so one comparison checks both
    // the codes and their places. Index 2 gives the word "chinese", not a two-letter code.
    std::string codes;
    for (int i = 0; i < 11; ++i)
    {
        void* args[] = {&i};
        MonoObject* code = Call("LanguageSelector", "LanguageCode", 1, args);
        char* text = mono_string_to_utf8(reinterpret_cast<MonoString*>(code));
        codes += std::string(text) + " ";
        // Mono allocates the converted text and the caller frees it, after it has been copied into
        // the joined string.
        mono_free(text);
    }
    EXPECT_EQ(codes, "en ru chinese nl fr de it ja ko br es ");
}

TEST_F(GameBridges, TextFilesAreKeyTextAndASkippedLine)
{
    // The parser is reached through a probe class in a separate assembly, which returns the
    // entries as one text of key=text; pairs.
    MonoAssembly* probes =
        mono_domain_assembly_open(mono_domain_get(), (TestManagedFolder() + "/GameServiceProbes.dll").c_str());
    ASSERT_NE(probes, nullptr);
    MonoClass* klass = mono_class_from_name(mono_assembly_get_image(probes), "", "LanguageTextProbe");
    MonoMethod* parse = mono_class_get_method_from_name(klass, "Parse", 1);
    auto run = [&](const char* text) {
        void* args[] = {mono_string_new(mono_domain_get(), text)};
        char* out = mono_string_to_utf8(reinterpret_cast<MonoString*>(mono_runtime_invoke(parse, nullptr, args, nullptr)));
        // Copied before the Mono buffer is freed, so the returned string owns its characters.
        std::string result(out);
        mono_free(out);
        return result;
    };
    // (file, entries): a later key replaces an earlier one; a group without its text ends the reading.
    const std::pair<const char*, const char*> cases[] = {
        {"A\nOne\n\nB\nTwo\n", "A=One;B=Two;"},
        {"A\r\nOne\r\n\r\nA\r\nAgain\r\n", "A=Again;"},
        {"A\nOne\n\nB", "A=One;"},
        {"", ""},
    };
    // In the second case the carriage returns must not end up in a key or text, and the repeated A
    // keeps its later text. In the third, B has no text line, so A=One; is all that remains.
    for (const auto& c : cases)
        EXPECT_EQ(run(c.first), c.second) << c.first;
}
