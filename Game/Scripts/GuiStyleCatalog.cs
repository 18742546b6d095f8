using RarodEngine;

// Fills the screens' static style fields from the skins in two groups, menu
// screens and game screens, and empties them again. The style names are the
// skins' custom styles; the data tool authors the skins from these tables.
public class GuiStyleCatalog : MonoBehaviour
{
    // In the order the menu group is filled.
    public static readonly string[] MenuStyleNames = {
        "MenuPlay", "MenuSettings", "MenuShare", "MenuDownload",
        "PopupCaption", "PopupMessage",
        "SettingsBack", "SettingsMusicOn", "SettingsMusicOff", "SettingsSoundOn", "SettingsSoundOff",
        "SettingsCaptionButton", "SettingsLeaderboards", "SettingsAchievements",
        "LegalCaptionButton", "LegalBack", "LegalTitle", "LegalBody",
        "ResetAnswerButton", "ResetBack", "ResetTitle", "ResetMessage",
    };

    // In the order the game group is filled; the timed sequence's three last.
    public static readonly string[] GameStyleNames = {
        "GameOverInterstitialClose", "GameOverInterstitialAction", "GameOverResultsText", "GameOverRefresh",
        "GameOverLeaderboard", "GameOverAchievements", "GameOverHome", "GameOverTransparent",
        "GameOverCell", "GameOverCellPlayed", "GameOverCellCurrent",
        "ResultsSlotNumber",
        "HudRestart", "HudPause", "HudResume", "HudHelp", "HudSoundOn", "HudSoundOff", "HudHome", "HudPhoto",
        "HudSlot", "HudSlotPlayed", "HudSlotCurrent",
        "PopupCaption", "PopupMessage",
        "ScoreNumber",
        "GetImageTitle", "GetImagePlayButton", "GetImageCaptionButton",
        "MarkerClose",
        "ScanHint", "ScanGetImage", "ScanPause", "ScanResume", "ScanHelp", "ScanSoundOn", "ScanSoundOff", "ScanHome",
        "MarkerLabel",
        "PageIconButton", "PageChoiceButton", "PageSaveButton", "PageText", "PageButtonLabel", "PageClose",
        "PageSmallText", "PagePlayButton",
        "SequenceNext", "SequenceHighlight", "SequencePlay",
    };

    static GUIStyle MenuStyle(int index)
    {
        return FontLoader.GetMenuSkin().GetStyleByName(MenuStyleNames[index]);
    }

    static GUIStyle GameStyle(int index)
    {
        return FontLoader.GetGameSkin().GetStyleByName(GameStyleNames[index]);
    }

    public static void LoadMenuStyles()
    {
        Debug.WriteMessage("GuiStyleCatalog: loading the menu styles");
        int i = 0;
        MainMenuScreen.playStyle = MenuStyle(i++);
        MainMenuScreen.settingsStyle = MenuStyle(i++);
        MainMenuScreen.shareStyle = MenuStyle(i++);
        MainMenuScreen.downloadStyle = MenuStyle(i++);
        InfoPopup.captionStyle = MenuStyle(i++);
        InfoPopup.messageStyle = MenuStyle(i++);
        SettingsScreen.backButtonStyle = MenuStyle(i++);
        SettingsScreen.musicOnStyle = MenuStyle(i++);
        SettingsScreen.musicOffStyle = MenuStyle(i++);
        SettingsScreen.soundOnStyle = MenuStyle(i++);
        SettingsScreen.soundOffStyle = MenuStyle(i++);
        SettingsScreen.captionButtonStyle = MenuStyle(i++);
        SettingsScreen.leaderboardsStyle = MenuStyle(i++);
        SettingsScreen.achievementsStyle = MenuStyle(i++);
        LegalScreen.captionButtonStyle = MenuStyle(i++);
        LegalScreen.backButtonStyle = MenuStyle(i++);
        LegalScreen.titleStyle = MenuStyle(i++);
        LegalScreen.bodyStyle = MenuStyle(i++);
        ResetProgressScreen.answerButtonStyle = MenuStyle(i++);
        ResetProgressScreen.backButtonStyle = MenuStyle(i++);
        ResetProgressScreen.titleStyle = MenuStyle(i++);
        ResetProgressScreen.messageStyle = MenuStyle(i++);
        FontLoader.UnloadUnused();
    }

    public static void ReleaseMenuStyles()
    {
        Debug.WriteMessage("GuiStyleCatalog: releasing the menu styles");
        MainMenuScreen.playStyle = null;
        MainMenuScreen.settingsStyle = null;
        MainMenuScreen.shareStyle = null;
        MainMenuScreen.downloadStyle = null;
        InfoPopup.captionStyle = null;
        InfoPopup.messageStyle = null;
        SettingsScreen.backButtonStyle = null;
        SettingsScreen.musicOnStyle = null;
        SettingsScreen.musicOffStyle = null;
        SettingsScreen.soundOnStyle = null;
        SettingsScreen.soundOffStyle = null;
        SettingsScreen.captionButtonStyle = null;
        SettingsScreen.leaderboardsStyle = null;
        SettingsScreen.achievementsStyle = null;
        LegalScreen.captionButtonStyle = null;
        LegalScreen.backButtonStyle = null;
        LegalScreen.titleStyle = null;
        LegalScreen.bodyStyle = null;
        ResetProgressScreen.answerButtonStyle = null;
        ResetProgressScreen.backButtonStyle = null;
        ResetProgressScreen.titleStyle = null;
        ResetProgressScreen.messageStyle = null;
        Resources.UnloadUnusedAssets();
    }

    public static void LoadScreenStyles()
    {
        Debug.WriteMessage("GuiStyleCatalog: loading the game styles");
        int i = 0;
        GameOverScreen.interstitialCloseStyle = GameStyle(i++);
        GameOverScreen.interstitialActionStyle = GameStyle(i++);
        GameOverScreen.resultsTextStyle = GameStyle(i++);
        GameOverScreen.refreshStyle = GameStyle(i++);
        GameOverScreen.leaderboardStyle = GameStyle(i++);
        GameOverScreen.achievementsStyle = GameStyle(i++);
        GameOverScreen.homeStyle = GameStyle(i++);
        GameOverScreen.transparentStyle = GameStyle(i++);
        GameOverScreen.cellStyle = GameStyle(i++);
        GameOverScreen.cellPlayedStyle = GameStyle(i++);
        GameOverScreen.cellCurrentStyle = GameStyle(i++);
        ResultsCard.slotNumberStyle = GameStyle(i++);
        GameHud.restartStyle = GameStyle(i++);
        GameHud.pauseStyle = GameStyle(i++);
        GameHud.resumeStyle = GameStyle(i++);
        GameHud.helpStyle = GameStyle(i++);
        GameHud.soundOnStyle = GameStyle(i++);
        GameHud.soundOffStyle = GameStyle(i++);
        GameHud.homeStyle = GameStyle(i++);
        GameHud.photoStyle = GameStyle(i++);
        GameHud.slotStyle = GameStyle(i++);
        GameHud.slotPlayedStyle = GameStyle(i++);
        GameHud.slotCurrentStyle = GameStyle(i++);
        InfoPopup.captionStyle = GameStyle(i++);
        InfoPopup.messageStyle = GameStyle(i++);
        ScorePanel.numberStyle = GameStyle(i++);
        GetImageScreen.titleStyle = GameStyle(i++);
        GetImageScreen.playButtonStyle = GameStyle(i++);
        GetImageScreen.captionButtonStyle = GameStyle(i++);
        MarkerDisplayScreen.closeButtonStyle = GameStyle(i++);
        ScanModeHud.hintStyle = GameStyle(i++);
        ScanModeHud.getImageStyle = GameStyle(i++);
        ScanModeHud.pauseStyle = GameStyle(i++);
        ScanModeHud.resumeStyle = GameStyle(i++);
        ScanModeHud.helpStyle = GameStyle(i++);
        ScanModeHud.soundOnStyle = GameStyle(i++);
        ScanModeHud.soundOffStyle = GameStyle(i++);
        ScanModeHud.homeStyle = GameStyle(i++);
        MarkerDisplayScreen.labelStyle = GameStyle(i++);
        DownloadGetPage.iconButtonStyle = GameStyle(i++);
        DownloadGetPage.choiceButtonStyle = GameStyle(i++);
        DownloadGetPage.saveButtonStyle = GameStyle(i++);
        DownloadGetPage.pageTextStyle = GameStyle(i++);
        DownloadGetPage.buttonLabelStyle = GameStyle(i++);
        DownloadGetPage.closeButtonStyle = GameStyle(i++);
        DownloadGetPage.smallTextStyle = GameStyle(i++);
        DownloadGetPage.playButtonStyle = GameStyle(i++);
        TimedSequenceScreen.nextButtonStyle = GameStyle(i++);
        TimedSequenceScreen.highlightStyle = GameStyle(i++);
        TimedSequenceScreen.playButtonStyle = GameStyle(i++);
        FontLoader.UnloadUnused();
    }

    public static void ReleaseScreenStyles()
    {
        Debug.WriteMessage("GuiStyleCatalog: releasing the game styles");
        GameOverScreen.interstitialCloseStyle = null;
        GameOverScreen.interstitialActionStyle = null;
        GameOverScreen.resultsTextStyle = null;
        GameOverScreen.refreshStyle = null;
        GameOverScreen.leaderboardStyle = null;
        GameOverScreen.achievementsStyle = null;
        GameOverScreen.homeStyle = null;
        GameOverScreen.transparentStyle = null;
        GameOverScreen.cellStyle = null;
        GameOverScreen.cellPlayedStyle = null;
        GameOverScreen.cellCurrentStyle = null;
        ResultsCard.slotNumberStyle = null;
        GameHud.restartStyle = null;
        GameHud.pauseStyle = null;
        GameHud.resumeStyle = null;
        GameHud.helpStyle = null;
        GameHud.soundOnStyle = null;
        GameHud.soundOffStyle = null;
        GameHud.homeStyle = null;
        GameHud.photoStyle = null;
        GameHud.slotStyle = null;
        GameHud.slotPlayedStyle = null;
        GameHud.slotCurrentStyle = null;
        InfoPopup.captionStyle = null;
        InfoPopup.messageStyle = null;
        ScorePanel.numberStyle = null;
        GetImageScreen.titleStyle = null;
        GetImageScreen.playButtonStyle = null;
        GetImageScreen.captionButtonStyle = null;
        MarkerDisplayScreen.closeButtonStyle = null;
        ScanModeHud.hintStyle = null;
        ScanModeHud.getImageStyle = null;
        ScanModeHud.pauseStyle = null;
        ScanModeHud.resumeStyle = null;
        ScanModeHud.helpStyle = null;
        ScanModeHud.soundOnStyle = null;
        ScanModeHud.soundOffStyle = null;
        ScanModeHud.homeStyle = null;
        MarkerDisplayScreen.labelStyle = null;
        DownloadGetPage.iconButtonStyle = null;
        DownloadGetPage.choiceButtonStyle = null;
        DownloadGetPage.saveButtonStyle = null;
        DownloadGetPage.pageTextStyle = null;
        DownloadGetPage.buttonLabelStyle = null;
        DownloadGetPage.closeButtonStyle = null;
        DownloadGetPage.smallTextStyle = null;
        DownloadGetPage.playButtonStyle = null;
        TimedSequenceScreen.nextButtonStyle = null;
        TimedSequenceScreen.highlightStyle = null;
        TimedSequenceScreen.playButtonStyle = null;
    }
}
