using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using RarodEngine;

// The frame-update manager: the kit's frame state into the layer once a frame.
public abstract class TrakManager
{
    private static TrakManager sInstance;
    private static readonly object sLock = new object();

    public static TrakManager Instance()
    {
        if (sInstance == null)
        {
            lock (sLock)
            {
                if (sInstance == null)
                    sInstance = new TrakManagerImpl();
            }
        }
        return sInstance;
    }

    // Slot order.
    public abstract void Deinit();
    public abstract bool Init();
    public abstract bool IsInitialized();
    public abstract void SetKitRendersBackground(bool value);
    public abstract bool GetKitRendersBackground();
    public abstract void SetArCamera(Camera camera);
    public abstract Camera GetArCamera();
    public abstract void SetOriginTrackable(TrackableBehaviour trackable);
    public abstract TrackableBehaviour GetOriginTrackable();
    public abstract void SetOriginMode(int mode);
    public abstract int GetOriginMode();
}

public class TrakManagerImpl : TrakManager
{
    // Records exchanged with the kit. Those holding pointers take the
    // platform's natural layout, the kit's C layout; the others are packed.
    [StructLayout(LayoutKind.Sequential)]
    public struct FrameState
    {
        public int trackableResultCount;
        public int virtualButtonResultCount;
        public int frameIndex;
        public IntPtr trackableResults;
        public IntPtr virtualButtonResults;
        public int wordResultCount;
        public IntPtr wordResults;
        public int newWordCount;
        public IntPtr newWords;
        public IntPtr videoMode;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct ImageHeaderData
    {
        public int width;
        public int height;
        public int stride;
        public int bufferWidth;
        public int bufferHeight;
        public int pixelFormat;
        public int needsReallocation;
        public int hasNewPixels;
        public IntPtr pixels;
    }

    [StructLayout(LayoutKind.Sequential, Pack = 1)]
    public struct Obb2D
    {
        public Vector2 center;
        public Vector2 halfExtents;
        public float rotation;
    }

    [StructLayout(LayoutKind.Sequential, Pack = 1)]
    public struct WordResultData
    {
        public PoseData pose;
        public int status;
        public int id;
        public Obb2D box;
    }

    // The text is the kit's zero-terminated UTF-16 string.
    [StructLayout(LayoutKind.Sequential)]
    public struct WordData
    {
        public int id;
        public Vector2 size;
        public IntPtr text;
    }

    public struct AutoRotationState
    {
        public bool saved;
        public bool portrait;
        public bool portraitUpsideDown;
        public bool landscapeLeft;
        public bool landscapeRight;
    }

    private TrackableBehaviour originTrackable;
    private Camera arCamera;
    private TrackableResultData[] trackableResults = new TrackableResultData[0];
    private WordData[] newWords = new WordData[0];
    private WordResultData[] wordResults = new WordResultData[0];
    private LinkedList<int> seenTrackableIds = new LinkedList<int>();
    private int originMode;
    private IntPtr imageHeaderBlock = IntPtr.Zero;
    private int imageHeaderCount;
    private bool kitRendersBackground = true;
    private int submittedFrameCounter = 0;
    private IntPtr frameStateBlock = IntPtr.Zero;
    private bool initialised;
    private bool paused;
    private FrameState lastFrameState;
    private AutoRotationState savedAutoRotation;

    public override void SetKitRendersBackground(bool value) { kitRendersBackground = value; }
    public override bool GetKitRendersBackground() { return kitRendersBackground; }
    public override void SetArCamera(Camera camera) { arCamera = camera; }
    public override Camera GetArCamera() { return arCamera; }
    public override void SetOriginTrackable(TrackableBehaviour trackable) { originTrackable = trackable; }
    public override TrackableBehaviour GetOriginTrackable() { return originTrackable; }
    public override void SetOriginMode(int mode) { originMode = mode; }
    public override int GetOriginMode() { return originMode; }
    public override bool IsInitialized() { return initialised; }

    // What the latest update read, for the word results and the tests.
    public TrackableResultData[] GetTrackableResults() { return trackableResults; }
    public WordData[] GetNewWords() { return newWords; }
    public WordResultData[] GetWordResults() { return wordResults; }
    public IEnumerable<int> GetSeenTrackableIds() { return seenTrackableIds; }
    public int GetImageHeaderCount() { return imageHeaderCount; }
    public int GetSubmittedFrameCounter() { return submittedFrameCounter; }

    public override bool Init()
    {
        trackableResults = new TrackableResultData[0];
        newWords = new WordData[0];
        wordResults = new WordResultData[0];
        seenTrackableIds = new LinkedList<int>();
        imageHeaderBlock = IntPtr.Zero;
        imageHeaderCount = 0;
        frameStateBlock = Marshal.AllocHGlobal(Marshal.SizeOf(typeof(FrameState)));
        // A kit that fills nothing leaves an empty frame.
        Marshal.StructureToPtr(new FrameState(), frameStateBlock, false);
        lastFrameState = new FrameState();
        TrakNativeApiHolder.GetInstance().InitFrameState(frameStateBlock);
        ResizeTrackableResults(0);
        initialised = true;
        return true;
    }

    public override void Deinit()
    {
        if (!initialised)
            return;
        if (imageHeaderBlock != IntPtr.Zero)
            Marshal.FreeHGlobal(imageHeaderBlock);
        imageHeaderBlock = IntPtr.Zero;
        imageHeaderCount = 0;
        TrakNativeApiHolder.GetInstance().DeinitFrameState(frameStateBlock);
        Marshal.FreeHGlobal(frameStateBlock);
        frameStateBlock = IntPtr.Zero;
        lastFrameState = new FrameState();
        initialised = false;
        paused = false;
    }

    public void Update(int surfaceOrientation, int cameraMode, ref CameraDevice.VideoModeData videoMode)
    {
        TrakNativeApi api = TrakNativeApiHolder.GetInstance();
        if (paused)
        {
            api.PausedUpdateTrak();
        }
        else
        {
            PrepareImageHeaders();
            api.UpdateTrak(imageHeaderBlock, imageHeaderCount, frameStateBlock, surfaceOrientation, cameraMode);
            lastFrameState = (FrameState)Marshal.PtrToStructure(frameStateBlock, typeof(FrameState));
        }
        if (lastFrameState.videoMode != IntPtr.Zero)
            videoMode = (CameraDevice.VideoModeData)Marshal.PtrToStructure(lastFrameState.videoMode, typeof(CameraDevice.VideoModeData));
        ResizeTrackableResults(lastFrameState.trackableResultCount);
        ReadImageHeaders();
        ProcessTrackables(lastFrameState);
        if (!kitRendersBackground)
            RenderBackground();
    }

    private void ResizeTrackableResults(int count)
    {
        if (trackableResults.Length == count)
            return;
        trackableResults = new TrackableResultData[count];
        Debug.WriteMessage("The kit reports " + count + " trackable results");
    }

    private static List<ImageImpl> RegisteredImages()
    {
        List<ImageImpl> images = new List<ImageImpl>();
        foreach (Image image in ((CameraDeviceImpl)CameraDevice.Instance()).GetAllImages().Values)
            images.Add((ImageImpl)image);
        return images;
    }

    private static int HeaderSize() { return Marshal.SizeOf(typeof(ImageHeaderData)); }

    private void PrepareImageHeaders()
    {
        List<ImageImpl> images = RegisteredImages();
        if (images.Count != imageHeaderCount || (images.Count > 0 && imageHeaderBlock == IntPtr.Zero))
        {
            imageHeaderCount = images.Count;
            if (imageHeaderBlock != IntPtr.Zero)
                Marshal.FreeHGlobal(imageHeaderBlock);
            imageHeaderBlock = Marshal.AllocHGlobal(imageHeaderCount * HeaderSize());
        }
        for (int i = 0; i < images.Count; ++i)
        {
            ImageImpl image = images[i];
            ImageHeaderData h = new ImageHeaderData();
            h.width = image.GetWidth();
            h.height = image.GetHeight();
            h.stride = image.GetStride();
            h.bufferWidth = image.GetBufferWidth();
            h.bufferHeight = image.GetBufferHeight();
            h.pixelFormat = (int)image.GetPixelFormat();
            h.pixels = image.GetUnmanagedData();
            Marshal.StructureToPtr(h, new IntPtr(imageHeaderBlock.ToInt64() + i * HeaderSize()), false);
        }
    }

    private void ReadImageHeaders()
    {
        TrakNativeApi api = TrakNativeApiHolder.GetInstance();
        List<ImageImpl> images = RegisteredImages();
        // While paused the block is last frame's: an image registered since has no header yet.
        int count = Math.Min(images.Count, imageHeaderCount);
        for (int i = 0; i < count; ++i)
        {
            ImageImpl image = images[i];
            ImageHeaderData h = (ImageHeaderData)Marshal.PtrToStructure(new IntPtr(imageHeaderBlock.ToInt64() + i * HeaderSize()),
                                                                        typeof(ImageHeaderData));
            image.SetWidth(h.width);
            image.SetHeight(h.height);
            image.SetStride(h.stride);
            image.SetBufferWidth(h.bufferWidth);
            image.SetBufferHeight(h.bufferHeight);
            image.SetPixelFormat((Image.PIXEL_FORMAT)h.pixelFormat);
            if (h.needsReallocation == 1)
            {
                int size = api.TrakGetBufferSize(h.bufferWidth, h.bufferHeight, h.pixelFormat);
                image.SetPixels(new byte[size]);
                if (image.GetUnmanagedData() != IntPtr.Zero)
                    Marshal.FreeHGlobal(image.GetUnmanagedData());
                image.SetUnmanagedData(Marshal.AllocHGlobal(size));
            }
            if (h.hasNewPixels == 1)
                image.CopyPixelsFromUnmanagedBuffer();
        }
    }

    private static IntPtr At(IntPtr array, int index, int stride)
    {
        return new IntPtr(array.ToInt64() + (long)index * stride);
    }

    private void ProcessTrackables(FrameState frame)
    {
        int stride = Marshal.SizeOf(typeof(TrackableResultData));
        for (int i = 0; i < frame.trackableResultCount; ++i)
            trackableResults[i] = (TrackableResultData)Marshal.PtrToStructure(At(frame.trackableResults, i, stride), typeof(TrackableResultData));

        foreach (TrackableResultData r in trackableResults)
        {
            bool inView = TrackableStatus.InView(r.status);
            bool listed = seenTrackableIds.Contains(r.id);
            if (inView && !listed)
                seenTrackableIds.AddLast(r.id);
            else if (!inView && listed)
                seenTrackableIds.Remove(r.id);
        }
        foreach (int id in new List<int>(seenTrackableIds))
        {
            bool reported = false;
            foreach (TrackableResultData r in trackableResults)
                reported |= r.id == id;
            if (!reported)
                seenTrackableIds.Remove(id);
        }

        TrackableStateManagerImpl states = TrackerManager.Instance().GetStateManager();
        int originId = -1;
        if (originMode == 0)
        {
            if (originTrackable != null && originTrackable.GetTrackable() != null)
                originId = originTrackable.GetTrackable().GetID();
        }
        else if (originMode == 1)
        {
            states.PruneSeenList(seenTrackableIds);
            if (seenTrackableIds.Count > 0)
                originId = seenTrackableIds.First.Value;
        }

        ReadWordRecords(frame);

        states.ApplyOriginPose(arCamera, trackableResults, originId);
        states.ApplyTrackablePoses(arCamera, trackableResults, originId);
        states.ForwardWordResults(arCamera, newWords, wordResults);
        states.ApplyButtonStates(frame.virtualButtonResultCount, frame.virtualButtonResults);
    }

    private void ReadWordRecords(FrameState frame)
    {
        int stride = Marshal.SizeOf(typeof(WordData));
        newWords = new WordData[frame.newWordCount];
        for (int i = 0; i < frame.newWordCount; ++i)
            newWords[i] = (WordData)Marshal.PtrToStructure(At(frame.newWords, i, stride), typeof(WordData));
        stride = Marshal.SizeOf(typeof(WordResultData));
        wordResults = new WordResultData[frame.wordResultCount];
        for (int i = 0; i < frame.wordResultCount; ++i)
            wordResults[i] = (WordResultData)Marshal.PtrToStructure(At(frame.wordResults, i, stride), typeof(WordResultData));
    }

    // The screen keeps its orientation while the kit is paused.
    public void SetPaused(bool pause)
    {
        if (pause)
        {
            savedAutoRotation.saved = true;
            savedAutoRotation.portrait = Screen.autorotateToPortrait;
            savedAutoRotation.portraitUpsideDown = Screen.autorotateToPortraitUpsideDown;
            savedAutoRotation.landscapeLeft = Screen.autorotateToLandscapeLeft;
            savedAutoRotation.landscapeRight = Screen.autorotateToLandscapeRight;
            Screen.autorotateToPortrait = false;
            Screen.autorotateToPortraitUpsideDown = false;
            Screen.autorotateToLandscapeLeft = false;
            Screen.autorotateToLandscapeRight = false;
        }
        else if (savedAutoRotation.saved)
        {
            Screen.autorotateToPortrait = savedAutoRotation.portrait;
            Screen.autorotateToPortraitUpsideDown = savedAutoRotation.portraitUpsideDown;
            Screen.autorotateToLandscapeLeft = savedAutoRotation.landscapeLeft;
            Screen.autorotateToLandscapeRight = savedAutoRotation.landscapeRight;
        }
        paused = pause;
    }

    public bool IsPaused() { return paused; }

    public void EndFrameRendering()
    {
        TrakNativeApiHolder.GetInstance().RendererEnd();
    }

    public void RenderBackgroundIfKitRenders()
    {
        if (kitRendersBackground)
            RenderBackground();
    }

    // The kit changes the graphics state behind the engine's back.
    public void RenderBackground()
    {
        TrakNativeApiHolder.GetInstance().RendererRenderVideoBackground(kitRendersBackground ? 0 : 1);
        GL.InvalidateState();
    }
}
