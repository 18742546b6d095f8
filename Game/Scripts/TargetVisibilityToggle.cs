using RarodEngine;

// Shows the marker's scene while the tracker sees the marker (statuses 2 and
// 3) and hides it otherwise, telling the game's scripts either way.
public class TargetVisibilityToggle : MonoBehaviour, ITrackableStateListener
{
    public MessageBroadcaster broadcaster;
    public Renderer targetRenderer;
    TrackableBehaviour trackable;

    void Start()
    {
        trackable = (TrackableBehaviour)GetComponent(typeof(TrackableBehaviour));
        if (trackable)
            trackable.RegisterStateListener(this);
    }

    public void OnTrackableStatusChanged(int previousStatus, int newStatus)
    {
        bool found = TrackableStatus.InView(newStatus);
        if (targetRenderer)
            targetRenderer.enabled = found;
        if (broadcaster)
            broadcaster.Broadcast(found ? GameMessages.TargetFound : GameMessages.TargetLost, null);
    }
}
