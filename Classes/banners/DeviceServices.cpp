/*
 * Carries out the scripts' native calls, mostly by handing them to the shell, the localization or
 * a presenter object. Album saves take a longer path: the picture is read during the call, then a
 * writer thread checks it, stores it under the next free number and queues a message with the
 * result. A new save first joins the previous writer, and shutdown joins whatever is left. The
 * album lock guards the numbering and the writer list, so it must not be held while joining.
 */
#include "Classes/banners/DeviceServices.h"
#include <unistd.h>
#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include "Classes/RarodAppController.h"
#include "Classes/Rarod/OpenURL.h"
#include "Classes/UI/AlertView.h"
#include "Classes/WebCam/WebCamDevices.h"
#include "Classes/banners/BannerLanguage.h"
#include "Classes/banners/Device.h"
#include "Classes/banners/QuilbexUtil.h"
#include "Classes/wickerlib/core/QYLocalizationSystem.h"
#include "Classes/wickerlib/core/WLFiles.h"
#include "Classes/wickerlib/support/QZImage.h"
#include "Platform/Folders.h"
#include "Platform/SystemInfo.h"
#include "Runtime/Input/NativeMessageQueue.h"
#include "Runtime/Threads/EngineThreads.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
std::string g_AlbumFolder;
std::mutex g_AlbumLock; // the folder's numbering and the worker list
// Writers not yet joined. The address of this list also identifies them to the engine's thread
// owners.
std::vector<std::thread> g_Writers;
bool g_AlbumWritesInCall = false;
std::vector<std::string> g_Schemes = {"http", "https"};

// Writes the bytes as the album's next picture; false when they are no image.
bool WriteToAlbum(const std::vector<uint8_t>& bytes)
{
    if (!QZImageFromFileBytes(bytes.data(), bytes.size(), kPictureImageBudget))
        return false;
    // 0x89 is the first byte of the PNG signature; other accepted images get the ".jpg" ending.
    const bool png = bytes.size() >= 8 && bytes[0] == 0x89;
    // Held from the search for a number until the file is written, so two writers cannot choose
    // the same name.
    std::lock_guard<std::mutex> lock(g_AlbumLock);
    const std::string folder = PhotoAlbumFolder();
    if (folder.empty() || !MakeDirectoryTree(folder))
        return false;
    // Takes the lowest free number: with IMG_0001 and IMG_0003 present, the next picture is
    // IMG_0002. Four digits are a minimum width, so 10000 simply gets five. When 99999 is taken
    // too, the save fails.
    for (int n = 1; n < 100000; ++n)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "/IMG_%04d.%s", n, png ? "png" : "jpg");
        const std::string path = folder + name;
        if (!IsFileAtPath(path))
            return WLWriteFileAtomically(path, bytes.data(), bytes.size());
    }
    return false;
}

void SaveToAlbum(const char* path, bool screenshot)
{
    ShellLog(screenshot ? "Save screenshot to camera roll\n" : "Save image target\n");
    const std::string file = path != nullptr ? path : "";
    std::vector<uint8_t> bytes;
    WLReadFile(file, bytes);
    // Saves are rare: the last one's writer is done or nearly so. The
    // writers use the engine's memory and message queue, so the engine's
    // shutdown joins them first of all its clean-ups (registered last); the
    // exit handler covers processes that never run that shutdown.
    JoinPhotoAlbumWrites();
    // Local statics make each registration run once, at the first save.
    static const bool joinAtShutdown = RegisterStartupAndShutdownCallbacks(nullptr, &JoinPhotoAlbumWrites);
    static const bool joinAtExit = std::atexit(&JoinPhotoAlbumWrites) == 0;
    (void)joinAtShutdown, (void)joinAtExit;
    // Captures copies, because the writer may run after this function has returned and its locals
    // are gone.
    const auto write = [file, bytes, screenshot]() {
        const bool saved = WriteToAlbum(bytes);
        const char* key = !saved ? "DOWNLOAD_DIALOG_ERROR" : screenshot ? "PHOTO_SAVED" : "DOWNLOAD_DIALOG";
        QueueGameObjectMessage("PopupObject", "ShowPopupWithMessageKey", key);
        // A screenshot's source file is removed whether or not the save succeeded; an image
        // target's source stays.
        if (screenshot)
            ::unlink(file.c_str());
    };
    // Must run before the lock below is taken, since the write locks the same mutex itself.
    if (g_AlbumWritesInCall)
    {
        write();
        return;
    }
    // One lock covers the list and its registration, matching JoinPhotoAlbumWrites, which empties
    // and unregisters under it. The new writer may wait for this scope to end before it can store
    // its picture.
    std::lock_guard<std::mutex> lock(g_AlbumLock);
    g_Writers.emplace_back(write);
    AddEngineThreadOwner(kStopWriterThreads, "the photo album writer", [](void*) { JoinPhotoAlbumWrites(); },
                         &g_Writers);
}

std::string Join(const std::string& a, const std::string& b)
{
    return a + b;
}
} // namespace

// Folds both reachable states, 1 and 2, into 1 for the scripts.
int CheckInternet()
{
    return NetworkStatus() != 0 ? 1 : 0;
}

void SetPhotoAlbumFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_AlbumLock);
    g_AlbumFolder = folder;
}

// Takes no lock itself: WriteToAlbum calls it while holding the album lock, which one thread
// cannot lock twice.
std::string PhotoAlbumFolder()
{
    return g_AlbumFolder.empty() ? GetPlatformRootFolder() + "/PhotoAlbum" : g_AlbumFolder;
}

void SaveScreenshotToCameraRoll(const char* path)
{
    SaveToAlbum(path, true);
}

void SaveImageTargetInGallery(const char* path)
{
    SaveToAlbum(path, false);
}

void SetPhotoAlbumWritesInCall(bool inCall)
{
    g_AlbumWritesInCall = inCall;
}

// The writers are moved out under the lock but joined after it is released. A writer needs that
// lock to store its picture, so joining while holding it would deadlock. With no writers there is
// nothing to wait for, so repeated calls from saves, shutdown and exit are fine.
void JoinPhotoAlbumWrites()
{
    std::vector<std::thread> writers;
    {
        std::lock_guard<std::mutex> lock(g_AlbumLock);
        writers.swap(g_Writers);
        RemoveEngineThreadOwner(&g_Writers);
    }
    for (std::thread& writer : writers)
        writer.join();
}

// The banners and the localization use different codes. "chinese" becomes "zh" for banners and
// "zh-Hans" for texts; "br" stays "br" for banners but becomes "pt-BR" for texts. Other names pass
// unchanged to both, and null counts as an empty name.
void ChangeLanguage(const char* name)
{
    const std::string language = name != nullptr ? name : "";
    BannerChangeLanguage(language == "chinese" ? "zh" : language);
    const std::string code = language == "chinese" ? "zh-Hans" : language == "br" ? "pt-BR" : language;
    QYLocalizationSystem::sharedLocalizationSystem()->setLanguage(code);
}

void OpenBrowserWithImageTarget()
{
    ShellLog("OpenBrowserWithImageTarget() called\n");
    const QYLocalizationSystem* l = QYLocalizationSystem::sharedLocalizationSystem();
    // The alert holds the presenter until a button is pressed.
    QuilbexUtil* presenter = new QuilbexUtil();
    ShowShellAlert("", l->localizedString("PRINT_DIALOG"), l->localizedString("NO"), {l->localizedString("YES")},
                   presenter);
}

void OpenPrivacyPolicy()
{
    OpenURLInSystem(MakerServiceAddresses().privacyPolicy.c_str());
}

void OpenTermsOfUse()
{
    // The page name is appended without a separator, so the website address has to end with its
    // own slash.
    OpenURLInSystem(Join(MakerServiceAddresses().website, "tc.htm").c_str());
}

void OpenGameCenter()
{
    OpenURLInSystem("gamecenter:");
}

// Replaces the list instead of adding to it: leaving out "http" and "https" makes CanOpenURL
// refuse web addresses.
void SetOpenableURLSchemes(const std::vector<std::string>& schemes)
{
    g_Schemes = schemes;
}

bool CanOpenURL(const std::string& url)
{
    if (!IsWellFormedURL(url))
        return false;
    const std::string scheme = url.substr(0, url.find(':'));
    for (const std::string& s : g_Schemes)
        if (strcasecmp(s.c_str(), scheme.c_str()) == 0)
            return true;
    return false;
}

void ShareFacebook()
{
    ShellLog("Open facebook\n");
    const MakerAddresses& a = MakerServiceAddresses();
    const std::string app = Join("fb://profile/", a.socialPageId);
    // The "fb" scheme is not in the default list, so unless a setting adds it the web page is
    // opened instead of the app.
    if (CanOpenURL(app))
        OpenURLInSystem(app.c_str());
    else
        OpenURLInSystem(Join(a.socialNetwork, a.socialPageId).c_str());
}

void DisableAutoLockScreen()
{
    SetIdleTimerEnabled(false);
}

void EnableAutoLockScreen()
{
    SetIdleTimerEnabled(true);
}

// Not a silent test: with no camera source it also shows an alert before returning 0.
int IsCameraAvailable()
{
    if (!GetWebCamSources().empty())
        return 1;
    ShowShellAlert("", "Error! Camera not found!", "OK", {}, nullptr);
    return 0;
}

void ShowAchievements()
{
    QuilbexUtil* presenter = WLObject::create<QuilbexUtil>();
    presenter->showAchievements();
}

void ShowLeaderboard()
{
    QuilbexUtil* presenter = WLObject::create<QuilbexUtil>();
    presenter->showLeaderboard();
}
