using System;
using System.Collections.Generic;
using System.Globalization;
using System.Runtime.InteropServices;
using System.Text;
using RarodEngine;

// The real kit, counting what the session asks of it; the video mode, the
// projection, the alpha answer and the init error can be chosen.
public class SessionKit : CountingKit
{
    public StringBuilder order = new StringBuilder();
    public int videoWidth = -1, videoHeight = -1;
    public int alphaAnswer = -1;
    public int initErrorAnswer = 99;

    void Note(string name)
    {
        Count(name);
        order.Append(name).Append(',');
    }

    public override void CameraDeviceGetVideoMode(int mode, IntPtr block)
    {
        base.CameraDeviceGetVideoMode(mode, block);
        if (videoWidth > 0)
            Marshal.StructureToPtr(new CameraDevice.VideoModeData { width = videoWidth, height = videoHeight, frameRate = 30 }, block, false);
    }

    // The projection's scale terms are 2 and 3, so their factors show.
    public override int GetProjectionGL(float nearClip, float farClip, IntPtr block, int orientation)
    {
        Note("GetProjectionGL");
        for (int i = 0; i < 16; ++i)
            Marshal.WriteInt32(block, 4 * i, 0);
        Marshal.StructureToPtr(2f, block, false);
        Marshal.StructureToPtr(3f, new IntPtr(block.ToInt64() + 20), false);
        return 1;
    }

    public override int TrakRequiresAlpha() { return alphaAnswer >= 0 ? alphaAnswer : base.TrakRequiresAlpha(); }
    public override int GetInitErrorCode() { return initErrorAnswer != 99 ? initErrorAnswer : base.GetInitErrorCode(); }
    public override int CameraDeviceStartCamera() { Note("CameraStart"); return base.CameraDeviceStartCamera(); }
    public override int CameraDeviceStopCamera() { Note("CameraStop"); return base.CameraDeviceStopCamera(); }
    public override int CameraDeviceDeinitCamera() { Note("CameraDeinit"); return base.CameraDeviceDeinitCamera(); }
    public override int ImageTrackerStart() { Note("ImageStart"); return base.ImageTrackerStart(); }
    public override void ImageTrackerStop() { Note("ImageStop"); base.ImageTrackerStop(); }
    public override int MarkerTrackerStart() { Note("MarkerStart"); return base.MarkerTrackerStart(); }
    public override void MarkerTrackerStop() { Note("MarkerStop"); base.MarkerTrackerStop(); }
    public override int TextTrackerStart() { Note("TextStart"); return base.TextTrackerStart(); }
    public override void TextTrackerStop() { Note("TextStop"); base.TextTrackerStop(); }
    public override int ImageTrackerDestroyDataSet(IntPtr d) { Note("DestroyDataSet"); return base.ImageTrackerDestroyDataSet(d); }
    public override int MarkerTrackerDestroyMarker(int id) { Note("DestroyMarker"); return base.MarkerTrackerDestroyMarker(id); }
    public override int TrackerManagerDeinitTracker(int type) { Note("Deinit" + type); return base.TrackerManagerDeinitTracker(type); }
    public override int TrackerManagerInitTracker(int type) { Note("Init" + type); return base.TrackerManagerInitTracker(type); }
    public override void DeinitFrameState(IntPtr block) { Note("DeinitFrameState"); base.DeinitFrameState(block); }
    public override void RendererEnd() { Note("RendererEnd"); base.RendererEnd(); }
    // Drawn by the kit only where a test has a GL context for it.
    public bool drawBackground;
    private TrakNativeWrapper real = new TrakNativeWrapper();
    public override void RendererRenderVideoBackground(int layerDraws)
    {
        Note("RenderBackground");
        if (drawBackground)
            real.RendererRenderVideoBackground(layerDraws);
    }
}

public class HandlerLog : ISessionEventHandler, IVideoBackgroundHandler
{
    public StringBuilder log = new StringBuilder();
    public void OnSessionInitialized() { log.Append("I"); }
    public void OnFrameUpdated() { log.Append("U"); }
    public void OnBackgroundConfigured() { log.Append("B"); }
}

public static class TrakSessionProbes
{
    static string R(float f) { return Math.Round(f, 4).ToString(CultureInfo.InvariantCulture); }
    static TrakManagerImpl Manager() { return (TrakManagerImpl)TrakManager.Instance(); }

    static SessionKit Install()
    {
        TrakManagerImpl m = Manager();
        m.Deinit();
        m.SetKitRendersBackground(true);
        TrackerManager t = TrackerManager.Instance();
        t.GetStateManager().ForgetAllBehaviours();
        // Trackers an earlier test left behind, over a kit since reset.
        foreach (TrackerType type in new TrackerType[] { TrackerType.Image, TrackerType.Marker, TrackerType.Text })
        {
            if (t.GetTracker(type) == null)
                continue;
            TrakNativeApiHolder.GetInstance().TrackerManagerInitTracker((int)type);
            t.DeinitTracker(type);
        }
        SessionKit kit = new SessionKit();
        TrakNativeApiHolder.SetInstance(kit);
        TrakRuntimeHelpers.SetCachedSurfaceOrientation(0);
        return kit;
    }

    public static SessionKit kit;
    public static TrakSessionBehaviour session;
    public static HandlerLog handlers;

    // A session on a camera object, not started.
    public static Camera MakeSession(bool withCamera)
    {
        kit = Install();
        GameObject go = new GameObject("ARCamera");
        if (withCamera)
            go.AddComponent("Camera");
        session = (TrakSessionBehaviour)go.AddComponentOfType(typeof(TrakSessionBehaviour));
        handlers = new HandlerLog();
        session.AddSessionHandler(handlers);
        session.AddBackgroundHandler(handlers);
        return go.camera;
    }

    public static void SetVideoMode(int w, int h)
    {
        kit.videoWidth = w;
        kit.videoHeight = h;
    }

    public static void SetInitError(int code) { kit.initErrorAnswer = code; }
    public static void DrawBackground(bool draw) { kit.drawBackground = draw; }
    public static void BeforeRender() { session.DrawBackgroundBeforeRender(); }
    public static void SetAlpha(int answer) { kit.alphaAnswer = answer; }

    // The background rectangle, the size handed to the kit and the mirrored flag.
    public static string Fit(bool applyReflection, int reflection)
    {
        session.reflection = reflection;
        session.FitVideoBackground(applyReflection);
        Rect r = session.GetBackgroundRect();
        TrakRenderer.VideoBGCfgData cfg = TrakRenderer.Instance().GetVideoBackgroundConfig();
        return R(r.x) + "," + R(r.y) + "," + R(r.width) + "," + R(r.height) + "|" + cfg.size.x + "x" + cfg.size.y + "|" +
               cfg.enabled + cfg.reflection + "|" + session.IsBackgroundMirrored() + "|" + handlers.log;
    }

    public static void Project(int orientation) { session.ApplyProjection(orientation); }

    public static void StartSession() { session.StartSession(); }
    public static void UpdateFrame() { session.UpdateFrame(); }
    public static void OpenGate() { session.OpenUpdateGate(); }
    public static void CloseGate() { session.CloseUpdateGate(); }
    public static void FinishFrame() { session.FinishFrameAfterRender(); }
    public static void RestoreClearing() { session.RestoreCameraClearing(); }
    public static void Pause(bool paused) { session.HandleApplicationPause(paused); }
    public static void Suspend() { session.SuspendSession(); }
    public static void Resume() { session.ResumeSession(); }
    public static void Shutdown() { session.ShutdownSession(); }
    public static void SetKitRendersBackground(bool value) { Manager().SetKitRendersBackground(value); }
    public static int BlackFramesLeft() { return session.GetBlackFramesLeft(); }

    public static int Calls(string name) { return kit.Calls(name); }
    // The text tracker as its behaviour makes it; the session only stops it.
    public static string InitTextTracker() { return (TrackerManager.Instance().InitTracker(TrackerType.Text) != null).ToString(); }

    public static string TakeOrder()
    {
        string s = kit.order.ToString();
        kit.order.Length = 0;
        return s;
    }

    public static string Handlers() { return handlers.log.ToString(); }

    // A handler added now, after start-up.
    public static string AddLateHandler()
    {
        HandlerLog late = new HandlerLog();
        session.AddSessionHandler(late);
        string before = late.log.ToString();
        session.UpdateFrame();
        session.UpdateFrame();
        return before + "|" + late.log;
    }

    public static string State()
    {
        TrackerManager t = TrackerManager.Instance();
        return session.IsKitStarted() + " " + Manager().IsInitialized() + " " + (t.GetTracker(TrackerType.Image) != null) + " " +
               (t.GetTracker(TrackerType.Marker) != null);
    }

    public static string OriginModeWhilePlaying()
    {
        session.SetOriginMode(0);
        session.SetOriginTrackable(null);
        return session.GetOriginMode().ToString();
    }

    // A data set loaded and activated, a marker made: what shutdown leaves.
    public static string LoadMarkerDataSet()
    {
        ImageTracker image = (ImageTracker)TrackerManager.Instance().GetTracker(TrackerType.Image);
        DataSet d = image.CreateDataSet();
        bool loaded = d.Load("RarodMarker");
        bool active = image.ActivateDataSet(d);
        MarkerTracker marker = (MarkerTracker)TrackerManager.Instance().GetTracker(TrackerType.Marker);
        bool made = marker.CreateMarker(7, "Seven", 50f) != null;
        return loaded + " " + active + " " + made;
    }

    // The loader with its two lists, on an object of its own.
    public static string RunLoader(string[] load, string[] activate)
    {
        Install();
        TrackerManager t = TrackerManager.Instance();
        DataSetLoaderBehaviour loader = (DataSetLoaderBehaviour)new GameObject("Loader").AddComponentOfType(typeof(DataSetLoaderBehaviour));
        loader.dataSetsToLoad = load;
        loader.dataSetsToActivate = activate;
        loader.LoadListedDataSets();
        ImageTracker image = (ImageTracker)t.GetTracker(TrackerType.Image);
        StringBuilder s = new StringBuilder();
        foreach (DataSet d in image.GetDataSets())
            s.Append(d.GetPath()).Append(' ');
        s.Append('|');
        foreach (DataSet d in image.GetActiveDataSets())
            s.Append(d.GetPath()).Append(' ');
        image.DestroyAllDataSets(false);
        return s.ToString();
    }

    // The init-error screen on an object with or without a camera: its text,
    // shown flag and the camera's clear flags.
    public static string ErrorScreen(int code, bool withCamera)
    {
        kit = Install();
        kit.initErrorAnswer = code;
        GameObject go = new GameObject("ARCamera");
        Camera view = null;
        if (withCamera)
        {
            view = (Camera)go.AddComponent("Camera");
            view.clearFlags = CameraClearFlags.Depth;
        }
        InitErrorScreen screen = (InitErrorScreen)go.AddComponentOfType(typeof(InitErrorScreen));
        screen.CheckInitError();
        return screen.GetErrorText() + "|" + screen.IsErrorShown() + "|" + (view ? ((int)view.clearFlags).ToString() : "-");
    }

    // Shown only once a script raised it.
    public static string FatalScreen()
    {
        string before = FatalErrorScreen.IsShown().ToString();
        FatalErrorScreen.SetError("The tracker stopped");
        return before + "|" + FatalErrorScreen.IsShown() + "|" + FatalErrorScreen.GetErrorText();
    }

    public static string ErrorTexts() { return InitErrorScreen.NoCameraText + "|" + InitErrorScreen.ServiceMissingText; }

    // The video plane's mesh and fit for the sizes given.
    public static string VideoPlane(int tw, int th, int iw, int ih, bool mirrored, int orientation)
    {
        Install();
        TrakRuntimeHelpers.SetCachedSurfaceOrientation(orientation);
        GameObject eye = new GameObject("PlaneCamera");
        Camera view = (Camera)eye.AddComponent("Camera");
        VideoTexturePlane plane = (VideoTexturePlane)new GameObject("Plane").AddComponentOfType(typeof(VideoTexturePlane));
        plane.viewCamera = view;
        plane.SetSizes(tw, th, iw, ih);
        plane.SetMirrored(mirrored);
        Mesh mesh = plane.CreateVideoMesh();
        StringBuilder s = new StringBuilder();
        foreach (Vector2 uv in mesh.uv)
            s.Append(R(uv.x)).Append(',').Append(R(uv.y)).Append(' ');
        s.Append('|');
        foreach (Vector3 p in mesh.vertices)
            s.Append(R(p.x)).Append(',').Append(R(p.z)).Append(' ');
        s.Append('|');
        foreach (int i in mesh.triangles)
            s.Append(i);
        plane.FitPlane();
        Transform t = plane.GetTransform();
        Quaternion q = t.GetLocalRotation();
        Quaternion expected = Quaternion.AngleAxis(270f, new Vector3(1f, 0f, 0f));
        if (orientation == 2)
            expected = expected * Quaternion.AngleAxis(270f, new Vector3(0f, 1f, 0f));
        float dot = Math.Abs(q.x * expected.x + q.y * expected.y + q.z * expected.z + q.w * expected.w);
        s.Append('|').Append(R(t.GetLocalScale().z)).Append('|').Append(dot > 0.9999f);
        return s.ToString();
    }

    public static string OrthographicSizes()
    {
        return R(VideoTexturePlane.OrthographicSize(1024, 768, 640, 480, false)) + " " +
               R(VideoTexturePlane.OrthographicSize(1024, 768, 640, 360, false)) + " " +
               R(VideoTexturePlane.OrthographicSize(768, 1024, 640, 480, true)) + " " +
               R(VideoTexturePlane.OrthographicSize(320, 480, 640, 480, true));
    }
}

// The AR objects of a play scene, made at start-up: the session on a camera
// with its gate open, the loader of "RarodMarker" and the marker's image
// target, whose listener says in which camera frame it was found or lost
// (the session's frame updates so far).
public class ArSessionProbe : MonoBehaviour, ITrackableStateListener, ISessionEventHandler
{
    int updates;

    void Start()
    {
        GameObject eye = new GameObject("ARCamera");
        eye.AddComponent("Camera");
        TrakSessionBehaviour session = (TrakSessionBehaviour)eye.AddComponentOfType(typeof(TrakSessionBehaviour));
        session.OpenUpdateGate();
        session.AddSessionHandler(this);
        DataSetLoaderBehaviour loader = (DataSetLoaderBehaviour)new GameObject("Loader").AddComponentOfType(typeof(DataSetLoaderBehaviour));
        loader.dataSetsToLoad = new string[] { "RarodMarker" };
        loader.dataSetsToActivate = new string[] { "RarodMarker" };
        GameObject marker = new GameObject("RarodMarker");
        marker.transform.SetLocalScale(new Vector3(100f, 1f, 100f));
        ImageTrackableBehaviour target = (ImageTrackableBehaviour)marker.AddComponentOfType(typeof(ImageTrackableBehaviour));
        target.SetTrackableName("RarodMarker");
        target.SetDataSetFilePath("Trak/RarodMarker.xml");
        target.RegisterStateListener(this);
    }

    public void OnSessionInitialized() { Debug.WriteMessage("ArSessionProbe: session started"); }
    public void OnFrameUpdated() { ++updates; }

    public void OnTrackableStatusChanged(int previous, int status)
    {
        bool was = TrackableStatus.InView(previous), now = TrackableStatus.InView(status);
        if (was != now)
            Debug.WriteMessage("ArSessionProbe: " + (now ? "found" : "lost") + " at camera frame " + updates);
    }
}
