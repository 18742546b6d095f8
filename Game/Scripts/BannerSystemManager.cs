using System.Runtime.InteropServices;
using RarodEngine;

// The banner and cross-promotion system as the screens reach it. Answers pass
// through unchanged: a missing text is null, and a navigation answer is true
// for any non-zero low byte (the native side says -1 for yes).
public class BannerSystemManager : MonoBehaviour
{
    [DllImport("__Internal")] static extern void BannerSystemInitialize();
    [DllImport("__Internal")] static extern string BannerSystemGetCurrentImagePath();
    [DllImport("__Internal")] [return: MarshalAs(UnmanagedType.U1)] static extern bool BannerSystemCanShowNextBanner();
    [DllImport("__Internal")] [return: MarshalAs(UnmanagedType.U1)] static extern bool BannerSystemCanShowPrevBanner();
    [DllImport("__Internal")] [return: MarshalAs(UnmanagedType.U1)] static extern bool BannerSystemGoToPrevBanner();
    [DllImport("__Internal")] [return: MarshalAs(UnmanagedType.U1)] static extern bool BannerSystemGoToNextBanner();
    [DllImport("__Internal")] static extern int BannerSystemGetCurrentBannerId();
    [DllImport("__Internal")] static extern void BannerSystemGetInterstitialBanner();
    [DllImport("__Internal")] static extern string BannerSystemGetInterstitialsBannerImagePath();
    [DllImport("__Internal")] static extern string BannerSystemGetInterstitialsBannerString();
    [DllImport("__Internal")] static extern int BannerSystemGetCurrentInterstitialsBannerId();
    [DllImport("__Internal")] static extern void BannerSystemInterstitialsBannerClicked();
    [DllImport("__Internal")] static extern void BannerSystemBannerClicked();

    public static void CallBannerSystemInitialize() { BannerSystemInitialize(); }
    public static string CallBannerSystemGetCurrentImagePath() { return BannerSystemGetCurrentImagePath(); }
    public static bool CallBannerSystemCanShowNextBanner() { return BannerSystemCanShowNextBanner(); }
    public static bool CallBannerSystemCanShowPrevBanner() { return BannerSystemCanShowPrevBanner(); }
    public static bool CallBannerSystemGoToPrevBanner() { return BannerSystemGoToPrevBanner(); }
    public static bool CallBannerSystemGoToNextBanner() { return BannerSystemGoToNextBanner(); }
    public static int CallBannerSystemGetCurrentBannerId() { return BannerSystemGetCurrentBannerId(); }
    public static void CallBannerSystemGetInterstitialBanner() { BannerSystemGetInterstitialBanner(); }
    public static string CallBannerSystemGetInterstitialsBannerImagePath() { return BannerSystemGetInterstitialsBannerImagePath(); }
    public static string CallBannerSystemGetInterstitialsBannerString() { return BannerSystemGetInterstitialsBannerString(); }
    public static int CallBannerSystemGetCurrentInterstitialsBannerId() { return BannerSystemGetCurrentInterstitialsBannerId(); }
    public static void CallBannerSystemInterstitialsBannerClicked() { BannerSystemInterstitialsBannerClicked(); }
    public static void CallBannerSystemBannerClicked() { BannerSystemBannerClicked(); }
}
