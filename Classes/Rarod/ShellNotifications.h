#pragma once
// The notifications the application hands over to the player (payloads as
// JSON text).
#include <string>

class ShellNotifications
{
public:
    virtual ~ShellNotifications() = default;
    virtual void ReceivedLocalNotification(const std::string& json) = 0;
    virtual void ReceivedRemoteNotification(const std::string& json) = 0;
    virtual void RegisteredForRemoteNotifications(const std::string& token) = 0;
    virtual void FailedToRegisterForRemoteNotifications(const std::string& error) = 0;
};

// Without a player: the last one is kept.
class HeadlessNotifications : public ShellNotifications
{
public:
    std::string lastNotification;

    void ReceivedLocalNotification(const std::string& json) override { lastNotification = json; }
    void ReceivedRemoteNotification(const std::string& json) override { lastNotification = json; }
    void RegisteredForRemoteNotifications(const std::string& token) override { lastNotification = token; }
    void FailedToRegisterForRemoteNotifications(const std::string& error) override { lastNotification = error; }
};
