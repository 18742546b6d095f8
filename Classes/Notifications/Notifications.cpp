/*
 * Keeps received notifications and registration results in process-wide stores, and maps calendar
 * numbers to identifiers and back. JSON intake goes through ParseObject, which admits only
 * objects, then joins the direct intake path; remote payloads are broken down into records there,
 * while local ones are stored whole. The accessors hand out references or pointers into the
 * stores, so callers see later changes and must not keep elements across ResetNotificationStores.
 * Nothing here takes a lock.
 */
#include "Classes/Notifications/Notifications.h"
#include "Classes/Platform/SystemVersion.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
struct NotificationStores
{
    LocalNotificationQueue local;
    RemoteNotificationQueue remote;
    // Optional so that no token yet can be told from a token of zero bytes.
    std::optional<shell_vector<uint8_t>> token;
    std::string registrationError;
};

// The function-local static is constructed on the first call, so the stores are ready however
// early that comes.
NotificationStores& Stores()
{
    static NotificationStores stores;
    return stores;
}

struct CalendarTables
{
    bool built = false;
    CalendarIdentifierTable identifierByNumber;
    CalendarNumberTable numberByIdentifier;
};

CalendarTables& Calendars()
{
    static CalendarTables tables;
    return tables;
}

// The platform's calendar identifiers by calendar number.
const char* const kCalendarIdentifiers[] = {
    "gregorian",     // NSGregorianCalendar
    "buddhist",      // NSBuddhistCalendar
    "chinese",       // NSChineseCalendar
    "hebrew",        // NSHebrewCalendar
    "islamic",       // NSIslamicCalendar
    "islamic-civil", // NSIslamicCivilCalendar
    "japanese",      // NSJapaneseCalendar
    "roc",           // NSRepublicOfChinaCalendar, from 4.0 on
    "persian",       // NSPersianCalendar
    "indian",        // NSIndianCalendar
    "iso8601",       // NSISO8601Calendar
};
// Counts the leading entries of kCalendarIdentifiers, whose index is the calendar number.
// Inserting or reordering entries there would renumber calendars and change which ones older
// systems get.
const int kCalendarsBefore4 = 7;
const int kCalendarCount = 11;

// An alert is either a plain string or a dictionary with the text under "body". GetBoolValue
// leaves showView alone for kinds it can't convert, so the default of true survives; the string
// "false" does turn it off.
void ParseAlert(const NotificationValue& alert, RemoteNotificationRecord& record)
{
    if (alert.IsDictionary())
    {
        if (const NotificationValue* body = alert.Find("body"))
            if (const std::string* text = body->GetString())
                record.alertText = *text;
        if (const NotificationValue* showView = alert.Find("show-view"))
            showView->GetBoolValue(record.showView);
        return;
    }
    if (const std::string* text = alert.GetString())
        record.alertText = *text;
}

void ParseAps(const NotificationValue& aps, RemoteNotificationRecord& record)
{
    if (!aps.IsDictionary())
        return;
    if (const NotificationValue* alert = aps.Find("alert"))
        ParseAlert(*alert, record);
    // The conversion is lenient: a badge of "5" gives 5 and true gives 1, while null leaves the
    // preset number.
    if (const NotificationValue* badge = aps.Find("badge"))
        badge->GetIntValue(record.badgeNumber);
    if (const NotificationValue* sound = aps.Find("sound"))
        if (const std::string* text = sound->GetString())
            record.soundName = *text;
}

bool ParseObject(const std::string& json, const char* what, NotificationValue& value)
{
    std::string error;
    if (!ParseNotificationJson(json, value, error))
    {
        ErrorStringMsg("%s is not valid JSON: %s", what, error.c_str());
        return false;
    }
    // Valid JSON such as [1] stops here. In that case value still holds the array, so callers must
    // go by the returned false.
    if (!value.IsDictionary())
    {
        ErrorStringMsg("%s is not a JSON object", what);
        return false;
    }
    return true;
}
} // namespace

// Expects a freshly made record, as fields without a usable payload value are not reset. For a
// payload with "aps" and "id", the first feeds the alert, badge and sound fields and the second
// goes into userInfo. A payload that is no dictionary has a Count of 0 and changes nothing.
void ParseRemoteNotification(const NotificationValue& payload, RemoteNotificationRecord& record)
{
    for (size_t i = 0; i < payload.Count(); ++i)
    {
        const std::string& key = payload.KeyAt(i);
        if (key == "aps")
        {
            ParseAps(payload.ValueAt(i), record);
            continue;
        }
        if (!record.userInfo)
            record.userInfo = std::make_unique<NotificationValue>(NotificationValue::Dictionary());
        record.userInfo->Set(key, payload.ValueAt(i));
    }
}

void ReceiveLocalNotification(const NotificationValue& notification)
{
    // The queue owns each holder through a pointer, so a holder keeps its address when the queue
    // grows.
    std::unique_ptr<LocalNotificationHolder> holder = std::make_unique<LocalNotificationHolder>();
    holder->notification = notification;
    Stores().local.push_back(std::move(holder));
}

void ReceiveRemoteNotification(const NotificationValue& payload)
{
    const NotificationValue copy = payload;
    std::unique_ptr<RemoteNotificationRecord> record = std::make_unique<RemoteNotificationRecord>();
    ParseRemoteNotification(copy, *record);
    Stores().remote.push_back(std::move(record));
}

void StoreRemoteNotificationToken(const void* data, size_t length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // With null data the length is ignored and an empty token is stored, which still counts as
    // present. An earlier token is replaced; a stored registration error stays.
    Stores().token.emplace(bytes, bytes + (bytes ? length : 0));
}

void StoreRemoteNotificationError(const PlatformError* error)
{
    if (error != nullptr && error->localizedDescription)
        Stores().registrationError = *error->localizedDescription;
    else
        Stores().registrationError = "unknown error";
}

bool ReceiveLocalNotificationJson(const std::string& json)
{
    NotificationValue notification;
    if (!ParseObject(json, "Local notification", notification))
        return false;
    ReceiveLocalNotification(notification);
    return true;
}

bool ReceiveRemoteNotificationJson(const std::string& json)
{
    NotificationValue payload;
    if (!ParseObject(json, "Remote notification payload", payload))
        return false;
    ReceiveRemoteNotification(payload);
    return true;
}

void StoreRemoteNotificationTokenText(const std::string& token)
{
    StoreRemoteNotificationToken(token.data(), token.size());
}

void StoreRemoteNotificationErrorText(const std::string& description)
{
    PlatformError error;
    if (!description.empty())
        error.localizedDescription = description;
    StoreRemoteNotificationError(&error);
}

const LocalNotificationQueue& LocalNotifications()
{
    return Stores().local;
}

const RemoteNotificationQueue& RemoteNotifications()
{
    return Stores().remote;
}

// The pointer aims into the store, and ResetNotificationStores ends its validity.
const shell_vector<uint8_t>* RemoteNotificationDeviceToken()
{
    return Stores().token ? &*Stores().token : nullptr;
}

const std::string& RemoteNotificationRegistrationError()
{
    return Stores().registrationError;
}

void ResetNotificationStores()
{
    Stores().local.clear();
    Stores().remote.clear();
    Stores().token.reset();
    Stores().registrationError.clear();
}

void BuildCalendarTables()
{
    CalendarTables& tables = Calendars();
    // Both tables are emptied first because a rebuild for a system before 4.0 must lose numbers 7
    // to 10, which the loop would not overwrite.
    tables.identifierByNumber.clear();
    tables.numberByIdentifier.clear();
    const int count = ShellIsOSVersionAtLeast(4, 0) ? kCalendarCount : kCalendarsBefore4;
    for (int number = 0; number < count; ++number)
    {
        tables.identifierByNumber[number] = kCalendarIdentifiers[number];
        tables.numberByIdentifier[kCalendarIdentifiers[number]] = number;
    }
    tables.built = true;
}

const CalendarIdentifierTable& CalendarIdentifierByNumber()
{
    if (!Calendars().built)
        BuildCalendarTables();
    return Calendars().identifierByNumber;
}

const CalendarNumberTable& CalendarNumberByIdentifier()
{
    // Either accessor fills both tables, so the one built flag serves the two. A later rebuild
    // changes them in place behind references already handed out.
    if (!Calendars().built)
        BuildCalendarTables();
    return Calendars().numberByIdentifier;
}
