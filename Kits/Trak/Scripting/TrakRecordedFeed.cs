using System.Runtime.InteropServices;
using RarodEngine;

// The input script's recorded tracker feed ("marker" and "arcamera" lines),
// which the session plays where no camera runs: every enabled trackable
// behaviour of the scene takes the feed's status for its trackable name (not
// found when the feed never named it), and while one of them is in view the
// session's object takes the feed's camera pose.
public static class TrakRecordedFeed
{
    [DllImport("__Internal")] static extern int trakRecordedFeedPlanned();
    [DllImport("__Internal")] static extern int trakRecordedMarkerStatus(string trackableName, out int status);
    [DllImport("__Internal")] static extern int trakRecordedCameraPose([Out] float[] pose);

    // Whether the input script being played carries a feed.
    public static bool IsPlanned() { return trakRecordedFeedPlanned() != 0; }

    public static void Play(Transform camera)
    {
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
            camera.SetPosition(new Vector3(pose[0], pose[1], pose[2]));
            camera.SetRotation(new Quaternion(pose[3], pose[4], pose[5], pose[6]));
        }
    }
}
