using System.Collections;
using RarodEngine;

// Waits on a download from a coroutine.
public class WWWProbe : MonoBehaviour
{
    IEnumerator Fetch(string url)
    {
        WWW www = new WWW(url);
        LifeLog.Add("w0:" + (www.isDone ? "done" : "running"));
        yield return www;
        LifeLog.Add("w1:" + www.isDone + ":" + www.text + ":" + (www.error == null ? "null" : www.error));
    }

    IEnumerator FetchAndDispose(string url)
    {
        WWW www = new WWW(url);
        yield return www;
        string type;
        www.responseHeaders.TryGetValue("Content-Type", out type);
        LifeLog.Add("d:" + www.bytes.Length + ":" + type);
        www.Dispose();
        try
        {
            LifeLog.Add(www.text);
        }
        catch (System.NullReferenceException)
        {
            LifeLog.Add("disposed");
        }
    }
}
