using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Text;
using RarodEngine;

// The test level's own operations.
public static class TestHooks
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void DestroyNow(RarodEngine.Object target);
}

// Writes what it hears.
public class ListenerLog : ITrackableStateListener, IButtonStateHandler
{
    public StringBuilder log = new StringBuilder();
    public string name;
    public TrackableBehaviour watched;
    public Vector3 positionHeard;

    public ListenerLog(string name) { this.name = name; }

    public void OnTrackableStatusChanged(int previousStatus, int newStatus)
    {
        log.Append(name).Append('(').Append(previousStatus).Append(',').Append(newStatus).Append(')');
        if (watched && TrackableStatus.InView(newStatus))
            positionHeard = watched.GetTransform().GetPosition();
    }

    public void OnPressed(VirtualButtonBehaviour b) { log.Append("P"); }
    public void OnReleased(VirtualButtonBehaviour b) { log.Append("R"); }
}

// Takes itself off what it hears once the target is found or the button pressed.
public class LeavingListener : ITrackableStateListener, IButtonStateHandler
{
    public StringBuilder log;
    public string name;
    public TrackableBehaviour from;

    public LeavingListener(string name, StringBuilder log, TrackableBehaviour from)
    {
        this.name = name;
        this.log = log;
        this.from = from;
    }

    public void OnTrackableStatusChanged(int previousStatus, int newStatus)
    {
        log.Append(name).Append(newStatus);
        if (newStatus == 3)
            from.UnregisterStateListener(this);
    }

    public void OnPressed(VirtualButtonBehaviour b)
    {
        log.Append(name).Append('P');
        b.RemoveButtonHandler(this);
    }

    public void OnReleased(VirtualButtonBehaviour b) { log.Append(name).Append('R'); }
}

// The session's recorded feed: statuses by trackable name, the camera's pose.
public static class TrakFeedProbes
{
    static TrakSessionBehaviour session;
    static ListenerLog seen, other;

    static string R(float f) { return Math.Round(f, 3).ToString(System.Globalization.CultureInfo.InvariantCulture); }

    public static void MakeScene()
    {
        ImageTrackableBehaviour a = (ImageTrackableBehaviour)new GameObject("a").AddComponentOfType(typeof(ImageTrackableBehaviour));
        a.SetTrackableName("RarodMarker");
        ImageTrackableBehaviour b = (ImageTrackableBehaviour)new GameObject("b").AddComponentOfType(typeof(ImageTrackableBehaviour));
        b.SetTrackableName("Other");
        seen = new ListenerLog("a");
        other = new ListenerLog("b");
        a.RegisterStateListener(seen);
        b.RegisterStateListener(other);
        session = (TrakSessionBehaviour)new GameObject("ARCamera").AddComponentOfType(typeof(TrakSessionBehaviour));
    }

    // One frame of the session with the switch as given: what the listeners
    // heard so far and where the camera stands.
    public static string Step(bool on)
    {
        if (on)
            session.OpenUpdateGate();
        else
            session.CloseUpdateGate();
        session.UpdateFrame();
        Transform t = session.GetTransform();
        Vector3 p = t.GetPosition();
        Quaternion q = t.GetRotation();
        return seen.log + "|" + other.log + "|" + R(p.x) + "," + R(p.y) + "," + R(p.z) + "," + R(q.x) + "," + R(q.w) +
               "|" + session.IsUpdateGateOpen();
    }
}

// A kit button that counts what is pushed to it.
public class CountingButton : VirtualButton
{
    public int areas, sensitivities, enables;
    private string name;
    private int id;
    private RectangleData area;
    private bool enabled = true;

    public CountingButton(string name, int id, RectangleData area)
    {
        this.name = name;
        this.id = id;
        this.area = area;
    }

    public override bool SetEnabled(bool value) { ++enables; enabled = value; return true; }
    public override bool SetSensitivity(VirtualButtonSensitivity s) { ++sensitivities; return true; }
    public override bool SetArea(RectangleData value) { ++areas; area = value; return true; }
    public override RectangleData GetArea() { return area; }
    public override bool IsEnabled() { return enabled; }
    public override int GetId() { return id; }
    public override string GetName() { return name; }
}

// An image target made at run time, with buttons of its own.
public class FakeTarget : TrackableImpl, ImageTarget
{
    public List<VirtualButton> buttons = new List<VirtualButton>();
    private Vector2 size;
    private ImageTargetType type;

    public FakeTarget(string name, int id, ImageTargetType type, float width, float height)
        : base(name, id, (int)TrackableType.ImageTarget)
    {
        this.type = type;
        size = new Vector2(width, height);
    }

    public ImageTargetType GetImageTargetType() { return type; }
    public Vector2 GetSize() { return size; }
    public void SetSize(Vector2 value) { size = value; }

    public VirtualButton CreateVirtualButton(string name, RectangleData area)
    {
        VirtualButton b = new CountingButton(name, 1000 + buttons.Count, area);
        buttons.Add(b);
        return b;
    }

    public VirtualButton GetVirtualButtonByName(string name)
    {
        foreach (VirtualButton b in buttons)
            if (b.GetName() == name)
                return b;
        return null;
    }

    public IEnumerable<VirtualButton> GetVirtualButtons() { return buttons; }
    public bool DestroyVirtualButton(VirtualButton b) { return buttons.Remove(b); }
}

public static class TrakBehaviourProbes
{
    static string V(Vector3 v) { return "(" + R(v.x) + "," + R(v.y) + "," + R(v.z) + ")"; }
    static string V(Vector2 v) { return "(" + R(v.x) + "," + R(v.y) + ")"; }
    static string R(float f) { return Math.Round(f, 4).ToString(System.Globalization.CultureInfo.InvariantCulture); }

    static T Make<T>(string name) where T : Component
    {
        return (T)new GameObject(name).AddComponentOfType(typeof(T));
    }

    // The listener calls, the refusing setters once bound.
    public static string Listeners()
    {
        MarkerTrackableBehaviour b = Make<MarkerTrackableBehaviour>("m");
        ListenerLog a = new ListenerLog("a"), c = new ListenerLog("c");
        StringBuilder s = new StringBuilder();
        b.RegisterStateListener(a);
        b.NotifyStatusChange(3);
        b.NotifyStatusChange(3);
        b.RegisterStateListener(c);
        b.RegisterStateListener(a);
        b.NotifyStatusChange(1);
        b.UnregisterStateListener(a);
        b.ReportLost();
        b.ReportLost();
        s.Append(a.log).Append('|').Append(c.log).Append('|');
        s.Append(b.SetTrackableName("x")).Append(b.SetMarkerId(7)).Append(b.SetStoredFlag1(true));
        b.BindMarker(new MarkerImpl("x", 5, 1f, 7));
        s.Append(b.SetTrackableName("y")).Append(b.SetMarkerId(8)).Append(b.SetStoredFlag1(false));
        s.Append(b.GetTrackableName()).Append(b.GetMarkerId()).Append(b.GetStoredFlag1());
        b.Unbind();
        s.Append(b.GetTrackable() == null).Append(b.SetTrackableName("z")).Append(b.GetStatus());
        return s.ToString();
    }

    // Each listener that leaves while a change is told still hears it once,
    // and so does every listener after it.
    public static string ListenersLeavingWhileTheyHear()
    {
        MarkerTrackableBehaviour b = Make<MarkerTrackableBehaviour>("m");
        StringBuilder s = new StringBuilder();
        LeavingListener x = new LeavingListener("x", s, b), y = new LeavingListener("y", s, b);
        b.RegisterStateListener(x);
        b.RegisterStateListener(y);
        b.NotifyStatusChange(3);
        b.NotifyStatusChange(1);
        s.Append('|');
        VirtualButtonBehaviour vb = Make<VirtualButtonBehaviour>("button");
        vb.AddButtonHandler(x);
        vb.AddButtonHandler(y);
        vb.OnButtonStateUpdated(true);
        vb.OnButtonStateUpdated(false);
        vb.OnButtonStateUpdated(true);
        return s.ToString();
    }

    public static string ContentSwitch()
    {
        MarkerTrackableBehaviour b = Make<MarkerTrackableBehaviour>("m");
        b.SetTrackableName("chest");
        TrackedContentSwitch sw = (TrackedContentSwitch)b.GetGameObject().AddComponentOfType(typeof(TrackedContentSwitch));
        sw.GetGameObject().SendMessage("Start", null, SendMessageOptions.DontRequireReceiver);
        foreach (int status in new int[] { 2, 1, 3, 0, -1 })
            b.NotifyStatusChange(status);
        return "done";
    }

    static MarkerTrackableBehaviour sSwitched;
    static Component sCollider;

    // A collider on an inactive child follows the target's status.
    public static Component SwitchCollider(int status)
    {
        if (sSwitched == null)
        {
            sSwitched = Make<MarkerTrackableBehaviour>("switched");
            sSwitched.SetTrackableName("crate");
            GameObject child = new GameObject("lid");
            child.SetActive(false);
            sCollider = child.AddComponent("BoxCollider");
            child.transform.parent = sSwitched.GetTransform();
            sSwitched.GetGameObject().AddComponentOfType(typeof(TrackedContentSwitch));
            sSwitched.GetGameObject().SendMessage("Start", null, SendMessageOptions.DontRequireReceiver);
        }
        sSwitched.NotifyStatusChange(status);
        return sCollider;
    }

    static MarkerTrackableBehaviour sShown;
    static Component[] sRenderers;

    // Renderers of an active and an inactive child follow the target's status.
    public static Component[] SwitchRenderers(int status)
    {
        if (sShown == null)
        {
            sShown = Make<MarkerTrackableBehaviour>("shown");
            sShown.SetTrackableName("chest");
            GameObject lid = new GameObject("lid");
            GameObject body = new GameObject("body");
            lid.SetActive(false);
            sRenderers = new Component[] { lid.AddComponent("MeshRenderer"), body.AddComponent("MeshRenderer") };
            lid.transform.parent = sShown.GetTransform();
            body.transform.parent = sShown.GetTransform();
            sShown.GetGameObject().AddComponentOfType(typeof(TrackedContentSwitch));
            sShown.GetGameObject().SendMessage("Start", null, SendMessageOptions.DontRequireReceiver);
        }
        sShown.NotifyStatusChange(status);
        return sRenderers;
    }

    // Scale correction, sizes from the aspect, base names of data-set paths.
    public static string ScalesSizesAndNames()
    {
        ImageTrackableBehaviour b = Make<ImageTrackableBehaviour>("t");
        StringBuilder s = new StringBuilder();
        b.SetRecordedScale(new Vector3(1f, 3f, 3f));
        b.GetTransform().SetLocalScale(new Vector3(2f, 3f, 3f));
        s.Append(b.EnforceUniformScale()).Append(V(b.GetTransform().GetLocalScale())).Append(b.EnforceUniformScale()).Append('|');
        b.GetTransform().SetLocalScale(new Vector3(4f, 4f, 4f));
        b.SetAspect(0.5f);
        s.Append(V(b.GetTargetSize()));
        b.SetAspect(2f);
        s.Append(V(b.GetTargetSize()));
        b.SetTargetWidth(2f);
        s.Append(V(b.GetTransform().GetLocalScale())).Append(V(b.GetTargetSize())).Append('|');
        foreach (string path in new string[] { "a/b.c", "abc", "", "a.b/c" })
        {
            b.SetDataSetFilePath(path);
            s.Append('[').Append(b.GetDataSetBaseName()).Append(']');
        }
        // Unbound: no button table yet, so nothing is found and nothing removed.
        VirtualButtonBehaviour none;
        b.RemoveButtonBehaviour("x");
        s.Append('|').Append(b.FindButtonBehaviour(1, out none));
        // A stored target sends the scene's size; a run-time one takes its own.
        FakeTarget stored = new FakeTarget("s", 1, ImageTargetType.Predefined, 9f, 9f);
        b.BindImageTarget(stored);
        s.Append('|').Append(V(stored.GetSize())).Append(b.SetImageTargetKind(1));
        ImageTrackableBehaviour u = Make<ImageTrackableBehaviour>("u");
        u.BindImageTarget(new FakeTarget("u", 2, ImageTargetType.UserDefined, 3f, 1.5f));
        s.Append(V(u.GetTransform().GetLocalScale())).Append(R(u.GetAspect()));
        return s.ToString();
    }

    // The corner and placement examples, sub-threshold moves, the press sequence.
    public static string Buttons()
    {
        StringBuilder s = new StringBuilder();
        ImageTrackableBehaviour t = Make<ImageTrackableBehaviour>("target");
        t.GetTransform().SetLocalScale(new Vector3(2f, 2f, 2f));
        VirtualButtonBehaviour vb = Make<VirtualButtonBehaviour>("button");
        vb.GetTransform().parent = t.GetTransform();
        vb.GetTransform().SetLocalPosition(new Vector3(0.2f, 5f, -0.1f));
        vb.GetTransform().SetLocalScale(new Vector3(0.05f, 0.5f, 0.15f));
        Vector2 lt, rb;
        s.Append(vb.CornersFromPose(out lt, out rb)).Append(V(lt)).Append(V(rb)).Append('|');

        VirtualButtonBehaviour placed = Make<VirtualButtonBehaviour>("placed");
        placed.GetTransform().parent = t.GetTransform();
        s.Append(placed.PlaceFromArea(new Vector2(-0.5f, 0.25f), new Vector2(0.5f, -0.25f)));
        s.Append(V(placed.GetTransform().GetLocalPosition())).Append(V(placed.GetTransform().GetLocalScale())).Append('|');
        VirtualButtonBehaviour loose = Make<VirtualButtonBehaviour>("loose");
        s.Append(loose.PlaceFromArea(lt, rb)).Append(loose.RefreshPose()).Append(loose.CornersFromPose(out lt, out rb)).Append('|');

        // A pending sensitivity pushes once after binding; the area only when it moved far enough.
        s.Append(vb.SetSensitivityLevel(VirtualButtonSensitivity.High));
        CountingButton kit = new CountingButton("button", 1, new RectangleData());
        vb.UpdatePose();
        vb.BindVirtualButton(kit);
        vb.UpdatePose();
        vb.UpdatePose();
        s.Append(kit.sensitivities).Append(kit.areas).Append(vb.SetSensitivityLevel(VirtualButtonSensitivity.Low));
        vb.GetTransform().SetLocalPosition(vb.GetTransform().GetLocalPosition() + new Vector3(0.0004f, 0f, 0f));
        vb.UpdatePose();
        s.Append(kit.areas);
        vb.GetTransform().SetLocalPosition(vb.GetTransform().GetLocalPosition() + new Vector3(0.01f, 0f, 0f));
        vb.UpdatePose();
        vb.UpdatePose();
        s.Append(kit.areas).Append('|');

        ListenerLog h = new ListenerLog("h");
        vb.AddButtonHandler(h);
        foreach (bool p in new bool[] { false, true, true, false })
            vb.OnButtonStateUpdated(p);
        h.log.Append(',');
        vb.OnButtonStateUpdated(true);
        vb.enabled = false;
        vb.OnButtonStateUpdated(false);
        s.Append(vb.IsPressed());
        vb.OnButtonStateUpdated(true);
        h.log.Append(',');
        vb.enabled = true;
        vb.enabled = false;
        s.Append(h.log).Append(kit.enables).Append(vb.RemoveButtonHandler(h)).Append(vb.RemoveButtonHandler(h));
        return s.ToString();
    }

    public static TrackableResultData Result(int id, int status, Vector3 p, Quaternion q)
    {
        TrackableResultData r;
        r.id = id;
        r.status = status;
        r.pose.position = p;
        r.pose.orientation = q;
        return r;
    }

    // The state manager fed frame-state arrays.
    public static string StateManager()
    {
        StringBuilder s = new StringBuilder();
        TrackableStateManagerImpl m = new TrackableStateManagerImpl();
        Transform camera = new GameObject("camera").transform;
        camera.SetPosition(new Vector3(1f, 2f, 3f));
        camera.SetRotation(Quaternion.AngleAxis(30f, new Vector3(0f, 1f, 0f)));
        MarkerTrackableBehaviour a = m.SpawnMarkerBehaviour(new MarkerImpl("a", 1, 1f, 10), "a");
        MarkerTrackableBehaviour b = m.SpawnMarkerBehaviour(new MarkerImpl("b", 2, 1f, 11), "b");
        MarkerTrackableBehaviour c = m.SpawnMarkerBehaviour(new MarkerImpl("c", 3, 1f, 12), "c");
        MarkerTrackableBehaviour o = m.SpawnMarkerBehaviour(new MarkerImpl("o", 4, 1f, 13), "o");
        ListenerLog la = new ListenerLog("a");
        la.watched = a;
        a.RegisterStateListener(la);
        b.enabled = false;
        Vector3 bAt = b.GetTransform().GetPosition();
        Quaternion q = Quaternion.AngleAxis(20f, new Vector3(1f, 0f, 0f));
        TrackableResultData[] frame = {
            Result(3, 3, new Vector3(0f, 0f, 5f), q), Result(1, 2, new Vector3(0.5f, -0.2f, 4f), q),
            Result(2, 3, new Vector3(1f, 1f, 1f), q), Result(99, 3, new Vector3(0f, 0f, 1f), q),
        };
        m.ApplyOriginPose(camera, frame, -1);
        m.ApplyTrackablePoses(camera, frame, -1);
        Vector3 expected = camera.TransformPoint(new Vector3(0.5f, -0.2f, 4f));
        s.Append(Vector3.DistanceBetween(la.positionHeard, expected) < 1e-5f).Append(la.log).Append(a.GetStatus());
        s.Append(b.GetStatus()).Append(Vector3.DistanceBetween(bAt, b.GetTransform().GetPosition()) == 0f);
        s.Append(o.GetStatus());
        var inView = new List<string>();
        foreach (TrackableBehaviour t in m.GetBehavioursInView())
            inView.Add(t.GetTrackableName());
        s.Append(string.Join(",", inView.ToArray())).Append('|');

        // Status 1 keeps the last pose.
        Vector3 cAt = c.GetTransform().GetPosition();
        TrackableResultData[] undefined = { Result(3, 1, new Vector3(9f, 9f, 9f), q) };
        m.ApplyTrackablePoses(camera, undefined, -1);
        s.Append(c.GetStatus()).Append(Vector3.DistanceBetween(cAt, c.GetTransform().GetPosition()) == 0f).Append('|');

        // The origin moves the camera, never itself; camera then target leaves the target in place.
        o.GetTransform().SetPosition(new Vector3(-2f, 0.5f, 7f));
        o.GetTransform().SetRotation(Quaternion.AngleAxis(40f, new Vector3(0f, 0f, 1f)));
        Vector3 oAt = o.GetTransform().GetPosition();
        Quaternion oRot = o.GetTransform().GetRotation();
        Quaternion q2 = Quaternion.AngleAxis(-35f, new Vector3(0.3f, 1f, 0.2f));
        TrackableResultData[] origin = { Result(4, 3, new Vector3(0.3f, 0.1f, 6f), q2) };
        Vector3 camAt = camera.GetPosition();
        m.ApplyOriginPose(camera, origin, 4);
        m.ApplyTrackablePoses(camera, origin, 4);
        s.Append(Vector3.DistanceBetween(camAt, camera.GetPosition()) > 0.1f);
        s.Append(Vector3.DistanceBetween(oAt, o.GetTransform().GetPosition()) == 0f).Append(o.GetStatus());
        TrackableStateManagerImpl.PlaceTrackableFromCamera(o, camera, origin[0].pose);
        Quaternion back = o.GetTransform().GetRotation();
        float rotOff = Math.Abs(Math.Abs(back.x * oRot.x + back.y * oRot.y + back.z * oRot.z + back.w * oRot.w) - 1f);
        s.Append(Vector3.DistanceBetween(oAt, o.GetTransform().GetPosition()) < 1e-5f).Append(rotOff < 1e-5f).Append('|');

        // Seen ids of disabled behaviours are pruned; unknown ids stay.
        LinkedList<int> seen = new LinkedList<int>(new int[] { 2, 99, 1, 2 });
        m.PruneSeenList(seen);
        s.Append(string.Join(",", new List<int>(seen).ConvertAll(i => i.ToString()).ToArray())).Append('|');

        // Two behaviours for one target: the later registration wins.
        FakeTarget shared = new FakeTarget("shared", 50, ImageTargetType.UserDefined, 1f, 1f);
        ImageTrackableBehaviour first = m.AssociateTrackableBehaviour(shared, new GameObject("first"));
        ImageTrackableBehaviour second = m.AssociateTrackableBehaviour(shared, new GameObject("second"));
        m.ApplyTrackablePoses(camera, new TrackableResultData[] { Result(50, 2, new Vector3(0f, 0f, 2f), q) }, -1);
        s.Append(first.GetStatus()).Append(second.GetStatus()).Append(second.GetStoredFlag2()).Append('|');

        // Buttons: a record pressed, then a frame without it.
        VirtualButtonBehaviour vb = Make<VirtualButtonBehaviour>("vb");
        vb.GetTransform().parent = second.GetTransform();
        vb.SetButtonName("press");
        second.AttachButtonBehaviour(vb);
        ListenerLog h = new ListenerLog("h");
        vb.AddButtonHandler(h);
        int id = vb.GetVirtualButton().GetId();
        IntPtr records = System.Runtime.InteropServices.Marshal.AllocHGlobal(16);
        System.Runtime.InteropServices.Marshal.WriteInt32(records, 0, id);
        System.Runtime.InteropServices.Marshal.WriteInt32(records, 4, 1);
        System.Runtime.InteropServices.Marshal.WriteInt32(records, 8, 77);
        System.Runtime.InteropServices.Marshal.WriteInt32(records, 12, 1);
        m.ApplyButtonStates(2, records);
        m.ApplyButtonStates(1, new IntPtr(records.ToInt64() + 8));
        System.Runtime.InteropServices.Marshal.FreeHGlobal(records);
        s.Append(h.log).Append(vb.GetReleaseOnDestroy()).Append('|');

        // An object with another kind of trackable behaviour is refused.
        GameObject markerish = new GameObject("markerish");
        markerish.AddComponentOfType(typeof(MarkerTrackableBehaviour));
        s.Append(m.AssociateTrackableBehaviour(new FakeTarget("f", 60, ImageTargetType.UserDefined, 1f, 1f), markerish) == null);

        // A behaviour whose object went is skipped, the others still hear.
        TestHooks.DestroyNow(o.GetGameObject());
        m.ApplyTrackablePoses(camera, new TrackableResultData[] { Result(4, 3, new Vector3(0f, 0f, 2f), q),
                                                                  Result(1, 2, new Vector3(0f, 0f, 2f), q) }, -1);
        s.Append(a.GetStatus());

        m.RemoveTrackableBehaviour(new MarkerImpl("c", 3, 1f, 12), false);
        s.Append(c.GetTrackable() == null);
        m.ReportTrackableLost(new MarkerImpl("a", 1, 1f, 10));
        s.Append(a.GetStatus());
        m.SetTrackableBehaviourEnabled(new MarkerImpl("b", 2, 1f, 11), true);
        s.Append(b.enabled);
        m.ForgetAllBehaviours();
        s.Append(new List<TrackableBehaviour>(m.GetRegisteredBehaviours()).Count);
        return s.ToString();
    }
}

public static class TrakSceneProbes
{
    static string Names(IEnumerable<TrackableBehaviour> behaviours)
    {
        var names = new List<string>();
        foreach (TrackableBehaviour b in behaviours)
            names.Add(b.GetTrackableName() + ":" + b.GetType().Name + ":" + Math.Round(b.GetTransform().GetLocalScale().x, 3));
        names.Sort();
        return string.Join(",", names.ToArray());
    }

    // A scene behaviour for "left" with a button of its own, one for a name
    // the set lacks; loading binds the first, spawns "right" and reports the other.
    public static string BindScene(string path)
    {
        StringBuilder s = new StringBuilder();
        ImageTrackableBehaviour left = (ImageTrackableBehaviour)new GameObject("left").AddComponentOfType(typeof(ImageTrackableBehaviour));
        left.SetTrackableName("left");
        left.SetDataSetFilePath(path);
        left.GetTransform().SetLocalScale(new Vector3(2f, 2f, 2f));
        VirtualButtonBehaviour blue = (VirtualButtonBehaviour)new GameObject("blue").AddComponentOfType(typeof(VirtualButtonBehaviour));
        blue.GetTransform().parent = left.GetTransform();
        blue.SetButtonName("blue");
        blue.GetTransform().SetLocalPosition(new Vector3(0.25f, 0f, 0.1f));
        blue.GetTransform().SetLocalScale(new Vector3(0.1f, 0.1f, 0.1f));
        ImageTrackableBehaviour lost = (ImageTrackableBehaviour)new GameObject("lost").AddComponentOfType(typeof(ImageTrackableBehaviour));
        lost.SetTrackableName("nobody");
        lost.SetDataSetFilePath(path);

        ImageTracker tracker = (ImageTracker)TrackerManager.Instance().InitTracker(TrackerType.Image);
        DataSet d = tracker.CreateDataSet();
        s.Append(d.Load(path, StorageType.Absolute)).Append('|');
        TrackableStateManagerImpl m = TrackerManager.Instance().GetStateManager();
        s.Append(Names(m.GetRegisteredBehaviours())).Append('|');
        ImageTarget target = (ImageTarget)left.GetTrackable();
        s.Append(target.GetName()).Append(target.GetSize().x).Append(blue.GetVirtualButton() != null).Append(blue.GetReleaseOnDestroy());
        s.Append(target.GetVirtualButtonByName("blue") != null).Append('|');

        // Destroying without the game object keeps the behaviour and its registration.
        s.Append(d.Destroy(target, false)).Append(left.GetTrackable() != null);
        s.Append(new List<TrackableBehaviour>(m.GetRegisteredBehaviours()).Contains(left)).Append('|');

        // Markers: a refused number changes nothing; a scene marker behaviour is bound at start-up.
        MarkerTracker markers = (MarkerTracker)TrackerManager.Instance().InitTracker(TrackerType.Marker);
        s.Append(markers.CreateMarker(600, "big", 1f) == null).Append(new List<Marker>(markers.GetMarkers()).Count);
        s.Append(markers.FindMarkerById(3) == null);
        MarkerTrackableBehaviour scene = (MarkerTrackableBehaviour)new GameObject("scene").AddComponentOfType(typeof(MarkerTrackableBehaviour));
        scene.SetMarkerId(3);
        scene.SetTrackableName("three");
        scene.GetTransform().SetLocalScale(new Vector3(4f, 4f, 4f));
        MarkerTrackableBehaviour refused = (MarkerTrackableBehaviour)new GameObject("refused").AddComponentOfType(typeof(MarkerTrackableBehaviour));
        refused.SetMarkerId(900);
        refused.SetTrackableName("ninehundred");
        m.BindSceneMarkers();
        Marker three = markers.FindMarkerById(3);
        s.Append(three != null && three.GetSize() == 4f && scene.GetMarker() == three).Append(refused.enabled);
        MarkerTrackableBehaviour made = markers.CreateMarker(7, "seven", 2f);
        s.Append(made.GetMarkerId()).Append(made.GetGameObject().name).Append(made.GetTransform().GetLocalScale().y);
        s.Append(markers.DestroyMarker(three, false)).Append(markers.FindMarkerById(3) == null);
        markers.DestroyAllMarkers(true);
        s.Append(new List<Marker>(markers.GetMarkers()).Count);

        // Disabled while its kit button is there, so the level's end pushes nothing.
        blue.enabled = false;
        m.ForgetAllBehaviours();
        tracker.DestroyAllDataSets(false);
        TrackerManager.Instance().DeinitTracker(TrackerType.Marker);
        TrackerManager.Instance().DeinitTracker(TrackerType.Image);
        return s.ToString();
    }
}

// Writes what it hears (registering hears the current status) and hands it on.
public class RemovingListener : ITrackableStateListener
{
    public StringBuilder log;
    public Action<int> onStatus;

    public void OnTrackableStatusChanged(int previousStatus, int newStatus)
    {
        log.Append(newStatus);
        onStatus(newStatus);
    }
}

// A kit whose marker tracker makes and destroys markers.
public class MarkerKit : TrakStubWrapper
{
    private int next = 1;
    public override int TrackerManagerInitTracker(int trackerType) { return 1; }
    public override int MarkerTrackerCreateMarker(int id, string trackableName, float size) { return next++; }
    public override int MarkerTrackerDestroyMarker(int trackableId) { return 1; }
}

public static class TrakRemovalProbes
{
    // A listener that takes trackables away while the state manager hands on
    // the frame's statuses, or while the marker tracker stops, leaves the
    // walk going: the rest still hear, nothing is thrown.
    public static string ListenersRemovingTrackables()
    {
        StringBuilder s = new StringBuilder();
        TrackableStateManagerImpl m = new TrackableStateManagerImpl();
        Transform camera = new GameObject("camera").transform;
        MarkerImpl ma = new MarkerImpl("a", 1, 1f, 10), mb = new MarkerImpl("b", 2, 1f, 11), mc = new MarkerImpl("c", 3, 1f, 12);
        MarkerTrackableBehaviour a = m.SpawnMarkerBehaviour(ma, "a");
        m.SpawnMarkerBehaviour(mb, "b");
        m.SpawnMarkerBehaviour(mc, "c");
        a.RegisterStateListener(new RemovingListener { log = s, onStatus = status => {
            if (status != TrackableStatus.Tracked)
                return;
            m.RemoveTrackableBehaviour(mb, false);
            m.RemoveTrackableBehaviour(mc, true);
        } });
        Quaternion q = Quaternion.AngleAxis(0f, new Vector3(0f, 1f, 0f));
        try
        {
            m.ApplyTrackablePoses(camera, new TrackableResultData[] { TrakBehaviourProbes.Result(1, 3, new Vector3(0f, 0f, 2f), q),
                                                                      TrakBehaviourProbes.Result(2, 3, new Vector3(0f, 0f, 2f), q),
                                                                      TrakBehaviourProbes.Result(3, 3, new Vector3(0f, 0f, 2f), q) }, -1);
        }
        catch (Exception e) { s.Append(e.GetType().Name); }
        s.Append(new List<TrackableBehaviour>(m.GetRegisteredBehaviours()).Count).Append('|');

        MarkerKit kit = new MarkerKit();
        TrakNativeApiHolder.SetInstance(kit);
        try
        {
            MarkerTracker tracker = (MarkerTracker)TrackerManager.Instance().InitTracker(TrackerType.Marker);
            MarkerTrackableBehaviour first = tracker.CreateMarker(20, "first", 1f);
            tracker.CreateMarker(21, "second", 1f);
            tracker.CreateMarker(22, "third", 1f);
            first.RegisterStateListener(new RemovingListener { log = s, onStatus = status => {
                if (status != TrackableStatus.NotFound)
                    return;
                foreach (Marker other in new List<Marker>(tracker.GetMarkers()))
                    if (other != first.GetTrackable())
                        tracker.DestroyMarker(other, true);
            } });
            try { tracker.Stop(); }
            catch (Exception e) { s.Append(e.GetType().Name); }
            s.Append(new List<Marker>(tracker.GetMarkers()).Count);
            tracker.DestroyAllMarkers(true);
            TrackerManager.Instance().GetStateManager().ForgetAllBehaviours();
        }
        finally
        {
            TrakNativeApiHolder.SetInstance(null);
        }
        return s.ToString();
    }
}

// A kit that builds user-defined targets of 2 x 1.
public class BuildingKit : TrakStubWrapper
{
    public int answer = 1;

    public override int DataSetCreateTrackable(IntPtr dataSet, IntPtr trackableSource, StringBuilder trackableName, int nameMaxLength, IntPtr trackableData)
    {
        trackableName.Append("built");
        System.Runtime.InteropServices.Marshal.WriteInt32(trackableData, 0, 77);
        return answer;
    }

    public override int ImageTargetGetSize(IntPtr dataSet, string trackableName, IntPtr size)
    {
        System.Runtime.InteropServices.Marshal.Copy(new float[] { 2f, 1f }, 0, size, 2);
        return 1;
    }
}

public static class TrakBuildProbes
{
    // A built target becomes a run-time image target bound to a new object; a refusal yields null.
    public static string CreateTrackable()
    {
        BuildingKit kit = new BuildingKit();
        TrakNativeApiHolder.SetInstance(kit);
        StringBuilder s = new StringBuilder();
        try
        {
            DataSetImpl d = new DataSetImpl(new IntPtr(1));
            ImageTrackableBehaviour b = d.CreateTrackable(new TrackableSourceImpl(new IntPtr(5)), "user");
            ImageTarget t = (ImageTarget)b.GetTrackable();
            s.Append(b.GetGameObject().name).Append(t.GetName()).Append(t.GetID()).Append(t.GetImageTargetType());
            s.Append(b.GetStoredFlag2()).Append(b.GetImageTargetKind()).Append(b.GetTransform().GetLocalScale().x).Append(b.GetAspect());
            s.Append(d.Contains(t));
            kit.answer = 0;
            s.Append(d.CreateTrackable(new TrackableSourceImpl(new IntPtr(6)), "refused") == null);
            TrackerManager.Instance().GetStateManager().ForgetAllBehaviours();
        }
        finally
        {
            TrakNativeApiHolder.SetInstance(null);
        }
        return s.ToString();
    }
}
