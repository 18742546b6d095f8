using System;
using System.Runtime.InteropServices;

// The game maker's native functions as the game's scripts declare them.
public static class BannerScriptProbes
{
    [DllImport("__Internal")] static extern void BannerSystemInitialize();
    [DllImport("__Internal")] static extern string BannerSystemGetCurrentImagePath();
    [DllImport("__Internal")] [return: MarshalAs(UnmanagedType.U1)] static extern bool BannerSystemCanShowNextBanner();
    [DllImport("__Internal")] [return: MarshalAs(UnmanagedType.U1)] static extern bool BannerSystemCanShowPrevBanner();
    [DllImport("__Internal")] [return: MarshalAs(UnmanagedType.U1)] static extern bool BannerSystemGoToPrevBanner();
    [DllImport("__Internal")] [return: MarshalAs(UnmanagedType.U1)] static extern bool BannerSystemGoToNextBanner();
    [DllImport("__Internal")] static extern int BannerSystemGetCurrentBannerId();
    [DllImport("__Internal")] static extern void BannerSystemBannerClicked();
    [DllImport("__Internal")] static extern void BannerSystemGetInterstitialBanner();
    [DllImport("__Internal")] static extern string BannerSystemGetInterstitialsBannerImagePath();
    [DllImport("__Internal")] static extern string BannerSystemGetInterstitialsBannerString();
    [DllImport("__Internal")] static extern int BannerSystemGetCurrentInterstitialsBannerId();
    [DllImport("__Internal")] static extern void BannerSystemInterstitialsBannerClicked();
    [DllImport("__Internal")] static extern void AnalyticsGlobalAttr(int bestScore, int timesPlayed);
    [DllImport("__Internal")] static extern void AnalyticsGameScreen_FlickDone(int points);
    [DllImport("__Internal")] static extern void AnalyticsMainMenu_Shown();
    [DllImport("__Internal")] static extern void AnalyticsGameOverScreen_Shown(int points, int best);
    [DllImport("__Internal")] static extern void AnalyticsResetScreen_NoButtonPressed();
    [DllImport("__Internal")] static extern void ChangeLanguage(string name);
    [DllImport("__Internal")] [return: MarshalAs(UnmanagedType.U1)] static extern bool CheckInternet();

    static string Text(string s)
    {
        return s == null ? "null" : "'" + s + "'";
    }

    static string FileName(string path)
    {
        return path == null ? null : System.IO.Path.GetFileName(path);
    }

    static string Current()
    {
        string path = BannerSystemGetCurrentImagePath();
        return BannerSystemGetCurrentBannerId() + ":" + (path == null ? "null" : System.IO.Path.GetFileName(path));
    }

    public static void Initialize()
    {
        BannerSystemInitialize();
    }

    // What the queries answer as they stand.
    public static string Queries()
    {
        return Current() + "," + BannerSystemCanShowNextBanner() + "," + BannerSystemCanShowPrevBanner() + "," +
               Text(FileName(BannerSystemGetInterstitialsBannerImagePath())) + "," + Text(BannerSystemGetInterstitialsBannerString()) +
               "," + BannerSystemGetCurrentInterstitialsBannerId();
    }

    // Steps back, back, forward and forward, with the banner after each step.
    public static string Navigation()
    {
        string s = Current();
        s += " " + BannerSystemGoToPrevBanner() + " " + Current();
        s += " " + BannerSystemGoToPrevBanner() + " " + Current();
        s += " " + BannerSystemGoToNextBanner() + " " + Current();
        s += " " + BannerSystemGoToNextBanner() + " " + Current();
        return s;
    }

    public static string Replay()
    {
        BannerSystemGetInterstitialBanner();
        return BannerSystemGetCurrentInterstitialsBannerId() + "," + Text(BannerSystemGetInterstitialsBannerString());
    }

    public static void ChooseLanguage(string name)
    {
        ChangeLanguage(name);
    }

    public static void Click()
    {
        BannerSystemBannerClicked();
        BannerSystemInterstitialsBannerClicked();
    }

    public static void Events()
    {
        AnalyticsGlobalAttr(7, 3);
        AnalyticsGameScreen_FlickDone(-5);
        AnalyticsMainMenu_Shown();
        AnalyticsGameOverScreen_Shown(120, 300);
        AnalyticsResetScreen_NoButtonPressed();
    }

    public static bool Internet()
    {
        return CheckInternet();
    }
}
