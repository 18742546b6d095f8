#pragma once
// The notifications the application hands over, passed to the player's
// notification service (PlayerServiceHooks); dropped while there is none.
#include "Classes/Rarod/ShellNotifications.h"

class PlayerShellNotifications : public ShellNotifications
{
public:
    void ReceivedLocalNotification(const std::string& json) override;
    void ReceivedRemoteNotification(const std::string& json) override;
    void RegisteredForRemoteNotifications(const std::string& token) override;
    void FailedToRegisterForRemoteNotifications(const std::string& error) override;
};
