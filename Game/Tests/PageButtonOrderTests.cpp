// The order of a press's analytics event and the page it opens, on the play
// scene: the settings page's Game Center buttons report their event before
// they open the Game Center (the application, as no player is signed in
// here); the legal page's privacy and terms buttons open their page first.
// The analytics log is made unwritable for the press, so each event reports
// an error at the moment it is logged, and the error's listener counts the
// URLs opened by then.
#include "Classes/Rarod/OpenURL.h"
#include "Game/Tests/PlaySceneTestSupport.h"

using namespace playtest;

namespace
{
bool g_Watching = false;
std::vector<size_t> g_OpenedAtEvent;

void CountOpenedAtEvent(int, const char* format, va_list args)
{
    if (g_Watching && FormatStringV(format, args).find("could not be opened") != std::string::npos)
        g_OpenedAtEvent.push_back(OpenedURLs().size());
}

class PageButtonOrderTest : public PlaySceneTest
{
  protected:
    void SetReady(bool ready)
    {
        MonoClass* c = mono_class_from_name(mono_class_get_image(mono_object_get_class(Call("Session"))), "",
                                            "GameCenterManager");
        ASSERT_NE(nullptr, c);
        MonoBoolean value = ready;
        mono_field_static_set_value(mono_class_vtable(mono_domain_get(), c), mono_class_get_field_from_name(c, "ready"),
                                    &value);
    }

    // The opened URLs at each event and after the press.
    std::vector<size_t> Press(const char* page, const char* handler)
    {
        static const bool listening = (AddLogListener(&CountOpenedAtEvent), true);
        (void)listening;
        const std::string log = AnalyticsLogPath();
        AnalyticsSetLogPath(log.substr(0, log.find_last_of('/'))); // a folder: no file opens
        g_OpenedAtEvent.clear();
        g_Watching = true;
        Call("Press", {mono_string_new(mono_domain_get(), page), mono_string_new(mono_domain_get(), handler)},
             "PageButtonProbe");
        g_Watching = false;
        AnalyticsSetLogPath(log);
        std::vector<size_t> counts = g_OpenedAtEvent;
        counts.push_back(OpenedURLs().size());
        return counts;
    }
};
} // namespace

TEST_F(PageButtonOrderTest, TheGameCenterButtonsLogTheirEventBeforeTheGameCenterOpens)
{
    SetReady(false);
    ClearOpenedURLs();
    EXPECT_EQ((std::vector<size_t>{0, 1}), Press("SettingsScreen", "OnAchievementsPressed"));
    EXPECT_EQ((std::vector<size_t>{1, 2}), Press("SettingsScreen", "OnLeaderboardsPressed"));
    EXPECT_EQ((shell_vector<std::string>{"gamecenter:", "gamecenter:"}), OpenedURLs());
    ClearOpenedURLs();
}

TEST_F(PageButtonOrderTest, PrivacyAndTermsOpenTheirPageBeforeTheirEvent)
{
    ClearOpenedURLs();
    EXPECT_EQ((std::vector<size_t>{1, 1}), Press("LegalScreen", "OnPrivacyPressed"));
    EXPECT_EQ((std::vector<size_t>{2, 2}), Press("LegalScreen", "OnTermsPressed"));
    EXPECT_EQ((shell_vector<std::string>{"http://www.torvenic.com/privacy.htm", "http://www.torvenic.com/tc.htm"}),
              OpenedURLs());
    ClearOpenedURLs();
}
