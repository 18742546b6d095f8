using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;
using RarodEngine;

// What scripts see of the kit's target finder: recognised targets and the
// image targets made from them.
public abstract class TargetFinder
{
    public enum InitStateCode
    {
        NotInitialised = 0,
        Initialising = 1,
        Initialised = 2
    }

    public enum UpdateStateCode
    {
        NoNewResults = 0,
        NewResults = 2
    }

    public struct TargetSearchResult
    {
        public string TargetName;
        public string UniqueTargetId;
        public float TargetSize;
        public string MetaData;
        public byte TrackingRating;
        public IntPtr TargetSearchResultPtr;
    }

    public abstract IEnumerable<ImageTarget> GetImageTargets();
    public abstract void ClearTrackables(bool destroyGameObjects);
    public abstract ImageTrackableBehaviour EnableTracking(TargetSearchResult result, GameObject gameObject);
    public abstract ImageTrackableBehaviour EnableTracking(TargetSearchResult result, string gameObjectName);
    public abstract IEnumerable<TargetSearchResult> GetResults();
    public abstract UpdateStateCode Update();
    public abstract bool IsUpdateFlagSet();
    public abstract void SetUIPointColor(Color color);
    public abstract void SetUIScanlineColor(Color color);
    public abstract bool Stop();
    public abstract bool StartRecognition();
    public abstract bool Deinit();
    public abstract InitStateCode GetInitState();
    public abstract bool StartInit(string userAuth, string secretAuth);
}

// The kit's update record (12 bytes).
[StructLayout(LayoutKind.Sequential, Pack = 1)]
public struct TargetFinderState
{
    public int IsRequesting;
    public int UpdateState;
    public int ResultCount;
}

// A result as the kit writes it, in the natural layout of the platform.
[StructLayout(LayoutKind.Sequential)]
public struct InternalTargetSearchResult
{
    public IntPtr TargetNamePtr;
    public IntPtr UniqueTargetIdPtr;
    public float TargetSize;
    public IntPtr MetaDataPtr;
    public IntPtr TargetSearchResultPtr;
    public byte TrackingRating;
}

public class TargetFinderImpl : TargetFinder
{
    private List<TargetSearchResult> newResults;
    private Dictionary<int, ImageTarget> imageTargets = new Dictionary<int, ImageTarget>();
    private IntPtr targetFinderStatePtr;
    private TargetFinderState targetFinderState;

    public static readonly int ResultRecordSize = Marshal.SizeOf(typeof(InternalTargetSearchResult));
    private static readonly int StateSize = Marshal.SizeOf(typeof(TargetFinderState));
    private static readonly int TargetDataSize = Marshal.SizeOf(typeof(ImageTargetData));

    public TargetFinderImpl()
    {
        targetFinderState = new TargetFinderState();
        targetFinderStatePtr = Marshal.AllocHGlobal(StateSize);
        Marshal.StructureToPtr(targetFinderState, targetFinderStatePtr, false);
    }

    ~TargetFinderImpl()
    {
        Marshal.FreeHGlobal(targetFinderStatePtr);
        targetFinderStatePtr = IntPtr.Zero;
    }

    public override bool StartInit(string userAuth, string secretAuth)
    {
        return TrakNativeApiHolder.GetInstance().TargetFinderStartInit(userAuth, secretAuth) == 1;
    }

    public override InitStateCode GetInitState()
    {
        return (InitStateCode)TrakNativeApiHolder.GetInstance().TargetFinderGetInitState();
    }

    public override bool Deinit() { return TrakNativeApiHolder.GetInstance().TargetFinderDeinit() == 1; }
    public override bool StartRecognition() { return TrakNativeApiHolder.GetInstance().TargetFinderStartRecognition() == 1; }
    public override bool Stop() { return TrakNativeApiHolder.GetInstance().TargetFinderStop() == 1; }

    public override void SetUIScanlineColor(Color color)
    {
        TrakNativeApiHolder.GetInstance().TargetFinderSetUIScanlineColor(color.r, color.g, color.b);
    }

    public override void SetUIPointColor(Color color)
    {
        TrakNativeApiHolder.GetInstance().TargetFinderSetUIPointColor(color.r, color.g, color.b);
    }

    public override bool IsUpdateFlagSet() { return targetFinderState.IsRequesting == 1; }

    public override UpdateStateCode Update()
    {
        TrakNativeApi api = TrakNativeApiHolder.GetInstance();
        api.TargetFinderUpdate(targetFinderStatePtr);
        targetFinderState = (TargetFinderState)Marshal.PtrToStructure(targetFinderStatePtr, typeof(TargetFinderState));
        int n = targetFinderState.ResultCount;
        if (n > 0)
        {
            IntPtr block = Marshal.AllocHGlobal(ResultRecordSize * n);
            if (api.TargetFinderGetResults(block, n) != 1)
            {
                Debug.WriteError("Could not fetch the target finder's results");
                Marshal.FreeHGlobal(block);
                return UpdateStateCode.NoNewResults;
            }
            // A new list: callers may still walk the one handed out before.
            newResults = new List<TargetSearchResult>(n);
            for (int i = 0; i < n; ++i)
            {
                IntPtr at = new IntPtr(block.ToInt64() + (long)i * ResultRecordSize);
                InternalTargetSearchResult r = (InternalTargetSearchResult)Marshal.PtrToStructure(at, typeof(InternalTargetSearchResult));
                TargetSearchResult result = new TargetSearchResult();
                result.TargetName = ReadUtf8(r.TargetNamePtr);
                result.UniqueTargetId = ReadUtf8(r.UniqueTargetIdPtr);
                result.TargetSize = r.TargetSize;
                result.MetaData = ReadUtf8(r.MetaDataPtr);
                result.TrackingRating = r.TrackingRating;
                result.TargetSearchResultPtr = r.TargetSearchResultPtr;
                newResults.Add(result);
            }
            Marshal.FreeHGlobal(block);
        }
        return (UpdateStateCode)targetFinderState.UpdateState;
    }

    public static string ReadUtf8(IntPtr text)
    {
        if (text == IntPtr.Zero)
            return null;
        int n = 0;
        while (Marshal.ReadByte(text, n) != 0)
            ++n;
        byte[] bytes = new byte[n];
        Marshal.Copy(text, bytes, 0, n);
        return Encoding.UTF8.GetString(bytes);
    }

    public override IEnumerable<TargetSearchResult> GetResults()
    {
        if (newResults == null)
            return new List<TargetSearchResult>();
        return newResults;
    }

    public override ImageTrackableBehaviour EnableTracking(TargetSearchResult result, string gameObjectName)
    {
        return EnableTracking(result, new GameObject(gameObjectName));
    }

    public override ImageTrackableBehaviour EnableTracking(TargetSearchResult result, GameObject gameObject)
    {
        TrakNativeApi api = TrakNativeApiHolder.GetInstance();
        IntPtr block = Marshal.AllocHGlobal(TargetDataSize);
        // A kit that writes nothing has created no target.
        Marshal.WriteInt32(block, 0, -1);
        Marshal.WriteInt32(block, 4, 0);
        Marshal.WriteInt32(block, 8, 0);
        int tracked = api.TargetFinderEnableTracking(result.TargetSearchResultPtr, block);
        ImageTargetData data = (ImageTargetData)Marshal.PtrToStructure(block, typeof(ImageTargetData));
        Marshal.FreeHGlobal(block);
        TrackableStateManagerImpl states = TrackerManager.Instance().GetStateManager();
        ImageTrackableBehaviour behaviour = null;
        if (data.id == -1)
            Debug.WriteError("Could not track the recognised target " + result.TargetName);
        else
        {
            CloudImageTargetImpl target = new CloudImageTargetImpl(result.TargetName, data.id, data.width, data.height);
            imageTargets[data.id] = target;
            behaviour = states.AssociateTrackableBehaviour(target, gameObject);
        }

        // What the kit no longer tracks goes, with its game object.
        HashSet<int> kept = new HashSet<int>();
        if (tracked > 0)
        {
            IntPtr ids = Marshal.AllocHGlobal(4 * tracked);
            api.TargetFinderGetImageTargets(ids, tracked);
            for (int i = 0; i < tracked; ++i)
                kept.Add(Marshal.ReadInt32(ids, 4 * i));
            Marshal.FreeHGlobal(ids);
        }
        foreach (ImageTarget t in new List<ImageTarget>(imageTargets.Values))
            if (!kept.Contains(t.GetID()))
            {
                states.RemoveTrackableBehaviour(t, true);
                imageTargets.Remove(t.GetID());
            }
        return behaviour;
    }

    public override IEnumerable<ImageTarget> GetImageTargets() { return imageTargets.Values; }

    public override void ClearTrackables(bool destroyGameObjects)
    {
        TrakNativeApiHolder.GetInstance().TargetFinderClearTrackables();
        TrackableStateManagerImpl states = TrackerManager.Instance().GetStateManager();
        foreach (ImageTarget t in imageTargets.Values)
            states.RemoveTrackableBehaviour(t, destroyGameObjects);
        imageTargets.Clear();
    }
}
