using System;
using System.Collections;
using RarodEngine;

// Saves the current view into the photo album: the engine writes a
// screenshot of the next frame into the documents folder, which is polled
// once a second for up to 30 s; the file found goes to the album. The photo
// button stays busy until 2 s after that.
public class PhotoCapture : MonoBehaviour
{
    const string NamePrefix = "Photo_";
    const string NameSuffix = ".png";
    const float PollSeconds = 1.0f;
    const float GiveUpSeconds = 30.0f;
    const float BusySeconds = 2.0f;

    // The local date and time photos are named by.
    public static Func<DateTime> clock = LocalClock.Now;

    static bool waitingForFile;
    static string photoPath;
    static float captureTime;
    static float lastCheck;
    static bool busy;

    public static bool IsBusy() { return busy; }

    // Day, month, year, hour, minute and second as plain numbers, no zeros
    // in front and nothing between them.
    public static string PhotoName(DateTime t)
    {
        return NamePrefix + t.Day + t.Month + t.Year + t.Hour + t.Minute + t.Second + NameSuffix;
    }

    public static void TakePhoto()
    {
        Debug.WriteMessage("Taking a photo");
        busy = true;
        string name = PhotoName(clock());
        Application.CaptureScreenshotToFile(name);
        photoPath = Application.persistentDataPath + "/" + name;
        captureTime = Time.time;
        waitingForFile = true;
    }

    void Update()
    {
        UpdateFrame();
    }

    public void UpdateFrame()
    {
        if (!waitingForFile)
            return;
        float now = Time.time;
        if (now - lastCheck <= PollSeconds)
            return;
        if (now - captureTime > GiveUpSeconds)
        {
            waitingForFile = false;
            StartCoroutine_Auto(ClearBusy());
        }
        lastCheck = now;
        Debug.WriteMessage("Looking for the photo file");
        if (System.IO.File.Exists(photoPath))
        {
            Debug.WriteMessage("Photo file written: " + photoPath);
            Debug.WriteMessage("Handing the photo to the album");
            NativeLibs.CallSaveScreenshotToCameraRoll(photoPath);
            waitingForFile = false;
            StartCoroutine_Auto(ClearBusy());
        }
    }

    IEnumerator ClearBusy()
    {
        yield return new WaitForSeconds(BusySeconds);
        busy = false;
    }
}
