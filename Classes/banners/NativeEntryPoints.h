#pragma once
// The native functions the game's scripts call by name ("__Internal"): the
// 13 banner functions over the banner bridge and the 47 analytics events
// (the 14 device and page functions are in DeviceServices.h). Main thread.
// A returned text is a fresh heap copy the caller frees; navigation answers
// are -1 for yes and 0 for no.
#include "Classes/banners/DeviceServices.h"

// A heap copy (malloc) of the text with its terminator; null for null.
char* CopyCStringForScripts(const char* text);

// Fills the script runtime's entry-point table with these 74 functions.
void RegisterMakerNativeEntryPoints();

// The game-over screens the scripts reported in this process, and the
// points and best of the last one (for the run's summary).
struct GameOverReport
{
    int count = 0;
    int points = 0;
    int best = 0;
};
GameOverReport LastGameOverReport();

SCRIPT_ENTRY_POINT void BannerSystemInitialize();
SCRIPT_ENTRY_POINT char* BannerSystemGetCurrentImagePath();
SCRIPT_ENTRY_POINT int BannerSystemCanShowNextBanner();
SCRIPT_ENTRY_POINT int BannerSystemCanShowPrevBanner();
SCRIPT_ENTRY_POINT int BannerSystemGoToPrevBanner();
SCRIPT_ENTRY_POINT int BannerSystemGoToNextBanner();
SCRIPT_ENTRY_POINT int BannerSystemGetCurrentBannerId();
SCRIPT_ENTRY_POINT void BannerSystemBannerClicked();
SCRIPT_ENTRY_POINT void BannerSystemGetInterstitialBanner();
SCRIPT_ENTRY_POINT char* BannerSystemGetInterstitialsBannerImagePath();
SCRIPT_ENTRY_POINT char* BannerSystemGetInterstitialsBannerString();
SCRIPT_ENTRY_POINT int BannerSystemGetCurrentInterstitialsBannerId();
SCRIPT_ENTRY_POINT void BannerSystemInterstitialsBannerClicked();

SCRIPT_ENTRY_POINT void AnalyticsMainMenu_Shown();
SCRIPT_ENTRY_POINT void AnalyticsMainMenu_PlayPressed();
SCRIPT_ENTRY_POINT void AnalyticsMainMenu_FacebookPressed();
SCRIPT_ENTRY_POINT void AnalyticsMainMenu_SettingsPressed();
SCRIPT_ENTRY_POINT void AnalyticsMainMenu_DownloadPressed();
SCRIPT_ENTRY_POINT void AnalyticsGameScreen_Shown();
SCRIPT_ENTRY_POINT void AnalyticsGameScreen_GetImageShown();
SCRIPT_ENTRY_POINT void AnalyticsGameScreen_GetImagePressed();
SCRIPT_ENTRY_POINT void AnalyticsGameScreen_FlickDone(int points);
SCRIPT_ENTRY_POINT void AnalyticsGameScreen_PausePressed();
SCRIPT_ENTRY_POINT void AnalyticsGameScreen_PhotoPressed();
SCRIPT_ENTRY_POINT void AnalyticsGameScreen_RestartPressed();
SCRIPT_ENTRY_POINT void AnalyticsGameScreen_HomeBtPressed();
SCRIPT_ENTRY_POINT void AnalyticsGameScreen_MuteBtPressed();
SCRIPT_ENTRY_POINT void AnalyticsGameScreen_HelpBtPressed();
SCRIPT_ENTRY_POINT void AnalyticsGameScreen_ResumeBtPressed();
SCRIPT_ENTRY_POINT void AnalyticsGameOverScreen_Shown(int points, int best);
SCRIPT_ENTRY_POINT void AnalyticsGlobalAttr(int bestScore, int timesPlayed);
SCRIPT_ENTRY_POINT void AnalyticsGameOverScreen_RefreshPressed();
SCRIPT_ENTRY_POINT void AnalyticsGameOverScreen_LeaderBoardPressed();
SCRIPT_ENTRY_POINT void AnalyticsGameOverScreen_AchievementsPressed();
SCRIPT_ENTRY_POINT void AnalyticsGameOverScreen_HomePressed();
SCRIPT_ENTRY_POINT void AnalyticsGameOverScreen_BannerShown(int bannerId);
SCRIPT_ENTRY_POINT void AnalyticsGameOverScreen_BannerPressed(int bannerId);
SCRIPT_ENTRY_POINT void AnalyticsSettingsScreen_SoundButtonPressed();
SCRIPT_ENTRY_POINT void AnalyticsSettingsScreen_MusicButtonPressed();
SCRIPT_ENTRY_POINT void AnalyticsSettingsScreen_LanguageButtonPressed();
SCRIPT_ENTRY_POINT void AnalyticsSettingsScreen_PrivacyButtonPressed();
SCRIPT_ENTRY_POINT void AnalyticsSettingsScreen_TermsButtonPressed();
SCRIPT_ENTRY_POINT void AnalyticsSettingsScreen_CreditsButtonPressed();
SCRIPT_ENTRY_POINT void AnalyticsSettingsScreen_AboutButtonPressed();
SCRIPT_ENTRY_POINT void AnalyticsSettingsScreen_ResetButtonPressed();
SCRIPT_ENTRY_POINT void AnalyticsSettingsScreen_LeaderbButtonPressed();
SCRIPT_ENTRY_POINT void AnalyticsSettingsScreen_AchievButtonPressed();
SCRIPT_ENTRY_POINT void AnalyticsSettingsScreen_BackButtonPressed();
SCRIPT_ENTRY_POINT void AnalyticsResetScreen_BackButtonPressed();
SCRIPT_ENTRY_POINT void AnalyticsResetScreen_YesButtonPressed();
SCRIPT_ENTRY_POINT void AnalyticsResetScreen_NoButtonPressed();
SCRIPT_ENTRY_POINT void AnalyticsDownloadScreen_ClosePressed(int screenId);
SCRIPT_ENTRY_POINT void AnalyticsDownloadScreen_AlreadyGotPressed();
SCRIPT_ENTRY_POINT void AnalyticsDownloadScreen_GetBtPressed();
SCRIPT_ENTRY_POINT void AnalyticsDownloadScreen_DeviceBtPressed();
SCRIPT_ENTRY_POINT void AnalyticsDownloadScreen_PrinterBtPressed();
SCRIPT_ENTRY_POINT void AnalyticsDownloadScreen_DldPrintPressed();
SCRIPT_ENTRY_POINT void AnalyticsDownloadScreen_DldOpenPrintPressed();
SCRIPT_ENTRY_POINT void AnalyticsDownloadScreen_ForwardPressed();
SCRIPT_ENTRY_POINT void AnalyticsDownloadScreen_PlayPressed(int screenId);
