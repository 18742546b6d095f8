// The notification stores: payload parsing, the queues, the token and the
// registration error, the calendar tables and the JSON reader under them.
#include <gtest/gtest.h>
#include "Classes/Notifications/Notifications.h"
#include "Classes/Rarod/ShellHost.h"

namespace
{
// Feeds JSON and ready-made values into the notification stores and reads back what they keep. A
// remote payload is split into alert, badge, sound and the remaining user info, while a local one
// is kept as a whole value; both are queued in arrival order. The token and the registration error
// each hold their latest value. The calendar tables are built from the system version, so the
// version must be set before they are built. The stores and tables belong to the process, which is
// why the fixture resets them.
class NotificationTest : public ::testing::Test
{
  protected:
    void SetUp() override { ResetNotificationStores(); }
    void TearDown() override
    {
        ResetNotificationStores();
        // The calendar test changes the version, so it is put back first and the tables are then
        // rebuilt from it.
        ShellSetOSVersion(7, 0);
        BuildCalendarTables();
    }
    // Parses text that must be valid. It uses EXPECT because ASSERT cannot be used in a function
    // that returns a value; after a failure the test goes on with what the parser left.
    static NotificationValue Json(const std::string& text)
    {
        NotificationValue value;
        std::string error;
        EXPECT_TRUE(ParseNotificationJson(text, value, error)) << text << ": " << error;
        return value;
    }
};

TEST_F(NotificationTest, PayloadTable)
{
    struct Case
    {
        const char* payload;
        const char* alert;
        bool showView;
        int badge;
        const char* sound;
        const char* userInfo; // JSON, or null for none
    };
    // The defaults are empty texts, badge 0 and the view shown. Badges are cut to whole numbers
    // and limited to the int range, so 4.9 gives 4 and 1e20 gives 2147483647. The view flag also
    // accepts text and numbers: "NO" is false and 1 is true.
    const Case cases[] = {
        {R"({"aps":{"alert":"Hello","badge":3,"sound":"ding.caf"}})", "Hello", true, 3, "ding.caf", nullptr},
        {R"({"aps":{"alert":{"body":"Hi","show-view":false}}})", "Hi", false, 0, "", nullptr},
        {R"({"aps":{"alert":{"show-view":false}}})", "", false, 0, "", nullptr},
        {R"({"aps":{"alert":{"body":"Hi"}}})", "Hi", true, 0, "", nullptr},
        {R"({"aps":{"alert":{"show-view":"NO"}}})", "", false, 0, "", nullptr},
        {R"({"aps":{"alert":{"show-view":1}}})", "", true, 0, "", nullptr},
        {R"({"level":7,"who":"me"})", "", true, 0, "", R"({"level":7,"who":"me"})"},
        {R"({"aps":{"badge":2},"x":[1,2]})", "", true, 2, "", R"({"x":[1,2]})"},
        {R"({"aps":{"badge":"12"}})", "", true, 12, "", nullptr}, // numbers read from text
        {R"({"aps":{"badge":4.9}})", "", true, 4, "", nullptr},
        {R"({"aps":{"badge":1e20}})", "", true, 2147483647, "", nullptr},
        {R"({})", "", true, 0, "", nullptr},
        // A value of the wrong kind keeps the default.
        {R"({"aps":"text","y":1})", "", true, 0, "", R"({"y":1})"},
        {R"({"aps":[1],"y":1})", "", true, 0, "", R"({"y":1})"},
        {R"({"aps":{"alert":5,"badge":1}})", "", true, 1, "", nullptr},
        {R"({"aps":{"alert":["a"]}})", "", true, 0, "", nullptr},
        {R"({"aps":{"alert":{"body":7,"show-view":{}}}})", "", true, 0, "", nullptr},
        {R"({"aps":{"sound":1,"badge":{}}})", "", true, 0, "", nullptr},
        {R"({"aps":{"sound":null,"alert":null}})", "", true, 0, "", nullptr},
    };
    for (const Case& c : cases)
    {
        // Made anew for each row, so values from the row before cannot hide a missing default.
        RemoteNotificationRecord record;
        ParseRemoteNotification(Json(c.payload), record);
        SCOPED_TRACE(c.payload);
        EXPECT_EQ(record.alertText, c.alert);
        EXPECT_EQ(record.showView, c.showView);
        EXPECT_EQ(record.badgeNumber, c.badge);
        EXPECT_EQ(record.soundName, c.sound);
        // User info is null, not an empty dictionary, when nothing but "aps" was sent.
        if (c.userInfo == nullptr)
            EXPECT_EQ(record.userInfo, nullptr);
        else
        {
            ASSERT_NE(record.userInfo, nullptr);
            // Compared as parsed values, so spacing in the JSON text does not matter.
            EXPECT_TRUE(*record.userInfo == Json(c.userInfo));
            EXPECT_EQ(record.userInfo->Find("aps"), nullptr);
        }
    }
}

TEST_F(NotificationTest, QueuesKeepCopiesInArrivalOrder)
{
    NotificationValue payload = Json(R"({"aps":{"alert":"first"},"k":1})");
    ReceiveRemoteNotification(payload);
    payload.Set("k", NotificationValue::Number(2)); // the queue kept its own copy
    EXPECT_TRUE(ReceiveRemoteNotificationJson(R"({"aps":{"alert":"second"}})"));
    ASSERT_EQ(RemoteNotifications().size(), 2u);
    EXPECT_EQ(RemoteNotifications()[0]->alertText, "first");
    EXPECT_EQ(RemoteNotifications()[0]->userInfo->Find("k")->GetNumber(), 1);
    EXPECT_EQ(RemoteNotifications()[1]->alertText, "second");

    EXPECT_TRUE(ReceiveLocalNotificationJson(R"({"alertBody":"Wake up","fireDate":12.5})"));
    NotificationValue local = Json(R"({"alertBody":"Again"})");
    // Changing the value after the call must not reach the queue, so the second entry still says
    // "Again".
    ReceiveLocalNotification(local);
    local.Set("alertBody", NotificationValue::String("changed"));
    ASSERT_EQ(LocalNotifications().size(), 2u);
    EXPECT_EQ(*LocalNotifications()[0]->notification.Find("alertBody")->GetString(), "Wake up");
    EXPECT_EQ(*LocalNotifications()[1]->notification.Find("alertBody")->GetString(), "Again");
}

TEST_F(NotificationTest, BadJsonIsReportedAndNothingIsQueued)
{
    // The array and the plain string are valid JSON, but a notification must be a dictionary. The
    // last text has a complete dictionary followed by a stray character.
    for (const char* text : {"", "{", R"({"aps":})", "[1,2]", "\"text\"", R"({"a":1} x)"})
    {
        // The refusal is reported on standard output, so it is captured here; the capture must be
        // ended before the next pass starts another.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(ReceiveRemoteNotificationJson(text)) << text;
        EXPECT_FALSE(ReceiveLocalNotificationJson(text)) << text;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("JSON"), std::string::npos) << out;
    }
    EXPECT_TRUE(RemoteNotifications().empty());
    EXPECT_TRUE(LocalNotifications().empty());
}

TEST_F(NotificationTest, TokenAndRegistrationError)
{
    EXPECT_EQ(RemoteNotificationDeviceToken(), nullptr);
    EXPECT_EQ(RemoteNotificationRegistrationError(), "");

    // The zero in the middle shows that the token is stored by length, not as text that ends at
    // the first zero.
    const uint8_t first[] = {0xde, 0xad, 0x00, 0xbe, 0xef};
    StoreRemoteNotificationToken(first, sizeof(first));
    // Replaces the first token instead of adding to it, whether it comes as text or as bytes.
    StoreRemoteNotificationTokenText("second");
    ASSERT_NE(RemoteNotificationDeviceToken(), nullptr);
    EXPECT_EQ(std::string(RemoteNotificationDeviceToken()->begin(), RemoteNotificationDeviceToken()->end()), "second");
    StoreRemoteNotificationToken(first, sizeof(first));
    EXPECT_EQ(*RemoteNotificationDeviceToken(), shell_vector<uint8_t>(first, first + sizeof(first)));

    PlatformError error;
    error.code = 3010;
    error.localizedDescription = "remote notifications are not supported in the simulator";
    StoreRemoteNotificationError(&error);
    EXPECT_EQ(RemoteNotificationRegistrationError(), "remote notifications are not supported in the simulator");
    // Assigning an empty error and passing its address tests a missing description, which falls
    // back to "unknown error", as do empty text and a null error below.
    StoreRemoteNotificationError(&(error = PlatformError()));
    EXPECT_EQ(RemoteNotificationRegistrationError(), "unknown error");
    StoreRemoteNotificationErrorText("no network");
    EXPECT_EQ(RemoteNotificationRegistrationError(), "no network");
    StoreRemoteNotificationErrorText("");
    EXPECT_EQ(RemoteNotificationRegistrationError(), "unknown error");
    StoreRemoteNotificationError(nullptr);
    EXPECT_EQ(RemoteNotificationRegistrationError(), "unknown error");
}

TEST_F(NotificationTest, CalendarTablesFollowTheSystemVersion)
{
    struct Case
    {
        int major, minor;
        size_t count;
    };
    // Version 3.2 knows seven calendars; from 4.0 the tables hold eleven, and 7.0 has the same
    // number.
    for (const Case& c : {Case{3, 2, 7}, Case{4, 0, 11}, Case{7, 0, 11}})
    {
        ShellSetOSVersion(c.major, c.minor);
        BuildCalendarTables();
        const CalendarIdentifierTable& byNumber = CalendarIdentifierByNumber();
        const CalendarNumberTable& byIdentifier = CalendarNumberByIdentifier();
        ASSERT_EQ(byNumber.size(), c.count) << c.major << "." << c.minor;
        ASSERT_EQ(byIdentifier.size(), c.count);
        // The two tables must be exact inverses: looking up an identifier leads back to the number
        // it came from.
        for (const auto& entry : byNumber)
            EXPECT_EQ(byIdentifier.at(entry.second), entry.first);
        // The largest number is one less than the count, for example 6 for seven entries, so newer
        // calendars are added after the older ones.
        EXPECT_EQ(byNumber.rbegin()->first, int(c.count) - 1);
    }
    // The last pass left the 7.0 tables in place, and these checks rely on that.
    EXPECT_EQ(CalendarIdentifierByNumber().at(0), "gregorian");
    EXPECT_EQ(CalendarIdentifierByNumber().at(5), "islamic-civil");
    EXPECT_EQ(CalendarIdentifierByNumber().at(6), "japanese");
    EXPECT_EQ(CalendarNumberByIdentifier().at("iso8601"), 10);
}

TEST_F(NotificationTest, JsonReader)
{
    NotificationValue v = Json(" {\"s\":\"a\\u00e9\\ud83d\\ude00\\n\\\"\",\"n\":-1.5e2,\"t\":true,\"f\":false,"
                               "\"z\":null,\"a\":[],\"o\":{},\"s\":\"last\"} ");
    ASSERT_TRUE(v.IsDictionary());
    // Eight members are written, but "s" appears twice, so seven remain.
    EXPECT_EQ(v.Count(), 7u);
    EXPECT_EQ(v.KeyAt(0), "s"); // arrival order; a repeated key keeps its place and its last value
    EXPECT_EQ(*v.Find("s")->GetString(), "last");
    EXPECT_EQ(v.Find("n")->GetNumber(), -150);
    EXPECT_EQ(v.Find("t")->GetKind(), NotificationValue::kBoolean);
    EXPECT_EQ(v.Find("z")->GetKind(), NotificationValue::kNull);
    EXPECT_EQ(v.Find("a")->GetKind(), NotificationValue::kArray);
    // The escape 00e9 becomes the two bytes c3 a9. The pair d83d and de00 joins into one code
    // point, 1f600, which takes the four bytes f0 9f 98 80.
    EXPECT_EQ(*Json(R"("a\u00e9\ud83d\ude00\n\"")").GetString(), "a\xc3\xa9\xf0\x9f\x98\x80\n\"");

    struct Bad
    {
        const char* text;
        const char* error;
    };
    // Offsets count bytes from zero and point at where reading stopped. In the second row the
    // space after "a" is skipped, so the missing colon is reported at the 1, offset 5. In "01" the
    // zero is already a whole number, so the 1 is left over.
    const Bad bad[] = {
        {"", "unexpected end of text at offset 0"},
        {"{\"a\" 1}", "expected ':' at offset 5"},
        {"[1,]", "unexpected character at offset 3"},
        {"01", "unexpected text after the value at offset 1"},
        {"\"\\ud800\"", "unpaired surrogate at offset 7"},
        {"\"a\nb\"", "control character in string at offset 2"},
        {"tru", "invalid literal at offset 3"},
        {"-", "invalid number at offset 1"},
        {"\"abc", "unterminated string at offset 4"},
    };
    for (const Bad& b : bad)
    {
        // Starts as a number so that the null found afterwards shows that a failed parse clears
        // the value.
        NotificationValue value = NotificationValue::Number(1);
        std::string error;
        EXPECT_FALSE(ParseNotificationJson(b.text, value, error)) << b.text;
        EXPECT_EQ(error, b.error) << b.text;
        EXPECT_EQ(value.GetKind(), NotificationValue::kNull);
    }
    // Deep nesting is refused instead of overflowing the stack.
    std::string deep(100000, '[');
    NotificationValue value;
    std::string error;
    // Every bracket is one byte and one level, so stopping at offset 256 means 256 levels were
    // entered out of the 100000 asked for.
    EXPECT_FALSE(ParseNotificationJson(deep, value, error));
    EXPECT_EQ(error, "nesting too deep at offset 256");
}
} // namespace
