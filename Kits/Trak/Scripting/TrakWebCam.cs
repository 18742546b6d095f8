using System.Collections.Generic;
using RarodEngine;

// Capture settings by webcam name; nothing here adds any, so every webcam
// gets the all-zero default.
public class WebCamProfile
{
    public struct ProfileData
    {
        public int firstX, firstY;
        public int secondX, secondY;
        public int extra;
    }

    private Dictionary<string, ProfileData> profiles = new Dictionary<string, ProfileData>();
    private ProfileData defaultProfile = new ProfileData();

    public ProfileData GetDefaultProfile() { return defaultProfile; }

    public ProfileData FindProfile(string name)
    {
        ProfileData p;
        return profiles.TryGetValue(name.ToLowerInvariant(), out p) ? p : defaultProfile;
    }

    public bool HasProfile(string name) { return profiles.ContainsKey(name.ToLowerInvariant()); }
}

public class WebCamTextureFrameSource : WebCamFrameSource
{
    private WebCamTexture webCamTexture;

    public WebCamTextureFrameSource(string deviceName, int framesPerSecond, int width, int height)
    {
        webCamTexture = new WebCamTexture();
        webCamTexture.deviceName = deviceName;
        webCamTexture.requestedFPS = (float)framesPerSecond;
        webCamTexture.requestedWidth = width;
        webCamTexture.requestedHeight = height;
    }

    public override void Stop() { webCamTexture.Stop(); }
    public override void Play() { webCamTexture.Play(); }
    public override Texture GetTexture() { return webCamTexture; }
    public override bool IsPlaying() { return webCamTexture.isPlaying; }
    public override bool CheckNewFrameAvailable() { return webCamTexture.didUpdateThisFrame; }
}

// Copies webcam pictures for the kit and shows the processed one as the
// video background. Built as the emulation behaviour builds it, it has no
// frame source and no renderer: then it answers as an idle camera does.
public class WebCamFrameReader
{
    public struct PendingFrame
    {
        public int frameNumber;
        public RenderTexture renderTexture;
    }

    private VideoTexturePlane videoTexturePlane;
    private WebCamFrameSource frameSource;
    private OffscreenTextureRenderer textureRenderer;
    private Texture2D readableTexture;
    private Queue<PendingFrame> bufferedFrames = new Queue<PendingFrame>();
    private CameraDevice.VideoModeData videoMode = new CameraDevice.VideoModeData();
    private TrakRenderer.VideoTextureInfo videoTextureInfo = new TrakRenderer.VideoTextureInfo();
    private Rect readRect;
    private WebCamProfile.ProfileData profile = new WebCamProfile.ProfileData();
    private bool flipped = false;
    private int screenWidth;
    private int screenHeight;
    private int lastAppliedFrame = -1;
    private bool ready;

    // The settings are taken and not kept, as the emulation path stays idle.
    public WebCamFrameReader(Component component, Camera backgroundCamera, int setting, string deviceName, bool flip) { }

    // A reader over a given source and renderer (the path the frame update would use).
    public WebCamFrameReader(WebCamFrameSource source, OffscreenTextureRenderer renderer, VideoTexturePlane plane)
    {
        frameSource = source;
        textureRenderer = renderer;
        videoTexturePlane = plane;
        if (renderer != null)
        {
            readableTexture = new Texture2D(renderer.GetWidth(), renderer.GetHeight());
            readRect = new Rect(0, 0, renderer.GetWidth(), renderer.GetHeight());
        }
    }

    public bool CheckNewFrameAvailable() { return ready && frameSource != null && frameSource.CheckNewFrameAvailable(); }
    public bool IsPlaying() { return frameSource != null && frameSource.IsPlaying(); }

    public void StartCamera()
    {
        if (frameSource != null && !frameSource.IsPlaying())
            frameSource.Play();
    }

    public void StopCamera()
    {
        if (frameSource != null)
            frameSource.Stop();
    }

    public int GetWidth() { return textureRenderer != null ? textureRenderer.GetWidth() : 0; }
    public int GetHeight() { return textureRenderer != null ? textureRenderer.GetHeight() : 0; }
    public bool IsReady() { return ready; }
    public void SetReady(bool value) { ready = value; }
    public bool IsFlipped() { return flipped; }

    public void GetSecondProfilePair(out int x, out int y)
    {
        x = profile.secondX;
        y = profile.secondY;
    }

    public CameraDevice.VideoModeData GetVideoMode() { return videoMode; }
    public TrakRenderer.VideoTextureInfo GetVideoTextureInfo() { return videoTextureInfo; }

    // The frame numbers buffered, oldest first.
    public int[] GetBufferedFrameNumbers()
    {
        List<int> numbers = new List<int>();
        foreach (PendingFrame f in bufferedFrames)
            numbers.Add(f.frameNumber);
        return numbers.ToArray();
    }

    public Color32[] ReadFrame(int frameNumber)
    {
        if (frameSource == null || textureRenderer == null)
        {
            Debug.WriteError("The webcam frame reader has no frame source or renderer to read from");
            return null;
        }
        RenderTexture rt = textureRenderer.Render();
        PendingFrame f = new PendingFrame();
        f.frameNumber = frameNumber;
        f.renderTexture = rt;
        bufferedFrames.Enqueue(f);
        RenderTexture.active = rt;
        readableTexture.ReadPixels(readRect, 0, 0);
        return readableTexture.GetPixels32();
    }

    public void ApplyFrame(int frameNumber)
    {
        if (frameNumber == lastAppliedFrame)
            return;
        while (bufferedFrames.Count > 0)
        {
            PendingFrame head = bufferedFrames.Peek();
            if (head.frameNumber == frameNumber)
            {
                ApplyRenderTexture(head.renderTexture);
                break;
            }
            bufferedFrames.Dequeue();
            RenderTexture.ReleaseTemporary(head.renderTexture);
        }
        lastAppliedFrame = frameNumber;
    }

    // The renderer here keeps no video texture of its own: with the kit
    // drawing the background, the plane shows the frame.
    public void ApplyRenderTexture(RenderTexture rt)
    {
        if (TrakRenderer.Instance().GetDrawVideoBackground() && videoTexturePlane)
            videoTexturePlane.SetTexture(rt);
    }

    public bool CheckScreenChanged()
    {
        if (!ready)
            return false;
        bool changed = Screen.width != screenWidth || Screen.height != screenHeight;
        if (changed)
        {
            screenWidth = Screen.width;
            screenHeight = Screen.height;
        }
        return changed;
    }
}

// Makes the webcam frame reader for the emulation path.
public class WebCamEmulationBehaviour : MonoBehaviour
{
    public Camera backgroundCameraTemplate;
    public string deviceName = "";
    private WebCamFrameReader frameReader;
    private Camera backgroundCamera;
    public int readerSetting = 0;
    public bool flip = false;
    public bool webCamOff = false;

    public string GetDeviceName() { return deviceName; }
    public void SetDeviceName(string value) { deviceName = value; }
    public WebCamFrameReader GetFrameReader() { return frameReader; }
    public bool GetFlip() { return flip; }
    public void SetFlip(bool value) { flip = value; }
    public bool IsWebCamOff() { return webCamOff; }
    public void SetWebCamOff(bool value) { webCamOff = value; }
    public bool IsSupported() { return true; }

    public void InitializeReader()
    {
        if (frameReader != null)
            return;
        Application.runInBackground = true;
        Camera own = GetGameObject().camera;
        if (backgroundCameraTemplate)
            backgroundCamera = Object.InstantiateCopy(backgroundCameraTemplate) as Camera;
        frameReader = new WebCamFrameReader(own, backgroundCamera, readerSetting, deviceName, flip);
    }

    public bool IsPlaying() { return frameReader.IsPlaying(); }
    public void StartCamera() { frameReader.StartCamera(); }
    public void StopCamera() { frameReader.StopCamera(); }

    public bool IsWebCamUsable()
    {
        return !webCamOff && WebCamTexture.devices.Length > 0;
    }
}
