using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using RarodEngine;

// What the camera device asks of the session behaviour when the camera has
// come up: black frames while it settles, and the video background fitted
// with the configuration's reflection applied. The session derives from it.
public abstract class TrakSessionBase : MonoBehaviour
{
    public abstract void SetBlackFramesLeft(int frames);
    public abstract void FitVideoBackground(bool applyReflection);
}

// The managed face of the kit's camera.
public abstract class CameraDevice
{
    // The kit's codes, passed through unchanged.
    public enum CameraDeviceMode
    {
        MODE_DEFAULT = -1,
        MODE_OPTIMIZE_QUALITY = -2,
        MODE_SMALL = 0,
        MODE_LARGE = 1
    }

    public enum FocusMode
    {
        FOCUS_NORMAL = 0,
        FOCUS_TRIGGER_AUTO = 1,
        FOCUS_CONTINUOUS_AUTO = 2,
        FOCUS_INFINITY = 3
    }

    public enum CameraDirection
    {
        CAMERA_DEFAULT = 0,
        CAMERA_BACK = 1,
        CAMERA_FRONT = 2
    }

    // Exchanged with the kit byte for byte; the third word is the kit's.
    [StructLayout(LayoutKind.Sequential, Pack = 1)]
    public struct VideoModeData
    {
        public int width;
        public int height;
        public int frameRate;
    }

    private static CameraDevice sInstance;
    private static readonly object sLock = new object();

    public static CameraDevice Instance()
    {
        if (sInstance == null)
        {
            lock (sLock)
            {
                if (sInstance == null)
                    sInstance = new CameraDeviceImpl();
            }
        }
        return sInstance;
    }

    // Slot order.
    public abstract Image GetCameraImage(Image.PIXEL_FORMAT format);
    public abstract bool SetFrameFormat(Image.PIXEL_FORMAT format, bool enabled);
    public abstract bool SetFocusMode(FocusMode mode);
    public abstract bool SetFlashTorchMode(bool on);
    public abstract bool SelectVideoMode(CameraDeviceMode mode);
    public abstract VideoModeData GetVideoMode(CameraDeviceMode mode);
    public abstract bool Stop();
    public abstract bool Start();
    public abstract bool Deinit();
    public abstract bool Init(CameraDirection direction);
}

public class CameraDeviceImpl : CameraDevice
{
    private Dictionary<Image.PIXEL_FORMAT, Image> cameraImages = new Dictionary<Image.PIXEL_FORMAT, Image>();
    private bool cameraReady;
    private bool viewReconfigurationPending;

    // The webcam emulation; only the camera-frame submission would read it.
    private static object sWebCam = null;

    public static object GetWebCam() { return sWebCam; }

    public Dictionary<Image.PIXEL_FORMAT, Image> GetAllImages() { return cameraImages; }
    public bool IsCameraReady() { return cameraReady; }
    public bool IsViewReconfigurationPending() { return viewReconfigurationPending; }
    public void ResetViewReconfigurationPending() { viewReconfigurationPending = false; }

    // True in every case: callers ask IsCameraReady. A refusal touches no session.
    public override bool Init(CameraDirection direction)
    {
        cameraReady = TrakNativeApiHolder.GetInstance().CameraDeviceInitCamera((int)direction) != 0;
        if (cameraReady)
        {
            TrakSessionBase session = (TrakSessionBase)RarodEngine.Object.FindFirstObjectOfType(typeof(TrakSessionBase));
            if (session)
            {
                session.SetBlackFramesLeft(12);
                session.FitVideoBackground(true);
            }
        }
        return true;
    }

    public override bool Deinit()
    {
        if (TrakNativeApiHolder.GetInstance().CameraDeviceDeinitCamera() == 0)
            return false;
        cameraReady = false;
        return true;
    }

    public override bool Start()
    {
        viewReconfigurationPending = true;
        GL.Clear(false, true, new Color(0f, 0f, 0f, 1f));
        return TrakNativeApiHolder.GetInstance().CameraDeviceStartCamera() != 0;
    }

    public override bool Stop()
    {
        return TrakNativeApiHolder.GetInstance().CameraDeviceStopCamera() != 0;
    }

    public override VideoModeData GetVideoMode(CameraDeviceMode mode)
    {
        IntPtr block = Marshal.AllocHGlobal(Marshal.SizeOf(typeof(VideoModeData)));
        try
        {
            // A kit that writes nothing leaves zeroes.
            Marshal.StructureToPtr(new VideoModeData(), block, false);
            TrakNativeApiHolder.GetInstance().CameraDeviceGetVideoMode((int)mode, block);
            return (VideoModeData)Marshal.PtrToStructure(block, typeof(VideoModeData));
        }
        finally
        {
            Marshal.FreeHGlobal(block);
        }
    }

    public override bool SelectVideoMode(CameraDeviceMode mode)
    {
        return TrakNativeApiHolder.GetInstance().CameraDeviceSelectVideoMode((int)mode) != 0;
    }

    public override bool SetFlashTorchMode(bool on)
    {
        bool done = TrakNativeApiHolder.GetInstance().CameraDeviceSetFlashTorchMode(on ? 1 : 0) != 0;
        Debug.WriteMessage("Torch " + (on ? "on" : "off") + ": " + (done ? "done" : "refused by the camera"));
        return done;
    }

    public override bool SetFocusMode(FocusMode mode)
    {
        bool done = TrakNativeApiHolder.GetInstance().CameraDeviceSetFocusMode((int)mode) != 0;
        Debug.WriteMessage("Focus mode " + (int)mode + ": " + (done ? "set" : "refused by the camera"));
        return done;
    }

    public override bool SetFrameFormat(Image.PIXEL_FORMAT format, bool enabled)
    {
        if (enabled)
        {
            if (cameraImages.ContainsKey(format))
                return true;
            if (TrakNativeApiHolder.GetInstance().TrakSetFrameFormat((int)format, 1) == 0)
            {
                Debug.WriteError("The camera refused frame format " + (int)format);
                return false;
            }
            ImageImpl image = new ImageImpl();
            image.SetPixelFormat(format);
            cameraImages.Add(format, image);
            return true;
        }
        if (!cameraImages.ContainsKey(format))
            return true;
        if (TrakNativeApiHolder.GetInstance().TrakSetFrameFormat((int)format, 0) == 0)
        {
            Debug.WriteError("The camera refused to drop frame format " + (int)format);
            return false;
        }
        cameraImages.Remove(format);
        return true;
    }

    public override Image GetCameraImage(Image.PIXEL_FORMAT format)
    {
        Image image;
        if (cameraImages.TryGetValue(format, out image) && image.IsValid())
            return image;
        return null;
    }
}

// A camera picture in one pixel format, filled by the frame update.
public abstract class Image
{
    public enum PIXEL_FORMAT
    {
        RGB565 = 1,
        RGB888 = 2,
        GRAYSCALE = 4,
        RGBA8888 = 16
    }

    // Slot order.
    public abstract void CopyToTexture(Texture2D texture);
    public abstract bool IsValid();
    public abstract void SetPixels(byte[] value);
    public abstract byte[] GetPixels();
    public abstract void SetPixelFormat(PIXEL_FORMAT value);
    public abstract PIXEL_FORMAT GetPixelFormat();
    public abstract void SetBufferHeight(int value);
    public abstract int GetBufferHeight();
    public abstract void SetBufferWidth(int value);
    public abstract int GetBufferWidth();
    public abstract void SetStride(int value);
    public abstract int GetStride();
    public abstract void SetHeight(int value);
    public abstract int GetHeight();
    public abstract void SetWidth(int value);
    public abstract int GetWidth();
}

public class ImageImpl : Image
{
    private byte[] pixels;
    private int width;
    private int height;
    private int stride;
    private int bufferWidth;
    private int bufferHeight;
    private PIXEL_FORMAT pixelFormat;
    private IntPtr unmanagedData = IntPtr.Zero;
    private bool pixelsCopied;

    ~ImageImpl()
    {
        if (unmanagedData != IntPtr.Zero)
        {
            Marshal.FreeHGlobal(unmanagedData);
            unmanagedData = IntPtr.Zero;
        }
    }

    public override void SetPixels(byte[] value) { pixels = value; }
    public override byte[] GetPixels() { return pixels; }
    public override void SetPixelFormat(PIXEL_FORMAT value) { pixelFormat = value; }
    public override PIXEL_FORMAT GetPixelFormat() { return pixelFormat; }
    public override void SetBufferHeight(int value) { bufferHeight = value; }
    public override int GetBufferHeight() { return bufferHeight; }
    public override void SetBufferWidth(int value) { bufferWidth = value; }
    public override int GetBufferWidth() { return bufferWidth; }
    public override void SetStride(int value) { stride = value; }
    public override int GetStride() { return stride; }
    public override void SetHeight(int value) { height = value; }
    public override int GetHeight() { return height; }
    public override void SetWidth(int value) { width = value; }
    public override int GetWidth() { return width; }

    public IntPtr GetUnmanagedData() { return unmanagedData; }
    public void SetUnmanagedData(IntPtr value) { unmanagedData = value; }

    public override bool IsValid()
    {
        return width > 0 && height > 0 && stride > 0 && bufferWidth > 0 && bufferHeight > 0 && pixels != null && pixelsCopied;
    }

    public static int BytesPerPixel(PIXEL_FORMAT format)
    {
        switch (format)
        {
        case PIXEL_FORMAT.RGB565: return 2;
        case PIXEL_FORMAT.RGB888: return 3;
        case PIXEL_FORMAT.RGBA8888: return 4;
        default: return 1;
        }
    }

    public static TextureFormat TextureFormatOf(PIXEL_FORMAT format)
    {
        switch (format)
        {
        case PIXEL_FORMAT.RGB565: return TextureFormat.RGB565;
        case PIXEL_FORMAT.RGB888: return TextureFormat.RGB24;
        case PIXEL_FORMAT.RGBA8888: return TextureFormat.RGBA32;
        default: return TextureFormat.Alpha8;
        }
    }

    public static int ChannelsOf(PIXEL_FORMAT format)
    {
        switch (format)
        {
        case PIXEL_FORMAT.RGB565:
        case PIXEL_FORMAT.RGB888: return 3;
        case PIXEL_FORMAT.RGBA8888: return 4;
        default: return 1;
        }
    }

    public void CopyPixelsFromUnmanagedBuffer()
    {
        if (pixels == null || unmanagedData == IntPtr.Zero)
        {
            Debug.WriteError("A camera image has no buffers to copy between");
            return;
        }
        int count = bufferWidth * bufferHeight * BytesPerPixel(pixelFormat);
        Marshal.Copy(unmanagedData, pixels, 0, count);
        pixelsCopied = true;
    }

    // Each pixel takes `channels` bytes as its first components; the rest up
    // to alpha repeat the last one. Rows are dense. A pixel array too short
    // for the colours (two-byte pixels read as three) leaves the rest as they were.
    public static void FillColors(Color[] colors, byte[] bytes, int channels)
    {
        int at = 0;
        for (int i = 0; i < colors.Length; ++i)
        {
            if (at + channels > bytes.Length)
                return;
            Color c = colors[i];
            for (int k = 0; k < channels; ++k)
                c[k] = bytes[at++] / 255f;
            for (int k = channels; k < 4; ++k)
                c[k] = c[channels - 1];
            colors[i] = c;
        }
    }

    // The caller applies the texture.
    public override void CopyToTexture(Texture2D texture)
    {
        if (pixels == null)
        {
            Debug.WriteError("A camera image without pixels cannot fill a texture");
            return;
        }
        TextureFormat target = TextureFormatOf(pixelFormat);
        if (texture.width != width || texture.height != height || texture.format != target)
            texture.Resize(width, height, target, false);
        Color[] colors = texture.GetPixels();
        FillColors(colors, pixels, ChannelsOf(pixelFormat));
        texture.SetPixels(colors);
    }
}

// The frame-source API of the webcam path.
public abstract class WebCamFrameSource
{
    public abstract void Stop();
    public abstract void Play();
    public abstract Texture GetTexture();
    public abstract bool IsPlaying();
    public abstract bool CheckNewFrameAvailable();
}

// Reports a new frame at a fixed rate; its texture stays blank.
public class TimedFrameSource : WebCamFrameSource
{
    // The wall clock; tests put their own in place.
    public static Func<DateTime> Clock = () => DateTime.Now;

    private Texture2D texture;
    private bool playing;
    private double msPerFrame;
    private DateTime lastFrameTime;

    public TimedFrameSource(int framesPerSecond, int width, int height)
    {
        playing = true;
        texture = new Texture2D(width, height);
        msPerFrame = 1000.0 / framesPerSecond;
        lastFrameTime = Clock() - TimeSpan.FromDays(1);
        Debug.WriteError("A timed frame source stands in for a camera: its frames carry no picture");
    }

    public override void Stop() { playing = false; }
    public override void Play() { playing = true; }
    public override Texture GetTexture() { return texture; }
    public override bool IsPlaying() { return playing; }

    public override bool CheckNewFrameAvailable()
    {
        DateTime now = Clock();
        double elapsed = (now - lastFrameTime).Ticks / 10000.0;
        if (msPerFrame < elapsed)
        {
            lastFrameTime = now;
            return true;
        }
        return false;
    }
}
