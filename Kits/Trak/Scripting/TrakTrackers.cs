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

    // The placements of the state manager, for callers that hold a tracker.
    public void PlaceCameraFromTrackable(TrackableBehaviour trackable, Component camera, PoseData pose)
    {
        TrackableStateManagerImpl.PlaceCameraFromTrackable(trackable, camera, pose);
    }

    public void PlaceTrackableFromCamera(TrackableBehaviour trackable, Component camera, PoseData pose)
    {
        TrackableStateManagerImpl.PlaceTrackableFromCamera(trackable, camera, pose);
    }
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
    public abstract TargetFinder GetTargetFinder();
    public abstract ImageTargetBuilder GetImageTargetBuilder();
}

public class ImageTrackerImpl : ImageTracker
{
    private List<DataSetImpl> activeDataSets = new List<DataSetImpl>();
    private List<DataSetImpl> dataSets = new List<DataSetImpl>();
    private ImageTargetBuilderImpl imageTargetBuilder = new ImageTargetBuilderImpl();
    private TargetFinderImpl targetFinder = new TargetFinderImpl();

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
        // Over copies: a listener that hears its target lost may take data
        // sets and trackables away.
        foreach (DataSetImpl d in new List<DataSetImpl>(activeDataSets))
            foreach (Trackable t in new List<Trackable>(d.GetTrackables()))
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

    public override TargetFinder GetTargetFinder()
    {
        return targetFinder;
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
    private MarkerTrackerImpl markerTracker;
    private TextTrackerImpl textTracker;
    private TrackableStateManagerImpl stateManager = new TrackableStateManagerImpl();

    public override TrackableStateManagerImpl GetStateManager() { return stateManager; }

    public override Tracker InitTracker(TrackerType type)
    {
        if (TrakNativeApiHolder.GetInstance().TrackerManagerInitTracker((int)type) == 0)
        {
            Debug.WriteError("Could not initialise tracker type " + (int)type);
            return null;
        }
        switch (type)
        {
        case TrackerType.Image:
            if (imageTracker == null)
                imageTracker = new ImageTrackerImpl();
            return imageTracker;
        case TrackerType.Marker:
            if (markerTracker == null)
                markerTracker = new MarkerTrackerImpl();
            return markerTracker;
        case TrackerType.Text:
            if (textTracker == null)
                textTracker = new TextTrackerImpl();
            return textTracker;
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
        switch (type)
        {
        case TrackerType.Image:
            imageTracker = null;
            return true;
        case TrackerType.Marker:
            markerTracker = null;
            return true;
        case TrackerType.Text:
            textTracker = null;
            return true;
        }
        Refuse(type);
        return false;
    }

    public override Tracker GetTracker(TrackerType type)
    {
        switch (type)
        {
        case TrackerType.Image:
            return imageTracker;
        case TrackerType.Marker:
            return markerTracker;
        case TrackerType.Text:
            return textTracker;
        }
        Refuse(type);
        return null;
    }

    private static void Refuse(TrackerType type)
    {
        Debug.WriteError("Unknown tracker type " + (int)type);
    }
}

public interface Marker : Trackable
{
    float GetSize();
    int GetMarkerID();
}

public class MarkerImpl : TrackableImpl, Marker
{
    private float size;
    private int markerID;

    public MarkerImpl(string name, int id, float size, int markerID) : base(name, id, (int)TrackableType.Marker)
    {
        this.size = size;
        this.markerID = markerID;
    }

    public float GetSize() { return size; }
    public int GetMarkerID() { return markerID; }
    public void SetMarkerID(int value) { markerID = value; }
}

public abstract class MarkerTracker : Tracker
{
    public abstract void DestroyAllMarkers(bool destroyGameObject);
    public abstract Marker FindMarkerById(int markerID);
    public abstract IEnumerable<Marker> GetMarkers();
    public abstract bool DestroyMarker(Marker marker, bool destroyGameObject);
    public abstract MarkerTrackableBehaviour CreateMarker(int markerID, string name, float size);
}

public class MarkerTrackerImpl : MarkerTracker
{
    private Dictionary<int, Marker> markers = new Dictionary<int, Marker>();

    public override bool Start()
    {
        if (TrakNativeApiHolder.GetInstance().MarkerTrackerStart() == 0)
        {
            Debug.WriteError("Could not start the marker tracker");
            return false;
        }
        return true;
    }

    public override void Stop()
    {
        TrakNativeApiHolder.GetInstance().MarkerTrackerStop();
        TrackableStateManagerImpl states = TrackerManager.Instance().GetStateManager();
        // Over a copy: a listener that hears its marker lost may destroy markers.
        foreach (Marker m in new List<Marker>(markers.Values))
            states.ReportTrackableLost(m);
    }

    public override MarkerTrackableBehaviour CreateMarker(int markerID, string name, float size)
    {
        int id = TrakNativeApiHolder.GetInstance().MarkerTrackerCreateMarker(markerID, name, size);
        if (id == -1)
        {
            Debug.WriteError("Could not create marker number " + markerID);
            return null;
        }
        MarkerImpl m = new MarkerImpl(name, id, size, markerID);
        markers[id] = m;
        return TrackerManager.Instance().GetStateManager().SpawnMarkerBehaviour(m, name);
    }

    // For a marker behaviour of the scene that has no marker yet.
    public Marker CreateMarkerInKit(int markerID, string name, float size)
    {
        int id = TrakNativeApiHolder.GetInstance().MarkerTrackerCreateMarker(markerID, name, size);
        if (id == -1)
        {
            Debug.WriteWarning("Could not create marker " + name + " (number " + markerID + ")");
            return null;
        }
        if (!markers.ContainsKey(id))
        {
            markers[id] = new MarkerImpl(name, id, size, markerID);
            Debug.WriteMessage("Created marker " + name + " (" + id + ")");
        }
        return markers[id];
    }

    public override bool DestroyMarker(Marker marker, bool destroyGameObject)
    {
        if (TrakNativeApiHolder.GetInstance().MarkerTrackerDestroyMarker(marker.GetID()) == 0)
        {
            Debug.WriteError("Could not destroy marker number " + marker.GetMarkerID());
            return false;
        }
        markers.Remove(marker.GetID());
        if (destroyGameObject)
            TrackerManager.Instance().GetStateManager().RemoveTrackableBehaviour(marker, true);
        return true;
    }

    public override IEnumerable<Marker> GetMarkers() { return markers.Values; }

    public override Marker FindMarkerById(int markerID)
    {
        foreach (Marker m in markers.Values)
            if (m.GetMarkerID() == markerID)
                return m;
        return null;
    }

    public override void DestroyAllMarkers(bool destroyGameObject)
    {
        foreach (Marker m in new List<Marker>(markers.Values))
            DestroyMarker(m, destroyGameObject);
    }
}
