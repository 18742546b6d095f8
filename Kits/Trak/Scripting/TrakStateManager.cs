using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using RarodEngine;

// Frame-state records of the kit (little-endian, no padding).
[StructLayout(LayoutKind.Sequential, Pack = 1)]
public struct PoseData
{
    public Vector3 position;
    public Quaternion orientation;
}

[StructLayout(LayoutKind.Sequential, Pack = 1)]
public struct TrackableResultData
{
    public PoseData pose;
    public int status;
    public int id;
}

public abstract class TrackableStateManager
{
    public abstract IEnumerable<TrackableBehaviour> GetRegisteredBehaviours();
    public abstract IEnumerable<TrackableBehaviour> GetBehavioursInView();
}

// Links the kit's trackables to the scene's trackable behaviours and turns
// each frame's results into poses and statuses; word records go on to the
// word-result manager.
public class TrackableStateManagerImpl : TrackableStateManager
{
    private WordResultManagerImpl wordResultManager = new WordResultManagerImpl();

    public WordResultManagerImpl GetWordResultManager() { return wordResultManager; }

    public void ForwardWordResults(Camera arCamera, TrakManagerImpl.WordData[] newWords,
                                   TrakManagerImpl.WordResultData[] wordResults)
    {
        wordResultManager.Update(arCamera, newWords, wordResults);
    }

    private Dictionary<int, TrackableBehaviour> behavioursById = new Dictionary<int, TrackableBehaviour>();
    private List<TrackableBehaviour> activeBehaviours = new List<TrackableBehaviour>();

    public override IEnumerable<TrackableBehaviour> GetRegisteredBehaviours() { return behavioursById.Values; }
    public override IEnumerable<TrackableBehaviour> GetBehavioursInView() { return activeBehaviours; }

    // Only the camera's transform is used.
    public static void PlaceTrackableFromCamera(TrackableBehaviour b, Component camera, PoseData pose)
    {
        Transform c = camera.GetTransform();
        Transform t = b.GetTransform();
        t.SetPosition(c.TransformPoint(pose.position));
        t.SetRotation(c.GetRotation() * pose.orientation * Quaternion.AngleAxis(270f, new Vector3(-1f, 0f, 0f)));
    }

    public static void PlaceCameraFromTrackable(TrackableBehaviour b, Component camera, PoseData pose)
    {
        Transform c = camera.GetTransform();
        Transform t = b.GetTransform();
        Quaternion r = t.GetRotation() * Quaternion.AngleAxis(90f, new Vector3(-1f, 0f, 0f)) * Quaternion.Inverse(pose.orientation);
        c.SetLocalPosition(t.GetPosition() + r * (-pose.position));
        c.SetRotation(r);
    }

    public void ApplyOriginPose(Component camera, TrackableResultData[] results, int originId)
    {
        if (originId < 0)
            return;
        foreach (TrackableResultData r in results)
        {
            if (r.id != originId)
                continue;
            TrackableBehaviour b;
            if (TrackableStatus.InView(r.status) && behavioursById.TryGetValue(r.id, out b) && b && b.enabled)
                PlaceCameraFromTrackable(b, camera, r.pose);
            return;
        }
    }

    // Every pose of the frame is applied before any status is handed on.
    public void ApplyTrackablePoses(Component camera, TrackableResultData[] results, int originId)
    {
        Dictionary<int, TrackableResultData> byId = new Dictionary<int, TrackableResultData>();
        foreach (TrackableResultData r in results)
            byId[r.id] = r;
        foreach (TrackableResultData r in results)
        {
            TrackableBehaviour b;
            if (behavioursById.TryGetValue(r.id, out b) && r.id != originId && TrackableStatus.InView(r.status) && b && b.enabled)
                PlaceTrackableFromCamera(b, camera, r.pose);
        }
        activeBehaviours.Clear();
        // A behaviour whose object a script destroyed stays registered but is
        // skipped. The walk goes over a copy: listeners may take trackables away.
        foreach (TrackableBehaviour b in new List<TrackableBehaviour>(behavioursById.Values))
        {
            if (!b || !b.enabled)
                continue;
            // A behaviour a script unbound has no result.
            TrackableResultData r;
            Trackable t = b.GetTrackable();
            b.NotifyStatusChange(t != null && byId.TryGetValue(t.GetID(), out r) ? r.status : TrackableStatus.NotFound);
            if (TrackableStatus.InView(b.GetStatus()))
                activeBehaviours.Add(b);
        }
    }

    // `records` holds `count` records of 8 bytes: button id, pressed.
    public void ApplyButtonStates(int count, IntPtr records)
    {
        Dictionary<int, VirtualButtonData> byId = new Dictionary<int, VirtualButtonData>();
        for (int i = 0; i < count; ++i)
        {
            VirtualButtonData d;
            d.id = Marshal.ReadInt32(records, 8 * i);
            d.isPressed = Marshal.ReadInt32(records, 8 * i + 4);
            byId[d.id] = d;
        }
        List<VirtualButtonBehaviour> buttons = new List<VirtualButtonBehaviour>();
        foreach (TrackableBehaviour b in behavioursById.Values)
        {
            ImageTrackableBehaviour it = b as ImageTrackableBehaviour;
            if (!it || !it.enabled)
                continue;
            foreach (VirtualButtonBehaviour vb in it.GetButtonBehaviours())
                if (vb && vb.enabled)
                    buttons.Add(vb);
        }
        foreach (VirtualButtonBehaviour vb in buttons)
        {
            VirtualButtonData d;
            bool found = vb.GetVirtualButton() != null && byId.TryGetValue(vb.GetVirtualButton().GetId(), out d) && d.isPressed > 0;
            vb.OnButtonStateUpdated(found);
        }
    }

    // Drops the seen ids whose behaviour is disabled; ids without a behaviour stay.
    public void PruneSeenList(LinkedList<int> seen)
    {
        LinkedListNode<int> node = seen.First;
        while (node != null)
        {
            LinkedListNode<int> next = node.Next;
            TrackableBehaviour b;
            if (behavioursById.TryGetValue(node.Value, out b) && b && !b.enabled)
                seen.Remove(node);
            node = next;
        }
    }

    private void Register(int id, TrackableBehaviour b)
    {
        behavioursById[id] = b;
    }

    public void BindDataSetBehaviours(DataSet dataSet)
    {
        foreach (RarodEngine.Object o in RarodEngine.Object.FindObjectsOfType(typeof(StoredTrackableBehaviour)))
        {
            StoredTrackableBehaviour b = (StoredTrackableBehaviour)o;
            if (b.GetTrackableName() == null)
            {
                Debug.WriteError("A trackable behaviour has no trackable name");
                continue;
            }
            if (b.GetDataSetFilePath() != dataSet.GetPath())
                continue;
            bool bound = false;
            foreach (Trackable t in dataSet.GetTrackables())
            {
                if (t.GetName() != b.GetTrackableName())
                    continue;
                ImageTrackableBehaviour ib = b as ImageTrackableBehaviour;
                MultiTargetTrackableBehaviour mb = b as MultiTargetTrackableBehaviour;
                if (ib != null && t is ImageTarget)
                    ib.BindImageTarget((ImageTarget)t);
                else if (mb != null && t is MultiTargetImpl)
                    mb.BindMultiTarget((MultiTargetImpl)t);
                else
                    continue;
                Register(t.GetID(), b);
                Debug.WriteMessage("Found trackable " + t.GetName() + " (" + t.GetID() + ") in the data set");
                bound = true;
            }
            if (!bound)
                Debug.WriteError("Could not bind trackable " + b.GetTrackableName() + " of data set " + dataSet.GetPath());
        }
        RarodEngine.Object[] found = RarodEngine.Object.FindObjectsOfType(typeof(VirtualButtonBehaviour));
        VirtualButtonBehaviour[] buttons = new VirtualButtonBehaviour[found.Length];
        for (int i = 0; i < found.Length; ++i)
            buttons[i] = (VirtualButtonBehaviour)found[i];
        AttachSceneButtons(buttons, dataSet);
        SpawnMissingBehaviours(dataSet);
    }

    private void AttachSceneButtons(VirtualButtonBehaviour[] buttons, DataSet dataSet)
    {
        for (int i = 0; i < buttons.Length; ++i)
        {
            VirtualButtonBehaviour vb = buttons[i];
            if (vb.GetButtonName() == null)
            {
                Debug.WriteError("Virtual button behaviour " + i + " has no button name");
                continue;
            }
            ImageTrackableBehaviour it = vb.FindImageTargetBehaviour();
            if (!it)
            {
                Debug.WriteError("Virtual button " + vb.GetButtonName() + " has no image target above it");
                continue;
            }
            if (dataSet.Contains(it.GetTrackable()))
                it.AttachButtonBehaviour(vb);
        }
    }

    private void SpawnMissingBehaviours(DataSet dataSet)
    {
        foreach (Trackable t in dataSet.GetTrackables())
        {
            if (behavioursById.ContainsKey(t.GetID()))
                continue;
            if (t is ImageTarget)
            {
                ImageTrackableBehaviour b = SpawnImageTargetBehaviour((ImageTarget)t, dataSet);
                b.SpawnButtonBehaviours();
                Register(t.GetID(), b);
            }
            else if (t is MultiTargetImpl)
                Register(t.GetID(), SpawnMultiTargetTrackableBehaviour((MultiTargetImpl)t));
        }
    }

    private ImageTrackableBehaviour SpawnImageTargetBehaviour(ImageTarget t, DataSet dataSet)
    {
        GameObject go = new GameObject();
        ImageTrackableBehaviour b = (ImageTrackableBehaviour)go.AddComponentOfType(typeof(ImageTrackableBehaviour));
        Vector2 size = t.GetSize();
        Debug.WriteMessage("Made image target behaviour " + t.GetID() + " " + t.GetName() + " (" + b.GetDataSetFilePath() +
                           ") of size " + size.x + " x " + size.y);
        b.SetTrackableName(t.GetName());
        // The scale is the longer side, as the behaviour's size reads it, so
        // that binding hands the kit the target's own size back.
        float longer = Math.Max(size.x, size.y);
        b.GetTransform().SetLocalScale(new Vector3(longer, 1f, longer));
        b.EnforceUniformScale();
        b.SetAspect(size.y / size.x);
        b.BindImageTarget(t);
        return b;
    }

    private MultiTargetTrackableBehaviour SpawnMultiTargetTrackableBehaviour(MultiTargetImpl m)
    {
        GameObject go = new GameObject();
        MultiTargetTrackableBehaviour b = (MultiTargetTrackableBehaviour)go.AddComponentOfType(typeof(MultiTargetTrackableBehaviour));
        Debug.WriteMessage("Made multi target behaviour " + m.GetID() + " " + m.GetName());
        b.SetTrackableName(m.GetName());
        b.BindMultiTarget(m);
        return b;
    }

    public ImageTrackableBehaviour AssociateTrackableBehaviour(ImageTarget target, GameObject gameObject)
    {
        return BindImageTargetToObject(target, gameObject, null);
    }

    public ImageTrackableBehaviour BindImageTargetToObject(ImageTarget target, GameObject gameObject, DataSet dataSet)
    {
        // Another kind of trackable behaviour on the object is refused.
        Component c = gameObject.GetComponent(typeof(TrackableBehaviour));
        if (!c)
        {
            c = gameObject.AddComponentOfType(typeof(ImageTrackableBehaviour));
            ((TrackableBehaviour)c).SetStoredFlag2(true);
        }
        ImageTrackableBehaviour b = c as ImageTrackableBehaviour;
        if (b == null)
        {
            Debug.WriteError("Cannot bind an image target to a component of type " + c.GetType().Name);
            return null;
        }
        if (dataSet != null)
            b.SetDataSetFilePath(dataSet.GetPath());
        b.SetImageTargetKind((int)target.GetImageTargetType());
        b.SetTrackableName(target.GetName());
        b.BindImageTarget(target);
        Register(target.GetID(), b);
        return b;
    }

    public void BindSceneMarkers()
    {
        MarkerTrackerImpl tracker = (MarkerTrackerImpl)TrackerManager.Instance().GetTracker(TrackerType.Marker);
        if (tracker == null)
            return;
        foreach (RarodEngine.Object o in RarodEngine.Object.FindObjectsOfType(typeof(MarkerTrackableBehaviour)))
        {
            MarkerTrackableBehaviour b = (MarkerTrackableBehaviour)o;
            Marker m = tracker.FindMarkerById(b.GetMarkerId());
            if (m != null)
            {
                BindMarkerBehaviour(b, m);
                continue;
            }
            m = tracker.CreateMarkerInKit(b.GetMarkerId(), b.GetTrackableName(), b.GetTransform().GetLocalScale().x);
            if (m == null)
            {
                Debug.WriteWarning("Could not make marker " + b.GetTrackableName() + "; its behaviour is disabled");
                b.enabled = false;
                continue;
            }
            BindMarkerBehaviour(b, m);
            b.enabled = true;
        }
    }

    private void BindMarkerBehaviour(MarkerTrackableBehaviour b, Marker m)
    {
        b.BindMarker(m);
        if (behavioursById.ContainsKey(m.GetID()))
            return;
        Register(m.GetID(), b);
        Debug.WriteMessage("Found marker " + m.GetName() + " (" + m.GetID() + ")");
    }

    public MarkerTrackableBehaviour SpawnMarkerBehaviour(Marker m, string name)
    {
        GameObject go = new GameObject(name);
        MarkerTrackableBehaviour b = (MarkerTrackableBehaviour)go.AddComponentOfType(typeof(MarkerTrackableBehaviour));
        Debug.WriteMessage("Made marker behaviour for marker " + m.GetMarkerID() + " (" + m.GetID() + ") " + m.GetName() +
                           " of size " + m.GetSize() + " x " + m.GetSize());
        b.SetMarkerId(m.GetMarkerID());
        b.SetTrackableName(name);
        b.GetTransform().SetLocalScale(new Vector3(m.GetSize(), m.GetSize(), m.GetSize()));
        b.BindMarker(m);
        Register(m.GetID(), b);
        return b;
    }

    public void RemoveTrackableBehaviour(Trackable trackable, bool destroyGameObject)
    {
        TrackableBehaviour b;
        if (!behavioursById.TryGetValue(trackable.GetID(), out b))
            return;
        behavioursById.Remove(trackable.GetID());
        if (destroyGameObject)
            RarodEngine.Object.Destroy(b.GetGameObject(), 0f);
        else
            b.Unbind();
    }

    public void ReportTrackableLost(Trackable trackable)
    {
        TrackableBehaviour b;
        if (behavioursById.TryGetValue(trackable.GetID(), out b))
            b.NotifyStatusChange(TrackableStatus.NotFound);
    }

    public void SetTrackableBehaviourEnabled(Trackable trackable, bool enabled)
    {
        TrackableBehaviour b;
        if (behavioursById.TryGetValue(trackable.GetID(), out b) && b)
            b.enabled = enabled;
    }

    public void ForgetAllBehaviours()
    {
        behavioursById.Clear();
        activeBehaviours.Clear();
    }
}
