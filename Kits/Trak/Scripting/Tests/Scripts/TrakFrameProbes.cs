using System;
using System.Collections.Generic;
using System.Globalization;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;
using RarodEngine;

// Events of the test in one list with the engine's own (native side).
public static class TrakFrameHooks
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void Note(string evt);
}

// The native kit, counting the calls; some answers can be forced.
public class CountingKit : TrakNativeWrapper
{
    public Dictionary<string, int> calls = new Dictionary<string, int>();
    public int initAnswer = -1;        // -1: the kit's own
    public int frameFormatAnswer = -1;
    public Queue<int> orientations = new Queue<int>();
    public int dirtyAnswer = -1;
    public List<int> headerCounts = new List<int>();

    public int Calls(string name)
    {
        int n;
        return calls.TryGetValue(name, out n) ? n : 0;
    }

    protected void Count(string name) { calls[name] = Calls(name) + 1; }

    public override int CameraDeviceInitCamera(int direction)
    {
        Count("CameraDeviceInitCamera");
        return initAnswer >= 0 ? initAnswer : base.CameraDeviceInitCamera(direction);
    }

    public override int TrakSetFrameFormat(int format, int enabled)
    {
        Count("TrakSetFrameFormat");
        return frameFormatAnswer >= 0 ? frameFormatAnswer : base.TrakSetFrameFormat(format, enabled);
    }

    public override int GetSurfaceOrientation()
    {
        Count("GetSurfaceOrientation");
        return orientations.Count > 0 ? orientations.Dequeue() : base.GetSurfaceOrientation();
    }

    public override int IsRendererDirty()
    {
        Count("IsRendererDirty");
        return dirtyAnswer >= 0 ? dirtyAnswer : base.IsRendererDirty();
    }

    public override void UpdateTrak(IntPtr headers, int headerCount, IntPtr frameState, int orientation, int cameraMode)
    {
        Count("UpdateTrak");
        headerCounts.Add(headerCount);
        base.UpdateTrak(headers, headerCount, frameState, orientation, cameraMode);
    }

    public override int PausedUpdateTrak()
    {
        Count("PausedUpdateTrak");
        return base.PausedUpdateTrak();
    }

    // Recorded only: these tests have no GL context for the kit to draw in.
    public override void RendererRenderVideoBackground(int layerDraws)
    {
        Count("RendererRenderVideoBackground");
        TrakFrameHooks.Note("R" + layerDraws);
    }

    public override int RendererSetVideoBackgroundTextureID(int texture)
    {
        Count("RendererSetVideoBackgroundTextureID");
        return base.RendererSetVideoBackgroundTextureID(texture);
    }
}

// Frame states the kit cannot make: each update reports the next frame's
// (id, status) pairs, poses at (id, 0, 5) facing the camera, from blocks of its own.
public class ScriptedKit : CountingKit
{
    public List<int[]> frames = new List<int[]>();
    private int next;
    private IntPtr results = IntPtr.Zero;
    private IntPtr video = IntPtr.Zero;

    private static TrakManagerImpl.FrameState Read(IntPtr block)
    {
        return (TrakManagerImpl.FrameState)Marshal.PtrToStructure(block, typeof(TrakManagerImpl.FrameState));
    }

    public override void InitFrameState(IntPtr block)
    {
        Count("InitFrameState");
        video = Marshal.AllocHGlobal(12);
        Marshal.StructureToPtr(new CameraDevice.VideoModeData { width = 320, height = 240, frameRate = 30 }, video, false);
        TrakManagerImpl.FrameState s = new TrakManagerImpl.FrameState();
        s.videoMode = video;
        Marshal.StructureToPtr(s, block, false);
    }

    public override void DeinitFrameState(IntPtr block)
    {
        Count("DeinitFrameState");
        if (results != IntPtr.Zero)
            Marshal.FreeHGlobal(results);
        Marshal.FreeHGlobal(video);
        results = video = IntPtr.Zero;
        Marshal.StructureToPtr(new TrakManagerImpl.FrameState(), block, false);
    }

    public override void UpdateTrak(IntPtr headers, int headerCount, IntPtr block, int orientation, int cameraMode)
    {
        Count("UpdateTrak");
        headerCounts.Add(headerCount);
        int[] f = next < frames.Count ? frames[next++] : new int[0];
        int n = f.Length / 2;
        if (results != IntPtr.Zero)
            Marshal.FreeHGlobal(results);
        results = n > 0 ? Marshal.AllocHGlobal(n * 36) : IntPtr.Zero;
        for (int i = 0; i < n; ++i)
        {
            TrackableResultData r = new TrackableResultData();
            r.pose.position = new Vector3(f[2 * i], 0f, 5f);
            r.pose.orientation = new Quaternion(0f, 0f, 0f, 1f);
            r.id = f[2 * i];
            r.status = f[2 * i + 1];
            Marshal.StructureToPtr(r, new IntPtr(results.ToInt64() + 36 * i), false);
        }
        TrakManagerImpl.FrameState s = Read(block);
        s.trackableResultCount = n;
        s.trackableResults = results;
        Marshal.StructureToPtr(s, block, false);
    }
}

// Told when the camera comes up.
public class TestSession : TrakSessionBase
{
    public StringBuilder log = new StringBuilder();
    public override void SetBlackFramesLeft(int frames) { log.Append("B").Append(frames); }
    public override void FitVideoBackground(bool applyReflection) { log.Append("F").Append(applyReflection); }
}

public static class TrakFrameProbes
{
    static string R(float f) { return Math.Round(f, 3).ToString(CultureInfo.InvariantCulture); }

    // A fresh layer over a fresh kit: no frame formats, the manager as made.
    static T Install<T>() where T : TrakNativeApi, new()
    {
        // The kit that made the frame state takes it down.
        TrakManagerImpl m = Manager();
        m.Deinit();
        TrakNativeApiHolder.SetInstance(new TrakNativeWrapper());
        foreach (Image.PIXEL_FORMAT f in new List<Image.PIXEL_FORMAT>(Camera().GetAllImages().Keys))
            Camera().SetFrameFormat(f, false);
        m.SetOriginMode(0);
        m.SetOriginTrackable(null);
        m.SetArCamera(null);
        m.SetKitRendersBackground(true);
        TrackerManager.Instance().GetStateManager().ForgetAllBehaviours();
        T kit = new T();
        TrakNativeApiHolder.SetInstance(kit);
        return kit;
    }

    static CameraDeviceImpl Camera() { return (CameraDeviceImpl)CameraDevice.Instance(); }
    static TrakManagerImpl Manager() { return (TrakManagerImpl)TrakManager.Instance(); }

    static CameraDevice.VideoModeData Update(TrakManagerImpl m)
    {
        CameraDevice.VideoModeData mode = new CameraDevice.VideoModeData();
        m.Update(3, -1, ref mode);
        return mode;
    }

    // Frame formats registered, refused and dropped.
    public static string CameraFormats()
    {
        CountingKit kit = Install<CountingKit>();
        CameraDeviceImpl cam = Camera();
        StringBuilder s = new StringBuilder();
        s.Append(cam.SetFrameFormat(Image.PIXEL_FORMAT.RGB888, true)).Append(cam.SetFrameFormat(Image.PIXEL_FORMAT.RGB888, true));
        s.Append(kit.Calls("TrakSetFrameFormat")).Append(cam.GetAllImages().Count).Append('|');
        s.Append(cam.SetFrameFormat(Image.PIXEL_FORMAT.GRAYSCALE, false)).Append(kit.Calls("TrakSetFrameFormat")).Append('|');
        kit.frameFormatAnswer = 0;
        s.Append(cam.SetFrameFormat(Image.PIXEL_FORMAT.RGBA8888, true)).Append(cam.GetAllImages().Count);
        s.Append(cam.SetFrameFormat(Image.PIXEL_FORMAT.RGB888, false)).Append(cam.GetAllImages().ContainsKey(Image.PIXEL_FORMAT.RGB888)).Append('|');
        kit.frameFormatAnswer = -1;
        s.Append(cam.SetFrameFormat(Image.PIXEL_FORMAT.RGB888, false)).Append(cam.GetAllImages().Count).Append('|');
        cam.SetFrameFormat(Image.PIXEL_FORMAT.RGB888, true);
        s.Append(cam.GetCameraImage(Image.PIXEL_FORMAT.RGB888) == null).Append(cam.GetCameraImage(Image.PIXEL_FORMAT.GRAYSCALE) == null);
        s.Append(cam.GetVideoMode(CameraDevice.CameraDeviceMode.MODE_DEFAULT).width).Append('x');
        s.Append(cam.GetVideoMode(CameraDevice.CameraDeviceMode.MODE_DEFAULT).height);
        return s.ToString();
    }

    // Init with the kit's answer forced; a session behaviour in the scene hears of success only.
    public static string InitWithSession(int answer)
    {
        CountingKit kit = Install<CountingKit>();
        kit.initAnswer = answer;
        TestSession session = (TestSession)new GameObject("session").AddComponentOfType(typeof(TestSession));
        bool ready = Camera().Init(CameraDevice.CameraDirection.CAMERA_DEFAULT);
        return ready + "," + Camera().IsCameraReady() + "," + kit.Calls("CameraDeviceInitCamera") + "," + session.log;
    }

    // Colours from bytes: (format, bytes) -> components x 255 of the first pixels.
    public static string FillColors(int format, byte[] bytes, int pixels)
    {
        Color[] colors = new Color[pixels];
        for (int i = 0; i < pixels; ++i)
            colors[i] = new Color(0.5f, 0.5f, 0.5f, 0.5f);
        ImageImpl.FillColors(colors, bytes, ImageImpl.ChannelsOf((Image.PIXEL_FORMAT)format));
        StringBuilder s = new StringBuilder();
        foreach (Color c in colors)
            s.Append('(').Append(R(c.r * 255)).Append(',').Append(R(c.g * 255)).Append(',').Append(R(c.b * 255)).Append(',').Append(R(c.a * 255)).Append(')');
        return s.ToString();
    }

    // A 2 x 1 image copied into a 4 x 4 texture: the texture takes the image's size and format.
    public static string CopyToTexture(int format, byte[] bytes)
    {
        ImageImpl image = new ImageImpl();
        image.SetPixelFormat((Image.PIXEL_FORMAT)format);
        image.SetWidth(2);
        image.SetHeight(1);
        image.SetPixels(bytes);
        Texture2D texture = new Texture2D(4, 4);
        image.CopyToTexture(texture);
        StringBuilder s = new StringBuilder();
        s.Append(texture.width).Append('x').Append(texture.height).Append(' ').Append((int)texture.format);
        foreach (Color32 c in texture.GetPixels32())
            s.Append('(').Append(c.r).Append(',').Append(c.g).Append(',').Append(c.b).Append(',').Append(c.a).Append(')');
        return s.ToString();
    }

    // The answers of a 30-fps source checked at these milliseconds after its construction.
    public static string TimedSource(double[] at)
    {
        DateTime start = new DateTime(2020, 1, 1);
        DateTime now = start;
        Func<DateTime> saved = TimedFrameSource.Clock;
        TimedFrameSource.Clock = () => now;
        TimedFrameSource source = new TimedFrameSource(30, 8, 4);
        StringBuilder s = new StringBuilder();
        foreach (double ms in at)
        {
            now = start + TimeSpan.FromTicks((long)(ms * 10000));
            s.Append(source.CheckNewFrameAvailable() ? '1' : '0');
        }
        TimedFrameSource.Clock = saved;
        source.Stop();
        s.Append(source.IsPlaying()).Append(source.GetTexture().width);
        return s.ToString();
    }

    public static string RendererConfig()
    {
        CountingKit kit = Install<CountingKit>();
        TrakRenderer r = TrakRenderer.Instance();
        TrakRenderer.VideoBGCfgData c = new TrakRenderer.VideoBGCfgData();
        c.enabled = 1;
        c.synchronous = 1;
        c.position = new TrakRenderer.Vec2I(3, -4);
        c.size = new TrakRenderer.Vec2I(800, 600);
        c.reflection = 1;
        r.SetVideoBackgroundConfig(c);
        TrakRenderer.VideoBGCfgData back = r.GetVideoBackgroundConfig();
        return back.Equals(c) + "," + Marshal.SizeOf(typeof(TrakRenderer.VideoBGCfgData)) + "," + r.SetVideoBackgroundTexture(null) + "," +
               kit.Calls("RendererSetVideoBackgroundTextureID") + "," + r.IsVideoBackgroundInfoAvailable();
    }

    // The camera on the recording through the manager: the texture information
    // after the first frame, then the RGB888 picture of the second frame in a texture.
    public static string sReport;
    public static string LastReport() { return sReport; }

    public static Color32[] RecordingFrames()
    {
        StringBuilder report = new StringBuilder();
        Install<CountingKit>();
        CameraDeviceImpl cam = Camera();
        cam.SetFrameFormat(Image.PIXEL_FORMAT.RGB888, true);
        report.Append(cam.Init(CameraDevice.CameraDirection.CAMERA_DEFAULT));
        report.Append(cam.SelectVideoMode(CameraDevice.CameraDeviceMode.MODE_DEFAULT)).Append(cam.Start());
        TrakManagerImpl m = Manager();
        m.Init();
        CameraDevice.VideoModeData mode = Update(m);
        TrakRenderer.VideoTextureInfo info = TrakRenderer.Instance().GetVideoTextureInfo();
        report.Append('|').Append(mode.width).Append('x').Append(mode.height).Append('|');
        report.Append(info.textureSize.x).Append('x').Append(info.textureSize.y).Append(' ');
        report.Append(info.imageSize.x).Append('x').Append(info.imageSize.y).Append('|');
        report.Append(cam.GetCameraImage(Image.PIXEL_FORMAT.RGB888) == null);
        Update(m);
        Image image = cam.GetCameraImage(Image.PIXEL_FORMAT.RGB888);
        report.Append(image != null);
        Color32[] pixels = null;
        if (image != null)
        {
            report.Append(image.GetWidth()).Append('x').Append(image.GetHeight()).Append(' ').Append(image.GetStride());
            Texture2D texture = new Texture2D(2, 2);
            image.CopyToTexture(texture);
            pixels = texture.GetPixels32();
        }
        m.Deinit();
        cam.Stop();
        cam.Deinit();
        sReport = report.ToString();
        return pixels;
    }

    // The helpers at one cached orientation.
    public static int[] ScreenToCamera(int orientation, bool mirrored, float[] p, float[] rect, int[] video)
    {
        TrakRuntimeHelpers.SetCachedSurfaceOrientation(orientation);
        CameraDevice.VideoModeData v = new CameraDevice.VideoModeData { width = video[0], height = video[1] };
        TrakRenderer.Vec2I c = TrakRuntimeHelpers.ScreenToCameraFrame(new Vector2(p[0], p[1]), new Rect(rect[0], rect[1], rect[2], rect[3]), mirrored, v);
        return new int[] { c.x, c.y };
    }

    public static float[] CameraToScreen(int orientation, bool mirrored, float[] p, float[] rect, int[] video)
    {
        TrakRuntimeHelpers.SetCachedSurfaceOrientation(orientation);
        CameraDevice.VideoModeData v = new CameraDevice.VideoModeData { width = video[0], height = video[1] };
        Vector2 s = TrakRuntimeHelpers.CameraFrameToScreen(new Vector2(p[0], p[1]), new Rect(rect[0], rect[1], rect[2], rect[3]), mirrored, v);
        return new float[] { s.x, s.y };
    }

    // The box: centre, half extents, rotation.
    public static float[] CameraToScreenBox(int orientation, bool mirrored, float[] box, float[] rect, int[] video)
    {
        TrakRuntimeHelpers.SetCachedSurfaceOrientation(orientation);
        CameraDevice.VideoModeData v = new CameraDevice.VideoModeData { width = video[0], height = video[1] };
        OrientedBoundingBox b = TrakRuntimeHelpers.CameraFrameToScreenBox(
            new OrientedBoundingBox(new Vector2(box[0], box[1]), new Vector2(box[2], box[3]), box[4]), new Rect(rect[0], rect[1], rect[2], rect[3]), mirrored, v);
        return new float[] { b.GetCenter().x, b.GetCenter().y, b.GetHalfExtents().x, b.GetHalfExtents().y, b.GetRotation() };
    }

    // The two corners, then the rectangle made from them again.
    public static float[] Corners(int orientation, bool mirrored, float[] rect)
    {
        TrakRuntimeHelpers.SetCachedSurfaceOrientation(orientation);
        Vector2 a, b;
        TrakRuntimeHelpers.SelectCameraCorners(new Rect(rect[0], rect[1], rect[2], rect[3]), mirrored, out a, out b);
        Rect back = TrakRuntimeHelpers.RectFromScreenCorners(a, b, mirrored);
        return new float[] { a.x, a.y, b.x, b.y, back.x, back.y, back.width, back.height };
    }

    // The kit answers these orientations in turn; the cache asks until one is not 0.
    public static string OrientationCache(int[] answers, int reads)
    {
        CountingKit kit = Install<CountingKit>();
        TrakRuntimeHelpers.SetCachedSurfaceOrientation(0);
        foreach (int a in answers)
            kit.orientations.Enqueue(a);
        StringBuilder s = new StringBuilder();
        for (int i = 0; i < reads; ++i)
            s.Append(TrakRuntimeHelpers.GetCachedSurfaceOrientation());
        s.Append(',').Append(kit.Calls("GetSurfaceOrientation")).Append(',');
        for (int o = 1; o < 6; ++o)
        {
            TrakRuntimeHelpers.SetCachedSurfaceOrientation(o);
            s.Append(TrakRuntimeHelpers.IsLandscape() ? 'L' : '-').Append(TrakRuntimeHelpers.IsPortrait() ? 'P' : '-');
        }
        s.Append(',').Append(kit.Calls("GetSurfaceOrientation"));
        return s.ToString();
    }

    public static string Paths(string path)
    {
        return "[" + TrakRuntimeHelpers.GetFileNameFromPath(path) + "][" + TrakRuntimeHelpers.GetExtensionFromPath(path) + "]";
    }

    // The view needs configuring when the kit's renderer is dirty or the camera started since the last reset.
    public static string Reconfiguration()
    {
        CountingKit kit = Install<CountingKit>();
        CameraDeviceImpl cam = Camera();
        kit.dirtyAnswer = 0;
        cam.ResetViewReconfigurationPending();
        StringBuilder s = new StringBuilder();
        s.Append(TrakHelpers.NeedsViewReconfiguration());
        cam.Start();
        s.Append(TrakHelpers.NeedsViewReconfiguration()).Append(cam.IsViewReconfigurationPending());
        cam.ResetViewReconfigurationPending();
        s.Append(TrakHelpers.NeedsViewReconfiguration());
        kit.dirtyAnswer = 1;
        s.Append(TrakHelpers.NeedsViewReconfiguration()).Append(kit.Calls("IsRendererDirty"));
        return s.ToString();
    }

    // The material goes onto the renderer of the behaviour's object when it starts.
    public static RarodEngine.Object[] MaterialAssign(Shader shader)
    {
        GameObject go = new GameObject("painted");
        Component renderer = go.AddComponent("MeshRenderer");
        MaterialAssignBehaviour m = (MaterialAssignBehaviour)go.AddComponentOfType(typeof(MaterialAssignBehaviour));
        Material material = new Material(shader);
        m.material = material;
        go.SendMessage("Start", null, SendMessageOptions.DontRequireReceiver);
        return new RarodEngine.Object[] { renderer, material };
    }

    public static string RefusedLayers()
    {
        StringBuilder s = new StringBuilder();
        foreach (int layer in new int[] { -1, 32 })
        {
            OffscreenTextureRenderer r = new OffscreenTextureRenderer(null, layer, 64, 32);
            r.Destroy();
            s.Append(r.GetWidth()).Append(r.GetHeight());
        }
        return s.ToString();
    }

    // A camera's object with children two deep; the layer goes on each, the mask gains it.
    public static string LayerCulling()
    {
        GameObject root = new GameObject("root");
        root.AddComponent("Camera");
        root.camera.cullingMask = 1;
        GameObject a = new GameObject("a"), b = new GameObject("b"), c = new GameObject("c");
        a.transform.parent = root.transform;
        b.transform.parent = a.transform;
        c.transform.parent = root.transform;
        LayerCullingBehaviour l = (LayerCullingBehaviour)root.AddComponentOfType(typeof(LayerCullingBehaviour));
        l.layer = 8;
        root.SendMessage("Start", null, SendMessageOptions.DontRequireReceiver);
        return root.layer + "," + a.layer + "," + b.layer + "," + c.layer + "," + root.camera.cullingMask;
    }

    static string Seen(TrakManagerImpl m)
    {
        return string.Join(",", new List<int>(m.GetSeenTrackableIds()).ConvertAll(i => i.ToString()).ToArray());
    }

    // The stub fills nothing: empty frames, a zero video mode, nothing read from garbage.
    public static string StubUpdates()
    {
        Install<TrakStubWrapper>();
        TrakManagerImpl m = Manager();
        m.Init();
        StringBuilder s = new StringBuilder();
        for (int i = 0; i < 3; ++i)
        {
            CameraDevice.VideoModeData mode = new CameraDevice.VideoModeData { width = 7, height = 7 };
            m.Update(3, -1, ref mode);
            s.Append(m.GetTrackableResults().Length).Append(m.GetWordResults().Length).Append(mode.width).Append(',');
        }
        m.SetPaused(true);
        CameraDevice.VideoModeData paused = new CameraDevice.VideoModeData();
        m.Update(3, -1, ref paused);
        m.SetPaused(false);
        m.Deinit();
        CameraDevice.VideoModeData v = Camera().GetVideoMode(CameraDevice.CameraDeviceMode.MODE_DEFAULT);
        TrakRenderer.VideoTextureInfo t = TrakRenderer.Instance().GetVideoTextureInfo();
        s.Append(v.width).Append(v.height).Append(t.textureSize.x).Append(t.imageSize.y);
        return s.ToString();
    }

    // The result counts of frames with 2, 0, 0 and 1 results.
    public static string ResultCounts()
    {
        ScriptedKit kit = Install<ScriptedKit>();
        kit.frames.Add(new int[] { 1, 2, 2, 2 });
        kit.frames.Add(new int[0]);
        kit.frames.Add(new int[0]);
        kit.frames.Add(new int[] { 5, 3 });
        TrakManagerImpl m = Manager();
        m.Init();
        StringBuilder s = new StringBuilder();
        for (int i = 0; i < 4; ++i)
        {
            CameraDevice.VideoModeData mode = Update(m);
            s.Append(m.GetTrackableResults().Length);
            if (i == 0)
                s.Append('(').Append(mode.width).Append('x').Append(mode.height).Append(')');
        }
        m.Deinit();
        s.Append(kit.Calls("DeinitFrameState")).Append(m.IsInitialized());
        return s.ToString();
    }

    // Ids enter the seen list in view and leave it at once out of view or unreported.
    public static string SeenList()
    {
        ScriptedKit kit = Install<ScriptedKit>();
        kit.frames.Add(new int[] { 1, 3, 2, 2, 3, 3 });
        kit.frames.Add(new int[] { 1, 1, 2, 2 });
        kit.frames.Add(new int[] { 2, 2, 1, 3 });
        kit.frames.Add(new int[] { 2, -1, 1, 0 });
        TrakManagerImpl m = Manager();
        m.Init();
        StringBuilder s = new StringBuilder();
        for (int i = 0; i < 4; ++i)
        {
            Update(m);
            s.Append(Seen(m)).Append('|');
        }
        m.Deinit();
        return s.ToString();
    }

    static ImageTrackableBehaviour Bound(string name, int id, Vector3 at)
    {
        GameObject go = new GameObject(name);
        go.transform.SetPosition(at);
        return TrackerManager.Instance().GetStateManager().BindImageTargetToObject(new FakeTarget(name, id, ImageTargetType.Predefined, 1f, 1f), go, null);
    }

    // With origin mode 1 the origin stays where it was put (the camera moves
    // to it) and the others in view are placed from the camera: s stayed, m moved.
    public static string OriginModeOne()
    {
        ScriptedKit kit = Install<ScriptedKit>();
        Vector3 homeA = new Vector3(100f, 0f, 0f), homeB = new Vector3(200f, 0f, 0f);
        ImageTrackableBehaviour a = Bound("A", 1, homeA), b = Bound("B", 2, homeB);
        GameObject eye = new GameObject("eye");
        eye.AddComponent("Camera");
        kit.frames.Add(new int[] { 2, 2 });
        kit.frames.Add(new int[] { 1, 3, 2, 2 });
        kit.frames.Add(new int[] { 1, 3, 2, 2 });
        kit.frames.Add(new int[] { 1, 3, 2, 2 });
        kit.frames.Add(new int[] { 1, 3, 2, 2 });
        kit.frames.Add(new int[] { 2, 2 });
        kit.frames.Add(new int[] { 1, 2, 2, 2 });
        TrakManagerImpl m = Manager();
        m.SetOriginMode(1);
        m.SetArCamera(eye.camera);
        m.Init();
        StringBuilder s = new StringBuilder();
        for (int i = 0; i < 7; ++i)
        {
            if (i == 3)
                b.enabled = false;
            if (i == 4)
                b.enabled = true;
            a.GetTransform().SetPosition(homeA);
            b.GetTransform().SetPosition(homeB);
            Update(m);
            s.Append(Vector3.DistanceBetween(a.GetTransform().GetPosition(), homeA) < 1e-3f ? 's' : 'm');
            s.Append(Vector3.DistanceBetween(b.GetTransform().GetPosition(), homeB) < 1e-3f ? 's' : 'm').Append('|');
        }
        m.Deinit();
        TrackerManager.Instance().GetStateManager().ForgetAllBehaviours();
        return s.ToString();
    }

    // The header counts handed to the kit as a second frame format comes.
    public static string HeaderGrowth()
    {
        CountingKit kit = Install<CountingKit>();
        CameraDeviceImpl cam = Camera();
        TrakManagerImpl m = Manager();
        m.Init();
        Update(m);
        cam.SetFrameFormat(Image.PIXEL_FORMAT.RGB888, true);
        Update(m);
        cam.SetFrameFormat(Image.PIXEL_FORMAT.GRAYSCALE, true);
        s_Header = m.GetImageHeaderCount();
        Update(m);
        Update(m);
        string counts = string.Join(",", kit.headerCounts.ConvertAll(i => i.ToString()).ToArray());
        int after = m.GetImageHeaderCount();
        m.Deinit();
        return counts + "|" + s_Header + "," + after + "," + m.GetImageHeaderCount();
    }

    static int s_Header;

    // Three updates with the kit drawing the background or not, then the pre-render step.
    public static void BackgroundUpdates(bool kitDraws)
    {
        Install<ScriptedKit>();
        TrakManagerImpl m = Manager();
        m.SetKitRendersBackground(kitDraws);
        m.Init();
        for (int i = 0; i < 3; ++i)
        {
            TrakFrameHooks.Note("U");
            Update(m);
        }
        TrakFrameHooks.Note("P");
        m.RenderBackgroundIfKitRenders();
        TrakRenderer.Instance().SetDrawVideoBackground(!kitDraws);
        TrakFrameHooks.Note(TrakRenderer.Instance().GetDrawVideoBackground() ? "T" : "F");
        m.Deinit();
    }

    static string Rotations()
    {
        return (Screen.autorotateToPortrait ? "T" : "F") + (Screen.autorotateToPortraitUpsideDown ? "T" : "F") +
               (Screen.autorotateToLandscapeLeft ? "T" : "F") + (Screen.autorotateToLandscapeRight ? "T" : "F");
    }

    static string Results(TrakManagerImpl m)
    {
        StringBuilder s = new StringBuilder();
        foreach (TrackableResultData r in m.GetTrackableResults())
            s.Append(r.id).Append(':').Append(r.status);
        return s.ToString();
    }

    // Paused through the renderer: rotations held, the kit only keeps its
    // state, and the last frame's results are handed on again.
    public static string Paused()
    {
        ScriptedKit kit = Install<ScriptedKit>();
        ImageTrackableBehaviour a = Bound("A", 1, new Vector3(0f, 0f, 0f));
        GameObject eye = new GameObject("eye");
        eye.AddComponent("Camera");
        kit.frames.Add(new int[] { 1, 3 });
        kit.frames.Add(new int[] { 1, 2 });
        Screen.autorotateToPortrait = true;
        Screen.autorotateToPortraitUpsideDown = false;
        Screen.autorotateToLandscapeLeft = true;
        Screen.autorotateToLandscapeRight = true;
        TrakManagerImpl m = Manager();
        m.SetOriginMode(2);
        m.SetArCamera(eye.camera);
        m.Init();
        StringBuilder s = new StringBuilder();
        Update(m);
        Vector3 placed = a.GetTransform().GetPosition();
        s.Append(Results(m)).Append(R(placed.x)).Append(R(placed.z)).Append('|');
        TrakRenderer.Instance().Pause(true);
        s.Append(Rotations()).Append('|');
        a.GetTransform().SetPosition(new Vector3(50f, 0f, 0f));
        Update(m);
        s.Append(Results(m)).Append(R(a.GetTransform().GetPosition().x)).Append(kit.Calls("UpdateTrak")).Append(kit.Calls("PausedUpdateTrak")).Append('|');
        TrakRenderer.Instance().Pause(false);
        s.Append(Rotations()).Append('|');
        Update(m);
        s.Append(Results(m)).Append(kit.Calls("UpdateTrak")).Append(kit.Calls("PausedUpdateTrak"));
        m.Deinit();
        TrackerManager.Instance().GetStateManager().ForgetAllBehaviours();
        return s.ToString();
    }
}

public static class TrakTextureRendererProbes
{
    // An 8 x 8 texture in four colours, rows from y = 0: red, green over blue, white.
    public static Texture2D FourColours()
    {
        Texture2D t = new Texture2D(8, 8);
        Color[] c = new Color[64];
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                c[y * 8 + x] = y < 4 ? (x < 4 ? new Color(1f, 0f, 0f, 1f) : new Color(0f, 1f, 0f, 1f))
                                     : (x < 4 ? new Color(0f, 0f, 1f, 1f) : new Color(1f, 1f, 1f, 1f));
        t.SetPixels(c);
        t.Apply();
        return t;
    }

    // Drawn on layer 9 into a 64 x 32 temporary texture, which is made active.
    public static RenderTexture Draw(Texture2D texture)
    {
        OffscreenTextureRenderer r = new OffscreenTextureRenderer(texture, 9, 64, 32);
        RenderTexture target = r.Render();
        RenderTexture.active = target;
        r.Destroy();
        return target;
    }

    public static void Finish(RenderTexture target)
    {
        RenderTexture.active = null;
        RenderTexture.ReleaseTemporary(target);
    }
}

// The webcam frame reader over a source the test paints, the texture
// renderer and a video plane: each read is one colour, and the plane shows
// the frame applied.
public static class TrakWebCamReaderProbes
{
    class PaintedSource : WebCamFrameSource
    {
        public Texture2D texture = new Texture2D(8, 8);
        public override void Stop() { }
        public override void Play() { }
        public override Texture GetTexture() { return texture; }
        public override bool IsPlaying() { return true; }
        public override bool CheckNewFrameAvailable() { return true; }
    }

    static PaintedSource source;
    static OffscreenTextureRenderer renderer;
    static VideoTexturePlane plane;
    static WebCamFrameReader reader;

    public static void Make()
    {
        source = new PaintedSource();
        renderer = new OffscreenTextureRenderer(source.texture, 9, 64, 32);
        GameObject go = new GameObject("WebCamPlane");
        go.AddComponent("MeshRenderer");
        go.renderer.material = new Material(Shader.Find(OffscreenTextureRenderer.ShaderName));
        plane = (VideoTexturePlane)go.AddComponentOfType(typeof(VideoTexturePlane));
        reader = new WebCamFrameReader(source, renderer, plane);
    }

    // Frame n painted in one colour and read: the count of pixels read and the first one.
    public static string Read(int frame, float r, float g, float b)
    {
        Color[] c = new Color[64];
        for (int i = 0; i < c.Length; ++i)
            c[i] = new Color(r, g, b, 1f);
        source.texture.SetPixels(c);
        source.texture.Apply();
        Color32[] pixels = reader.ReadFrame(frame);
        RenderTexture.active = null;
        return pixels.Length + " " + pixels[0].r + "," + pixels[0].g + "," + pixels[0].b;
    }

    // The frames still buffered after applying n, oldest first.
    public static string Apply(int frame)
    {
        reader.ApplyFrame(frame);
        return string.Join(",", Array.ConvertAll(reader.GetBufferedFrameNumbers(), n => n.ToString()));
    }

    // The plane's material, whose main texture shows the frame applied.
    public static Material PlaneMaterial() { return plane.renderer.material; }
    public static void ClearPlane() { plane.SetTexture(null); }

    public static void Finish()
    {
        RenderTexture.active = null;
        renderer.Destroy();
        RarodEngine.Object.Destroy(plane.GetGameObject(), 0f);
    }
}

public static class TrakRecordProbes
{
    static int Size(Type t) { return Marshal.SizeOf(t); }
    static int At(Type t, string field) { return Marshal.OffsetOf(t, field).ToInt32(); }

    // The packed records' sizes, then the shared records' sizes and pointer offsets.
    public static int[] Layouts()
    {
        Type f = typeof(TrakManagerImpl.FrameState), h = typeof(TrakManagerImpl.ImageHeaderData), w = typeof(TrakManagerImpl.WordData);
        return new int[] {
            Size(typeof(PoseData)), Size(typeof(TrackableResultData)), Size(typeof(VirtualButtonData)),
            Size(typeof(TrakManagerImpl.Obb2D)), Size(typeof(TrakManagerImpl.WordResultData)), Size(typeof(CameraDevice.VideoModeData)),
            Size(typeof(TrakRenderer.VideoBGCfgData)), Size(typeof(TrakRenderer.VideoTextureInfo)), Size(typeof(TrakRenderer.Vec2I)),
            Size(f), At(f, "trackableResults"), At(f, "virtualButtonResults"), At(f, "wordResultCount"), At(f, "wordResults"),
            At(f, "newWordCount"), At(f, "newWords"), At(f, "videoMode"),
            Size(h), At(h, "pixelFormat"), At(h, "needsReallocation"), At(h, "hasNewPixels"), At(h, "pixels"),
            Size(w), At(w, "size"), At(w, "text") };
    }
}
