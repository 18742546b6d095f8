// Scripts the player's process tests put into a level to watch the
// application services from a running game: touches and the emulated mouse
// per frame, preferences across runs, a level loaded in the background.
using System;
using System.Globalization;
using RarodEngine;

public class TouchTraceProbe : MonoBehaviour
{
    int m_Frame;

    static string V(Vector2 v)
    {
        return v.x.ToString(CultureInfo.InvariantCulture) + "," + v.y.ToString(CultureInfo.InvariantCulture);
    }

    void Update()
    {
        int count = Input.touchCount;
        string line = "TouchTraceProbe: " + m_Frame++ + " count " + count;
        for (int i = 0; i < count; i++)
        {
            Touch t = Input.GetTouch(i);
            line += " [" + t.FingerId + " " + V(t.Position) + " " + V(t.DeltaPosition) + " " + t.Phase + "]";
        }
        line += " all";
        foreach (Touch t in Input.GetAllTouches())
            line += " " + t.FingerId;
        Vector3 mouse = Input.mousePosition;
        line += " mouse " + V(new Vector2(mouse.x, mouse.y)) + "," + mouse.z.ToString(CultureInfo.InvariantCulture) +
                " button " + Input.GetMouseButton(0) + "/" + Input.GetMouseButtonDown(0);
        Console.WriteLine(line);
    }
}

public class PreferencesRunProbe : MonoBehaviour
{
    void Start()
    {
        int runs = PlayerPrefs.GetIntOrZero("runs");
        string name = PlayerPrefs.HasKey("last") ? "run" + PlayerPrefs.GetInt("last", -1) : "none";
        Console.WriteLine("PreferencesRunProbe: runs " + runs + " last " + name);
        PlayerPrefs.SetInt("runs", runs + 1);
        PlayerPrefs.SetInt("last", runs + 1);
    }
}

public class BackgroundLoadProbe : MonoBehaviour
{
    static int s_Starts;

    void Start()
    {
        ++s_Starts;
        Console.WriteLine("BackgroundLoadProbe: start " + s_Starts + " level " + Application.loadedLevel);
        if (s_Starts == 1)
        {
            AsyncOperation load = Application.LoadLevelInBackground(Application.loadedLevel);
            Console.WriteLine("BackgroundLoadProbe: loading " + (load != null) + " " + Application.isLoadingLevel);
        }
    }
}
