using System;
using System.Collections.Generic;
using RarodEngine;

// Status codes of a trackable: -1 not in view, 0 no result yet, 1 reported
// by the kit but treated as not in view, 2 and 3 in view.
public static class TrackableStatus
{
    public const int NotFound = -1;
    public const int Unknown = 0;
    public const int Undefined = 1;
    public const int Detected = 2;
    public const int Tracked = 3;

    public static bool InView(int status)
    {
        return status == Detected || status == Tracked;
    }
}

public interface ITrackableStateListener
{
    void OnTrackableStatusChanged(int previousStatus, int newStatus);
}

// Settings of a trackable behaviour; the setters store only while unbound.
public interface IEditableTrackable
{
    string GetTrackableName();
    bool EnforceUniformScale();
    bool SetTrackableName(string name);
    Trackable GetTrackable();
    Vector3 GetRecordedScale();
    bool SetRecordedScale(Vector3 scale);
    bool GetStoredFlag1();
    bool SetStoredFlag1(bool value);
    bool GetStoredFlag2();
    bool SetStoredFlag2(bool value);
    void Unbind();
}

public interface IComponentAccess
{
    bool GetEnabled();
    void SetEnabled(bool value);
    Transform GetTransform();
    GameObject GetGameObject();
    Renderer GetRenderer();
}

public abstract class TrackableBehaviour : MonoBehaviour, IEditableTrackable, IComponentAccess
{
    [SerializeField] private string trackableName = "";
    protected Trackable trackable;
    private List<ITrackableStateListener> listeners = new List<ITrackableStateListener>();
    private Vector3 recordedScale = new Vector3(0f, 0f, 0f);
    private bool storedFlag1;
    private bool storedFlag2;
    private int status = TrackableStatus.Unknown;

    public string GetTrackableName() { return trackableName; }
    public virtual bool EnforceUniformScale() { return false; }
    public bool SetTrackableName(string name) { if (trackable != null) return false; trackableName = name; return true; }
    public Trackable GetTrackable() { return trackable; }
    public Vector3 GetRecordedScale() { return recordedScale; }
    public bool SetRecordedScale(Vector3 scale) { if (trackable != null) return false; recordedScale = scale; return true; }
    public bool GetStoredFlag1() { return storedFlag1; }
    public bool SetStoredFlag1(bool value) { if (trackable != null) return false; storedFlag1 = value; return true; }
    public bool GetStoredFlag2() { return storedFlag2; }
    public bool SetStoredFlag2(bool value) { if (trackable != null) return false; storedFlag2 = value; return true; }
    public abstract void Unbind();

    public bool GetEnabled() { return enabled; }
    public void SetEnabled(bool value) { enabled = value; }
    public new Transform GetTransform() { return base.GetTransform(); }
    public new GameObject GetGameObject() { return base.GetGameObject(); }
    public Renderer GetRenderer() { return renderer; }

    public int GetStatus() { return status; }

    // A new listener hears the current status at once, as a change from 0.
    public void RegisterStateListener(ITrackableStateListener listener)
    {
        listeners.Add(listener);
        listener.OnTrackableStatusChanged(TrackableStatus.Unknown, status);
    }

    public void UnregisterStateListener(ITrackableStateListener listener)
    {
        listeners.Remove(listener);
    }

    // The new status is stored before any listener runs.
    public void NotifyStatusChange(int newStatus)
    {
        int previous = status;
        status = newStatus;
        if (previous == newStatus)
            return;
        foreach (ITrackableStateListener l in listeners.ToArray())
            l.OnTrackableStatusChanged(previous, newStatus);
    }

    public void ReportLost()
    {
        NotifyStatusChange(TrackableStatus.NotFound);
    }

    protected void BindTrackable(Trackable value) { trackable = value; }

    // Keeps the object uniformly scaled: the first axis that changed since
    // the recorded scale gives the scale of all three.
    protected bool CorrectScaleFromFirstChangedAxis()
    {
        Transform t = GetTransform();
        Vector3 s = t.GetLocalScale();
        float[] now = { s.x, s.y, s.z };
        float[] recorded = { recordedScale.x, recordedScale.y, recordedScale.z };
        for (int i = 0; i < 3; ++i)
        {
            if (now[i] != recorded[i])
            {
                t.SetLocalScale(new Vector3(now[i], now[i], now[i]));
                recordedScale = t.GetLocalScale();
                return true;
            }
        }
        return false;
    }
}

// Shows the object's content while its target is in view and hides it otherwise.
public class TrackedContentSwitch : MonoBehaviour, ITrackableStateListener
{
    private TrackableBehaviour trackableBehaviour;

    void Start()
    {
        trackableBehaviour = (TrackableBehaviour)GetComponent(typeof(TrackableBehaviour));
        if (trackableBehaviour)
            trackableBehaviour.RegisterStateListener(this);
    }

    public void OnTrackableStatusChanged(int previousStatus, int newStatus)
    {
        if (TrackableStatus.InView(newStatus))
            ShowTarget();
        else
            HideTarget();
    }

    private void ShowTarget()
    {
        Switch(true);
        Debug.WriteMessage("Trackable " + NameOfTarget() + " found");
    }

    private void HideTarget()
    {
        Switch(false);
        Debug.WriteMessage("Trackable " + NameOfTarget() + " lost");
    }

    private string NameOfTarget()
    {
        return trackableBehaviour ? trackableBehaviour.GetTrackableName() : "";
    }

    private void Switch(bool on)
    {
        foreach (Component r in GetGameObject().GetComponentsInChildrenOfTypeInactive(typeof(Renderer), true))
            ((Renderer)r).enabled = on;
        foreach (Component c in GetGameObject().GetComponentsInChildrenOfTypeInactive(typeof(Collider), true))
            ((Collider)c).enabled = on;
    }
}

// Strips the preview geometry of a target object when the scene starts.
public class TargetMeshRemover : MonoBehaviour
{
    void Start()
    {
        DestroyIfThere(GetGameObject().GetComponentNamed("MeshRenderer"));
        DestroyIfThere(GetGameObject().GetComponentNamed("MeshFilter"));
    }

    internal static void DestroyIfThere(RarodEngine.Object o)
    {
        if (o)
            Destroy(o, 0f);
    }
}

public class TargetMeshAndChildRemover : MonoBehaviour
{
    public const string PreviewChildName = "TargetPreview";

    void Start()
    {
        TargetMeshRemover.DestroyIfThere(GetGameObject().GetComponentNamed("MeshRenderer"));
        Transform child = GetTransform().Find(PreviewChildName);
        if (child)
            TargetMeshRemover.DestroyIfThere(child.GetGameObject());
    }
}

public abstract class StoredTrackableBehaviour : TrackableBehaviour
{
    [SerializeField] private string dataSetPath = "";

    // The file name without its extension; the extension is taken from the
    // file name alone, so a dotted folder never cuts into it.
    public virtual string GetDataSetBaseName()
    {
        int slash = dataSetPath.LastIndexOf('/');
        string name = slash < 0 ? dataSetPath : dataSetPath.Substring(slash + 1);
        int dot = name.LastIndexOf('.');
        return dot < 0 ? name : name.Substring(0, dot);
    }

    public virtual string GetDataSetFilePath() { return dataSetPath; }

    public virtual bool SetDataSetFilePath(string path)
    {
        if (trackable != null)
            return false;
        dataSetPath = path;
        return true;
    }
}

public class ImageTrackableBehaviour : StoredTrackableBehaviour
{
    private ImageTarget imageTarget;
    private Dictionary<int, VirtualButtonBehaviour> buttonTable;
    private float aspectRatio = 1f;
    private int imageTargetKind;

    public override bool EnforceUniformScale() { return CorrectScaleFromFirstChangedAxis(); }

    public override void Unbind()
    {
        imageTarget = null;
        trackable = null;
    }

    public virtual float GetAspect() { return aspectRatio; }
    public virtual int GetImageTargetKind() { return imageTargetKind; }
    public virtual bool SetAspect(float aspect) { if (trackable != null) return false; aspectRatio = aspect; return true; }
    public virtual bool SetImageTargetKind(int kind) { if (trackable != null) return false; imageTargetKind = kind; return true; }

    // The longer side is the local scale's x.
    public virtual Vector2 GetTargetSize()
    {
        float s = GetTransform().GetLocalScale().x;
        return aspectRatio > 1f ? new Vector2(s / aspectRatio, s) : new Vector2(s, s * aspectRatio);
    }

    public virtual void SetTargetWidth(float width)
    {
        float t = aspectRatio > 1f ? width * aspectRatio : width;
        GetTransform().SetLocalScale(new Vector3(t, t, t));
    }

    public virtual void SetTargetHeight(float height)
    {
        float t = aspectRatio <= 1f ? height / aspectRatio : height;
        GetTransform().SetLocalScale(new Vector3(t, t, t));
    }

    public ImageTarget GetImageTarget() { return imageTarget; }

    public virtual void BindImageTarget(ImageTarget target)
    {
        imageTarget = target;
        BindTrackable(target);
        buttonTable = new Dictionary<int, VirtualButtonBehaviour>();
        if ((int)target.GetImageTargetType() == 0)
        {
            // The scene's scale decides the size of stored targets.
            target.SetSize(GetTargetSize());
            return;
        }
        Vector2 size = target.GetSize();
        GetTransform().SetLocalScale(new Vector3(size.x, size.x, size.x));
        EnforceUniformScale();
        aspectRatio = size.y / size.x;
    }

    public virtual void SpawnButtonBehaviours()
    {
        foreach (VirtualButton b in imageTarget.GetVirtualButtons())
        {
            GameObject go = new GameObject(b.GetName());
            VirtualButtonBehaviour vb = (VirtualButtonBehaviour)go.AddComponentOfType(typeof(VirtualButtonBehaviour));
            go.transform.parent = GetTransform();
            RectangleData a = b.GetArea();
            Debug.WriteMessage("Virtual button " + b.GetId() + " " + b.GetName() + " (" + a.leftTopX + ", " + a.leftTopY +
                               ", " + a.rightBottomX + ", " + a.rightBottomY + ")");
            vb.SetButtonName(b.GetName());
            vb.PlaceFromArea(new Vector2(a.leftTopX, a.leftTopY), new Vector2(a.rightBottomX, a.rightBottomY));
            vb.SetReleaseOnDestroy(false);
            vb.BindVirtualButton(b);
            buttonTable.Add(b.GetId(), vb);
        }
    }

    // Before the first binding there is no table: nothing is found.
    public virtual bool FindButtonBehaviour(int id, out VirtualButtonBehaviour behaviour)
    {
        behaviour = null;
        return buttonTable != null && buttonTable.TryGetValue(id, out behaviour);
    }

    // A button behaviour already in the scene: its kit button, made when missing.
    public virtual void AttachButtonBehaviour(VirtualButtonBehaviour b)
    {
        VirtualButton button = imageTarget.GetVirtualButtonByName(b.GetButtonName());
        if (button == null)
        {
            Vector2 lt, rb;
            b.CornersFromPose(out lt, out rb);
            button = imageTarget.CreateVirtualButton(b.GetButtonName(), AreaOf(lt, rb));
            if (button != null)
            {
                Debug.WriteMessage("Made virtual button " + b.GetButtonName());
                b.SetReleaseOnDestroy(true);
            }
            else
                Debug.WriteError("Could not make virtual button " + b.GetButtonName());
        }
        if (button == null || buttonTable.ContainsKey(button.GetId()))
            return;
        b.BindVirtualButton(button);
        buttonTable[button.GetId()] = b;
        Debug.WriteMessage("Bound virtual button " + button.GetName() + " (" + button.GetId() + ")");
        b.RefreshPose();
        if (b.PushAreaToButton() && b.PushSensitivityToButton())
            Debug.WriteMessage("Virtual button " + button.GetName() + " set up");
        else
            Debug.WriteError("Could not set up virtual button " + b.GetButtonName());
    }

    public IEnumerable<VirtualButtonBehaviour> GetButtonBehaviours()
    {
        return buttonTable != null ? buttonTable.Values : (IEnumerable<VirtualButtonBehaviour>)new VirtualButtonBehaviour[0];
    }

    public VirtualButtonBehaviour CreateButtonBehaviour(string name, Vector2 position, Vector2 size)
    {
        GameObject go = new GameObject(name);
        VirtualButtonBehaviour vb = (VirtualButtonBehaviour)go.AddComponentOfType(typeof(VirtualButtonBehaviour));
        go.transform.parent = GetTransform();
        vb.SetButtonName(name);
        go.transform.SetLocalScale(new Vector3(size.x, 1f, size.y));
        go.transform.SetLocalPosition(new Vector3(position.x, 1f, position.y));
        return FinishCreatedButton(this, vb);
    }

    public static VirtualButtonBehaviour CreateButtonBehaviourUnder(string name, Vector2 size, GameObject parent)
    {
        GameObject go = new GameObject(name);
        VirtualButtonBehaviour vb = (VirtualButtonBehaviour)go.AddComponentOfType(typeof(VirtualButtonBehaviour));
        ImageTrackableBehaviour owner =
            (ImageTrackableBehaviour)parent.transform.root.GetGameObject().GetComponent(typeof(ImageTrackableBehaviour));
        if (!owner || owner.GetImageTarget() == null)
        {
            Debug.WriteError("Virtual button " + name + " needs a bound image target above " + parent.name);
            Destroy(go, 0f);
            return null;
        }
        go.transform.parent = parent.transform;
        vb.SetButtonName(name);
        go.transform.SetLocalScale(new Vector3(size.x, 1f, size.y));
        return FinishCreatedButton(owner, vb);
    }

    private static VirtualButtonBehaviour FinishCreatedButton(ImageTrackableBehaviour owner, VirtualButtonBehaviour vb)
    {
        if (Application.isPlaying && !owner.RegisterButtonBehaviour(vb))
            return null;
        vb.SetReleaseOnDestroy(true);
        return vb;
    }

    private bool RegisterButtonBehaviour(VirtualButtonBehaviour vb)
    {
        Vector2 lt, rb;
        vb.CornersFromPose(out lt, out rb);
        VirtualButton button = imageTarget.CreateVirtualButton(vb.GetButtonName(), AreaOf(lt, rb));
        if (button == null)
        {
            Destroy(vb.GetGameObject(), 0f);
            return false;
        }
        vb.BindVirtualButton(button);
        buttonTable.Add(button.GetId(), vb);
        return true;
    }

    public void RemoveButtonBehaviour(string name)
    {
        if (buttonTable == null)
            return;
        foreach (VirtualButtonBehaviour vb in new List<VirtualButtonBehaviour>(buttonTable.Values))
        {
            if (vb.GetButtonName() != name)
                continue;
            buttonTable.Remove(vb.GetVirtualButton().GetId());
            vb.SetReleaseOnDestroy(true);
            Destroy(vb.GetGameObject(), 0f);
            return;
        }
    }

    internal static RectangleData AreaOf(Vector2 leftTop, Vector2 rightBottom)
    {
        RectangleData r;
        r.leftTopX = leftTop.x;
        r.leftTopY = leftTop.y;
        r.rightBottomX = rightBottom.x;
        r.rightBottomY = rightBottom.y;
        return r;
    }
}

public class MarkerTrackableBehaviour : TrackableBehaviour
{
    private Marker marker;
    private int markerId = -1;

    public override bool EnforceUniformScale() { return CorrectScaleFromFirstChangedAxis(); }

    public override void Unbind()
    {
        marker = null;
        trackable = null;
    }

    public virtual int GetMarkerId() { return markerId; }
    public virtual bool SetMarkerId(int id) { if (trackable != null) return false; markerId = id; return true; }

    public virtual void BindMarker(Marker value)
    {
        marker = value;
        BindTrackable(value);
    }

    public Marker GetMarker() { return marker; }
}

public class MultiTargetTrackableBehaviour : StoredTrackableBehaviour
{
    private MultiTargetImpl multiTarget;

    public void BindMultiTarget(MultiTargetImpl target)
    {
        multiTarget = target;
        BindTrackable(target);
    }

    public MultiTargetImpl GetMultiTarget() { return multiTarget; }

    public void ReleaseMultiTarget()
    {
        multiTarget = null;
        trackable = null;
    }

    public override void Unbind() { ReleaseMultiTarget(); }
}
