#include "Player/PlayerServices.h"
#include "Classes/Notifications/Notifications.h"
#include "Classes/WebCam/Scripting/WebCamTextureBindings.h"
#include "Classes/WebCam/WebCamTexture.h"
#include "Platform/SystemInfo.h"
#include "Player/PlayerHost.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/MasterServer/MasterServerInterface.h"
#include "Runtime/Network/WebRequests.h"

namespace
{
void SendStatistics(void** handle)
{
    WWW* download = static_cast<WWW*>(*handle);
    SendHardwareStatistics(&download);
    *handle = download;
}

void ReleaseStatistics(void* handle)
{
    WWW* download = static_cast<WWW*>(handle);
    ReleaseHardwareStatisticsDownload(&download);
}

// The networking managers of slots 14 and 15 do their own frame and quit work.
void NetworkManagerFrameUpdate(Object& manager)
{
    if (GameManager* game = dynamic_cast<GameManager*>(&manager))
        game->FrameUpdateHook();
}

void NetworkManagerQuit(Object& manager)
{
    if (GameManager* game = dynamic_cast<GameManager*>(&manager))
        game->QuitHook();
}

void LocalNotification(const std::string& payload)
{
    ReceiveLocalNotificationJson(payload);
}

void RemoteNotification(const std::string& payload)
{
    ReceiveRemoteNotificationJson(payload);
}
} // namespace

void InstallPlayerServices()
{
    PlayerServiceHooks hooks = GetPlayerServiceHooks();
    hooks.managedRuntimeStarted = &InitializeWebRequests;
    hooks.shutdownServices = &ShutdownWebRequests;
    hooks.sendHardwareStatistics = &SendStatistics;
    hooks.releaseHardwareStatistics = &ReleaseStatistics;
    hooks.rememberMainContext = &RememberMainContext;
    hooks.networkManagerFrameUpdate = &NetworkManagerFrameUpdate;
    hooks.networkManagerQuit = &NetworkManagerQuit;
    hooks.receivedLocalNotification = &LocalNotification;
    hooks.receivedRemoteNotification = &RemoteNotification;
    hooks.registeredForRemoteNotifications = &StoreRemoteNotificationTokenText;
    hooks.failedToRegisterForRemoteNotifications = &StoreRemoteNotificationErrorText;
    SetPlayerServiceHooks(hooks);

    // The class table and the managed bindings reach the webcam texture and
    // the master-server client through weak references: these keep their
    // code in the executable.
    static void (*volatile keep[])() = {&DeclareClassWebCamTexture, &RegisterWebCamTextureBindings,
                                        &MasterServerFrameUpdate};
    (void)keep;
}
