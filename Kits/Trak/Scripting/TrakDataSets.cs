using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;
using RarodEngine;

public abstract class DataSet
{
    // Named sets live in the data folder's "Raw", beside the authored ones.
    private const string NamedPathPrefix = "Trak/";
    private const string NamedPathExtension = ".xml";

    internal static string PathOfName(string name)
    {
        return NamedPathPrefix + name + NamedPathExtension;
    }

    public static bool Exists(string name)
    {
        return Exists(PathOfName(name), StorageType.Application);
    }

    public static bool Exists(string path, StorageType type)
    {
        return TrakNativeApiHolder.GetInstance().DataSetExists(path, (int)type) == 1;
    }

    public abstract void DestroyAllTrackables(bool destroyGameObject);
    public abstract bool Contains(Trackable trackable);
    public abstract bool HasReachedTrackableLimit();
    public abstract bool Destroy(Trackable trackable, bool destroyGameObject);
    public abstract ImageTrackableBehaviour CreateTrackable(TrackableSource source, GameObject gameObject);
    public abstract ImageTrackableBehaviour CreateTrackable(TrackableSource source, string gameObjectName);
    public abstract IEnumerable<Trackable> GetTrackables();
    public abstract bool Load(string path, StorageType type);
    public abstract bool Load(string name);
    public abstract StorageType GetStorageType();
    public abstract string GetPath();
}

public class DataSetImpl : DataSet
{
    private string path = "";
    private Dictionary<int, Trackable> trackables = new Dictionary<int, Trackable>();
    private IntPtr dataSetHandle;
    private StorageType storageType = StorageType.Application;

    public DataSetImpl(IntPtr dataSetHandle)
    {
        this.dataSetHandle = dataSetHandle;
    }

    public IntPtr GetDataSetHandle() { return dataSetHandle; }
    public override string GetPath() { return path; }
    public override StorageType GetStorageType() { return storageType; }

    public override bool Load(string name)
    {
        return Load(PathOfName(name), StorageType.Application);
    }

    public override bool Load(string path, StorageType type)
    {
        if (dataSetHandle == IntPtr.Zero)
        {
            Debug.WriteError("Cannot load data set " + path + ": the data set has no tracker handle");
            return false;
        }
        TrakNativeApi api = TrakNativeApiHolder.GetInstance();
        if (api.DataSetLoad(path, (int)type, dataSetHandle) == 0)
        {
            Debug.WriteError("Could not load data set " + path);
            return false;
        }
        this.path = path;
        storageType = type;
        MirrorImageTargets(api);
        MirrorMultiTargets(api);
        TrackerManager.Instance().GetStateManager().BindDataSetBehaviours(this);
        return true;
    }

    private void MirrorImageTargets(TrakNativeApi api)
    {
        int count = api.DataSetGetNumTrackableType((int)TrackableType.ImageTarget, dataSetHandle);
        IntPtr block = Marshal.AllocHGlobal(Math.Max(1, 12 * count));
        try
        {
            if (api.DataSetGetTrackablesOfType((int)TrackableType.ImageTarget, block, count, dataSetHandle) == 0)
            {
                Debug.WriteError("Could not list the image targets of data set " + path);
                return;
            }
            for (int i = 0; i < count; ++i)
            {
                int id = Marshal.ReadInt32(block, 12 * i);
                if (!trackables.ContainsKey(id))
                    trackables[id] = new ImageTargetImpl(NameOf(api, id), id, ImageTargetType.Predefined, this);
            }
        }
        finally
        {
            Marshal.FreeHGlobal(block);
        }
    }

    private void MirrorMultiTargets(TrakNativeApi api)
    {
        int count = api.DataSetGetNumTrackableType((int)TrackableType.MultiTarget, dataSetHandle);
        if (count <= 0)
            return;
        IntPtr block = Marshal.AllocHGlobal(4 * count);
        try
        {
            if (api.DataSetGetTrackablesOfType((int)TrackableType.MultiTarget, block, count, dataSetHandle) == 0)
            {
                Debug.WriteError("Could not list the multi targets of data set " + path);
                return;
            }
            for (int i = 0; i < count; ++i)
            {
                int id = Marshal.ReadInt32(block, 4 * i);
                if (!trackables.ContainsKey(id))
                    trackables[id] = new MultiTargetImpl(NameOf(api, id), id);
            }
        }
        finally
        {
            Marshal.FreeHGlobal(block);
        }
    }

    private string NameOf(TrakNativeApi api, int id)
    {
        StringBuilder name = new StringBuilder(TrakBlocks.NameCapacity);
        api.DataSetGetTrackableName(dataSetHandle, id, name, TrakBlocks.NameCapacity);
        return name.ToString();
    }

    public override IEnumerable<Trackable> GetTrackables()
    {
        return trackables.Values;
    }

    public override bool Contains(Trackable trackable)
    {
        foreach (Trackable t in trackables.Values)
            if (t == trackable)
                return true;
        return false;
    }

    public override bool HasReachedTrackableLimit()
    {
        return TrakNativeApiHolder.GetInstance().DataSetHasReachedTrackableLimit(dataSetHandle) == 1;
    }

    public override bool Destroy(Trackable trackable, bool destroyGameObject)
    {
        if (TrakNativeApiHolder.GetInstance().DataSetDestroyTrackable(dataSetHandle, trackable.GetID()) == 0)
        {
            Debug.WriteError("Could not destroy trackable " + trackable.GetID() + " of data set " + path);
            return false;
        }
        trackables.Remove(trackable.GetID());
        if (destroyGameObject)
            TrackerManager.Instance().GetStateManager().RemoveTrackableBehaviour(trackable, true);
        return true;
    }

    public override ImageTrackableBehaviour CreateTrackable(TrackableSource source, string gameObjectName)
    {
        return CreateTrackable(source, new GameObject(gameObjectName));
    }

    // A user-defined target from a built source, bound to the game object.
    public override ImageTrackableBehaviour CreateTrackable(TrackableSource source, GameObject gameObject)
    {
        IntPtr sourceHandle = ((TrackableSourceImpl)source).GetTrackableSourcePtr();
        IntPtr result = Marshal.AllocHGlobal(4);
        StringBuilder name = new StringBuilder(TrakBlocks.NameCapacity);
        int answer;
        int id;
        try
        {
            Marshal.WriteInt32(result, 0, -1);
            answer = TrakNativeApiHolder.GetInstance().DataSetCreateTrackable(dataSetHandle, sourceHandle, name, TrakBlocks.NameCapacity, result);
            id = Marshal.ReadInt32(result, 0);
        }
        finally
        {
            Marshal.FreeHGlobal(result);
        }
        if (answer != 1)
        {
            Debug.WriteError("Could not create a trackable in data set " + path);
            return null;
        }
        ImageTargetImpl target = new ImageTargetImpl(name.ToString(), id, ImageTargetType.UserDefined, this);
        trackables[id] = target;
        Debug.WriteMessage("Created trackable (" + answer + ") " + name);
        return TrackerManager.Instance().GetStateManager().BindImageTargetToObject(target, gameObject, this);
    }

    public override void DestroyAllTrackables(bool destroyGameObject)
    {
        foreach (Trackable t in new List<Trackable>(trackables.Values))
            Destroy(t, destroyGameObject);
    }
}

// The kit's handle of a freshly built user-defined target.
public abstract class TrackableSource
{
}

public class TrackableSourceImpl : TrackableSource
{
    private IntPtr trackableSourcePtr;

    public TrackableSourceImpl(IntPtr trackableSourcePtr)
    {
        this.trackableSourcePtr = trackableSourcePtr;
    }

    public IntPtr GetTrackableSourcePtr() { return trackableSourcePtr; }
}

public abstract class ImageTargetBuilder
{
    public abstract TrackableSource GetTrackableSource();
    public abstract int GetFrameQuality();
    public abstract void StopScan();
    public abstract void StartScan();
    public abstract bool Build(string targetName, float sceneSizeWidth);
}

public class ImageTargetBuilderImpl : ImageTargetBuilder
{
    private const int MaxTargetNameLength = 64;
    private TrackableSource trackableSource;

    public override bool Build(string targetName, float sceneSizeWidth)
    {
        if (targetName.Length > MaxTargetNameLength)
        {
            Debug.WriteError("Invalid target name \"" + targetName + "\": longer than " + MaxTargetNameLength + " characters");
            return false;
        }
        trackableSource = null;
        return TrakNativeApiHolder.GetInstance().ImageTargetBuilderBuild(targetName, sceneSizeWidth) == 1;
    }

    public override void StartScan()
    {
        TrakNativeApiHolder.GetInstance().ImageTargetBuilderStartScan();
    }

    public override void StopScan()
    {
        TrakNativeApiHolder.GetInstance().ImageTargetBuilderStopScan();
    }

    public override int GetFrameQuality()
    {
        return TrakNativeApiHolder.GetInstance().ImageTargetBuilderGetFrameQuality();
    }

    public override TrackableSource GetTrackableSource()
    {
        IntPtr handle = TrakNativeApiHolder.GetInstance().ImageTargetBuilderGetTrackableSource();
        if (trackableSource == null && handle != IntPtr.Zero)
            trackableSource = new TrackableSourceImpl(handle);
        return trackableSource;
    }
}

public enum VirtualButtonSensitivity
{
    High = 0,
    Medium = 1,
    Low = 2
}

public abstract class VirtualButton
{
    public abstract bool SetEnabled(bool enabled);
    public abstract bool SetSensitivity(VirtualButtonSensitivity sensitivity);
    public abstract bool SetArea(RectangleData area);
    public abstract RectangleData GetArea();
    public abstract bool IsEnabled();
    public abstract int GetId();
    public abstract string GetName();
}

public class VirtualButtonImpl : VirtualButton
{
    private string name;
    private ImageTarget imageTarget;
    private DataSetImpl dataSet;
    private int id;
    private RectangleData area;
    private bool enabled = true;

    public VirtualButtonImpl(string name, int id, RectangleData area, ImageTarget imageTarget, DataSet dataSet)
    {
        this.name = name;
        this.id = id;
        this.area = area;
        this.imageTarget = imageTarget;
        this.dataSet = (DataSetImpl)dataSet;
    }

    public override bool SetEnabled(bool value)
    {
        if (TrakNativeApiHolder.GetInstance().VirtualButtonSetEnabled(dataSet.GetDataSetHandle(), imageTarget.GetName(), name, value ? 1 : 0) == 0)
        {
            Debug.WriteError("Could not " + (value ? "enable" : "disable") + " virtual button " + name);
            return false;
        }
        enabled = value;
        return true;
    }

    public override bool SetSensitivity(VirtualButtonSensitivity sensitivity)
    {
        if (TrakNativeApiHolder.GetInstance().VirtualButtonSetSensitivity(dataSet.GetDataSetHandle(), imageTarget.GetName(), name, (int)sensitivity) == 0)
        {
            Debug.WriteError("Could not set the sensitivity of virtual button " + name);
            return false;
        }
        return true;
    }

    public override bool SetArea(RectangleData value)
    {
        IntPtr block = TrakBlocks.NewRectangle(value);
        int answer = TrakNativeApiHolder.GetInstance().VirtualButtonSetAreaRectangle(dataSet.GetDataSetHandle(), imageTarget.GetName(), name, block);
        Marshal.FreeHGlobal(block);
        if (answer == 0)
        {
            Debug.WriteError("Could not set the area of virtual button " + name);
            return false;
        }
        area = value;
        return true;
    }

    public override RectangleData GetArea() { return area; }
    public override bool IsEnabled() { return enabled; }
    public override int GetId() { return id; }
    public override string GetName() { return name; }
}
