using System.Collections.Generic;
using RarodEngine;

// Shows the marker's scene while the tracker sees the marker (statuses 2 and
// 3) and hides it otherwise, telling the game's scripts either way. Other
// scripts that drive the same renderer ask `Hides` first, so they do not
// show it again while the marker is lost.
public class TargetVisibilityToggle : MonoBehaviour, ITrackableStateListener
{
    public MessageBroadcaster broadcaster;
    public Renderer targetRenderer;
    TrackableBehaviour trackable;
    bool lost;

    static readonly List<TargetVisibilityToggle> live = new List<TargetVisibilityToggle>();

    void Awake()
    {
        live.Add(this);
    }

    void OnDestroy()
    {
        live.Remove(this);
    }

    void Start()
    {
        trackable = (TrackableBehaviour)GetComponent(typeof(TrackableBehaviour));
        if (trackable)
            trackable.RegisterStateListener(this);
    }

    public void OnTrackableStatusChanged(int previousStatus, int newStatus)
    {
        bool found = TrackableStatus.InView(newStatus);
        lost = !found;
        if (targetRenderer)
            targetRenderer.enabled = found;
        if (broadcaster)
            broadcaster.Broadcast(found ? GameMessages.TargetFound : GameMessages.TargetLost, null);
    }

    // Whether a marker's toggle keeps the renderer hidden: its marker was
    // reported lost.
    public static bool Hides(Renderer renderer)
    {
        foreach (TargetVisibilityToggle toggle in live)
            if (toggle.lost && toggle.targetRenderer == renderer)
                return true;
        return false;
    }
}
