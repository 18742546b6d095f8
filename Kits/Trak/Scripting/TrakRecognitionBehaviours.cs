using System.Collections.Generic;
using RarodEngine;

public interface ICloudRecognitionHandler
{
    void OnFinderReady();
    void OnFinderInitFailed(int initState);
    void OnFinderUpdateFailed(int updateState);
    void OnScanningChanged(bool scanning);
    void OnTargetRecognised(TargetFinder.TargetSearchResult result);
}

// Drives the image tracker's target finder once the session has started the
// kit, and tells its handlers what the finder recognises.
public class CloudRecognitionBehaviour : MonoBehaviour, ISessionEventHandler
{
    private ImageTracker imageTracker;
    private List<ICloudRecognitionHandler> handlers = new List<ICloudRecognitionHandler>();
    public string accessKey = "";
    public string secretKey = "";
    private bool initPending;
    private bool initialised;
    private bool scanning;
    private bool kitStarted;
    public Color scanlineColor = new Color(1f, 1f, 1f, 1f);
    public Color featurePointColor = new Color(0.427f, 0.988f, 0.286f, 1f);

    void Start() { RegisterWithSession(); }
    void LateUpdate() { PerFrameUpdate(); }
    void OnEnable() { Resume(); }
    // Destruction disables the component first: suspending there too would
    // have the kit refuse a second shutdown of the finder.
    void OnDisable() { Suspend(); }

    public bool IsFinderReady() { return initialised; }
    public bool IsScanning() { return scanning; }

    public void SetScanning(bool on)
    {
        if (on)
            BeginScan();
        else
            EndScan();
    }

    public void RegisterWithSession()
    {
        TrakSessionBehaviour session = (TrakSessionBehaviour)Object.FindFirstObjectOfType(typeof(TrakSessionBehaviour));
        if (session)
            session.AddSessionHandler(this);
    }

    public void OnSessionInitialized()
    {
        imageTracker = (ImageTracker)TrackerManager.Instance().GetTracker(TrackerType.Image);
        if (imageTracker != null)
            BeginFinderInit();
        kitStarted = true;
    }

    public void OnFrameUpdated() { }

    // Without an image tracker there is no finder to start or stop.
    public void BeginFinderInit()
    {
        if (imageTracker == null)
            return;
        initPending = imageTracker.GetTargetFinder().StartInit(accessKey, secretKey);
        if (!initPending)
            Debug.WriteError("The target finder could not start its initialisation");
    }

    public void PerFrameUpdate()
    {
        if (!kitStarted)
            return;
        if (initPending)
        {
            PollFinderInit();
            return;
        }
        if (!initialised)
            return;
        TargetFinder finder = imageTracker.GetTargetFinder();
        int code = (int)finder.Update();
        if (code == 2)
        {
            foreach (TargetFinder.TargetSearchResult r in finder.GetResults())
                foreach (ICloudRecognitionHandler h in handlers.ToArray())
                    h.OnTargetRecognised(r);
        }
        else if (code < 0)
        {
            foreach (ICloudRecognitionHandler h in handlers.ToArray())
                h.OnFinderUpdateFailed(code);
        }
    }

    public void PollFinderInit()
    {
        TargetFinder finder = imageTracker.GetTargetFinder();
        int state = (int)finder.GetInitState();
        if (state == 2)
        {
            foreach (ICloudRecognitionHandler h in handlers.ToArray())
                h.OnFinderReady();
            finder.SetUIScanlineColor(scanlineColor);
            finder.SetUIPointColor(featurePointColor);
            initPending = false;
            initialised = true;
            BeginScan();
        }
        else if (state < 0)
        {
            foreach (ICloudRecognitionHandler h in handlers.ToArray())
                h.OnFinderInitFailed(state);
            initPending = false;
        }
    }

    public void BeginScan()
    {
        if (imageTracker == null || scanning)
            return;
        scanning = imageTracker.GetTargetFinder().StartRecognition();
        foreach (ICloudRecognitionHandler h in handlers.ToArray())
            h.OnScanningChanged(true);
    }

    public void EndScan()
    {
        if (!scanning)
            return;
        scanning = !imageTracker.GetTargetFinder().Stop();
        foreach (ICloudRecognitionHandler h in handlers.ToArray())
            h.OnScanningChanged(false);
    }

    public void AddHandler(ICloudRecognitionHandler h)
    {
        handlers.Add(h);
        if (kitStarted)
            h.OnFinderReady();
    }

    public void RemoveHandler(ICloudRecognitionHandler h) { handlers.Remove(h); }

    public void ShutDownFinder()
    {
        if (!imageTracker.GetTargetFinder().Deinit())
        {
            Debug.WriteError("The target finder could not be shut down");
            initPending = true;
        }
        else
            initialised = false;
    }

    public void Resume()
    {
        if (kitStarted)
            BeginFinderInit();
    }

    public void Suspend()
    {
        if (!TrakManager.Instance().IsInitialized() || !kitStarted || imageTracker == null)
            return;
        if (scanning)
        {
            scanning = !imageTracker.GetTargetFinder().Stop();
            if (scanning)
            {
                Debug.WriteError("The target finder could not stop recognising");
                return;
            }
        }
        ShutDownFinder();
    }
}

public interface IUserTargetHandler
{
    void OnBuilderReady();
    void OnScanQualityChanged(int frameQuality);
    void OnTargetSourceBuilt(TrackableSource trackableSource);
}

// Drives the image tracker's image-target builder for targets the user takes
// from the camera picture.
public class UserTargetBuilderBehaviour : MonoBehaviour, ISessionEventHandler
{
    private ImageTracker imageTracker;
    private List<IUserTargetHandler> handlers = new List<IUserTargetHandler>();
    private int frameQuality = -1;
    private bool scanning;
    private bool scanningBeforePause;
    private bool building;
    private bool buildingBeforePause;
    private bool kitStarted;
    public bool stopTrackerWhileScanning = false;
    public bool startScanningAutomatically = false;
    public bool stopScanningAfterBuild = false;

    void Start() { RegisterWithSession(); }
    void LateUpdate() { PerFrameUpdate(); }
    void OnApplicationPause(bool paused) { HandlePause(paused); }

    public int GetFrameQuality() { return frameQuality; }
    public bool IsScanning() { return scanning; }
    public bool IsBuilding() { return building; }

    public void RegisterWithSession()
    {
        TrakSessionBehaviour session = (TrakSessionBehaviour)Object.FindFirstObjectOfType(typeof(TrakSessionBehaviour));
        if (session)
            session.AddSessionHandler(this);
    }

    public void OnSessionInitialized()
    {
        kitStarted = true;
        imageTracker = (ImageTracker)TrackerManager.Instance().GetTracker(TrackerType.Image);
        foreach (IUserTargetHandler h in handlers.ToArray())
            h.OnBuilderReady();
        if (startScanningAutomatically)
            BeginScan();
    }

    public void OnFrameUpdated() { }

    public void BeginScan()
    {
        if (imageTracker != null)
        {
            if (stopTrackerWhileScanning)
                imageTracker.Stop();
            imageTracker.GetImageTargetBuilder().StartScan();
            scanning = true;
        }
        SetFrameQuality(0);
    }

    public void EndScan()
    {
        scanning = false;
        imageTracker.GetImageTargetBuilder().StopScan();
        if (stopTrackerWhileScanning)
            imageTracker.Start();
        SetFrameQuality(-1);
    }

    public void BuildTarget(string name, float width)
    {
        building = true;
        imageTracker.GetImageTargetBuilder().Build(name, width);
    }

    public void SetFrameQuality(int q)
    {
        if (q != frameQuality)
            foreach (IUserTargetHandler h in handlers.ToArray())
                h.OnScanQualityChanged(q);
        frameQuality = q;
    }

    public void PerFrameUpdate()
    {
        if (!kitStarted)
            return;
        if (scanning)
            SetFrameQuality(imageTracker.GetImageTargetBuilder().GetFrameQuality());
        if (!building)
            return;
        TrackableSource source = imageTracker.GetImageTargetBuilder().GetTrackableSource();
        if (source == null)
            return;
        building = false;
        foreach (IUserTargetHandler h in handlers.ToArray())
            h.OnTargetSourceBuilt(source);
        if (stopScanningAfterBuild)
            EndScan();
    }

    public void AddHandler(IUserTargetHandler h)
    {
        handlers.Add(h);
        if (kitStarted)
            h.OnBuilderReady();
    }

    public void RemoveHandler(IUserTargetHandler h) { handlers.Remove(h); }

    public void HandlePause(bool paused)
    {
        if (paused)
            Suspend();
        else
            Resume();
    }

    public void Suspend()
    {
        if (!kitStarted)
            return;
        scanningBeforePause = scanning;
        buildingBeforePause = building;
        if (scanning)
            EndScan();
    }

    public void Resume()
    {
        if (!kitStarted)
            return;
        scanning = scanningBeforePause;
        building = buildingBeforePause;
        if (scanningBeforePause)
            BeginScan();
    }
}
