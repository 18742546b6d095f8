using System.Runtime.InteropServices;
using RarodEngine;

// The analytics events the screens log, and the privacy and terms pages
// (opened before their event is logged). Screens call the Call* bridges only.
public class AnalyticsManager : MonoBehaviour
{
    [DllImport("__Internal")] static extern void AnalyticsSettingsScreen_BackButtonPressed();
    [DllImport("__Internal")] static extern void AnalyticsResetScreen_BackButtonPressed();
    [DllImport("__Internal")] static extern void AnalyticsResetScreen_YesButtonPressed();
    [DllImport("__Internal")] static extern void AnalyticsResetScreen_NoButtonPressed();
    [DllImport("__Internal")] static extern void AnalyticsSettingsScreen_PrivacyButtonPressed();
    [DllImport("__Internal")] static extern void AnalyticsSettingsScreen_TermsButtonPressed();
    [DllImport("__Internal")] static extern void AnalyticsGameOverScreen_Shown(int points, int best);
    [DllImport("__Internal")] static extern void AnalyticsGlobalAttr(int bestScore, int timesPlayed);
    [DllImport("__Internal")] static extern void AnalyticsGameOverScreen_BannerShown(int bannerId);
    [DllImport("__Internal")] static extern void AnalyticsGameOverScreen_RefreshPressed();
    [DllImport("__Internal")] static extern void AnalyticsGameOverScreen_BannerPressed(int bannerId);
    [DllImport("__Internal")] static extern void AnalyticsGameOverScreen_HomePressed();
    [DllImport("__Internal")] static extern void AnalyticsGameOverScreen_LeaderBoardPressed();
    [DllImport("__Internal")] static extern void AnalyticsGameOverScreen_AchievementsPressed();
    [DllImport("__Internal")] static extern void AnalyticsGameScreen_Shown();
    [DllImport("__Internal")] static extern void AnalyticsGameScreen_FlickDone(int points);
    [DllImport("__Internal")] static extern void AnalyticsSettingsScreen_SoundButtonPressed();
    [DllImport("__Internal")] static extern void AnalyticsSettingsScreen_MusicButtonPressed();
    [DllImport("__Internal")] static extern void AnalyticsSettingsScreen_LanguageButtonPressed();
    [DllImport("__Internal")] static extern void AnalyticsSettingsScreen_CreditsButtonPressed();
    [DllImport("__Internal")] static extern void AnalyticsGameScreen_GetImagePressed();
    [DllImport("__Internal")] static extern void AnalyticsMainMenu_Shown();
    [DllImport("__Internal")] static extern void AnalyticsMainMenu_PlayPressed();
    [DllImport("__Internal")] static extern void AnalyticsMainMenu_FacebookPressed();
    [DllImport("__Internal")] static extern void AnalyticsMainMenu_SettingsPressed();
    [DllImport("__Internal")] static extern void AnalyticsMainMenu_DownloadPressed();
    [DllImport("__Internal")] static extern void AnalyticsGameScreen_GetImageShown();
    [DllImport("__Internal")] static extern void AnalyticsGameScreen_PausePressed();
    [DllImport("__Internal")] static extern void AnalyticsGameScreen_PhotoPressed();
    [DllImport("__Internal")] static extern void AnalyticsGameScreen_RestartPressed();
    [DllImport("__Internal")] static extern void AnalyticsGameScreen_HomeBtPressed();
    [DllImport("__Internal")] static extern void AnalyticsGameScreen_MuteBtPressed();
    [DllImport("__Internal")] static extern void AnalyticsGameScreen_HelpBtPressed();
    [DllImport("__Internal")] static extern void AnalyticsGameScreen_ResumeBtPressed();
    [DllImport("__Internal")] static extern void AnalyticsSettingsScreen_AboutButtonPressed();
    [DllImport("__Internal")] static extern void AnalyticsSettingsScreen_ResetButtonPressed();
    [DllImport("__Internal")] static extern void AnalyticsSettingsScreen_LeaderbButtonPressed();
    [DllImport("__Internal")] static extern void AnalyticsSettingsScreen_AchievButtonPressed();
    [DllImport("__Internal")] static extern void AnalyticsDownloadScreen_ClosePressed(int screenId);
    [DllImport("__Internal")] static extern void AnalyticsDownloadScreen_AlreadyGotPressed();
    [DllImport("__Internal")] static extern void AnalyticsDownloadScreen_GetBtPressed();
    [DllImport("__Internal")] static extern void AnalyticsDownloadScreen_DeviceBtPressed();
    [DllImport("__Internal")] static extern void AnalyticsDownloadScreen_PrinterBtPressed();
    [DllImport("__Internal")] static extern void AnalyticsDownloadScreen_DldPrintPressed();
    [DllImport("__Internal")] static extern void AnalyticsDownloadScreen_DldOpenPrintPressed();
    [DllImport("__Internal")] static extern void AnalyticsDownloadScreen_ForwardPressed();
    [DllImport("__Internal")] static extern void AnalyticsDownloadScreen_PlayPressed(int screenId);
    [DllImport("__Internal")] static extern void OpenPrivacyPolicy();
    [DllImport("__Internal")] static extern void OpenTermsOfUse();

    public static void CallAnalyticsSettingsScreen_BackButtonPressed()
    {
        AnalyticsSettingsScreen_BackButtonPressed();
    }

    public static void CallAnalyticsResetScreen_BackButtonPressed()
    {
        AnalyticsResetScreen_BackButtonPressed();
    }

    public static void CallAnalyticsResetScreen_YesButtonPressed()
    {
        AnalyticsResetScreen_YesButtonPressed();
    }

    public static void CallAnalyticsResetScreen_NoButtonPressed()
    {
        AnalyticsResetScreen_NoButtonPressed();
    }

    public static void CallAnalyticsSettingsScreen_PrivacyButtonPressed()
    {
        OpenPrivacyPolicy();
        AnalyticsSettingsScreen_PrivacyButtonPressed();
    }

    public static void CallAnalyticsSettingsScreen_TermsButtonPressed()
    {
        OpenTermsOfUse();
        AnalyticsSettingsScreen_TermsButtonPressed();
    }

    public static void CallAnalyticsGameOverScreen_Shown(int points, int best)
    {
        AnalyticsGameOverScreen_Shown(points, best);
    }

    public static void CallAnalyticsGlobalAttr(int bestScore, int timesPlayed)
    {
        AnalyticsGlobalAttr(bestScore, timesPlayed);
    }

    public static void CallAnalyticsGameOverScreen_BannerShown(int bannerId)
    {
        AnalyticsGameOverScreen_BannerShown(bannerId);
    }

    public static void CallAnalyticsGameOverScreen_RefreshPressed()
    {
        AnalyticsGameOverScreen_RefreshPressed();
    }

    public static void CallAnalyticsGameOverScreen_BannerPressed(int bannerId)
    {
        AnalyticsGameOverScreen_BannerPressed(bannerId);
    }

    public static void CallAnalyticsGameOverScreen_HomePressed()
    {
        AnalyticsGameOverScreen_HomePressed();
    }

    public static void CallAnalyticsGameOverScreen_LeaderBoardPressed()
    {
        AnalyticsGameOverScreen_LeaderBoardPressed();
    }

    public static void CallAnalyticsGameOverScreen_AchievementsPressed()
    {
        AnalyticsGameOverScreen_AchievementsPressed();
    }

    public static void CallAnalyticsGameScreen_Shown()
    {
        AnalyticsGameScreen_Shown();
    }

    public static void CallAnalyticsGameScreen_FlickDone(int points)
    {
        AnalyticsGameScreen_FlickDone(points);
    }

    public static void CallAnalyticsSettingsScreen_SoundButtonPressed()
    {
        AnalyticsSettingsScreen_SoundButtonPressed();
    }

    public static void CallAnalyticsSettingsScreen_MusicButtonPressed()
    {
        AnalyticsSettingsScreen_MusicButtonPressed();
    }

    public static void CallAnalyticsSettingsScreen_LanguageButtonPressed()
    {
        AnalyticsSettingsScreen_LanguageButtonPressed();
    }

    public static void CallAnalyticsSettingsScreen_CreditsButtonPressed()
    {
        AnalyticsSettingsScreen_CreditsButtonPressed();
    }

    public static void CallAnalyticsGameScreen_GetImagePressed()
    {
        AnalyticsGameScreen_GetImagePressed();
    }

    public static void CallAnalyticsMainMenu_Shown()
    {
        AnalyticsMainMenu_Shown();
    }

    public static void CallAnalyticsMainMenu_PlayPressed()
    {
        AnalyticsMainMenu_PlayPressed();
    }

    public static void CallAnalyticsMainMenu_FacebookPressed()
    {
        AnalyticsMainMenu_FacebookPressed();
    }

    public static void CallAnalyticsMainMenu_SettingsPressed()
    {
        AnalyticsMainMenu_SettingsPressed();
    }

    public static void CallAnalyticsMainMenu_DownloadPressed()
    {
        AnalyticsMainMenu_DownloadPressed();
    }

    public static void CallAnalyticsGameScreen_GetImageShown()
    {
        AnalyticsGameScreen_GetImageShown();
    }

    public static void CallAnalyticsGameScreen_PausePressed()
    {
        AnalyticsGameScreen_PausePressed();
    }

    public static void CallAnalyticsGameScreen_PhotoPressed()
    {
        AnalyticsGameScreen_PhotoPressed();
    }

    public static void CallAnalyticsGameScreen_RestartPressed()
    {
        AnalyticsGameScreen_RestartPressed();
    }

    public static void CallAnalyticsGameScreen_HomeBtPressed()
    {
        AnalyticsGameScreen_HomeBtPressed();
    }

    public static void CallAnalyticsGameScreen_MuteBtPressed()
    {
        AnalyticsGameScreen_MuteBtPressed();
    }

    public static void CallAnalyticsGameScreen_HelpBtPressed()
    {
        AnalyticsGameScreen_HelpBtPressed();
    }

    public static void CallAnalyticsGameScreen_ResumeBtPressed()
    {
        AnalyticsGameScreen_ResumeBtPressed();
    }

    public static void CallAnalyticsSettingsScreen_AboutButtonPressed()
    {
        AnalyticsSettingsScreen_AboutButtonPressed();
    }

    public static void CallAnalyticsSettingsScreen_ResetButtonPressed()
    {
        AnalyticsSettingsScreen_ResetButtonPressed();
    }

    public static void CallAnalyticsSettingsScreen_LeaderbButtonPressed()
    {
        AnalyticsSettingsScreen_LeaderbButtonPressed();
    }

    public static void CallAnalyticsSettingsScreen_AchievButtonPressed()
    {
        AnalyticsSettingsScreen_AchievButtonPressed();
    }

    public static void CallAnalyticsDownloadScreen_ClosePressed(int screenId)
    {
        AnalyticsDownloadScreen_ClosePressed(screenId);
    }

    public static void CallAnalyticsDownloadScreen_AlreadyGotPressed()
    {
        AnalyticsDownloadScreen_AlreadyGotPressed();
    }

    public static void CallAnalyticsDownloadScreen_GetBtPressed()
    {
        AnalyticsDownloadScreen_GetBtPressed();
    }

    public static void CallAnalyticsDownloadScreen_DeviceBtPressed()
    {
        AnalyticsDownloadScreen_DeviceBtPressed();
    }

    public static void CallAnalyticsDownloadScreen_PrinterBtPressed()
    {
        AnalyticsDownloadScreen_PrinterBtPressed();
    }

    public static void CallAnalyticsDownloadScreen_DldPrintPressed()
    {
        AnalyticsDownloadScreen_DldPrintPressed();
    }

    public static void CallAnalyticsDownloadScreen_DldOpenPrintPressed()
    {
        AnalyticsDownloadScreen_DldOpenPrintPressed();
    }

    public static void CallAnalyticsDownloadScreen_ForwardPressed()
    {
        AnalyticsDownloadScreen_ForwardPressed();
    }

    public static void CallAnalyticsDownloadScreen_PlayPressed(int screenId)
    {
        AnalyticsDownloadScreen_PlayPressed(screenId);
    }
}
