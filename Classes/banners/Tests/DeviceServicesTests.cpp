/*
 * Exercises the native services behind the game's buttons: album saves, language changes, alerts,
 * opened pages, network status and game center views. Album tests follow one path: a save is
 * started, its write is joined, and the message queue is drained into a list of strings that is
 * compared with the expected answers. Most of the state touched here is shared by the whole
 * process, such as the OS version, the bundle path, the reachability reader and the main run loop.
 * A test that changes such state therefore has to leave a value the next one can start from.
 */
#include <gtest/gtest.h>
#include <fstream>
#include "Runtime/Images/Tests/ImageFileFixtures.h"
#include "Classes/Platform/RunLoop.h"
#include "Classes/Rarod/OpenURL.h"
#include "Classes/Rarod/ShellHost.h"
#include "Classes/UI/AlertView.h"
#include "Classes/WebCam/WebCamDevices.h"
#include "Classes/banners/BannerLanguage.h"
#include "Classes/banners/Device.h"
#include "Classes/banners/DeviceServices.h"
#include "Classes/banners/QuilbexUtil.h"
#include "Classes/wickerlib/core/QYLocalizationSystem.h"
#include "Classes/wickerlib/core/WLFiles.h"
#include "Platform/Folders.h"
#include "Platform/LocalGameCenter.h"
#include "Platform/SystemInfo.h"
#include "Runtime/Images/ImageFiles.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Input/InputScript.h"
#include "Runtime/Input/NativeMessageQueue.h"
#include "Runtime/Testing/TestFolder.h"
#include "Runtime/Utilities/FileUtilities.h"

namespace
{
// The delivery lambdas capture nothing and reach the list through this function instead.
std::vector<std::string>& Delivered()
{
    static std::vector<std::string> messages;
    return messages;
}

// Only the address counts: it is a non-null answer to the lookup of any object name, and the
// delivery lambda ignores it.
int g_Object;

// Takes the queued messages as the scripts would receive them.
std::vector<std::string> DeliverMessages()
{
    // Emptied first, so a result holds just the messages dispatched by this call and not those of
    // an earlier one.
    Delivered().clear();
    SetNativeMessageDelivery(NativeMessageDelivery{
        [](const char*) -> void* { return &g_Object; },
        [](void*, const char* method, const NativeMessageValue& value) {
            // Method and text become one string with a space between them, the form the
            // expectations are written in. The target object is not recorded.
            Delivered().push_back(std::string(method) + " " + value.text.c_str());
            return true;
        }});
    DispatchNativeMessages(NativeMessageQueueInstance());
    // Without this the handlers would stay installed and later dispatches elsewhere would still
    // append to the list.
    SetNativeMessageDelivery(NativeMessageDelivery{nullptr, nullptr});
    return Delivered();
}

// Writes the same 4 by 4 picture on each call, which lets a test compare a second file byte for
// byte with an album copy. Byte i is i * 7 cut to eight bits, so byte 37 is 259 - 256 = 3.
std::string WritePNG(const std::string& path)
{
    uint8_t rgba[4 * 4 * 4];
    for (size_t i = 0; i < sizeof(rgba); ++i)
        rgba[i] = uint8_t(i * 7);
    // The 16 is the row length in bytes: 4 pixels of 4 bytes.
    ImageView view(kTexFormatRGBA32, 4, 4, 16, rgba);
    EXPECT_TRUE(WriteImageAsPNGFile(view, path));
    return path;
}

class DeviceServicesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        folder = MakeTestFolder();
        SetPhotoAlbumFolder(folder + "/Album");
        ClearOpenedURLs();
        ClearShellAlerts();
    }
    void TearDown() override
    {
        // Joined before the album folder is unset, so that no save of this test is still pending
        // when the setting changes.
        JoinPhotoAlbumWrites();
        SetPhotoAlbumFolder("");
        ClearShellAlerts();
        ResetPlatformFolders();
    }
    // Leaf names in the iteration order of the path set; the comparison with two numbered files
    // depends on that order.
    std::vector<std::string> AlbumFiles()
    {
        PathSet entries;
        ListDirectoryEntries(folder + "/Album", entries);
        std::vector<std::string> names;
        for (const auto& e : entries)
            names.push_back(PathLeafName(e).c_str());
        return names;
    }
    std::string folder;
};
} // namespace

TEST_F(DeviceServicesTest, TheAlbumAnswersEachSaveWithAMessageKey)
{
    const std::string shot = WritePNG(folder + "/shot.png");
    const std::string target = WritePNG(folder + "/target.png");
    // Has the extension of a picture but not its contents, so the save must fail on what the file
    // holds and not on its name.
    std::ofstream(folder + "/text.png") << "not an image";

    SaveScreenshotToCameraRoll(shot.c_str());
    JoinPhotoAlbumWrites();
    EXPECT_EQ(DeliverMessages(), (std::vector<std::string>{"ShowPopupWithMessageKey PHOTO_SAVED"}));
    EXPECT_FALSE(IsFileAtPath(shot)); // a screenshot is deleted
    ASSERT_EQ(AlbumFiles().size(), 1u);
    std::vector<uint8_t> saved, original;
    WLReadFile(folder + "/Album/" + AlbumFiles()[0], saved);
    // The first file is gone after its save, so the same pixels are written once more to have
    // something to compare with.
    WritePNG(folder + "/again.png");
    WLReadFile(folder + "/again.png", original);
    EXPECT_EQ(saved, original);

    // Two failures share one join. Their answers are equal, so the check holds whichever finishes
    // first.
    SaveScreenshotToCameraRoll((folder + "/missing.png").c_str());
    SaveScreenshotToCameraRoll((folder + "/text.png").c_str());
    JoinPhotoAlbumWrites();
    EXPECT_EQ(DeliverMessages(), (std::vector<std::string>{"ShowPopupWithMessageKey DOWNLOAD_DIALOG_ERROR",
                                                           "ShowPopupWithMessageKey DOWNLOAD_DIALOG_ERROR"}));
    // A screenshot that could not be saved is deleted as well.
    EXPECT_FALSE(IsFileAtPath(folder + "/text.png"));

    // Saving an image target differs in two ways: success has its own message key, and the source
    // file is kept.
    SaveImageTargetInGallery(target.c_str());
    JoinPhotoAlbumWrites();
    EXPECT_EQ(DeliverMessages(), (std::vector<std::string>{"ShowPopupWithMessageKey DOWNLOAD_DIALOG"}));
    EXPECT_TRUE(IsFileAtPath(target)); // the image target stays
    // The two failed saves used up no number: the second success is IMG_0002, not IMG_0004.
    EXPECT_EQ(AlbumFiles(), (std::vector<std::string>{"IMG_0001.png", "IMG_0002.png"}));
}

// An album save checks its picture with the photos' budget: a hostile file
// is an error and costs no memory.
TEST_F(DeviceServicesTest, HostileImagesAreNoAlbumSaves)
{
    for (const imagefixture::Bomb& bomb : imagefixture::HeaderBombs())
    {
        const std::string path = folder + "/bomb.png";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the save reads it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bomb.bytes.data()), std::streamsize(bomb.bytes.size()));
        // The join is inside the measured call, so memory taken by the write counts too, not just
        // that of the request.
        const size_t growth = imagefixture::PeakResidentGrowth([&] {
            SaveImageTargetInGallery(path.c_str());
            JoinPhotoAlbumWrites();
        });
        EXPECT_EQ(DeliverMessages(), (std::vector<std::string>{"ShowPopupWithMessageKey DOWNLOAD_DIALOG_ERROR"}))
            << bomb.name;
        // The bound is 10 * 1048576 = 10485760 bytes for each file.
        EXPECT_LT(growth, size_t(10) << 20) << bomb.name;
    }
    EXPECT_TRUE(AlbumFiles().empty());
}

// One name sets two codes that need not agree: "chinese" gives "zh" for the banners and "zh-Hans"
// for the localization.
TEST_F(DeviceServicesTest, LanguageChangesTheBannersAndTheLocalization)
{
    struct Case
    {
        const char* name;
        const char* banner;
        const char* localization;
    } cases[] = {{"chinese", "zh", "zh-Hans"}, {"br", "br", "pt-BR"}, {"en", "en", "en"}};
    // The banner language has to be "en" on entry, so a test run earlier in the same process must
    // not leave another one behind.
    EXPECT_EQ(BannerCurrentLanguage(), "en");
    for (const Case& c : cases)
    {
        ChangeLanguage(c.name);
        EXPECT_EQ(BannerCurrentLanguage(), c.banner);
        EXPECT_EQ(QYLocalizationSystem::sharedLocalizationSystem()->getLanguage(), c.localization);
    }
    QYLocalizationSystem::sharedLocalizationSystem()->reset();
}

TEST_F(DeviceServicesTest, ThePrintAlertOpensTheTargetOnlyForYes)
{
    // The bundle is pointed at the test's folder and the strings are written before the language
    // is chosen, so the alert's texts come from here.
    SetBundlePath(folder);
    MakeDirectory(folder + "/en.lproj");
    std::ofstream(folder + "/en.lproj/Localizable.strings") << "PRINT_DIALOG = Print the picture?\nYES = Yes\nNO = No\n";
    ChangeLanguage("en");
    OpenBrowserWithImageTarget();
    ASSERT_EQ(ShellAlertsShowing().size(), 1u);
    const ShellAlertView& alert = *ShellAlertsShowing()[0];
    EXPECT_EQ(alert.title, "");
    EXPECT_EQ(alert.message, "Print the picture?");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"No", "Yes"}));
    // Index 0 is "No", which closes the alert and opens nothing.
    EXPECT_TRUE(PressShellAlertButton(0));
    EXPECT_TRUE(OpenedURLs().empty());

    // The input script presses the button of the next one.
    OpenBrowserWithImageTarget();
    InputScript script;
    ASSERT_TRUE(script.Parse("f0 alert 1\n"));
    EXPECT_EQ(script.GetEvents()[0].kind, kInputAlert);
    // A negative index is refused when the script is parsed, before it could be used as a button
    // number.
    EXPECT_FALSE(InputScript().Parse("f0 alert -1\n"));
    // No run loop is involved: the parsed argument "1" is turned into index 1, "Yes", and pressed
    // directly.
    PressShellAlertButton(std::atoi(script.GetEvents()[0].args[0].c_str()));
    ASSERT_EQ(OpenedURLs().size(), 1u);
    EXPECT_EQ(OpenedURLs()[0], PrintableTargetAddress());
    EXPECT_TRUE(ShellAlertsShowing().empty());
    QYLocalizationSystem::sharedLocalizationSystem()->reset();
}

TEST_F(DeviceServicesTest, PagesSharingIdleTimerAndCamera)
{
    OpenPrivacyPolicy();
    OpenTermsOfUse();
    OpenGameCenter();
    ShareFacebook(); // no app for "fb:" here: the web page
    // With "fb" openable the same call gives the app's address in place of the web page.
    SetOpenableURLSchemes({"http", "https", "fb"});
    ShareFacebook();
    SetOpenableURLSchemes({"http", "https"});
    const MakerAddresses& a = MakerServiceAddresses();
    // The list is in call order, with one entry for each of the five calls.
    EXPECT_EQ(OpenedURLs(), (shell_vector<std::string>{a.privacyPolicy, a.website + "tc.htm", "gamecenter:",
                                                        a.socialNetwork + a.socialPageId,
                                                        "fb://profile/" + a.socialPageId}));

    DisableAutoLockScreen();
    EXPECT_FALSE(IsIdleTimerEnabled());
    EnableAutoLockScreen();
    EXPECT_TRUE(IsIdleTimerEnabled());
    // Works on the same idle timer with the opposite sense: true switches the timer off.
    Device::disableDisplayDim(true);
    EXPECT_FALSE(IsIdleTimerEnabled());
    Device::disableDisplayDim(false);

    // Scan off and no sources: a camera attached to the machine running the test cannot change the
    // result.
    SetWebCamDeviceScan(false);
    SetWebCamSources({});
    EXPECT_EQ(IsCameraAvailable(), 0);
    EXPECT_EQ(IsCameraAvailable(), 0);
    ASSERT_EQ(ShellAlertsShown().size(), 2u); // every call alerts
    EXPECT_EQ(ShellAlertsShown()[1].message, "Error! Camera not found!");
    EXPECT_EQ(ShellAlertsShown()[1].buttons, (std::vector<std::string>{"OK"}));
    WebCamSource source;
    source.path = "frames/%03d.png";
    SetWebCamSources({source});
    // One configured source is enough, and success adds no alert: the count stays at 2.
    EXPECT_EQ(IsCameraAvailable(), 1);
    EXPECT_EQ(ShellAlertsShown().size(), 2u);
    SetWebCamSources({});
    SetWebCamDeviceScan(true);
}

// The table gives 0 for no connection, 1 for a connection and 2 for one over WWAN. A required
// connection counts as none unless it comes up on demand or on traffic, and needed intervention
// cancels even that.
TEST(DeviceInformation, ReachabilityRuleOverFlagSets)
{
    struct Case
    {
        bool read;
        uint32_t flags;
        int status;
    } cases[] = {
        {false, kReachabilityReachable, 0},
        {true, 0, 0},
        {true, kReachabilityReachable, 1},
        {true, kReachabilityReachable | kReachabilityIsWWAN, 2},
        {true, kReachabilityReachable | kReachabilityConnectionRequired, 0},
        {true, kReachabilityReachable | kReachabilityConnectionRequired | kReachabilityConnectionOnDemand, 1},
        {true, kReachabilityReachable | kReachabilityConnectionRequired | kReachabilityConnectionOnTraffic, 1},
        {true,
         kReachabilityReachable | kReachabilityConnectionRequired | kReachabilityConnectionOnTraffic |
             kReachabilityInterventionRequired,
         0},
        {true, kReachabilityIsWWAN, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(NetworkStatusFromFlags(c.read, c.flags), c.status) << c.flags;
        // The reader refers to the loop's current case, so it is replaced on each pass and removed
        // after the loop.
        SetReachabilityFlagsReader([&](uint32_t& flags) {
            flags = c.flags;
            return c.read;
        });
        EXPECT_EQ(NetworkStatus(), c.status);
        // The engine's reachability reads the same flags.
        EXPECT_EQ(CurrentNetworkReachability(), NetworkReachabilityFromFlags(c.read, c.flags));
        EXPECT_EQ(CheckInternet(), c.status != 0 ? 1 : 0);
        // This rule is stricter than the status: reachable with a connection required on demand
        // has status 1 but is not connected here.
        EXPECT_EQ(Device::connectedToNetwork(),
                  c.read && (c.flags & kReachabilityReachable) && !(c.flags & kReachabilityConnectionRequired));
    }
    SetReachabilityFlagsReader(nullptr);
    // With no reader installed the answer depends on the machine, so both 0 and 1 pass.
    const int machine = NetworkStatus();
    EXPECT_TRUE(machine == 0 || machine == 1);
}

// Three conditions must hold together: version 4.1 or later, a model not excluded, and the player
// type present. iPhone1,2 fails even on 5.0, and iPhone5,2 on 6.0 fails for want of the player
// type.
TEST(DeviceInformation, GameCenterSupportByVersionAndModel)
{
    struct Case
    {
        int major, minor;
        const char* model;
        bool playerType;
        bool supported;
    } cases[] = {
        {4, 0, "iPhone3,1", true, false}, {4, 1, "iPhone3,1", true, true}, {5, 0, "iPhone1,2", true, false},
        {4, 1, "iPod1,1", true, false},   {6, 0, "iPhone5,2", false, false},
    };
    for (const Case& c : cases)
    {
        ShellSetOSVersion(c.major, c.minor);
        LocalGameCenterConfiguration().supported = c.playerType;
        EXPECT_EQ(GameCenterSupportedOnModel(c.model), c.supported) << c.major << "." << c.minor << " " << c.model;
    }
    // This machine's model is a later one.
    LocalGameCenterConfiguration().supported = true;
    ShellSetOSVersion(4, 0);
    EXPECT_FALSE(Device::isGameCenterSupportEnabled());
    ShellSetOSVersion(4, 1);
    EXPECT_TRUE(Device::isGameCenterSupportEnabled());
    EXPECT_EQ(Device::platform(), DeviceModelString());
    LocalGameCenterConfiguration().supported = true;
    ShellSetOSVersion(7, 0);
    const std::string mac = Device::getWiFiMacAddress();
    // Either no address at all or six pairs of digits with five separators: 6 * 2 + 5 = 17.
    EXPECT_TRUE(mac.empty() || mac.size() == 17) << mac;
    EXPECT_GT(Device::availableMemory(), 0.0);
}

TEST(GameCenterPresenter, BothViewsOpenAndClose)
{
    RarodDefaultViewController root;
    // The controller is a local of this test, so the pointer to it is cleared before the test
    // ends.
    SetGameCenterPresentingController(&root);
    ShowAchievements();
    auto* view = dynamic_cast<GameCenterViewController*>(root.PresentedViewController());
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view->Kind(), "achievements");
    EXPECT_TRUE(view->presentedAnimated);
    ShellMainQueueRunPending(); // the pool drains: the view keeps its presenter
    // Read after the pool has drained: the presenter must still be alive and still know this view.
    QuilbexUtil* presenter = view->gameCenterDelegate;
    EXPECT_EQ(presenter->achievementsView(), view);
    view->finish();
    EXPECT_EQ(root.PresentedViewController(), nullptr);

    ShowLeaderboard();
    view = dynamic_cast<GameCenterViewController*>(root.PresentedViewController());
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view->Kind(), "leaderboard");
    ShellMainQueueRunPending();
    view->finish();
    EXPECT_EQ(root.PresentedViewController(), nullptr);

    // Without a root controller the presentation is swallowed.
    SetGameCenterPresentingController(nullptr);
    // There is nothing to compare; the test passes if the call and the queue run return normally.
    ShowAchievements();
    ShellMainQueueRunPending();
}

TEST(AuthoredLanguages, EveryLanguageOfTheGameHasTheNativeTexts)
{
    const std::string data = RAROD_TEST_DATA_DIR;
    // Cuts the last path component, so the bundle is the parent of the test data folder: "/a/b"
    // becomes "/a".
    SetBundlePath(data.substr(0, data.find_last_of('/')));
    QYLocalizationSystem* l = QYLocalizationSystem::sharedLocalizationSystem();
    l->reset();
    const char* names[] = {"en", "ru", "chinese", "nl", "fr", "de", "it", "ja", "ko", "br", "es"};
    for (const char* name : names)
    {
        ChangeLanguage(name);
        EXPECT_TRUE(l->hasSource()) << name;
        EXPECT_NE(l->sourceFolder().find(l->getLanguage() + ".lproj"), std::string::npos) << name;
        // A lookup that finds no text gives back the key, so any other result means the language
        // has an entry.
        for (const char* key : {"PRINT_DIALOG", "YES", "NO"})
            EXPECT_NE(l->localizedString(key), key) << name << " " << key;
    }
    ChangeLanguage("chinese");
    EXPECT_EQ(l->localizedString("YES"), "是");
    ChangeLanguage("br");
    EXPECT_EQ(l->localizedString("NO"), "Não");
    l->reset();
    ResetPlatformFolders();
}

TEST(RecordedAlerts, TheInputScriptPressesTheTopAlertsButton)
{
    // The loop needs an application delegate; this one accepts the launch and ignores all later
    // events.
    struct Quiet : ShellApplicationDelegate
    {
        bool DidFinishLaunchingWithOptions(const ShellLaunchOptions&) override { return true; }
        void DidBecomeActive() override {}
        void WillResignActive() override {}
        void DidEnterBackground() override {}
        void WillEnterForeground() override {}
        void DidReceiveMemoryWarning() override {}
        void WillTerminate() override {}
        void DidReceiveLocalNotification(const std::string&) override {}
        void DidReceiveRemoteNotification(const std::string&) override {}
        void DidRegisterForRemoteNotifications(const std::string&) override {}
        void DidFailToRegisterForRemoteNotifications(const std::string&) override {}
    } delegate;
    struct Recorder : ShellAlertViewDelegate
    {
        std::vector<int> pressed;
        void alertViewClickedButtonAtIndex(ShellAlertView*, int index) override { pressed.push_back(index); }
    } recorder;
    ClearShellAlerts();
    ShowShellAlert("", "first", "OK", {"More"}, &recorder);
    ShowShellAlert("", "second", "OK", {"A", "B"}, &recorder);
    InputScript script;
    // Frame 1 presses index 2 of the top alert, "second", whose buttons are OK, A and B. That
    // uncovers "first", with just OK and More, for the next two frames.
    ASSERT_TRUE(script.Parse("f1 alert 2\nf2 alert 9\nf3 alert 0\n"));
    ShellManualFrameClock clock;
    ShellRunLoop& loop = ShellRunLoop::Main();
    loop.Reset();
    loop.SetClock(&clock);
    loop.SetInputScript(&script, 320, 480);
    loop.AddDisplayLink([] {});
    // Five fires cover the script's frames 1 to 3 and let Run come to an end.
    loop.SetFireLimit(5);
    loop.Run(delegate);
    // "9" names no button of the first alert, which stays until "0".
    EXPECT_EQ(recorder.pressed, (std::vector<int>{2, 0}));
    EXPECT_TRUE(ShellAlertsShowing().empty());
    loop.Reset();
    // The main loop outlives the local clock, so it must not keep the pointer.
    loop.SetClock(nullptr);
}
