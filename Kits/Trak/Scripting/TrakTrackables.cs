using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;
using RarodEngine;

// Records exchanged with the kit (little-endian, no padding).
[StructLayout(LayoutKind.Sequential, Pack = 1)]
public struct ImageTargetData
{
    public int id;
    public float width;
    public float height;
}

[StructLayout(LayoutKind.Sequential, Pack = 1)]
public struct SimpleTargetData
{
    public int id;
}

[StructLayout(LayoutKind.Sequential, Pack = 1)]
public struct RectangleData
{
    public float leftTopX;
    public float leftTopY;
    public float rightBottomX;
    public float rightBottomY;
}

[StructLayout(LayoutKind.Sequential, Pack = 1)]
public struct VirtualButtonData
{
    public int id;
    public int isPressed;
}

public enum TrackableType
{
    ImageTarget = 1,
    MultiTarget = 2,
    Marker = 3,
    Word = 4
}

public enum ImageTargetType
{
    Predefined = 0,
    UserDefined = 1,
    CloudReco = 2
}

public enum StorageType
{
    Application = 1,
    Absolute = 2
}

public interface Trackable
{
    int GetTrackableType();
    string GetName();
    int GetID();
}

public abstract class TrackableImpl : Trackable
{
    private string name;
    private int trackableType;
    private int id;

    protected TrackableImpl(string name, int id, int trackableType)
    {
        this.name = name;
        this.id = id;
        this.trackableType = trackableType;
    }

    public virtual int GetTrackableType() { return trackableType; }
    public virtual string GetName() { return name; }
    public virtual int GetID() { return id; }
    public void SetTrackableType(int type) { trackableType = type; }
    public void SetName(string value) { name = value; }
    public void SetID(int value) { id = value; }
}

public interface ImageTarget : Trackable
{
    ImageTargetType GetImageTargetType();
    Vector2 GetSize();
    void SetSize(Vector2 size);
    VirtualButton CreateVirtualButton(string name, RectangleData area);
    VirtualButton GetVirtualButtonByName(string name);
    IEnumerable<VirtualButton> GetVirtualButtons();
    bool DestroyVirtualButton(VirtualButton virtualButton);
}

// Native blocks the kit fills or reads; each is released before the caller returns.
internal static class TrakBlocks
{
    public const int NameCapacity = 128;

    public static void WriteFloats(IntPtr block, params float[] values)
    {
        Marshal.Copy(values, 0, block, values.Length);
    }

    public static float ReadFloat(IntPtr block, int offset)
    {
        return BitConverter.ToSingle(BitConverter.GetBytes(Marshal.ReadInt32(block, offset)), 0);
    }

    public static RectangleData ReadRectangle(IntPtr block, int offset)
    {
        RectangleData r;
        r.leftTopX = ReadFloat(block, offset);
        r.leftTopY = ReadFloat(block, offset + 4);
        r.rightBottomX = ReadFloat(block, offset + 8);
        r.rightBottomY = ReadFloat(block, offset + 12);
        return r;
    }

    public static IntPtr NewRectangle(RectangleData r)
    {
        IntPtr block = Marshal.AllocHGlobal(16);
        WriteFloats(block, r.leftTopX, r.leftTopY, r.rightBottomX, r.rightBottomY);
        return block;
    }
}

public class ImageTargetImpl : TrackableImpl, ImageTarget
{
    private DataSetImpl dataSet;
    private Dictionary<int, VirtualButton> virtualButtons;
    private Vector2 size;
    private ImageTargetType imageTargetType;

    public ImageTargetImpl(string name, int id, ImageTargetType imageTargetType, DataSet dataSet)
        : base(name, id, (int)TrackableType.ImageTarget)
    {
        this.imageTargetType = imageTargetType;
        this.dataSet = (DataSetImpl)dataSet;
        IntPtr block = Marshal.AllocHGlobal(8);
        try
        {
            TrakBlocks.WriteFloats(block, 0f, 0f);
            TrakNativeApiHolder.GetInstance().ImageTargetGetSize(this.dataSet.GetDataSetHandle(), GetName(), block);
            size = new Vector2(TrakBlocks.ReadFloat(block, 0), TrakBlocks.ReadFloat(block, 4));
        }
        finally
        {
            Marshal.FreeHGlobal(block);
        }
        virtualButtons = new Dictionary<int, VirtualButton>();
        MirrorKitVirtualButtons();
    }

    public ImageTargetType GetImageTargetType() { return imageTargetType; }
    public Vector2 GetSize() { return size; }

    public void SetSize(Vector2 value)
    {
        size = value;
        IntPtr block = Marshal.AllocHGlobal(8);
        TrakBlocks.WriteFloats(block, value.x, value.y);
        TrakNativeApiHolder.GetInstance().ImageTargetSetSize(dataSet.GetDataSetHandle(), GetName(), block);
        Marshal.FreeHGlobal(block);
    }

    public VirtualButton CreateVirtualButton(string name, RectangleData area)
    {
        VirtualButton button = AddKitVirtualButton(name, area);
        if (button == null)
            Debug.WriteError("Could not create virtual button " + name + " on image target " + GetName());
        else
            Debug.WriteMessage("Created virtual button " + name + " (" + button.GetId() + ") on image target " + GetName());
        return button;
    }

    public VirtualButton GetVirtualButtonByName(string name)
    {
        foreach (VirtualButton b in virtualButtons.Values)
            if (string.Equals(b.GetName(), name, StringComparison.Ordinal))
                return b;
        return null;
    }

    public IEnumerable<VirtualButton> GetVirtualButtons()
    {
        return virtualButtons.Values;
    }

    public bool DestroyVirtualButton(VirtualButton virtualButton)
    {
        ImageTracker tracker = (ImageTracker)TrackerManager.Instance().GetTracker(TrackerType.Image);
        if (tracker == null)
            return false;
        bool wasActive = false;
        foreach (DataSet d in tracker.GetActiveDataSets())
            if (d == dataSet)
                wasActive = true;
        if (wasActive)
            tracker.DeactivateDataSet(dataSet);
        bool ok = RemoveKitVirtualButton(virtualButton);
        if (ok)
            Debug.WriteMessage("Destroyed virtual button " + virtualButton.GetName() + " on image target " + GetName());
        if (wasActive)
            tracker.ActivateDataSet(dataSet);
        return ok;
    }

    private bool RemoveKitVirtualButton(VirtualButton virtualButton)
    {
        TrakNativeApi api = TrakNativeApiHolder.GetInstance();
        IntPtr handle = dataSet.GetDataSetHandle();
        int id = api.VirtualButtonGetId(handle, GetName(), virtualButton.GetName());
        bool ok = api.ImageTargetDestroyVirtualButton(handle, GetName(), virtualButton.GetName()) != 0 && virtualButtons.Remove(id);
        if (!ok)
            Debug.WriteError("Could not destroy virtual button " + virtualButton.GetName() + " on image target " + GetName());
        return ok;
    }

    private void MirrorKitVirtualButtons()
    {
        TrakNativeApi api = TrakNativeApiHolder.GetInstance();
        IntPtr handle = dataSet.GetDataSetHandle();
        int n = api.ImageTargetGetNumVirtualButtons(handle, GetName());
        if (n <= 0)
            return;
        IntPtr records = Marshal.AllocHGlobal(8 * n);
        IntPtr rectangles = Marshal.AllocHGlobal(16 * n);
        try
        {
            api.ImageTargetGetVirtualButtons(records, rectangles, n, handle, GetName());
            for (int i = 0; i < n; ++i)
            {
                int id = Marshal.ReadInt32(records, 8 * i);
                if (virtualButtons.ContainsKey(id))
                    continue;
                RectangleData area = TrakBlocks.ReadRectangle(rectangles, 16 * i);
                StringBuilder name = new StringBuilder(TrakBlocks.NameCapacity);
                if (api.ImageTargetGetVirtualButtonName(handle, GetName(), i, name, TrakBlocks.NameCapacity) == 0)
                {
                    Debug.WriteError("Could not read the name of virtual button " + i + " of image target " + GetName());
                    continue;
                }
                virtualButtons[id] = new VirtualButtonImpl(name.ToString(), id, area, this, dataSet);
            }
        }
        finally
        {
            Marshal.FreeHGlobal(records);
            Marshal.FreeHGlobal(rectangles);
        }
    }

    private VirtualButton AddKitVirtualButton(string name, RectangleData area)
    {
        if (imageTargetType != ImageTargetType.Predefined)
        {
            Debug.WriteError("Virtual button " + name + " refused: only predefined image targets have virtual buttons");
            return null;
        }
        TrakNativeApi api = TrakNativeApiHolder.GetInstance();
        IntPtr handle = dataSet.GetDataSetHandle();
        IntPtr block = TrakBlocks.NewRectangle(area);
        int created = api.ImageTargetCreateVirtualButton(handle, GetName(), name, block);
        Marshal.FreeHGlobal(block);
        if (created == 0)
            return null;
        int id = api.VirtualButtonGetId(handle, GetName(), name);
        VirtualButton existing;
        if (virtualButtons.TryGetValue(id, out existing))
            return existing;
        VirtualButton button = new VirtualButtonImpl(name, id, area, this, dataSet);
        virtualButtons[id] = button;
        return button;
    }
}

// A target found by cloud recognition: it belongs to no data set and has no buttons.
public class CloudImageTargetImpl : TrackableImpl, ImageTarget
{
    private Vector2 size;

    public CloudImageTargetImpl(string name, int id, float width, float height)
        : base(name, id, (int)TrackableType.ImageTarget)
    {
        size = new Vector2(width, height);
    }

    public ImageTargetType GetImageTargetType() { return ImageTargetType.CloudReco; }
    public Vector2 GetSize() { return size; }

    public void SetSize(Vector2 value)
    {
        Refuse("SetSize");
    }

    public VirtualButton CreateVirtualButton(string name, RectangleData area)
    {
        Refuse("CreateVirtualButton");
        return null;
    }

    public VirtualButton GetVirtualButtonByName(string name)
    {
        Refuse("GetVirtualButtonByName");
        return null;
    }

    public IEnumerable<VirtualButton> GetVirtualButtons()
    {
        Refuse("GetVirtualButtons");
        return new List<VirtualButton>();
    }

    public bool DestroyVirtualButton(VirtualButton virtualButton)
    {
        Refuse("DestroyVirtualButton");
        return false;
    }

    private void Refuse(string operation)
    {
        Debug.WriteError(operation + " is not supported on cloud recognition target " + GetName());
    }
}

public class MultiTargetImpl : TrackableImpl
{
    public MultiTargetImpl(string name, int id) : base(name, id, (int)TrackableType.MultiTarget) { }
}
