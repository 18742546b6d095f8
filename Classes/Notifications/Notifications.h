#pragma once
// What the system delivers about notifications, kept for the scripts: the
// received local and remote notifications (queues that only grow), the
// remote-notification device token and registration error, and the tables
// between calendar numbers and calendar identifiers. Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include "Classes/Notifications/NotificationValue.h"
#include "Classes/Notifications/PlatformError.h"

// A local notification: its properties (alert body, fire date, user info...)
// as the application delegate received them.
struct LocalNotificationHolder
{
    NotificationValue notification;
};

struct RemoteNotificationRecord
{
    std::string alertText;
    bool showView = true;
    int badgeNumber = 0;
    std::string soundName;
    // Every payload key but "aps" with its value; absent until the first one.
    std::unique_ptr<NotificationValue> userInfo;
};

// Builds the record of a remote-notification payload. A value of the wrong
// kind under "aps", "alert", "body", "show-view", "badge" or "sound" leaves
// that field at its default.
void ParseRemoteNotification(const NotificationValue& payload, RemoteNotificationRecord& record);

// Intake from the application delegate. Each keeps a copy of what it gets.
void ReceiveLocalNotification(const NotificationValue& notification);
void ReceiveRemoteNotification(const NotificationValue& payload);
void StoreRemoteNotificationToken(const void* data, size_t length);
// Keeps the error's description, or "unknown error" without one (or without
// an error).
void StoreRemoteNotificationError(const PlatformError* error);

// The same from JSON text, as the input script hands it over. A payload
// that is not a JSON object is reported and dropped; false then.
bool ReceiveLocalNotificationJson(const std::string& json);
bool ReceiveRemoteNotificationJson(const std::string& json);
// The token's bytes as given; an empty description counts as none.
void StoreRemoteNotificationTokenText(const std::string& token);
void StoreRemoteNotificationErrorText(const std::string& description);

// What the scripts read.
typedef shell_vector<std::unique_ptr<LocalNotificationHolder>> LocalNotificationQueue;
typedef shell_vector<std::unique_ptr<RemoteNotificationRecord>> RemoteNotificationQueue;
const LocalNotificationQueue& LocalNotifications();
const RemoteNotificationQueue& RemoteNotifications();
// Null until registration succeeded.
const shell_vector<uint8_t>* RemoteNotificationDeviceToken();
// Empty until registration failed.
const std::string& RemoteNotificationRegistrationError();
// Empties the queues and forgets the token and the error (a new process).
void ResetNotificationStores();

// Calendar numbers 0..6, and 7..10 on systems from 4.0 on. Built on first
// use; BuildCalendarTables builds them again for the current system version.
void BuildCalendarTables();
typedef shell_map<int, std::string> CalendarIdentifierTable;
typedef shell_map<std::string, int> CalendarNumberTable;
const CalendarIdentifierTable& CalendarIdentifierByNumber();
const CalendarNumberTable& CalendarNumberByIdentifier();
