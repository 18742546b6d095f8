// Scripts for the player's process tests: each prints what the player sends
// it, one line a message.
using System;
using RarodEngine;

public class LifecycleProbe : MonoBehaviour
{
    void OnApplicationPause(bool paused)
    {
        Console.WriteLine("LifecycleProbe: OnApplicationPause(" + (paused ? "true" : "false") + ")");
    }

    void OnApplicationQuit()
    {
        Console.WriteLine("LifecycleProbe: OnApplicationQuit");
    }
}

// Asks to quit in its fifth Update.
public class QuitProbe : MonoBehaviour
{
    static int s_Updates;

    void Update()
    {
        if (++s_Updates == 5)
        {
            Console.WriteLine("QuitProbe: Application.Quit");
            Application.Quit();
        }
    }
}
