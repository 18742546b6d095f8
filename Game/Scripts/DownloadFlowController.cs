using RarodEngine;

// The delayed page changes of the get-the-marker pages and the marker
// display: a page asks for a change, the full-screen fade starts, and 20
// frames later, while the screen is covered, the old page gets the leave
// message and the new one is switched on in the same frame.
public class DownloadFlowController : MonoBehaviour
{
    // The receiver every page has for the leave message.
    public const string LeaveMessage = "OnPageLeave";

    public float switchCount;
    public float switchDelay;

    public static bool pending;
    public static bool leaveOnly;
    public static GameObject fromObject;
    public static GameObject toObject;

    public DownloadFlowController()
    {
        switchDelay = 20f;
    }

    // A request during a change replaces the pages and restarts the fade;
    // the count goes on from the first request.
    public static void GoToPage(GameObject from, GameObject to)
    {
        pending = true;
        leaveOnly = false;
        ScreenFadeService.StartFade();
        fromObject = from;
        toObject = to;
    }

    public static void LeavePage(GameObject from)
    {
        pending = true;
        leaveOnly = true;
        ScreenFadeService.StartFade();
        fromObject = from;
    }

    // Drops a change under way that leaves one of the pages given, so that
    // nothing the change would switch on outlives the pages' close.
    public static void DropChangeFrom(GameObject[] pages)
    {
        if (!pending)
            return;
        foreach (GameObject page in pages)
            if (page != null && Object.SameObject(page, fromObject))
            {
                pending = false;
                leaveOnly = false;
                fromObject = null;
                toObject = null;
                return;
            }
    }

    void Update()
    {
        if (!pending)
        {
            // A dropped change leaves no count behind for the next one.
            switchCount = 0f;
            return;
        }
        switchCount += 1f;
        if (switchCount < switchDelay)
            return;
        switchCount = 0f;
        pending = false;
        // An inactive page, or one without the receiver, ignores it.
        if (fromObject != null)
            fromObject.SendMessageNoValue(LeaveMessage);
        if (!leaveOnly && toObject != null)
            toObject.SetActive(true);
        leaveOnly = false;
        fromObject = null;
        toObject = null;
    }
}
