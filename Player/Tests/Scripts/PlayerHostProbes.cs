// Scripts the player-host tests run: each writes what it received to a log
// that the test takes.
using System;
using RarodEngine;

public static class HostLog
{
    static string s_Text = "";

    // Also written at once to the error stream, which outlives a process
    // that ends inside a frame.
    public static void Add(string entry)
    {
        s_Text += entry + ";";
        Console.Error.WriteLine("[host] " + entry);
        Console.Error.Flush();
    }

    public static string Take()
    {
        string text = s_Text;
        s_Text = "";
        return text;
    }
}

public class PauseProbe : MonoBehaviour
{
    void OnApplicationPause(bool paused)
    {
        HostLog.Add("pause " + (paused ? "true" : "false"));
    }

    void OnLevelWasLoaded(int level)
    {
        HostLog.Add("level " + level);
    }
}

// Says when it wakes, starts and runs its first frame.
public class LifeProbe : MonoBehaviour
{
    bool m_Updated;

    void Awake()
    {
        HostLog.Add("awake");
    }

    void Start()
    {
        HostLog.Add("start");
    }

    void Update()
    {
        if (!m_Updated)
            HostLog.Add("update");
        m_Updated = true;
    }
}

public class QuitCanceller : MonoBehaviour
{
    void OnApplicationQuit()
    {
        HostLog.Add("quit");
        Application.CancelQuit();
    }
}

public class QuitListener : MonoBehaviour
{
    void OnApplicationQuit()
    {
        HostLog.Add("quit");
    }
}

public class QuitRequester : MonoBehaviour
{
    void Update()
    {
        HostLog.Add("update");
        Application.Quit();
    }
}

// The managed display list as the engine last made it.
public static class DisplayProbe
{
    public static string Describe()
    {
        Display main = Display.GetMain();
        return "main " + main.GetSystemResolutionWidth() + "x" + main.GetSystemResolutionHeight() + " rendering " +
               main.GetRenderingWidth() + "x" + main.GetRenderingHeight();
    }
}

// Hears the album's answers, as the game's popup does.
public class PopupProbe : MonoBehaviour
{
    void ShowPopupWithMessageKey(string key)
    {
        HostLog.Add("popup " + key);
    }
}
