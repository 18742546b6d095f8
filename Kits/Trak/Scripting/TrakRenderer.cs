using System;
using System.Runtime.InteropServices;
using RarodEngine;

// Where and how large the kit draws the camera picture, and the texture it
// may draw into instead.
public abstract class TrakRenderer
{
    [StructLayout(LayoutKind.Sequential, Pack = 1)]
    public struct Vec2I
    {
        public int x;
        public int y;

        public Vec2I(int x, int y)
        {
            this.x = x;
            this.y = y;
        }
    }

    // Exchanged with the kit byte for byte.
    [StructLayout(LayoutKind.Sequential, Pack = 1)]
    public struct VideoBGCfgData
    {
        public int enabled;
        public int synchronous;
        public Vec2I position;
        public Vec2I size;
        public int reflection;
    }

    [StructLayout(LayoutKind.Sequential, Pack = 1)]
    public struct VideoTextureInfo
    {
        public Vec2I textureSize;
        public Vec2I imageSize;
    }

    private static TrakRenderer sInstance;
    private static readonly object sLock = new object();

    public static TrakRenderer Instance()
    {
        if (sInstance == null)
        {
            lock (sLock)
            {
                if (sInstance == null)
                    sInstance = new TrakRendererImpl();
            }
        }
        return sInstance;
    }

    // Slot order.
    public abstract void Pause(bool pause);
    public abstract VideoTextureInfo GetVideoTextureInfo();
    public abstract bool IsVideoBackgroundInfoAvailable();
    public abstract bool SetVideoBackgroundTexture(Texture2D texture);
    public abstract void SetVideoBackgroundConfig(VideoBGCfgData config);
    public abstract void ResetVideoBackground();
    public abstract VideoBGCfgData GetVideoBackgroundConfig();
    public abstract void SetDrawVideoBackground(bool draw);
    public abstract bool GetDrawVideoBackground();
}

public class TrakRendererImpl : TrakRenderer
{
    private int unusedValue;

    public int GetUnusedValue() { return unusedValue; }
    public void SetUnusedValue(int value) { unusedValue = value; }

    private static TrakManagerImpl Manager() { return (TrakManagerImpl)TrakManager.Instance(); }

    public override void Pause(bool pause) { Manager().SetPaused(pause); }
    public override void SetDrawVideoBackground(bool draw) { Manager().SetKitRendersBackground(draw); }
    public override bool GetDrawVideoBackground() { return Manager().GetKitRendersBackground(); }

    // A record the kit fills through a block of its own size; zeroes where the kit writes nothing.
    private static T ReadFromKit<T>(Action<IntPtr> fill) where T : struct
    {
        IntPtr block = Marshal.AllocHGlobal(Marshal.SizeOf(typeof(T)));
        try
        {
            Marshal.StructureToPtr(new T(), block, false);
            fill(block);
            return (T)Marshal.PtrToStructure(block, typeof(T));
        }
        finally
        {
            Marshal.FreeHGlobal(block);
        }
    }

    public override VideoBGCfgData GetVideoBackgroundConfig()
    {
        return ReadFromKit<VideoBGCfgData>(b => TrakNativeApiHolder.GetInstance().RendererGetVideoBackgroundCfg(b));
    }

    public override void SetVideoBackgroundConfig(VideoBGCfgData config)
    {
        IntPtr block = Marshal.AllocHGlobal(Marshal.SizeOf(typeof(VideoBGCfgData)));
        try
        {
            Marshal.StructureToPtr(config, block, false);
            TrakNativeApiHolder.GetInstance().RendererSetVideoBackgroundCfg(block);
        }
        finally
        {
            Marshal.FreeHGlobal(block);
        }
    }

    public override bool SetVideoBackgroundTexture(Texture2D texture)
    {
        if (texture == null)
            return true;
        return TrakNativeApiHolder.GetInstance().RendererSetVideoBackgroundTextureID(texture.GetNativeTextureID()) != 0;
    }

    public override bool IsVideoBackgroundInfoAvailable()
    {
        return TrakNativeApiHolder.GetInstance().RendererIsVideoBackgroundTextureInfoAvailable() != 0;
    }

    public override VideoTextureInfo GetVideoTextureInfo()
    {
        return ReadFromKit<VideoTextureInfo>(b => TrakNativeApiHolder.GetInstance().RendererGetVideoBackgroundTextureInfo(b));
    }

    // The session calls it after stopping the trackers; nothing needs resetting here.
    public override void ResetVideoBackground()
    {
    }
}

// The kit's helpers for scripts.
public static class TrakHelpers
{
    public static int GetInitErrorCode() { return TrakNativeHelpers.GetInitErrorCode(); }

    public static bool NeedsViewReconfiguration() { return TrakNativeHelpers.NeedsViewReconfiguration(); }

    public static bool SetHint(int hint, int value) { return TrakNativeHelpers.SetHint(hint, value); }
    public static bool RequiresAlpha() { return TrakNativeHelpers.RequiresAlpha(); }

    public static Matrix4x4 GetProjectionMatrix(float nearPlane, float farPlane, int screenOrientation)
    {
        return TrakNativeHelpers.GetProjectionMatrix(nearPlane, farPlane, screenOrientation);
    }
}

// An oriented box in the camera picture or on the screen.
public struct OrientedBoundingBox
{
    private Vector2 center;
    private Vector2 halfExtents;
    private float rotation;

    public OrientedBoundingBox(Vector2 center, Vector2 halfExtents, float rotation)
    {
        this.center = center;
        this.halfExtents = halfExtents;
        this.rotation = rotation;
    }

    public Vector2 GetCenter() { return center; }
    public void SetCenter(Vector2 value) { center = value; }
    public Vector2 GetHalfExtents() { return halfExtents; }
    public void SetHalfExtents(Vector2 value) { halfExtents = value; }
    public float GetRotation() { return rotation; }
    public void SetRotation(float value) { rotation = value; }
}

public static class TrakRuntimeHelpers
{
    // Screen orientation codes: 1 portrait, 2 upside down, 3 landscape left,
    // 4 landscape right; 0 none obtained yet.
    private static int sCachedSurfaceOrientation;

    public static int GetCachedSurfaceOrientation()
    {
        if (sCachedSurfaceOrientation == 0)
            sCachedSurfaceOrientation = TrakNativeApiHolder.GetInstance().GetSurfaceOrientation();
        return sCachedSurfaceOrientation;
    }

    public static void SetCachedSurfaceOrientation(int orientation) { sCachedSurfaceOrientation = orientation; }

    public static bool IsLandscape()
    {
        int o = GetCachedSurfaceOrientation();
        return o == 3 || o == 4;
    }

    public static bool IsPortrait() { return !IsLandscape(); }

    public static string GetFileNameFromPath(string path)
    {
        return path.Substring(path.LastIndexOf('/') + 1);
    }

    public static string GetExtensionFromPath(string path)
    {
        string[] parts = path.Split('.');
        return parts.Length < 2 ? "" : parts[parts.Length - 1];
    }

    public static void KeepScreenAwake() { Screen.sleepTimeout = SleepTimeout.NeverSleep; }
    public static void RestoreScreenSleep() { Screen.sleepTimeout = SleepTimeout.SystemSetting; }

    public static void DisableAllTrackableBehaviours()
    {
        foreach (RarodEngine.Object o in RarodEngine.Object.FindObjectsOfType(typeof(TrackableBehaviour)))
            ((TrackableBehaviour)o).enabled = false;
    }

    // The camera is the device's own, never an emulation.
    public static bool IsCameraEmulated() { return false; }
    public static bool IsOnDevice() { return true; }
    public static void ReleaseEmulation() { }

    // Screen-to-camera mapping for the cached orientation:
    // camera = prefix + factor x (screen offset / rectangle size), axes swapped in portrait.
    public static void PrepareCoordinateConversion(bool mirrored, out float prefixX, out float prefixY, out float factorX,
                                                   out float factorY, out bool swapAxes)
    {
        switch (GetCachedSurfaceOrientation())
        {
        case 1:
            swapAxes = true;
            if (mirrored) Set(1, 1, -1, -1, out prefixX, out prefixY, out factorX, out factorY);
            else Set(0, 1, 1, -1, out prefixX, out prefixY, out factorX, out factorY);
            break;
        case 2:
            swapAxes = true;
            if (mirrored) Set(0, 0, 1, 1, out prefixX, out prefixY, out factorX, out factorY);
            else Set(1, 0, -1, 1, out prefixX, out prefixY, out factorX, out factorY);
            break;
        case 4:
            swapAxes = false;
            if (mirrored) Set(0, 1, 1, -1, out prefixX, out prefixY, out factorX, out factorY);
            else Set(1, 1, -1, -1, out prefixX, out prefixY, out factorX, out factorY);
            break;
        default:
            swapAxes = false;
            if (mirrored) Set(1, 0, -1, 1, out prefixX, out prefixY, out factorX, out factorY);
            else Set(0, 0, 1, 1, out prefixX, out prefixY, out factorX, out factorY);
            break;
        }
    }

    private static void Set(float px, float py, float fx, float fy, out float prefixX, out float prefixY, out float factorX,
                            out float factorY)
    {
        prefixX = px;
        prefixY = py;
        factorX = fx;
        factorY = fy;
    }

    public static TrakRenderer.Vec2I ScreenToCameraFrame(Vector2 screenPoint, Rect backgroundRect, bool mirrored,
                                                         CameraDevice.VideoModeData videoMode)
    {
        float px, py, fx, fy;
        bool swap;
        PrepareCoordinateConversion(mirrored, out px, out py, out fx, out fy, out swap);
        float nx = (screenPoint.x - backgroundRect.x) / backgroundRect.width;
        float ny = (screenPoint.y - backgroundRect.y) / backgroundRect.height;
        float u = swap ? ny : nx, v = swap ? nx : ny;
        return new TrakRenderer.Vec2I(Mathf.RoundToInteger((px + fx * u) * videoMode.width),
                                      Mathf.RoundToInteger((py + fy * v) * videoMode.height));
    }

    public static Vector2 CameraFrameToScreen(Vector2 cameraPoint, Rect backgroundRect, bool mirrored,
                                              CameraDevice.VideoModeData videoMode)
    {
        float px, py, fx, fy;
        bool swap;
        PrepareCoordinateConversion(mirrored, out px, out py, out fx, out fy, out swap);
        float a = (cameraPoint.x / videoMode.width - px) / fx;
        float b = (cameraPoint.y / videoMode.height - py) / fy;
        if (swap)
            return new Vector2(backgroundRect.x + backgroundRect.width * b, backgroundRect.y + backgroundRect.height * a);
        return new Vector2(backgroundRect.x + backgroundRect.width * a, backgroundRect.y + backgroundRect.height * b);
    }

    // The box's rotation comes in radians and leaves in degrees.
    public static OrientedBoundingBox CameraFrameToScreenBox(OrientedBoundingBox box, Rect backgroundRect, bool mirrored,
                                                             CameraDevice.VideoModeData videoMode)
    {
        int offset;
        bool swap;
        switch (GetCachedSurfaceOrientation())
        {
        case 1: offset = 90; swap = true; break;
        case 2: offset = 270; swap = true; break;
        case 4: offset = 180; swap = false; break;
        default: offset = 0; swap = false; break;
        }
        float scaleX = backgroundRect.width / (swap ? videoMode.height : videoMode.width);
        float scaleY = backgroundRect.height / (swap ? videoMode.width : videoMode.height);
        Vector2 center = CameraFrameToScreen(box.GetCenter(), backgroundRect, mirrored, videoMode);
        Vector2 half = new Vector2(box.GetHalfExtents().x * scaleX, box.GetHalfExtents().y * scaleY);
        float rotation = (mirrored ? -box.GetRotation() : box.GetRotation()) * 180f / (float)Math.PI + offset;
        return new OrientedBoundingBox(center, half, rotation);
    }

    // The screen corners that map to the camera picture's top-left and bottom-right.
    public static void SelectCameraCorners(Rect screenRect, bool mirrored, out Vector2 first, out Vector2 second)
    {
        float x = screenRect.x, y = screenRect.y, w = screenRect.width, h = screenRect.height;
        Vector2 tl = new Vector2(x, y), tr = new Vector2(x + w, y), bl = new Vector2(x, y + h), br = new Vector2(x + w, y + h);
        switch (GetCachedSurfaceOrientation())
        {
        case 1:
            first = mirrored ? br : tr;
            second = mirrored ? tl : bl;
            break;
        case 2:
            first = mirrored ? tl : bl;
            second = mirrored ? br : tr;
            break;
        case 4:
            first = mirrored ? bl : br;
            second = mirrored ? tr : tl;
            break;
        default:
            first = mirrored ? tr : tl;
            second = mirrored ? bl : br;
            break;
        }
    }

    public static Rect RectFromScreenCorners(Vector2 a, Vector2 b, bool mirrored)
    {
        switch (GetCachedSurfaceOrientation())
        {
        case 1:
            return mirrored ? new Rect(b.x, b.y, a.x - b.x, a.y - b.y) : new Rect(b.x, a.y, a.x - b.x, b.y - a.y);
        case 2:
            return mirrored ? new Rect(a.x, a.y, b.x - a.x, b.y - a.y) : new Rect(a.x, b.y, b.x - a.x, a.y - b.y);
        case 4:
            return mirrored ? new Rect(a.x, b.y, b.x - a.x, a.y - b.y) : new Rect(b.x, b.y, a.x - b.x, a.y - b.y);
        default:
            return mirrored ? new Rect(b.x, a.y, a.x - b.x, b.y - a.y) : new Rect(a.x, a.y, b.x - a.x, b.y - a.y);
        }
    }
}

// Draws a texture into a temporary render texture through an orthographic
// camera of its own that renders only on request.
public class OffscreenTextureRenderer
{
    // An unlit textured shader of the engine's own.
    public const string ShaderName = "Unlit/Texture";

    private Camera camera;
    private int width;
    private int height;

    public OffscreenTextureRenderer(Texture texture, int layer, int width, int height)
    {
        // A negative layer would give the mask of another layer.
        if (layer > 31 || layer < 0)
        {
            Debug.WriteError("The texture renderer cannot draw on layer " + layer + "; layers go from 0 to 31");
            return;
        }
        this.width = width;
        this.height = height;
        float size = (float)height / width * 0.5f;
        GameObject eye = new GameObject("TextureRendererCamera");
        eye.AddComponent("Camera");
        camera = eye.camera;
        camera.orthographic = true;
        camera.orthographicSize = size;
        camera.aspect = (float)width / height;
        camera.nearClipPlane = 0.5f;
        camera.farClipPlane = 1.5f;
        camera.cullingMask = 1 << layer;
        camera.enabled = false;

        GameObject quad = new GameObject("TextureRendererQuad");
        quad.layer = layer;
        quad.transform.parent = eye.transform;
        MeshFilter filter = (MeshFilter)quad.AddComponent("MeshFilter");
        quad.AddComponent("MeshRenderer");
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] { new Vector3(-0.5f, size, 1f), new Vector3(0.5f, size, 1f), new Vector3(-0.5f, -size, 1f),
                                        new Vector3(0.5f, -size, 1f) };
        mesh.uv = new Vector2[] { new Vector2(0f, 0f), new Vector2(1f, 0f), new Vector2(0f, 1f), new Vector2(1f, 1f) };
        mesh.triangles = new int[] { 0, 1, 2, 2, 1, 3 };
        filter.mesh = mesh;
        Material material = new Material(Shader.Find(ShaderName));
        material.mainTexture = texture;
        quad.renderer.material = material;
    }

    public int GetWidth() { return width; }
    public int GetHeight() { return height; }

    // The caller releases the render texture.
    public RenderTexture Render()
    {
        RenderTexture target = RenderTexture.GetTemporary(width, height);
        camera.targetTexture = target;
        camera.Render();
        return target;
    }

    public void Destroy()
    {
        if (camera)
            RarodEngine.Object.Destroy(camera.GetGameObject(), 0f);
    }
}

// Puts its object and everything under it on one layer, which its camera then draws.
public class LayerCullingBehaviour : MonoBehaviour
{
    public int layer;

    void Start()
    {
        SetLayer(GetTransform());
        Camera c = GetGameObject().camera;
        if (c)
            c.cullingMask |= 1 << (layer % 32);
    }

    private void SetLayer(Transform t)
    {
        t.GetGameObject().layer = layer;
        for (int i = 0; i < t.childCount; ++i)
            SetLayer(t.GetChild(i));
    }
}

public class MaterialAssignBehaviour : MonoBehaviour
{
    public Material material;

    void Start()
    {
        Renderer r = GetGameObject().renderer;
        if (r)
            r.material = material;
    }
}
