using System;
using System.Collections.Generic;
using RarodEngine;

public enum TrackerType
{
    Image = 0,
    Marker = 1,
    Text = 2
}

public abstract class Tracker
{
    public abstract void Stop();
    public abstract bool Start();
}

public abstract class ImageTracker : Tracker
{
    public abstract void DestroyAllDataSets(bool destroyTrackables);
    public abstract IEnumerable<DataSet> GetDataSets();
    public abstract IEnumerable<DataSet> GetActiveDataSets();
    public abstract bool DeactivateDataSet(DataSet dataSet);
    public abstract bool ActivateDataSet(DataSet dataSet);
    public abstract bool DestroyDataSet(DataSet dataSet, bool destroyTrackables);
    public abstract DataSet CreateDataSet();
    public abstract ImageTargetBuilder GetImageTargetBuilder();
}

public class ImageTrackerImpl : ImageTracker
{
    private List<DataSetImpl> activeDataSets = new List<DataSetImpl>();
    private List<DataSetImpl> dataSets = new List<DataSetImpl>();
    private ImageTargetBuilderImpl imageTargetBuilder = new ImageTargetBuilderImpl();

    public override bool Start()
    {
        if (TrakNativeApiHolder.GetInstance().ImageTrackerStart() == 0)
        {
            Debug.WriteError("Could not start the image tracker");
            return false;
        }
        return true;
    }

    public override void Stop()
    {
        TrakNativeApiHolder.GetInstance().ImageTrackerStop();
        TrackableStateManagerImpl states = TrackerManager.Instance().GetStateManager();
        foreach (DataSetImpl d in activeDataSets)
            foreach (Trackable t in d.GetTrackables())
                states.ReportTrackableLost(t);
    }

    public override DataSet CreateDataSet()
    {
        IntPtr handle = TrakNativeApiHolder.GetInstance().ImageTrackerCreateDataSet();
        if (handle == IntPtr.Zero)
        {
            Debug.WriteError("Could not create a data set");
            return null;
        }
        DataSetImpl d = new DataSetImpl(handle);
        dataSets.Add(d);
        return d;
    }

    public override bool DestroyDataSet(DataSet dataSet, bool destroyTrackables)
    {
        if (dataSet == null)
        {
            Debug.WriteError("Cannot destroy a data set that is null");
            return false;
        }
        if (destroyTrackables)
            dataSet.DestroyAllTrackables(true);
        DataSetImpl d = (DataSetImpl)dataSet;
        if (TrakNativeApiHolder.GetInstance().ImageTrackerDestroyDataSet(d.GetDataSetHandle()) == 0)
        {
            Debug.WriteError("Could not destroy data set " + d.GetPath());
            return false;
        }
        dataSets.Remove(d);
        return true;
    }

    public override bool ActivateDataSet(DataSet dataSet)
    {
        return SwitchDataSet(dataSet, true);
    }

    public override bool DeactivateDataSet(DataSet dataSet)
    {
        return SwitchDataSet(dataSet, false);
    }

    private bool SwitchDataSet(DataSet dataSet, bool activate)
    {
        string verb = activate ? "activate" : "deactivate";
        if (dataSet == null)
        {
            Debug.WriteError("Cannot " + verb + " a data set that is null");
            return false;
        }
        DataSetImpl d = (DataSetImpl)dataSet;
        TrakNativeApi api = TrakNativeApiHolder.GetInstance();
        int answer = activate ? api.ImageTrackerActivateDataSet(d.GetDataSetHandle()) : api.ImageTrackerDeactivateDataSet(d.GetDataSetHandle());
        if (answer == 0)
        {
            Debug.WriteError("Could not " + verb + " data set " + d.GetPath());
            return false;
        }
        TrackableStateManagerImpl states = TrackerManager.Instance().GetStateManager();
        foreach (Trackable t in d.GetTrackables())
            states.SetTrackableBehaviourEnabled(t, activate);
        if (activate)
            activeDataSets.Add(d);
        else
            activeDataSets.Remove(d);
        return true;
    }

    public override IEnumerable<DataSet> GetActiveDataSets()
    {
        return activeDataSets.ConvertAll(d => (DataSet)d).AsReadOnly();
    }

    public override IEnumerable<DataSet> GetDataSets()
    {
        return dataSets.ConvertAll(d => (DataSet)d);
    }

    public override void DestroyAllDataSets(bool destroyTrackables)
    {
        foreach (DataSetImpl d in new List<DataSetImpl>(activeDataSets))
            DeactivateDataSet(d);
        for (int i = dataSets.Count - 1; i >= 0; --i)
            if (i < dataSets.Count)
                DestroyDataSet(dataSets[i], destroyTrackables);
        dataSets.Clear();
    }

    public override ImageTargetBuilder GetImageTargetBuilder()
    {
        return imageTargetBuilder;
    }
}

public abstract class TrackerManager
{
    private static TrackerManager sInstance;
    private static readonly object sLock = new object();

    public static TrackerManager Instance()
    {
        if (sInstance == null)
        {
            lock (sLock)
            {
                if (sInstance == null)
                    sInstance = new TrackerManagerImpl();
            }
        }
        return sInstance;
    }

    public abstract TrackableStateManagerImpl GetStateManager();
    public abstract bool DeinitTracker(TrackerType type);
    public abstract Tracker InitTracker(TrackerType type);
    public abstract Tracker GetTracker(TrackerType type);
}

public class TrackerManagerImpl : TrackerManager
{
    private ImageTrackerImpl imageTracker;
    private TrackableStateManagerImpl stateManager = new TrackableStateManagerImpl();

    public override TrackableStateManagerImpl GetStateManager() { return stateManager; }

    public override Tracker InitTracker(TrackerType type)
    {
        if (TrakNativeApiHolder.GetInstance().TrackerManagerInitTracker((int)type) == 0)
        {
            Debug.WriteError("Could not initialise tracker type " + (int)type);
            return null;
        }
        if (type == TrackerType.Image)
        {
            if (imageTracker == null)
                imageTracker = new ImageTrackerImpl();
            return imageTracker;
        }
        Refuse(type);
        return null;
    }

    public override bool DeinitTracker(TrackerType type)
    {
        if (TrakNativeApiHolder.GetInstance().TrackerManagerDeinitTracker((int)type) == 0)
        {
            Debug.WriteError("Could not deinitialise tracker type " + (int)type);
            return false;
        }
        if (type == TrackerType.Image)
        {
            imageTracker = null;
            return true;
        }
        Refuse(type);
        return false;
    }

    public override Tracker GetTracker(TrackerType type)
    {
        if (type == TrackerType.Image)
            return imageTracker;
        Refuse(type);
        return null;
    }

    // The marker and text trackers have no managed side yet.
    private static void Refuse(TrackerType type)
    {
        if (type == TrackerType.Marker || type == TrackerType.Text)
            Debug.WriteError("Tracker type " + (int)type + ": not yet supported by the AR layer");
        else
            Debug.WriteError("Unknown tracker type " + (int)type);
    }
}

// Links the kit's trackables to the scene's trackable behaviours. The
// behaviours themselves are still to come, so nothing registers here yet:
// the operations that only act on registered behaviours have nothing to do,
// and binding a loaded data set says it is not yet supported.
public class TrackableStateManagerImpl
{
    public void BindDataSetBehaviours(DataSet dataSet)
    {
        Debug.WriteError("TrackableStateManagerImpl.BindDataSetBehaviours (" + dataSet.GetPath() + "): trackable behaviours are not yet supported");
    }

    public void RemoveTrackableBehaviour(Trackable trackable, bool destroyGameObject) { }
    public void ReportTrackableLost(Trackable trackable) { }
    public void SetTrackableBehaviourEnabled(Trackable trackable, bool enabled) { }
}
