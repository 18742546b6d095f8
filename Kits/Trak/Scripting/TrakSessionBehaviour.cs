using System.Runtime.InteropServices;
using RarodEngine;

// The AR layer's session on the AR camera's object. Here it holds the
// per-frame switch (the update gate, closed until opened) and plays the
// recorded tracker feed of the input script: each frame while the gate is
// open, every enabled trackable behaviour of the scene takes the feed's
// status for its trackable name (not found when the feed never named it),
// and while one of them is in view the session's object takes the feed's
// camera pose. The tracker-driven session replaces the feed step.
public class TrakSessionBehaviour : MonoBehaviour
{
    private bool updateGate;

    [DllImport("__Internal")] static extern int trakRecordedMarkerStatus(string trackableName, out int status);
    [DllImport("__Internal")] static extern int trakRecordedCameraPose([Out] float[] pose);

    public void OpenUpdateGate() { updateGate = true; }
    public void CloseUpdateGate() { updateGate = false; }
    public bool IsUpdateGateOpen() { return updateGate; }

    // The names the game's scripts switch the session's per-frame work with.
    public void SetUpdatesOn() { OpenUpdateGate(); }
    public void SetUpdatesOff() { CloseUpdateGate(); }

    void Update()
    {
        UpdateFrame();
    }

    public void UpdateFrame()
    {
        if (!updateGate)
            return;
        bool inView = false;
        foreach (Object o in Object.FindObjectsOfType(typeof(TrackableBehaviour)))
        {
            TrackableBehaviour b = (TrackableBehaviour)o;
            if (!b || !b.enabled)
                continue;
            int status;
            if (trakRecordedMarkerStatus(b.GetTrackableName(), out status) == 0)
                status = TrackableStatus.NotFound;
            b.NotifyStatusChange(status);
            inView |= TrackableStatus.InView(status);
        }
        float[] pose = new float[7];
        if (inView && trakRecordedCameraPose(pose) != 0)
        {
            Transform t = GetTransform();
            t.SetPosition(new Vector3(pose[0], pose[1], pose[2]));
            t.SetRotation(new Quaternion(pose[3], pose[4], pose[5], pose[6]));
        }
    }
}
