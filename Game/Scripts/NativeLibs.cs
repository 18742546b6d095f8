using System.Runtime.InteropServices;
using RarodEngine;

// The device services the screens use: sharing, the idle timer, the marker
// picture, the photo album, the language, the camera and network checks and
// the Game Center views (the Game Center application while not signed in).
public class NativeLibs : MonoBehaviour
{
    // The printable marker picture in the streaming assets.
    public const string MarkerPictureName = "RarodMarker.png";

    [DllImport("__Internal")] static extern void ShareFacebook();
    [DllImport("__Internal")] static extern void DisableAutoLockScreen();
    [DllImport("__Internal")] static extern void EnableAutoLockScreen();
    [DllImport("__Internal")] static extern void OpenBrowserWithImageTarget();
    [DllImport("__Internal")] static extern void SaveImageTargetInGallery(string path);
    [DllImport("__Internal")] static extern void SaveScreenshotToCameraRoll(string path);
    [DllImport("__Internal")] static extern void ChangeLanguage(string language);
    [DllImport("__Internal")] [return: MarshalAs(UnmanagedType.U1)] static extern bool IsCameraAvailable();
    [DllImport("__Internal")] static extern void ShowAchievements();
    [DllImport("__Internal")] static extern void ShowLeaderboard();
    [DllImport("__Internal")] static extern void OpenGameCenter();
    [DllImport("__Internal")] [return: MarshalAs(UnmanagedType.U1)] static extern bool CheckInternet();

    public static void CallShareFacebook() { ShareFacebook(); }
    public static void CallDisableAutoLockScreen() { DisableAutoLockScreen(); }
    public static void CallEnableAutoLockScreen() { EnableAutoLockScreen(); }
    public static void CallOpenBrowserWithImageTarget() { OpenBrowserWithImageTarget(); }

    public static void CallSaveImageTargetInGallery()
    {
        SaveImageTargetInGallery(Application.streamingAssetsPath + "/" + MarkerPictureName);
    }

    public static void CallSaveScreenshotToCameraRoll(string path) { SaveScreenshotToCameraRoll(path); }
    public static void CallChangeLanguage(string language) { ChangeLanguage(language); }
    public static bool CallIsCameraAvailable() { return IsCameraAvailable(); }
    public static bool CallCheckInternet() { return CheckInternet(); }

    public static void CallShowAchievements()
    {
        if (GameCenterManager.IsReady())
            ShowAchievements();
        else
            OpenGameCenter();
    }

    public static void CallShowLeaderboard()
    {
        if (GameCenterManager.IsReady())
            ShowLeaderboard();
        else
            OpenGameCenter();
    }
}
