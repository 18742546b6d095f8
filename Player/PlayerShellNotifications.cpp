#include "Player/PlayerShellNotifications.h"
#include "Player/PlayerHost.h"

void PlayerShellNotifications::ReceivedLocalNotification(const std::string& json)
{
    if (GetPlayerServiceHooks().receivedLocalNotification != nullptr)
        GetPlayerServiceHooks().receivedLocalNotification(json);
}

void PlayerShellNotifications::ReceivedRemoteNotification(const std::string& json)
{
    if (GetPlayerServiceHooks().receivedRemoteNotification != nullptr)
        GetPlayerServiceHooks().receivedRemoteNotification(json);
}

void PlayerShellNotifications::RegisteredForRemoteNotifications(const std::string& token)
{
    if (GetPlayerServiceHooks().registeredForRemoteNotifications != nullptr)
        GetPlayerServiceHooks().registeredForRemoteNotifications(token);
}

void PlayerShellNotifications::FailedToRegisterForRemoteNotifications(const std::string& error)
{
    if (GetPlayerServiceHooks().failedToRegisterForRemoteNotifications != nullptr)
        GetPlayerServiceHooks().failedToRegisterForRemoteNotifications(error);
}
