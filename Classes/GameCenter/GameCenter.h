#pragma once
// The native side of the scripts' social platform, over the local Game
// Center (Platform/LocalGameCenter.h): the internal calls of
// GameCenterPlatform and GcLeaderboard, the calls back into the managed
// platform by method name, and the queue of callbacks that the player loop
// delivers one a frame.
//
// The service's completion handlers run as tasks on the main run loop, so
// whatever they hand to managed code at once runs on the main thread; a
// call made from another thread attaches it to the runtime for the call.
#include <cstdint>
#include <string>
#include "Runtime/Scripting/ScriptingTypes.h"

struct LocalGameCenterImage;
struct LocalGameCenterError;
struct LocalLeaderboardRequest;

// The backend's process-wide state, made on first use: the support flag
// and the local player's kept image.
class GameCenterInstance
{
public:
    static GameCenterInstance& Get();
    bool IsSupported() const { return m_Supported; }
    // The kept image's twin, or null.
    MonoObject* LocalPlayerImage() const;
    void SetLocalPlayerImage(MonoObject* texture);
    MonoDomain* Domain() const { return m_Domain; }

private:
    GameCenterInstance();
    bool m_Supported = false;
    uint32_t m_ImageHandle = 0;
    MonoDomain* m_Domain = nullptr;
};

// Support: the local service is there and the system is at least 4.1;
// otherwise a warning is printed.
bool GameCenterCheckSupport();
// Numeric comparison with the shell's system version ("at least": not before).
bool IsSystemVersionAtLeast(const char* version);

// Whether new achievements show the completion banner (off at first).
bool GameCenterDefaultBanner();
void SetGameCenterDefaultBanner(bool show);

// Calls of static GameCenterPlatform methods by name, at once, on the
// calling thread.
void InvokeGameCenterPlatformInt(const char* name, int value);
// record: the data of a record value, or a managed object.
void InvokeGameCenterPlatformObjectInt(const char* name, void* record, int index);
void InvokeGameCenterPlatformObject(const char* name, MonoObject* object);

// The callback queue: entries wait until the player loop delivers them.
enum
{
    kGameCenterNoArgument = -1000
};
void QueueGameCenterCallback(const char* name, int value);
void QueueGameCenterCallbackNoArgument(const char* name);
// Delivers the oldest entry, if any (main thread, once a frame).
void DeliverOneGameCenterCallback();
size_t GameCenterCallbackQueueLength();

// Textures for the platform's images: a photo decoded at its size, the
// 76 x 76 blank image, and what a photo load's outcome gives.
MonoObject* TextureFromImage(const LocalGameCenterImage& image);
MonoObject* CreateBlankUserImage();
MonoObject* TextureFromPhotoResult(const LocalGameCenterImage* photo, const LocalGameCenterError& error);

void AuthenticateLocalPlayer();
void LoadFriendsOfLocalPlayer();
// A score load; with an owner (a managed GcLeaderboard's native record) the
// results go to it, else to the platform's score-load callback.
void LoadLeaderboardScores(const LocalLeaderboardRequest& request, uint64_t recordID);

// The internal calls of GameCenterPlatform and GcLeaderboard.
void RegisterGameCenterBindings();
// The local service's settings from the bundle's property list:
// RarodGameCenterSupported, RarodGameCenterSignIn (YES/NO),
// RarodGameCenterSignInError, RarodGameCenterPlayerID,
// RarodGameCenterPlayerAlias, RarodGameCenterPlayerPhoto (a PNG in the
// bundle), RarodGameCenterUnderage, RarodGameCenterFriends and
// RarodGameCenterUsers ("id=alias[=photo]" entries joined by ","), and
// RarodGameCenterFail.<operation> (the error text of a failing operation).
void ConfigureLocalGameCenterFromBundleSettings();
// Installs the run loop as the local service's completion poster.
void InstallGameCenterPoster();
// Forgets the achievement cache, the banner flag, the leaderboard records
// and the queue (tests).
void ResetGameCenterBackendForTests();
