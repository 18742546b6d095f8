#include "Player/PlayerServices.h"
#include "Classes/Notifications/Notifications.h"
#include "Classes/WebCam/Scripting/WebCamTextureBindings.h"
#include "Classes/WebCam/WebCamTexture.h"
#include "Platform/SystemInfo.h"
#include "Player/PlayerHost.h"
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
    hooks.receivedLocalNotification = &LocalNotification;
    hooks.receivedRemoteNotification = &RemoteNotification;
    hooks.registeredForRemoteNotifications = &StoreRemoteNotificationTokenText;
    hooks.failedToRegisterForRemoteNotifications = &StoreRemoteNotificationErrorText;
    SetPlayerServiceHooks(hooks);

    // The class table and the managed bindings reach the webcam texture
    // through weak references: these keep its code in the executable.
    DeclareClassWebCamTexture();
    static void (*volatile keepBindings)() = &RegisterWebCamTextureBindings;
    (void)keepBindings;
}
