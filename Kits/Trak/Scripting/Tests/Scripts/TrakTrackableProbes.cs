using System;
using System.Collections.Generic;
using System.Linq;
using System.Text;
using RarodEngine;

// Counts the builder calls that reach the kit.
public class CountingBuilder : TrakStubWrapper
{
    public int builds;

    public override int ImageTargetBuilderBuild(string targetName, float sceneSizeWidth)
    {
        ++builds;
        return 1;
    }
}

// Records activations, so that a button's removal shows what it switched.
public class CountingActivation : TrakNativeWrapper
{
    public int activations, deactivations;

    public override int ImageTrackerActivateDataSet(IntPtr dataSet)
    {
        ++activations;
        return base.ImageTrackerActivateDataSet(dataSet);
    }

    public override int ImageTrackerDeactivateDataSet(IntPtr dataSet)
    {
        ++deactivations;
        return base.ImageTrackerDeactivateDataSet(dataSet);
    }
}

public static class TrakTrackableProbes
{
    static ImageTracker Tracker()
    {
        return (ImageTracker)TrackerManager.Instance().InitTracker(TrackerType.Image);
    }

    // What the session's shutdown does when a level ends: the state manager
    // forgets the level's behaviours (whose objects go with the level).
    public static void EndLevel()
    {
        TrackerManager.Instance().GetStateManager().ForgetAllBehaviours();
    }

    // Every probe leaves the image tracker deinitialised, as it found it.
    static string Done(string result)
    {
        if (TrackerManager.Instance().GetTracker(TrackerType.Image) != null)
            TrackerManager.Instance().DeinitTracker(TrackerType.Image);
        return result;
    }

    static string Describe(DataSet d)
    {
        var parts = new List<string>();
        foreach (Trackable t in d.GetTrackables().OrderBy(t => t.GetName()))
        {
            string s = t.GetType().Name + ":" + t.GetName() + ":" + t.GetTrackableType();
            ImageTarget it = t as ImageTarget;
            if (it != null)
            {
                s += ":" + it.GetSize().x + "x" + it.GetSize().y;
                foreach (VirtualButton b in it.GetVirtualButtons().OrderBy(b => b.GetName()))
                {
                    RectangleData r = b.GetArea();
                    s += ":" + b.GetName() + "(" + r.leftTopX + " " + r.leftTopY + " " + r.rightBottomX + " " + r.rightBottomY + ")";
                }
            }
            parts.Add(s);
        }
        return string.Join(",", parts.ToArray());
    }

    // Loads twice by name, then fails a load: what is mirrored and what stays.
    public static string LoadNamedTwiceThenFail()
    {
        DataSet d = Tracker().CreateDataSet();
        var sb = new StringBuilder();
        sb.Append(DataSet.Exists("RarodMarker")).Append(DataSet.Exists("NoSuchSet")).Append('|');
        sb.Append(d.GetPath()).Append('|').Append((int)d.GetStorageType()).Append('|');
        sb.Append(d.Load("RarodMarker")).Append('|').Append(Describe(d)).Append('|');
        Trackable first = d.GetTrackables().First();
        sb.Append(first.GetID() > 0).Append('|');
        sb.Append(d.Load("RarodMarker")).Append('|').Append(d.GetTrackables().Count()).Append(d.GetTrackables().First() == first).Append(d.Contains(first)).Append('|');
        sb.Append(d.Load("/no/such.xml", StorageType.Absolute)).Append('|').Append(d.GetPath()).Append('|').Append((int)d.GetStorageType()).Append('|').Append(d.GetTrackables().Count());
        Tracker().DestroyDataSet(d, false);
        return Done(sb.ToString());
    }

    public static string LoadPath(string path)
    {
        DataSet d = Tracker().CreateDataSet();
        bool loaded = d.Load(path, StorageType.Absolute);
        string s = loaded + "|" + Describe(d);
        Tracker().DestroyDataSet(d, false);
        return Done(s);
    }

    // Buttons made, found, changed and removed on the first image target of the set.
    public static string Buttons(string path)
    {
        ImageTracker tracker = Tracker();
        var api = new CountingActivation();
        TrakNativeApiHolder.SetInstance(api);
        var sb = new StringBuilder();
        DataSet d = tracker.CreateDataSet();
        d.Load(path, StorageType.Absolute);
        ImageTarget target = (ImageTarget)d.GetTrackables().First(t => t is ImageTarget);
        RectangleData area = new RectangleData { leftTopX = 0.1f, leftTopY = 0.4f, rightBottomX = 0.3f, rightBottomY = 0.2f };
        VirtualButton blue = target.CreateVirtualButton("blue", area);
        sb.Append(blue != null).Append(target.CreateVirtualButton("blue", area) == blue).Append('|');
        RectangleData flat = new RectangleData { leftTopX = 0.1f, leftTopY = 0.1f, rightBottomX = 0.3f, rightBottomY = 0.2f };
        sb.Append(target.CreateVirtualButton("flat", flat) == null).Append('|');
        sb.Append(target.GetVirtualButtonByName("blue") == blue).Append(target.GetVirtualButtonByName("BLUE") == null).Append('|');
        sb.Append(blue.SetEnabled(false)).Append(blue.IsEnabled()).Append(blue.SetSensitivity(VirtualButtonSensitivity.Low)).Append(blue.SetArea(flat)).Append(blue.GetArea().leftTopY).Append('|');
        sb.Append(target.DestroyVirtualButton(blue)).Append(api.deactivations).Append(api.activations).Append('|');
        tracker.ActivateDataSet(d);
        VirtualButton again = target.CreateVirtualButton("again", area);
        sb.Append(target.DestroyVirtualButton(again)).Append(api.deactivations).Append(api.activations).Append(tracker.GetActiveDataSets().Count()).Append('|');
        sb.Append(target.DestroyVirtualButton(again)).Append('|');
        sb.Append(Describe(d));
        tracker.DeactivateDataSet(d);
        tracker.DestroyDataSet(d, false);
        TrakNativeApiHolder.SetInstance(null);
        return Done(sb.ToString());
    }

    // Destroying trackables with and without their scene objects, then the set.
    public static string DestroyTrackables(string path)
    {
        ImageTracker tracker = Tracker();
        DataSet d = tracker.CreateDataSet();
        d.Load(path, StorageType.Absolute);
        var sb = new StringBuilder();
        Trackable first = d.GetTrackables().First();
        sb.Append(d.Destroy(first, false)).Append(d.Contains(first)).Append(d.Destroy(first, false)).Append('|');
        d.DestroyAllTrackables(true);
        sb.Append(d.GetTrackables().Count()).Append('|');
        d.DestroyAllTrackables(true);
        sb.Append(tracker.GetDataSets().Count()).Append(tracker.DestroyDataSet(d, true)).Append(tracker.GetDataSets().Count()).Append(tracker.DestroyDataSet(null, true));
        return Done(sb.ToString());
    }

    public static string BuildNames()
    {
        var api = new CountingBuilder();
        TrakNativeApiHolder.SetInstance(api);
        var builder = new ImageTargetBuilderImpl();
        string s = builder.Build(new string('a', 64), 1) + "," + builder.Build(new string('a', 65), 1) + "," + api.builds + "," + (builder.GetTrackableSource() == null);
        TrakNativeApiHolder.SetInstance(null);
        return s;
    }

    public static string Trackers()
    {
        TrackerManager m = TrackerManager.Instance();
        var sb = new StringBuilder();
        sb.Append(m.GetTracker(TrackerType.Image) == null).Append('|');
        Tracker a = m.InitTracker(TrackerType.Image);
        sb.Append(a != null).Append(m.InitTracker(TrackerType.Image) == a).Append(m.GetTracker(TrackerType.Image) == a).Append('|');
        // The kit keeps no data set through a deinitialisation; the old managed list still has it.
        DataSetImpl d = (DataSetImpl)((ImageTracker)a).CreateDataSet();
        TrakNativeApiHolder.GetInstance().ImageTrackerDestroyDataSet(d.GetDataSetHandle());
        sb.Append(((ImageTracker)a).GetDataSets().Count()).Append(m.DeinitTracker(TrackerType.Image)).Append(m.GetTracker(TrackerType.Image) == null).Append('|');
        ImageTracker b = (ImageTracker)m.InitTracker(TrackerType.Image);
        sb.Append(b != a).Append(b.GetDataSets().Count()).Append(m.GetStateManager() == m.GetStateManager()).Append('|');
        sb.Append(m.GetTracker((TrackerType)3) == null);
        return Done(sb.ToString());
    }

    public static string CloudTarget()
    {
        var t = new CloudImageTargetImpl("cloud", 7, 2, 3);
        t.SetSize(new Vector2(5, 5));
        return t.GetImageTargetType() + "," + t.GetTrackableType() + "," + t.GetSize().x + "," + (t.CreateVirtualButton("a", new RectangleData()) == null) + "," + t.GetVirtualButtons().Count() + "," + t.DestroyVirtualButton(null);
    }
}
