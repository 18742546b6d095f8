using System.Collections.Generic;
using RarodEngine;

// Components that follow the session.
public interface ISessionEventHandler
{
    // The kit, the camera and the trackers are running.
    void OnSessionInitialized();
    // The frame's update has been applied to the scene.
    void OnFrameUpdated();
}

public interface IVideoBackgroundHandler
{
    // The video background has just been fitted to the screen again.
    void OnBackgroundConfigured();
}

// The AR layer's session on the AR camera's object: it starts the kit's
// trackers and camera, runs the frame-update manager once a frame, keeps the
// video background and the projection fitted to the screen, lets the kit draw
// around the camera's rendering and clears to black while the camera settles.
// Where no camera runs (the kit did not start) and the input script carries a
// recorded tracker feed, the feed stands in for the frame update.
public class TrakSessionBehaviour : TrakSessionBase
{
    // Drawn with the kit's background state each frame.
    public const string FrameShaderName = "Unlit/Texture";
    const int kBlackFrames = 12;

    public TrackableBehaviour originTrackable;
    private List<ISessionEventHandler> sessionHandlers = new List<ISessionEventHandler>();
    private List<IVideoBackgroundHandler> backgroundHandlers = new List<IVideoBackgroundHandler>();
    private Material frameMaterial;
    public int cameraMode = -1;
    public int hintValue = 1;
    public bool synchronousVideo = false;
    public int originMode = 1;
    public int cameraDirection = 0;
    public int reflection = 0;
    private bool kitStarted;
    private int clearState;
    private Rect backgroundRect;
    private int blackFramesLeft;
    private CameraDevice.VideoModeData videoMode;
    private bool hasStartedOnce;
    private int orientation;
    private bool kitRendersBackground;
    private int savedClearFlags;
    private Color savedBackgroundColor;
    private bool updateGate;
    private bool mirrored;

    // Restoring clear flags that were never saved would set the camera's to 0.
    private bool clearingSaved;

    public void AddSessionHandler(ISessionEventHandler handler)
    {
        sessionHandlers.Add(handler);
        if (kitStarted)
            handler.OnSessionInitialized();
    }

    public bool RemoveSessionHandler(ISessionEventHandler handler) { return sessionHandlers.Remove(handler); }
    public void AddBackgroundHandler(IVideoBackgroundHandler handler) { backgroundHandlers.Add(handler); }
    public bool RemoveBackgroundHandler(IVideoBackgroundHandler handler) { return backgroundHandlers.Remove(handler); }

    public int GetOriginMode() { return originMode; }
    public TrackableBehaviour GetOriginTrackable() { return originTrackable; }
    public int GetCameraMode() { return cameraMode; }
    public Rect GetBackgroundRect() { return backgroundRect; }
    public CameraDevice.VideoModeData GetVideoMode() { return videoMode; }
    public bool IsBackgroundMirrored() { return mirrored; }
    public void SetBackgroundMirrored(bool value) { mirrored = value; }
    public bool IsKitStarted() { return kitStarted; }
    public int GetBlackFramesLeft() { return blackFramesLeft; }

    public void SetOriginMode(int mode)
    {
        if (!Application.isPlaying)
            originMode = mode;
    }

    public void SetOriginTrackable(TrackableBehaviour trackable)
    {
        if (!Application.isPlaying)
            originTrackable = trackable;
    }

    public int GetScreenOrientation() { return TrakRuntimeHelpers.GetCachedSurfaceOrientation(); }

    public override void SetBlackFramesLeft(int frames) { blackFramesLeft = frames; }

    public void OpenUpdateGate() { updateGate = true; }
    public void CloseUpdateGate() { updateGate = false; }
    public bool IsUpdateGateOpen() { return updateGate; }
    public void RequestBlackFrames() { blackFramesLeft = kBlackFrames; }

    // The engine's events.
    void Start() { StartSession(); }
    void LateUpdate() { UpdateFrame(); }
    void OnPreRender()
    {
        DrawBackgroundBeforeRender();
        ApplyMirroredCulling();
    }
    void OnPostRender() { FinishFrameAfterRender(); }
    void OnApplicationPause(bool paused) { HandleApplicationPause(paused); }
    void OnDisable() { SuspendSession(); }
    void OnEnable() { ResumeSession(); }
    void OnDestroy() { ShutdownSession(); }

    private static TrakManagerImpl Manager() { return (TrakManagerImpl)TrakManager.Instance(); }
    private static CameraDeviceImpl CameraDeviceOf() { return (CameraDeviceImpl)CameraDevice.Instance(); }
    private Camera ArCamera() { return GetGameObject().camera; }

    public void StartSession()
    {
        Debug.WriteMessage("AR session: starting");
        if (TrakHelpers.GetInitErrorCode() != 0)
        {
            kitStarted = false;
            return;
        }
        TrackerManager trackers = TrackerManager.Instance();
        if (trackers.GetTracker(TrackerType.Marker) == null)
            trackers.InitTracker(TrackerType.Marker);
        if (trackers.GetTracker(TrackerType.Image) == null)
            trackers.InitTracker(TrackerType.Image);
        TrakManagerImpl manager = Manager();
        kitRendersBackground = manager.GetKitRendersBackground();
        Camera view = ArCamera();
        if (view)
        {
            savedClearFlags = (int)view.clearFlags;
            savedBackgroundColor = view.backgroundColor;
            clearingSaved = true;
        }
        TrakRuntimeHelpers.KeepScreenAwake();
        RestoreCameraClearing();
        Shader shader = Shader.Find(FrameShaderName);
        if (shader)
            frameMaterial = new Material(shader);
        else
            Debug.WriteError("The AR session's frame shader \"" + FrameShaderName + "\" is missing");
        TrakHelpers.SetHint(0, hintValue);
        TrakNativeHelpers.ReportEngineVersion(Application.rarodVersion, Application.temporaryCachePath, true);
        trackers.GetStateManager().BindSceneMarkers();
        StartCameraAndTrackers();
        manager.SetOriginMode(originMode);
        manager.SetOriginTrackable(originTrackable);
        manager.SetArCamera(view);
        manager.Init();
        kitStarted = true;
        foreach (ISessionEventHandler h in sessionHandlers.ToArray())
            h.OnSessionInitialized();
        hasStartedOnce = true;
    }

    // The marker and image trackers, in this order, each when present; the
    // text tracker too when asked. The text tracker is started by its own
    // behaviour once its word list is filled, never by the session.
    private static void EachTracker(bool withText, System.Action<Tracker> act)
    {
        TrackerManager trackers = TrackerManager.Instance();
        Tracker marker = trackers.GetTracker(TrackerType.Marker);
        if (marker != null)
            act(marker);
        Tracker image = trackers.GetTracker(TrackerType.Image);
        if (image != null)
            act(image);
        Tracker text = withText ? trackers.GetTracker(TrackerType.Text) : null;
        if (text != null)
            act(text);
    }

    public void StartCameraAndTrackers()
    {
        Debug.WriteMessage("AR session: starting the camera and the trackers");
        CameraDevice device = CameraDevice.Instance();
        device.Init((CameraDevice.CameraDirection)cameraDirection);
        device.SelectVideoMode((CameraDevice.CameraDeviceMode)cameraMode);
        device.Start();
        EachTracker(false, t => t.Start());
        ApplyProjection(TrakNativeApiHolder.GetInstance().GetSurfaceOrientation());
    }

    public void StopCameraAndTrackers()
    {
        Debug.WriteMessage("AR session: stopping the trackers and the camera");
        EachTracker(true, t => t.Stop());
        CameraDevice device = CameraDevice.Instance();
        device.Stop();
        device.Deinit();
        TrakRenderer.Instance().ResetVideoBackground();
    }

    public void UpdateFrame()
    {
        if (!updateGate)
            return;
        TrakManagerImpl manager = Manager();
        if (!manager.IsInitialized())
        {
            if (!kitStarted && TrakRecordedFeed.IsPlanned())
                TrakRecordedFeed.Play(GetTransform());
            return;
        }
        int o = TrakNativeApiHolder.GetInstance().GetSurfaceOrientation();
        CameraDeviceImpl device = CameraDeviceOf();
        if (device.IsCameraReady() && (TrakHelpers.NeedsViewReconfiguration() || o != orientation))
        {
            FitVideoBackground(false);
            ApplyProjection(o);
            device.ResetViewReconfigurationPending();
        }
        if (frameMaterial)
            frameMaterial.SetPass(0);
        manager.Update(orientation, cameraMode, ref videoMode);
        StepClearMode();
        foreach (ISessionEventHandler h in sessionHandlers.ToArray())
            h.OnFrameUpdated();
    }

    // Covers the screen with the camera picture at its own aspect ratio,
    // cropping, never letter-boxing.
    public override void FitVideoBackground(bool applyReflection)
    {
        TrakRenderer renderer = TrakRenderer.Instance();
        TrakRenderer.VideoBGCfgData cfg = renderer.GetVideoBackgroundConfig();
        CameraDevice.VideoModeData v = CameraDevice.Instance().GetVideoMode((CameraDevice.CameraDeviceMode)cameraMode);
        mirrored = cfg.reflection == 1;
        cfg.enabled = 1;
        cfg.synchronous = synchronousVideo ? 1 : 0;
        cfg.position = new TrakRenderer.Vec2I(0, 0);
        if (applyReflection)
            cfg.reflection = reflection;
        int w = Screen.width, h = Screen.height;
        cfg.size = FitBackgroundSize(w, h, v.width, v.height);
        renderer.SetVideoBackgroundConfig(cfg);
        backgroundRect = new Rect(cfg.position.x + (w - cfg.size.x) / 2, cfg.position.y + (h - cfg.size.y) / 2, cfg.size.x,
                                  cfg.size.y);
        foreach (IVideoBackgroundHandler handler in backgroundHandlers.ToArray())
            handler.OnBackgroundConfigured();
    }

    public static TrakRenderer.Vec2I FitBackgroundSize(int w, int h, int vw, int vh)
    {
        TrakRenderer.Vec2I size;
        if (w > h)
        {
            size = new TrakRenderer.Vec2I(w, (int)(vh * ((float)w / vw)));
            if (size.y < h)
                size = new TrakRenderer.Vec2I((int)(h * ((float)vw / vh)), h);
        }
        else
        {
            size = new TrakRenderer.Vec2I((int)(vh * ((float)h / vw)), h);
            if (size.x < w)
                size = new TrakRenderer.Vec2I(w, (int)(w * ((float)vw / vh)));
        }
        return size;
    }

    public void ApplyProjection(int o)
    {
        orientation = o;
        TrakRuntimeHelpers.SetCachedSurfaceOrientation(o);
        Camera view = ArCamera();
        if (!view)
            return;
        Matrix4x4 m = TrakHelpers.GetProjectionMatrix(view.nearClipPlane, view.farClipPlane, o);
        float w = Screen.width, h = Screen.height;
        if (backgroundRect.width != w)
            m.m00 = m.m00 * (backgroundRect.width / w);
        if (backgroundRect.height != h)
            m.m11 = m.m11 * (backgroundRect.height / h);
        view.projectionMatrix = m;
    }

    public void RestoreCameraClearing()
    {
        clearState = 0;
        blackFramesLeft = kBlackFrames;
        Camera view = ArCamera();
        if (view && clearingSaved)
        {
            view.clearFlags = (CameraClearFlags)savedClearFlags;
            view.backgroundColor = savedBackgroundColor;
        }
    }

    public void StepClearMode()
    {
        TrakManagerImpl manager = Manager();
        switch (clearState)
        {
        case 0:
            clearState = 1;
            break;
        case 1:
        {
            Camera view = ArCamera();
            if (TrakHelpers.RequiresAlpha())
            {
                Debug.WriteMessage("AR session: the camera clears to transparent black");
                if (view)
                {
                    view.clearFlags = CameraClearFlags.SolidColor;
                    view.backgroundColor = new Color(0f, 0f, 0f, 0f);
                }
            }
            else if (kitRendersBackground)
            {
                Debug.WriteMessage("AR session: the camera clears depth only over the kit's background");
                if (view)
                    view.clearFlags = CameraClearFlags.Depth;
            }
            else
            {
                Debug.WriteMessage("AR session: the camera clears as it did before the session");
                if (view && clearingSaved)
                {
                    view.clearFlags = (CameraClearFlags)savedClearFlags;
                    view.backgroundColor = savedBackgroundColor;
                }
            }
            clearState = 2;
            break;
        }
        default:
            if (manager.GetKitRendersBackground() != kitRendersBackground)
            {
                kitRendersBackground = manager.GetKitRendersBackground();
                clearState = 1;
            }
            break;
        }
    }

    public void DrawBackgroundBeforeRender() { Manager().RenderBackgroundIfKitRenders(); }

    public void ApplyMirroredCulling() { GL.SetRevertBackfacing(mirrored); }

    public void FinishFrameAfterRender()
    {
        Manager().EndFrameRendering();
        if (blackFramesLeft > 0)
        {
            GL.Clear(false, true, new Color(0f, 0f, 0f, 1f));
            --blackFramesLeft;
        }
    }

    public void HandleApplicationPause(bool paused)
    {
        if (paused)
        {
            StopCameraAndTrackers();
            GL.Clear(false, true, new Color(0f, 0f, 0f, 1f));
        }
        else
        {
            StartCameraAndTrackers();
            blackFramesLeft = kBlackFrames;
        }
    }

    public void SuspendSession()
    {
        StopCameraAndTrackers();
        RestoreCameraClearing();
    }

    public void ResumeSession()
    {
        if (Manager().IsInitialized() && hasStartedOnce)
            StartCameraAndTrackers();
    }

    public void ShutdownSession()
    {
        TrackerManager trackers = TrackerManager.Instance();
        trackers.GetStateManager().ForgetAllBehaviours();
        ImageTracker image = (ImageTracker)trackers.GetTracker(TrackerType.Image);
        if (image != null)
        {
            image.DestroyAllDataSets(false);
            image.Stop();
        }
        MarkerTracker marker = (MarkerTracker)trackers.GetTracker(TrackerType.Marker);
        if (marker != null)
        {
            marker.DestroyAllMarkers(false);
            marker.Stop();
        }
        Tracker text = trackers.GetTracker(TrackerType.Text);
        if (text != null)
            text.Stop();
        Manager().Deinit();
        if (marker != null)
            trackers.DeinitTracker(TrackerType.Marker);
        if (image != null)
            trackers.DeinitTracker(TrackerType.Image);
        if (text != null)
            trackers.DeinitTracker(TrackerType.Text);
    }
}
