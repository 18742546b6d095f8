/*
 * Hands each notification text to the matching player service hook, unchanged.
 */
#include "Player/PlayerShellNotifications.h"
#include "Player/PlayerHost.h"

namespace
{
// The hook is looked up anew for each delivery, so one installed later receives the notifications
// from then on. Nothing is queued, so texts that came before it are not delivered again.
void Deliver(void (*hook)(const std::string&), const std::string& text)
{
    if (hook != nullptr)
        hook(text);
}
} // namespace

void PlayerShellNotifications::ReceivedLocalNotification(const std::string& json)
{
    Deliver(GetPlayerServiceHooks().receivedLocalNotification, json);
}

void PlayerShellNotifications::ReceivedRemoteNotification(const std::string& json)
{
    Deliver(GetPlayerServiceHooks().receivedRemoteNotification, json);
}

void PlayerShellNotifications::RegisteredForRemoteNotifications(const std::string& token)
{
    Deliver(GetPlayerServiceHooks().registeredForRemoteNotifications, token);
}

void PlayerShellNotifications::FailedToRegisterForRemoteNotifications(const std::string& error)
{
    Deliver(GetPlayerServiceHooks().failedToRegisterForRemoteNotifications, error);
}
