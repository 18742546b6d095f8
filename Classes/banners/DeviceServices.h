#pragma once
// The device services behind the scripts' native functions: the photo
// album, the language, the printable target, pages and sharing, the idle
// timer, the camera test and the internet check. Main thread; the album's
// writes run on a worker thread whose completion queues the scripts'
// message ("PopupObject", "ShowPopupWithMessageKey", key).
//
// On this machine the album is a folder (a setting, default "PhotoAlbum"
// under the platform root, which the player puts in its output folder):
// bytes that decode as a PNG or JPEG image are written there atomically as
// "IMG_NNNN.png" or ".jpg". Alerts are the shell's recorded alerts; the
// camera is there when a camera source is configured; the system opens the
// URL schemes a setting lists (web ones by default).
#include <string>
#include <vector>
#include "Classes/banners/MakerAddresses.h"

// The scripts reach these as "__Internal" entry points: C linkage, exported.
#define SCRIPT_ENTRY_POINT extern "C" __attribute__((visibility("default")))

SCRIPT_ENTRY_POINT int CheckInternet();

SCRIPT_ENTRY_POINT void SaveScreenshotToCameraRoll(const char* path);
SCRIPT_ENTRY_POINT void SaveImageTargetInGallery(const char* path);
// Waits until every album write has completed (shutdown, tests).
void JoinPhotoAlbumWrites();
// With true, a save writes the album's picture and queues its message before
// it returns instead of on a writer thread, so the message's frame does not
// depend on the machine's speed (the player's pinned clock). Default false.
void SetPhotoAlbumWritesInCall(bool inCall);
void SetPhotoAlbumFolder(const std::string& folder);
std::string PhotoAlbumFolder();

SCRIPT_ENTRY_POINT void ChangeLanguage(const char* name);
SCRIPT_ENTRY_POINT void OpenBrowserWithImageTarget();
SCRIPT_ENTRY_POINT void OpenPrivacyPolicy();
SCRIPT_ENTRY_POINT void OpenTermsOfUse();
SCRIPT_ENTRY_POINT void OpenGameCenter();
SCRIPT_ENTRY_POINT void ShareFacebook();
SCRIPT_ENTRY_POINT void DisableAutoLockScreen();
SCRIPT_ENTRY_POINT void EnableAutoLockScreen();
SCRIPT_ENTRY_POINT int IsCameraAvailable();
SCRIPT_ENTRY_POINT void ShowAchievements();
SCRIPT_ENTRY_POINT void ShowLeaderboard();

// The URL schemes the system can open ("http" and "https" unless set).
void SetOpenableURLSchemes(const std::vector<std::string>& schemes);
bool CanOpenURL(const std::string& url);
