// Script-side steps of the application-service tests on the started player:
// each returns what the script saw as one text.
using System;
using System.Globalization;
using System.Reflection;
using RarodEngine;

public static class ApplicationHostProbe
{
    static string Try(Func<string> step)
    {
        try
        {
            return step();
        }
        catch (Exception e)
        {
            return e.GetType().Name + "(" + e.Message + ")";
        }
    }

    static object CallEngine(Type type, string name, params object[] args)
    {
        MethodInfo method = type.GetMethod(name, BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Static);
        return method.Invoke(null, args);
    }

    static string F(float value)
    {
        return value.ToString(CultureInfo.InvariantCulture);
    }

    public static string Constants()
    {
        Application.DontDestroyOnLoad(null);
        return "editor " + Application.isEditor + " player " + Application.IsPlayerBuild() + " web " +
               Application.isWebPlayer + " platform " + Application.platform + " version " + Application.rarodVersion +
               " numeric " + ((int)CallEngine(typeof(Application), "GetNumericRarodVersion", "4.2.2f1")).ToString("x") +
               " security " + Application.webSecurityEnabled + " host '" + Application.webSecurityHostUrl + "' src '" +
               Application.srcValue + "' url '" + Application.GetAbsoluteUrlAlias() + "' streamed " +
               Application.streamedBytes + " progress " + F(Application.GetStreamProgressForLevel(-1)) + "," +
               F(Application.GetStreamProgressForLevel(0)) + "," + F(Application.GetStreamProgressForLevel(Application.levelCount)) +
               "," + F(Application.GetStreamProgressForLevelNamed("anything")) + " canLoad " +
               Application.CanStreamedLevelBeLoaded(0) + "," + Application.CanStreamedLevelBeLoaded(-1) + "," +
               Application.CanStreamedLevelBeLoadedNamed("NoSuchLevel") + " playing " + Application.isPlaying +
               " loading " + Application.isLoadingLevel;
    }

    public static string Facts()
    {
        return Application.systemLanguage + " " + Application.internetReachability + " " +
               Application.HasUserAuthorization(3) + Application.HasUserAuthorization(4) + " " +
               Application.GetUserAuthorizationRequestMode() + " " + Application.runInBackground;
    }

    public static void WriteToConsole()
    {
        ClassLibraryStartup.Init();
        Console.Write('c');
        Console.WriteLine("from the class library");
    }

    public static string Paths()
    {
        return Application.dataPath + "|" + Application.streamingAssetsPath + "|" + Application.persistentDataPath + "|" +
               Application.temporaryCachePath;
    }

    public static int SetFrameRate(int rate)
    {
        Application.targetFrameRate = rate;
        return Application.targetFrameRate;
    }

    public static int SetLoadingPriority(int priority)
    {
        Application.backgroundLoadingPriority = priority;
        return Application.backgroundLoadingPriority;
    }

    public static string LoadUnknownLevel()
    {
        return (Application.LoadLevelInBackgroundByName("NoSuchLevel") == null ? "null" : "an operation") + " " +
               (Application.LoadLevelAdditiveInBackground(99) == null ? "null" : "an operation");
    }

    public static void PageCalls()
    {
        Application.ExternalCall("show", new int[] { 1, 2 }, "q\"b\\");
        Application.RunScriptText("");
        Application.RunScriptText("x;");
        Application.RunScriptText("x");
    }

    public static void CommitSuicide(int mode)
    {
        CallEngine(typeof(Application), "CommitSuicide", mode);
    }

    public static string Input()
    {
        return "touches " + RarodEngine.Input.touchCount + " all " + RarodEngine.Input.GetAllTouches().Length +
               " touch0 " + Try(() => RarodEngine.Input.GetTouch(0).FingerId.ToString()) + " buttons " +
               RarodEngine.Input.GetMouseButton(-400) + RarodEngine.Input.GetMouseButton(1000) +
               RarodEngine.Input.GetMouseButtonDown(-400) + RarodEngine.Input.GetMouseButtonDown(1000) +
               RarodEngine.Input.GetMouseButtonDown(int.MaxValue) + " button0 " + RarodEngine.Input.GetMouseButton(0) +
               "/" + RarodEngine.Input.GetMouseButtonDown(0) + " composition '" +
               RarodEngine.Input.compositionString + "'";
    }

    public static void SetComposition(float x, float y)
    {
        RarodEngine.Input.SetCompositionCursorPosition(new Vector2(x, y));
    }

    static TouchScreenKeyboard s_Keyboard;

    public static TouchScreenKeyboard OpenKeyboard(string text)
    {
        s_Keyboard = TouchScreenKeyboard.OpenDefault(text, 3, false, true, true);
        return s_Keyboard;
    }

    public static TouchScreenKeyboard Keyboard()
    {
        return s_Keyboard;
    }

    public static string ReadKeyboard()
    {
        return "'" + s_Keyboard.text + "' " + s_Keyboard.done;
    }

    // What a finalizer does, twice over; then the same for the older keyboard.
    public static string ReleaseKeyboards()
    {
        MethodInfo release = typeof(TouchScreenKeyboard).GetMethod("Release", BindingFlags.NonPublic | BindingFlags.Instance);
        release.Invoke(s_Keyboard, null);
        release.Invoke(s_Keyboard, null);
        object old = Activator.CreateInstance(typeof(iPhoneKeyboard), true);
        typeof(iPhoneKeyboard).GetMethod("Release", BindingFlags.NonPublic | BindingFlags.Instance).Invoke(old, null);
        return "released '" + s_Keyboard.text + "' " + s_Keyboard.done;
    }

    public static string Preferences()
    {
        PlayerPrefs.SetInt("count", 41);
        PlayerPrefs.SetString("name", "probe");
        string text = PlayerPrefs.GetIntOrZero("count") + " " + PlayerPrefs.GetInt("name", -1) + " " +
                      PlayerPrefs.GetIntOrZero("missing") + " " + PlayerPrefs.HasKey("name") + PlayerPrefs.HasKey("missing");
        PlayerPrefs.DeleteAll();
        return text + " after " + PlayerPrefs.HasKey("count") + PlayerPrefs.HasKey("name");
    }
}
