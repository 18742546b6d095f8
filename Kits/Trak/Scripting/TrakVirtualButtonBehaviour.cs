using System;
using System.Collections.Generic;
using RarodEngine;

public interface IButtonStateHandler
{
    void OnPressed(VirtualButtonBehaviour button);
    void OnReleased(VirtualButtonBehaviour button);
}

// Settings of a virtual-button behaviour; the setters marked so store only while unbound.
public interface IEditableVirtualButton
{
    string GetButtonName();
    bool SetButtonName(string name);
    VirtualButtonSensitivity GetSensitivityLevel();
    bool SetSensitivityLevel(VirtualButtonSensitivity level);
    Matrix4x4 GetStoredMatrix();
    bool SetStoredMatrix(Matrix4x4 matrix);
    RarodEngine.Object GetStoredParent();
    bool SetStoredParent(RarodEngine.Object parent);
    void BindVirtualButton(VirtualButton button);
    bool PlaceFromArea(Vector2 leftTop, Vector2 rightBottom);
    bool GetReleaseOnDestroy();
    void SetReleaseOnDestroy(bool value);
    bool WasPoseUpdated();
    bool RefreshPose();
}

// The scene object of a virtual button: keeps the kit's button rectangle in
// step with its transform under the image target and tells its handlers when
// the button is pressed and released.
public class VirtualButtonBehaviour : MonoBehaviour, IEditableVirtualButton, IComponentAccess
{
    private string buttonName = "";
    private RarodEngine.Object storedParent;
    private List<IButtonStateHandler> handlers = new List<IButtonStateHandler>();
    private VirtualButton virtualButton;
    private VirtualButtonSensitivity sensitivityLevel = VirtualButtonSensitivity.Low;
    private bool poseUpdated;
    private Matrix4x4 storedMatrix;
    private bool sensitivityChanged;
    private bool lastPushedEnabled;
    private bool pressed;
    private Vector2 leftTop = new Vector2(0f, 0f);
    private Vector2 rightBottom = new Vector2(0f, 0f);
    private bool releaseOnDestroy;

    public string GetButtonName() { return buttonName; }
    public bool SetButtonName(string name) { if (virtualButton != null) return false; buttonName = name; return true; }
    public VirtualButtonSensitivity GetSensitivityLevel() { return sensitivityLevel; }

    public bool SetSensitivityLevel(VirtualButtonSensitivity level)
    {
        if (virtualButton != null)
            return false;
        sensitivityLevel = level;
        sensitivityChanged = true;
        return true;
    }

    public Matrix4x4 GetStoredMatrix() { return storedMatrix; }
    public bool SetStoredMatrix(Matrix4x4 m) { if (virtualButton != null) return false; storedMatrix = m; return true; }
    public RarodEngine.Object GetStoredParent() { return storedParent; }
    public bool SetStoredParent(RarodEngine.Object p) { if (virtualButton != null) return false; storedParent = p; return true; }
    public void BindVirtualButton(VirtualButton button) { virtualButton = button; }
    public bool GetReleaseOnDestroy() { return releaseOnDestroy; }
    public void SetReleaseOnDestroy(bool value) { releaseOnDestroy = value; }
    public bool WasPoseUpdated() { return poseUpdated; }

    public bool GetEnabled() { return enabled; }
    public void SetEnabled(bool value) { enabled = value; }
    public new Transform GetTransform() { return base.GetTransform(); }
    public new GameObject GetGameObject() { return base.GetGameObject(); }
    public Renderer GetRenderer() { return renderer; }

    public bool IsPressed() { return pressed; }
    public VirtualButton GetVirtualButton() { return virtualButton; }
    public void AddButtonHandler(IButtonStateHandler handler) { handlers.Add(handler); }
    public bool RemoveButtonHandler(IButtonStateHandler handler) { return handlers.Remove(handler); }

    // The nearest image-target behaviour above this one.
    public ImageTrackableBehaviour FindImageTargetBehaviour()
    {
        Transform p = GetTransform().parent;
        while (p)
        {
            ImageTrackableBehaviour t = (ImageTrackableBehaviour)p.GetGameObject().GetComponent(typeof(ImageTrackableBehaviour));
            if (t)
                return t;
            p = p.parent;
        }
        return null;
    }

    // The button's corners in target units: its position in the target's
    // frame times the target's scale, its own world scale as the size.
    public bool CornersFromPose(out Vector2 lt, out Vector2 rb)
    {
        ImageTrackableBehaviour target = FindImageTargetBehaviour();
        if (!target)
        {
            lt = new Vector2(0f, 0f);
            rb = new Vector2(0f, 0f);
            return false;
        }
        Transform tt = target.GetTransform();
        Vector3 p = tt.InverseTransformPoint(GetTransform().GetPosition());
        float s = tt.GetLossyScale().x;
        Vector2 centre = new Vector2(p.x * s, p.z * s);
        Vector3 own = GetTransform().GetLossyScale();
        Vector2 half = new Vector2(own.x * 0.5f, own.z * 0.5f);
        lt = new Vector2(centre.x - half.x, centre.y + half.y);
        rb = new Vector2(centre.x + half.x, centre.y - half.y);
        return true;
    }

    public bool PlaceFromArea(Vector2 lt, Vector2 rb)
    {
        ImageTrackableBehaviour target = FindImageTargetBehaviour();
        if (!target)
            return false;
        Transform tt = target.GetTransform();
        float s = tt.GetLossyScale().x;
        Vector2 centre = (lt + rb) * 0.5f;
        Vector2 size = new Vector2(rb.x - lt.x, lt.y - rb.y);
        GetTransform().SetPosition(tt.TransformPoint(new Vector3(centre.x / s, 0.001f, centre.y / s)));
        float parentScale = GetTransform().parent.GetLossyScale().x;
        GetTransform().SetLocalScale(new Vector3(size.x, (size.x + size.y) * 0.5f, size.y) / parentScale);
        return true;
    }

    public bool RefreshPose()
    {
        ImageTrackableBehaviour target = FindImageTargetBehaviour();
        if (!target)
            return false;
        for (Transform a = GetTransform().parent; a; a = a.parent)
        {
            Vector3 s = a.GetLocalScale();
            if (s.x != s.y || s.x != s.z)
            {
                Debug.WriteWarning("Virtual button " + buttonName + ": the scale of " + a.name +
                                   " is not uniform; it is made uniform");
                a.SetLocalScale(new Vector3(s.x, s.x, s.x));
            }
        }
        poseUpdated = true;
        Transform tt = target.GetTransform();
        if (!SameObject(GetTransform().parent, tt))
            GetTransform().SetLocalPosition(new Vector3(0f, 0f, 0f));
        Vector3 local = tt.InverseTransformPoint(GetTransform().GetPosition());
        local.y = 0.001f;
        GetTransform().SetPosition(tt.TransformPoint(local));
        GetTransform().SetRotation(tt.GetRotation());

        Vector2 lt, rb;
        CornersFromPose(out lt, out rb);
        float threshold = tt.GetLocalScale().x * 0.001f;
        if (Moved(lt, leftTop, threshold) || Moved(rb, rightBottom, threshold))
        {
            leftTop = lt;
            rightBottom = rb;
            return true;
        }
        return false;
    }

    private static bool Moved(Vector2 a, Vector2 b, float threshold)
    {
        // A difference that is not a number counts as moved.
        return !(Math.Abs(a.x - b.x) < threshold) || !(Math.Abs(a.y - b.y) < threshold);
    }

    public bool PushAreaToButton()
    {
        if (virtualButton == null)
            return false;
        return virtualButton.SetArea(ImageTrackableBehaviour.AreaOf(leftTop, rightBottom));
    }

    public bool PushSensitivityToButton()
    {
        if (virtualButton == null)
            return false;
        return virtualButton.SetSensitivity(sensitivityLevel);
    }

    public bool PushEnabledToButton()
    {
        if (virtualButton == null)
            return false;
        return virtualButton.SetEnabled(enabled);
    }

    // Once a frame, from the trackable state manager.
    public void OnButtonStateUpdated(bool isPressed)
    {
        bool on = enabled;
        if (lastPushedEnabled != on)
        {
            lastPushedEnabled = on;
            PushEnabledToButton();
        }
        if (!on)
            return;
        if (isPressed != pressed)
        {
            foreach (IButtonStateHandler h in handlers.ToArray())
            {
                if (isPressed)
                    h.OnPressed(this);
                else
                    h.OnReleased(this);
            }
        }
        pressed = isPressed;
    }

    // The per-frame work: placement, then a pending sensitivity.
    public void UpdatePose()
    {
        if (RefreshPose())
            PushAreaToButton();
        if (sensitivityChanged && PushSensitivityToButton())
            sensitivityChanged = false;
    }

    void Update()
    {
        UpdatePose();
    }

    void OnDisable()
    {
        bool on = enabled;
        if (lastPushedEnabled != on)
        {
            lastPushedEnabled = on;
            PushEnabledToButton();
        }
        if (pressed)
            foreach (IButtonStateHandler h in handlers.ToArray())
                h.OnReleased(this);
        pressed = false;
    }

    void OnDestroy()
    {
        if (!Application.isPlaying || !releaseOnDestroy)
            return;
        ImageTrackableBehaviour target = FindImageTargetBehaviour();
        if (target && target.GetImageTarget() != null && virtualButton != null)
            target.GetImageTarget().DestroyVirtualButton(virtualButton);
    }
}
