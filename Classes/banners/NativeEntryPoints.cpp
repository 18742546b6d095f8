/*
 * Gives the game's scripts plain C functions for the promotional banner, the interstitials and the
 * analytics events, and registers them by name with the script runtime. The banner calls reach
 * their state through RarodBannerSystem::existing(), so BannerSystemInitialize belongs before
 * them; without a bridge they return null or 0, or open nothing. An interstitial is first chosen
 * by BannerSystemGetInterstitialBanner, then described and clicked through the other interstitial
 * calls. The analytics calls need no bridge, and the game over report also leaves its scores
 * behind for native code to read.
 */
#include "Classes/banners/NativeEntryPoints.h"
#include <cstdlib>
#include <cstring>
#include "Classes/RarodAppController.h"
#include "Classes/banners/BannerSettings.h"
#include "Classes/banners/RarodBannerSystem.h"
#include "Platform/Analytics.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Event parameters are passed as texts, so numbers go through here first.
std::string Decimal(int value)
{
    return FormatToString("%d", value);
}

// Null when there is no bridge as well as when the bridge has no system, so callers need one check
// only.
BannerSystem* Promotional()
{
    RarodBannerSystem* bridge = RarodBannerSystem::existing();
    return bridge != nullptr ? bridge->bannerSystem() : nullptr;
}

// Null until an interstitial has been set on the bridge, and again after a choice that found none.
InterstitialBanner* CurrentInterstitial()
{
    RarodBannerSystem* bridge = RarodBannerSystem::existing();
    return bridge != nullptr ? bridge->currentInterstitialBanner() : nullptr;
}

// Yes is -1, not 1, so a caller has to compare with 0.
int NavigationAnswer(bool yes)
{
    return yes ? -1 : 0;
}

// Hands a link to the bridge's opener; nothing without a bridge or a link.
void OpenLink(const std::optional<std::string>* link)
{
    RarodBannerSystem* bridge = RarodBannerSystem::existing();
    // Two things can be absent: the pointer, when no banner is there, and the text inside, when
    // the banner has no link.
    if (bridge != nullptr && link != nullptr && link->has_value())
        bridge->openInternalLink(**link);
}
} // namespace

// The copy is made with malloc and belongs to the caller, who releases it with free. A pointer
// into a std::string of the entry points below would not outlive their return. Null gives null,
// and so does a failed allocation.
char* CopyCStringForScripts(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = std::strlen(text);
    // The extra byte is for the terminator, which the memcpy takes along.
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy != nullptr)
        std::memcpy(copy, text, length + 1);
    return copy;
}

SCRIPT_ENTRY_POINT void BannerSystemInitialize()
{
    ShellLog("Initializing banner system\n");
    // The returned instance is not needed here; the call is made so that existing() finds a bridge
    // afterwards.
    RarodBannerSystem::sharedInstance();
}

SCRIPT_ENTRY_POINT char* BannerSystemGetCurrentImagePath()
{
    ShellLog("BannerSystemGetCurrentImagePath()\n");
    BannerSystem* system = Promotional();
    Banner* banner = system != nullptr ? system->getCurrentBanner() : nullptr;
    // An empty path can also come from a real banner, so the lines below test the banner pointer,
    // not the path, to decide between a text and null.
    const std::string path = banner != nullptr ? banner->getImagePath() : std::string();
    ShellLog("ImagePath for banner: %s\n", banner != nullptr ? path.c_str() : "(null)");
    return banner != nullptr ? CopyCStringForScripts(path.c_str()) : nullptr;
}

SCRIPT_ENTRY_POINT int BannerSystemCanShowNextBanner()
{
    BannerSystem* system = Promotional();
    // Without a system the answer is no, the same as at the end of the list.
    const int answer = NavigationAnswer(system != nullptr && system->canShowNextBanner());
    ShellLog("BannerSystemCanShowNextBanner %d\n", answer);
    return answer;
}

SCRIPT_ENTRY_POINT int BannerSystemCanShowPrevBanner()
{
    BannerSystem* system = Promotional();
    const int answer = NavigationAnswer(system != nullptr && system->canShowPrevBanner());
    ShellLog("BannerSystemCanShowPrevBanner %d\n", answer);
    return answer;
}

// Passes on the answer of gotoPrevBanner, so one call both moves and reports; asking
// BannerSystemCanShowPrevBanner first is not required.
SCRIPT_ENTRY_POINT int BannerSystemGoToPrevBanner()
{
    BannerSystem* system = Promotional();
    return NavigationAnswer(system != nullptr && system->gotoPrevBanner());
}

SCRIPT_ENTRY_POINT int BannerSystemGoToNextBanner()
{
    BannerSystem* system = Promotional();
    // The null test comes first, so the move is attempted only when there is a system.
    return NavigationAnswer(system != nullptr && system->gotoNextBanner());
}

SCRIPT_ENTRY_POINT int BannerSystemGetCurrentBannerId()
{
    BannerSystem* system = Promotional();
    Banner* banner = system != nullptr ? system->currentBanner() : nullptr;
    // 0 means no banner, so a banner whose identifier is 0 looks the same to the script.
    return banner != nullptr ? banner->identifier : 0;
}

SCRIPT_ENTRY_POINT void BannerSystemBannerClicked()
{
    BannerSystem* system = Promotional();
    Banner* banner = system != nullptr ? system->currentBanner() : nullptr;
    // Wrapped in an optional so that its address has the same type as that of a banner's url. An
    // identifier of 123 gives "lk:app:123".
    const std::optional<std::string> fallback = "lk:app:" + BannerSystemSettings().fallbackStoreIdentifier;
    // The fallback stands in for a missing banner, not for a missing link: a banner without a url
    // opens nothing.
    OpenLink(banner != nullptr ? &banner->url : &fallback);
    ShellLog("BannerSystemBannerClicked\n");
}

SCRIPT_ENTRY_POINT void BannerSystemGetInterstitialBanner()
{
    RarodBannerSystem* bridge = RarodBannerSystem::existing();
    if (bridge == nullptr)
        return;
    // Each call counts as one replay in the interstitial system, so the script should call it once
    // per replay; an extra call shifts the later replay locations.
    WLRef<InterstitialBanner> banner = bridge->interstitialBannerSystem()->getBannerToShowOnReplay();
    // Set even when the choice is null, so that the previous interstitial is no longer described
    // or clicked.
    bridge->setCurrentInterstitialBanner(banner.get());
}

SCRIPT_ENTRY_POINT char* BannerSystemGetInterstitialsBannerImagePath()
{
    InterstitialBanner* current = CurrentInterstitial();
    if (current == nullptr)
        return nullptr;
    // Null when the interstitial wraps no banner. Otherwise it points into the interstitial, and
    // the script gets its own copy.
    const std::string* path = current->imagePath();
    ShellLog("ImagePath for banner: %s\n", path != nullptr ? path->c_str() : "(null)");
    return path != nullptr ? CopyCStringForScripts(path->c_str()) : nullptr;
}

SCRIPT_ENTRY_POINT char* BannerSystemGetInterstitialsBannerString()
{
    InterstitialBanner* current = CurrentInterstitial();
    if (current == nullptr)
        return nullptr;
    // The caption comes from the wrapped banner's getString() and may be null even when there is a
    // banner; the script then gets null, not an empty text.
    const std::string* caption = current->caption();
    ShellLog("String for banner: %s\n", caption != nullptr ? caption->c_str() : "(null)");
    return caption != nullptr ? CopyCStringForScripts(caption->c_str()) : nullptr;
}

SCRIPT_ENTRY_POINT int BannerSystemGetCurrentInterstitialsBannerId()
{
    InterstitialBanner* current = CurrentInterstitial();
    // 0 covers both no current interstitial and one that wraps no banner.
    return current != nullptr ? current->identifier() : 0;
}

SCRIPT_ENTRY_POINT void BannerSystemInterstitialsBannerClicked()
{
    // Unlike the promotional click there is no fallback address: without a current interstitial,
    // or without a link in it, nothing opens.
    if (InterstitialBanner* current = CurrentInterstitial())
        OpenLink(current->url());
    ShellLog("BannerSystemInterstitialsBannerClicked\n");
}

// ---------------------------------------------------------------------------
// The analytics events: one event each, numbers written with "%d".

SCRIPT_ENTRY_POINT void AnalyticsMainMenu_Shown()
{
    // The version sent here is a fixed "1", apart from the one in AnalyticsGlobalAttr.
    AnalyticsLogEvent("MMENU_SCREEN_SHOWN", {{"version", Decimal(1)}});
}

SCRIPT_ENTRY_POINT void AnalyticsMainMenu_PlayPressed()
{
    AnalyticsLogEvent("MMENU_PLAYBT_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsMainMenu_FacebookPressed()
{
    AnalyticsLogEvent("MMENU_FACEBOOK_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsMainMenu_SettingsPressed()
{
    AnalyticsLogEvent("MMENU_SETTINGS_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsMainMenu_DownloadPressed()
{
    AnalyticsLogEvent("MMENU_DOWNLOAD_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsGameScreen_Shown()
{
    // Events of the game screen start with PHOTOSCR_, which differs from the function names;
    // search the reports by the event text.
    AnalyticsLogEvent("PHOTOSCR_SCREEN_SHOWN");
}

SCRIPT_ENTRY_POINT void AnalyticsGameScreen_GetImageShown()
{
    AnalyticsLogEvent("PHOTOSCR_GETIMAGE_SHOWN");
}

SCRIPT_ENTRY_POINT void AnalyticsGameScreen_GetImagePressed()
{
    AnalyticsLogEvent("PHOTOSCR_GETIMAGE_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsGameScreen_FlickDone(int value)
{
    // The script's value is sent unchanged as the points of this flick.
    AnalyticsLogEvent("PHOTOSCR_FLICK_DONE", {{"points", Decimal(value)}});
}

SCRIPT_ENTRY_POINT void AnalyticsGameScreen_PausePressed()
{
    AnalyticsLogEvent("PHOTOSCR_PAUSEBT_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsGameScreen_PhotoPressed()
{
    AnalyticsLogEvent("PHOTOSCR_PHOTOBT_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsGameScreen_RestartPressed()
{
    AnalyticsLogEvent("PHOTOSCR_RESTARTBT_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsGameScreen_HomeBtPressed()
{
    AnalyticsLogEvent("PHOTOSCR_HOMEBT_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsGameScreen_MuteBtPressed()
{
    AnalyticsLogEvent("PHOTOSCR_MUTEBT_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsGameScreen_HelpBtPressed()
{
    AnalyticsLogEvent("PHOTOSCR_HELPBT_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsGameScreen_ResumeBtPressed()
{
    AnalyticsLogEvent("PHOTOSCR_RESUMEBT_PRESSED");
}

namespace
{
// Holds only the latest report; count tells a reader that a new one came in even when the scores
// are the same as before.
GameOverReport g_LastGameOver;
} // namespace

GameOverReport LastGameOverReport()
{
    // Returned by value, so a later report does not change what the caller holds.
    return g_LastGameOver;
}

SCRIPT_ENTRY_POINT void AnalyticsGameOverScreen_Shown(int points, int best)
{
    // The report is updated before the event is logged, and does not depend on what the analytics
    // do with it.
    g_LastGameOver.count += 1;
    g_LastGameOver.points = points;
    g_LastGameOver.best = best;
    AnalyticsLogEvent("LEVELWONSCR_SCREEN_SHOWN", {{"points", Decimal(points)}, {"best", Decimal(best)}});
}

SCRIPT_ENTRY_POINT void AnalyticsGlobalAttr(int bestScore, int timesPlayed)
{
    // "%f" writes six decimals, so this version is sent as "2.000000", not as "2" like the whole
    // numbers beside it.
    AnalyticsLogEvent("GLOBAL_ATTR", {{"version", FormatToString("%f", 2.0)}, {"best_score", Decimal(bestScore)}, {"times_played", Decimal(timesPlayed)}});
}

SCRIPT_ENTRY_POINT void AnalyticsGameOverScreen_RefreshPressed()
{
    // Game over events use the prefix LEVELWONSCR_, whatever the score was.
    AnalyticsLogEvent("LEVELWONSCR_REFRESH_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsGameOverScreen_LeaderBoardPressed()
{
    AnalyticsLogEvent("LEVELWONSCR_LEADERBOARD_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsGameOverScreen_AchievementsPressed()
{
    AnalyticsLogEvent("LEVELWONSCR_ACHIEVEMENTS_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsGameOverScreen_HomePressed()
{
    AnalyticsLogEvent("LEVELWONSCR_HOME_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsGameOverScreen_BannerShown(int value)
{
    // The identifier comes from the script and is not checked against the current banner.
    AnalyticsLogEvent("LEVELWONSCR_BANNER_SHOWN", {{"banner_id", Decimal(value)}});
}

SCRIPT_ENTRY_POINT void AnalyticsGameOverScreen_BannerPressed(int value)
{
    AnalyticsLogEvent("LEVELWONSCR_BANNER_PRESSED", {{"banner_id", Decimal(value)}});
}

SCRIPT_ENTRY_POINT void AnalyticsSettingsScreen_SoundButtonPressed()
{
    // The settings events tell only that a button was pressed; the new state of the setting is not
    // sent.
    AnalyticsLogEvent("SETSCR_SOUNDBT_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsSettingsScreen_MusicButtonPressed()
{
    AnalyticsLogEvent("SETSCR_MUSICBT_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsSettingsScreen_LanguageButtonPressed()
{
    AnalyticsLogEvent("SETSCR_LANGBT_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsSettingsScreen_PrivacyButtonPressed()
{
    AnalyticsLogEvent("SETSCR_PRIVACYBT_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsSettingsScreen_TermsButtonPressed()
{
    AnalyticsLogEvent("SETSCR_TERMSBT_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsSettingsScreen_CreditsButtonPressed()
{
    AnalyticsLogEvent("SETSCR_CREDITSBT_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsSettingsScreen_AboutButtonPressed()
{
    AnalyticsLogEvent("SETSCR_ABOUTBT_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsSettingsScreen_ResetButtonPressed()
{
    // Reports the button that belongs to the settings screen; the answers given on the reset
    // screen have their own events below.
    AnalyticsLogEvent("SETSCR_RESETBT_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsSettingsScreen_LeaderbButtonPressed()
{
    AnalyticsLogEvent("SETSCR_LEADERBOARDBT_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsSettingsScreen_AchievButtonPressed()
{
    AnalyticsLogEvent("SETSCR_ACHIEVMENTS_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsSettingsScreen_BackButtonPressed()
{
    AnalyticsLogEvent("SETSCR_BACKBT_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsResetScreen_BackButtonPressed()
{
    AnalyticsLogEvent("RESETSCR_BACKBT_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsResetScreen_YesButtonPressed()
{
    // Only logs the answer; nothing is reset here.
    AnalyticsLogEvent("RESETSCR_YES_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsResetScreen_NoButtonPressed()
{
    AnalyticsLogEvent("RESETSCR_NO_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsDownloadScreen_ClosePressed(int value)
{
    // screen_id is the number the script passes, which lets one event serve several screens.
    AnalyticsLogEvent("DOWNLOADSCR_CLOSEBT_PRESSED", {{"screen_id", Decimal(value)}});
}

SCRIPT_ENTRY_POINT void AnalyticsDownloadScreen_AlreadyGotPressed()
{
    AnalyticsLogEvent("DOWNLOADSCR_ALREADYGOTBT_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsDownloadScreen_GetBtPressed()
{
    AnalyticsLogEvent("DOWNLOADSCR_GETBT_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsDownloadScreen_DeviceBtPressed()
{
    AnalyticsLogEvent("DOWNLOADSCR_DEVICEBT_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsDownloadScreen_PrinterBtPressed()
{
    AnalyticsLogEvent("DOWNLOADSCR_PRINTERBT_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsDownloadScreen_DldPrintPressed()
{
    AnalyticsLogEvent("DOWNLOADSCR_DLDPRINTBT_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsDownloadScreen_DldOpenPrintPressed()
{
    AnalyticsLogEvent("DOWNLOADSCR_DLDOPENPRINTBT_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsDownloadScreen_ForwardPressed()
{
    AnalyticsLogEvent("DOWNLOADSCR_FORWARDBT_PRESSED");
}

SCRIPT_ENTRY_POINT void AnalyticsDownloadScreen_PlayPressed(int value)
{
    // Carries screen_id like the close event, so the two can be compared screen by screen.
    AnalyticsLogEvent("DOWNLOADSCR_PLAYBT_PRESSED", {{"screen_id", Decimal(value)}});
}

// Fills the runtime's table with the functions above and the remaining script calls. A new entry
// point needs a row here and a matching name in that table, or it is reported below.
void RegisterMakerNativeEntryPoints()
{
// The name is made from the function itself, so the two cannot drift apart, but renaming a
// function also changes the name scripts must use. The cast drops the signature, so the compiler
// cannot check that the script's declaration has the same parameters and result.
#define ENTRY(function) {#function, reinterpret_cast<NativeEntryPoint>(&function)}
    // Static, so the rows are built once and stay in place for the life of the process.
    static const NativeEntryPointRow kRows[] = {
        ENTRY(AnalyticsMainMenu_Shown),
        ENTRY(AnalyticsMainMenu_PlayPressed),
        ENTRY(AnalyticsMainMenu_FacebookPressed),
        ENTRY(AnalyticsMainMenu_SettingsPressed),
        ENTRY(AnalyticsMainMenu_DownloadPressed),
        ENTRY(AnalyticsGameScreen_Shown),
        ENTRY(AnalyticsGameScreen_GetImageShown),
        ENTRY(AnalyticsGameScreen_GetImagePressed),
        ENTRY(AnalyticsGameScreen_FlickDone),
        ENTRY(AnalyticsGameScreen_PausePressed),
        ENTRY(AnalyticsGameScreen_PhotoPressed),
        ENTRY(AnalyticsGameScreen_RestartPressed),
        ENTRY(AnalyticsGameScreen_HomeBtPressed),
        ENTRY(AnalyticsGameScreen_MuteBtPressed),
        ENTRY(AnalyticsGameScreen_HelpBtPressed),
        ENTRY(AnalyticsGameScreen_ResumeBtPressed),
        ENTRY(AnalyticsGameOverScreen_Shown),
        ENTRY(AnalyticsGlobalAttr),
        ENTRY(AnalyticsGameOverScreen_RefreshPressed),
        ENTRY(AnalyticsGameOverScreen_LeaderBoardPressed),
        ENTRY(AnalyticsGameOverScreen_AchievementsPressed),
        ENTRY(AnalyticsGameOverScreen_HomePressed),
        ENTRY(AnalyticsGameOverScreen_BannerShown),
        ENTRY(AnalyticsGameOverScreen_BannerPressed),
        ENTRY(AnalyticsSettingsScreen_SoundButtonPressed),
        ENTRY(AnalyticsSettingsScreen_MusicButtonPressed),
        ENTRY(AnalyticsSettingsScreen_LanguageButtonPressed),
        ENTRY(AnalyticsSettingsScreen_PrivacyButtonPressed),
        ENTRY(AnalyticsSettingsScreen_TermsButtonPressed),
        ENTRY(AnalyticsSettingsScreen_CreditsButtonPressed),
        ENTRY(AnalyticsSettingsScreen_AboutButtonPressed),
        ENTRY(AnalyticsSettingsScreen_ResetButtonPressed),
        ENTRY(AnalyticsSettingsScreen_LeaderbButtonPressed),
        ENTRY(AnalyticsSettingsScreen_AchievButtonPressed),
        ENTRY(AnalyticsSettingsScreen_BackButtonPressed),
        ENTRY(AnalyticsResetScreen_BackButtonPressed),
        ENTRY(AnalyticsResetScreen_YesButtonPressed),
        ENTRY(AnalyticsResetScreen_NoButtonPressed),
        ENTRY(AnalyticsDownloadScreen_ClosePressed),
        ENTRY(AnalyticsDownloadScreen_AlreadyGotPressed),
        ENTRY(AnalyticsDownloadScreen_GetBtPressed),
        ENTRY(AnalyticsDownloadScreen_DeviceBtPressed),
        ENTRY(AnalyticsDownloadScreen_PrinterBtPressed),
        ENTRY(AnalyticsDownloadScreen_DldPrintPressed),
        ENTRY(AnalyticsDownloadScreen_DldOpenPrintPressed),
        ENTRY(AnalyticsDownloadScreen_ForwardPressed),
        ENTRY(AnalyticsDownloadScreen_PlayPressed),
        ENTRY(BannerSystemInitialize),
        ENTRY(BannerSystemGetCurrentImagePath),
        ENTRY(BannerSystemCanShowNextBanner),
        ENTRY(BannerSystemCanShowPrevBanner),
        ENTRY(BannerSystemGoToPrevBanner),
        ENTRY(BannerSystemGoToNextBanner),
        ENTRY(BannerSystemGetCurrentBannerId),
        ENTRY(BannerSystemGetInterstitialBanner),
        ENTRY(BannerSystemGetInterstitialsBannerImagePath),
        ENTRY(BannerSystemGetInterstitialsBannerString),
        ENTRY(BannerSystemGetCurrentInterstitialsBannerId),
        ENTRY(BannerSystemInterstitialsBannerClicked),
        ENTRY(BannerSystemBannerClicked),
        ENTRY(ShareFacebook),
        ENTRY(DisableAutoLockScreen),
        ENTRY(EnableAutoLockScreen),
        ENTRY(OpenBrowserWithImageTarget),
        ENTRY(SaveImageTargetInGallery),
        ENTRY(SaveScreenshotToCameraRoll),
        ENTRY(ChangeLanguage),
        ENTRY(IsCameraAvailable),
        ENTRY(ShowAchievements),
        ENTRY(ShowLeaderboard),
        ENTRY(OpenGameCenter),
        ENTRY(CheckInternet),
        ENTRY(OpenPrivacyPolicy),
        ENTRY(OpenTermsOfUse),
    };
#undef ENTRY
    // A name that is refused is reported and the loop goes on, so one bad row does not keep the
    // others from being registered.
    for (const NativeEntryPointRow& row : kRows)
        if (!SetNativeEntryPoint(row.name, row.function))
            ErrorStringMsg("The script entry point '%s' is not in the table", row.name);
}
