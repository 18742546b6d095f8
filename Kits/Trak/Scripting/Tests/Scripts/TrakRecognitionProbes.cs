using System;
using System.Collections.Generic;
using System.Linq;
using System.Runtime.InteropServices;
using System.Text;
using RarodEngine;

// The stub with trackers: every other answer is the stub's.
public class SilentFinderKit : TrakStubWrapper
{
    public override int TrackerManagerInitTracker(int type) { return 1; }
    public override int TrackerManagerDeinitTracker(int type) { return 1; }
}

// A target finder that answers what the probe sets and logs what reaches it.
public class ScriptedFinderKit : TrakStubWrapper
{
    public List<string> results = new List<string>();
    public int flag, code, initState = 1;
    public int nextTargetId = 10, trackedAnswer;
    public int[] trackedIds = new int[0];
    public StringBuilder log = new StringBuilder();
    private List<IntPtr> strings = new List<IntPtr>();

    public override int TrackerManagerInitTracker(int type) { return 1; }
    public override int TrackerManagerDeinitTracker(int type) { return 1; }
    public override int TargetFinderStartInit(string a, string b) { log.Append("init;"); return 1; }
    public override int TargetFinderGetInitState() { return initState; }
    public override int TargetFinderStartRecognition() { log.Append("start;"); return 1; }
    public override int TargetFinderStop() { log.Append("stop;"); return 1; }
    public override int TargetFinderDeinit() { log.Append("deinit;"); return 1; }
    public override void TargetFinderClearTrackables() { log.Append("clear;"); }

    public override void TargetFinderSetUIScanlineColor(float r, float g, float b) { log.Append("scan " + r + " " + g + " " + b + ";"); }
    public override void TargetFinderSetUIPointColor(float r, float g, float b) { log.Append("point " + r + " " + g + " " + b + ";"); }

    public override void TargetFinderUpdate(IntPtr state)
    {
        Marshal.WriteInt32(state, 0, flag);
        Marshal.WriteInt32(state, 4, code);
        Marshal.WriteInt32(state, 8, results.Count);
    }

    IntPtr Text(string s)
    {
        IntPtr p = Marshal.StringToHGlobalAnsi(s);
        strings.Add(p);
        return p;
    }

    public override int TargetFinderGetResults(IntPtr block, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            InternalTargetSearchResult r = new InternalTargetSearchResult();
            r.TargetNamePtr = Text(results[i]);
            r.UniqueTargetIdPtr = Text("id-" + results[i]);
            r.TargetSize = i + 1;
            r.MetaDataPtr = Text("meta " + i);
            r.TargetSearchResultPtr = new IntPtr(100 + i);
            r.TrackingRating = (byte)i;
            Marshal.StructureToPtr(r, new IntPtr(block.ToInt64() + (long)i * TargetFinderImpl.ResultRecordSize), false);
        }
        return 1;
    }

    public override int TargetFinderEnableTracking(IntPtr result, IntPtr data)
    {
        log.Append("enable " + result.ToInt64() + ";");
        Marshal.WriteInt32(data, 0, nextTargetId);
        Marshal.StructureToPtr(new ImageTargetData { id = nextTargetId, width = 2, height = 3 }, data, false);
        return trackedAnswer;
    }

    public override void TargetFinderGetImageTargets(IntPtr ids, int count)
    {
        for (int i = 0; i < count && i < trackedIds.Length; ++i)
            Marshal.WriteInt32(ids, 4 * i, trackedIds[i]);
    }

    public void Free()
    {
        foreach (IntPtr p in strings)
            Marshal.FreeHGlobal(p);
        strings.Clear();
    }
}

// A builder that answers the qualities the probe sets and delivers a source
// when asked to.
public class ScriptedBuilderKit : TrakStubWrapper
{
    public int quality;
    public IntPtr source = IntPtr.Zero;
    public StringBuilder log = new StringBuilder();
    public override int TrackerManagerInitTracker(int type) { return 1; }
    public override int TrackerManagerDeinitTracker(int type) { return 1; }
    public override int ImageTrackerStart() { log.Append("trackerstart;"); return 1; }
    public override void ImageTrackerStop() { log.Append("trackerstop;"); }
    public override void ImageTargetBuilderStartScan() { log.Append("startscan;"); }
    public override void ImageTargetBuilderStopScan() { log.Append("stopscan;"); }
    public override int ImageTargetBuilderBuild(string name, float width) { log.Append("build " + name + " " + width + ";"); return 1; }
    public override int ImageTargetBuilderGetFrameQuality() { return quality; }
    public override IntPtr ImageTargetBuilderGetTrackableSource() { return source; }
}

public class LoggingUserTargetHandler : IUserTargetHandler
{
    public StringBuilder log;
    public void OnBuilderReady() { log.Append("ready;"); }
    public void OnScanQualityChanged(int q) { log.Append("quality " + q + ";"); }
    public void OnTargetSourceBuilt(TrackableSource s) { log.Append("built " + ((TrackableSourceImpl)s).GetTrackableSourcePtr().ToInt64() + ";"); }
}

// Logs what the builder tells and keeps the last source built.
public class KeepingUserTargetHandler : IUserTargetHandler
{
    public StringBuilder log = new StringBuilder();
    public TrackableSource source;
    public void OnBuilderReady() { log.Append("ready;"); }
    public void OnScanQualityChanged(int q) { log.Append("quality " + q + ";"); }
    public void OnTargetSourceBuilt(TrackableSource s) { log.Append("built;"); source = s; }
}

public class LoggingCloudHandler : ICloudRecognitionHandler
{
    public string name;
    public StringBuilder log;
    public void OnFinderReady() { log.Append(name + ":ready;"); }
    public void OnFinderInitFailed(int s) { log.Append(name + ":initfailed " + s + ";"); }
    public void OnFinderUpdateFailed(int s) { log.Append(name + ":updatefailed " + s + ";"); }
    public void OnScanningChanged(bool s) { log.Append(name + ":scanning " + s + ";"); }
    public void OnTargetRecognised(TargetFinder.TargetSearchResult r) { log.Append(name + ":" + r.TargetName + ";"); }
}

// Tracks the first target recognised.
public class TrackingCloudHandler : ICloudRecognitionHandler
{
    public StringBuilder log = new StringBuilder();
    public ImageTrackableBehaviour tracked;
    public void OnFinderReady() { log.Append("ready;"); }
    public void OnFinderInitFailed(int s) { log.Append("initfailed " + s + ";"); }
    public void OnFinderUpdateFailed(int s) { log.Append("updatefailed " + s + ";"); }
    public void OnScanningChanged(bool s) { log.Append("scanning " + s + ";"); }
    public void OnTargetRecognised(TargetFinder.TargetSearchResult r)
    {
        log.Append(r.TargetName + "/" + r.UniqueTargetId + "/" + r.TargetSize + "/" + r.MetaData + ";");
        if (tracked != null)
            return;
        ImageTracker tracker = (ImageTracker)TrackerManager.Instance().GetTracker(TrackerType.Image);
        tracked = tracker.GetTargetFinder().EnableTracking(r, "Recognised");
    }
}

public static class TrakRecognitionProbes
{
    // The session over the real kit and the recording, with the cloud
    // component on the local library; the finder's loading is awaited first.
    public static string CloudOnTheRecording(bool findSession)
    {
        TrakSessionProbes.MakeSession(true);
        TrakSessionProbes.SetInitError(0);
        TrakSessionProbes.StartSession();
        TrakSessionProbes.OpenGate();
        GameObject go = new GameObject("Cloud");
        CloudRecognitionBehaviour cloud = (CloudRecognitionBehaviour)go.AddComponentOfType(typeof(CloudRecognitionBehaviour));
        var h = new TrackingCloudHandler();
        cloud.AddHandler(h);
        // A second session in the level: the first one found would be the old one.
        if (findSession)
            cloud.RegisterWithSession();
        else
            TrakSessionProbes.session.AddSessionHandler(cloud);
        ImageTracker tracker = (ImageTracker)TrackerManager.Instance().GetTracker(TrackerType.Image);
        while (tracker.GetTargetFinder().GetInitState() == TargetFinder.InitStateCode.Initialising)
            System.Threading.Thread.Yield();
        cloud.PerFrameUpdate();
        h.log.Append(cloud.IsFinderReady()).Append('|');
        bool seen = false, moved = false;
        for (int i = 0; i < 300 && !seen && cloud.IsFinderReady(); ++i)
        {
            TrakSessionProbes.UpdateFrame();
            cloud.PerFrameUpdate();
            if (h.tracked != null && h.tracked.GetStatus() >= 2)
            {
                seen = true;
                moved = h.tracked.GetTransform().GetPosition() != new Vector3(0, 0, 0) ||
                        TrakSessionProbes.session.GetTransform().GetPosition() != new Vector3(0, 0, 0);
            }
        }
        h.log.Append('|').Append(h.tracked != null ? h.tracked.GetGameObject().name + " " + h.tracked.GetTrackableName() : "none");
        h.log.Append(seen).Append(moved).Append('|');
        h.log.Append(tracker.GetTargetFinder().GetImageTargets().Count());
        cloud.Suspend();
        h.log.Append(cloud.IsFinderReady());
        TrakSessionProbes.Shutdown();
        return h.log.ToString();
    }

    // Frames of the session and the builder's per-frame step, until `done`
    // or `limit` frames.
    static void RunFrames(UserTargetBuilderBehaviour builder, int limit, Func<bool> done)
    {
        for (int i = 0; i < limit && !done(); ++i)
        {
            TrakSessionProbes.UpdateFrame();
            builder.PerFrameUpdate();
        }
    }

    // The session over the real kit and the camera's recording of a card, with
    // the user-target component: scanned, built across a pause, tracked; then
    // a data set filled to its limit.
    public static string UserTargetsOnTheRecording()
    {
        TrakSessionProbes.MakeSession(true);
        TrakSessionProbes.SetInitError(0);
        TrakSessionProbes.StartSession();
        TrakSessionProbes.OpenGate();
        ImageTracker tracker = (ImageTracker)TrackerManager.Instance().GetTracker(TrackerType.Image);
        DataSet user = tracker.CreateDataSet();
        tracker.ActivateDataSet(user);
        GameObject go = new GameObject("Builder");
        UserTargetBuilderBehaviour builder = (UserTargetBuilderBehaviour)go.AddComponentOfType(typeof(UserTargetBuilderBehaviour));
        builder.stopScanningAfterBuild = true;
        var h = new KeepingUserTargetHandler();
        builder.AddHandler(h);
        TrakSessionProbes.session.AddSessionHandler(builder);
        builder.BeginScan();
        RunFrames(builder, 100, () => builder.GetFrameQuality() == 2);
        h.log.Append('|');
        // Paused as the build starts: the scan stops, the build goes on.
        builder.BuildTarget("card", 120);
        builder.HandlePause(true);
        h.log.Append(builder.IsBuilding()).Append(builder.IsScanning()).Append('|');
        builder.HandlePause(false);
        RunFrames(builder, 100, () => h.source != null);
        h.log.Append(builder.IsBuilding()).Append(builder.IsScanning()).Append('|');

        ImageTrackableBehaviour card = user.CreateTrackable(h.source, "UserCard");
        ImageTarget target = (ImageTarget)card.GetTrackable();
        h.log.Append(card.GetGameObject().name + " " + card.GetTrackableName() + " " + target.GetImageTargetType() + " " +
                     target.GetSize().x + "x" + target.GetSize().y + " " + user.Contains(target)).Append('|');
        bool seen = false, moved = false;
        for (int i = 0; i < 60 && !seen; ++i)
        {
            TrakSessionProbes.UpdateFrame();
            if (card.GetStatus() >= 2)
            {
                seen = true;
                moved = card.GetTransform().GetPosition() != new Vector3(0, 0, 0) ||
                        TrakSessionProbes.session.GetTransform().GetPosition() != new Vector3(0, 0, 0);
            }
        }
        h.log.Append(seen).Append(moved).Append('|');
        string log = h.log.ToString();

        // Twenty user targets to a data set; the twenty-first is refused.
        DataSet full = tracker.CreateDataSet();
        var made = new StringBuilder();
        for (int i = 0; i < 21; ++i)
        {
            h.source = null;
            builder.BuildTarget("card " + i, 1);
            RunFrames(builder, 100, () => h.source != null);
            made.Append(full.HasReachedTrackableLimit() ? "L" : "");
            made.Append(h.source != null && full.CreateTrackable(h.source, "User " + i) != null ? "+" : "-");
        }
        TrakSessionProbes.Shutdown();
        return log + made;
    }

    static string Names(IEnumerable<TargetFinder.TargetSearchResult> results)
    {
        return string.Join(",", results.Select(r => r.TargetName + "/" + r.UniqueTargetId + "/" + r.TargetSize + "/" +
                                                     r.MetaData + "/" + r.TrackingRating + "/" + r.TargetSearchResultPtr.ToInt64()).ToArray());
    }

    static void End(ScriptedFinderKit api)
    {
        TrackerManager.Instance().DeinitTracker(TrackerType.Image);
        TrakNativeApiHolder.SetInstance(null);
        api.Free();
    }

    // Results read, kept through an empty update; the flag read only by Update.
    public static string FinderResults()
    {
        var api = new ScriptedFinderKit();
        TrakNativeApiHolder.SetInstance(api);
        ImageTracker tracker = (ImageTracker)TrackerManager.Instance().InitTracker(TrackerType.Image);
        TargetFinder finder = tracker.GetTargetFinder();
        var sb = new StringBuilder();
        sb.Append(finder.GetResults().Count()).Append('|');
        api.results.AddRange(new[] { "a", "b", "c" });
        api.code = 2;
        api.flag = 1;
        sb.Append(finder.IsUpdateFlagSet()).Append('|');
        sb.Append((int)finder.Update()).Append(finder.IsUpdateFlagSet()).Append('|');
        IEnumerable<TargetFinder.TargetSearchResult> first = finder.GetResults();
        sb.Append(Names(first)).Append('|');
        api.results.Clear();
        api.code = 0;
        api.flag = 0;
        sb.Append((int)finder.Update()).Append(finder.IsUpdateFlagSet()).Append(ReferenceEquals(first, finder.GetResults())).Append('|');
        api.results.Add("d");
        finder.Update();
        sb.Append(Names(finder.GetResults())).Append(first.Count()).Append('|');
        finder.SetUIScanlineColor(new Color(0.25f, 0.5f, 0.75f, 0.5f));
        sb.Append(api.log);
        End(api);
        return sb.ToString();
    }

    static TargetFinder.TargetSearchResult Result(string name, long handle)
    {
        return new TargetFinder.TargetSearchResult { TargetName = name, TargetSearchResultPtr = new IntPtr(handle) };
    }

    static string Registered()
    {
        return string.Join(",", TrackerManager.Instance().GetStateManager().GetRegisteredBehaviours()
                                    .Select(b => b.GetTrackableName()).ToArray());
    }

    // Targets made, dropped by the kit, replaced under their id and cleared.
    public static string FinderTracking()
    {
        var api = new ScriptedFinderKit();
        TrakNativeApiHolder.SetInstance(api);
        ImageTracker tracker = (ImageTracker)TrackerManager.Instance().InitTracker(TrackerType.Image);
        TargetFinder finder = tracker.GetTargetFinder();
        var sb = new StringBuilder();
        api.trackedAnswer = 1;
        api.trackedIds = new[] { 10 };
        ImageTrackableBehaviour first = finder.EnableTracking(Result("one", 1), "First");
        api.nextTargetId = 11;
        api.trackedAnswer = 2;
        api.trackedIds = new[] { 10, 11 };
        GameObject secondObject = new GameObject("Second");
        ImageTrackableBehaviour second = finder.EnableTracking(Result("two", 2), secondObject);
        sb.Append(first.GetGameObject().name).Append(second.GetGameObject() == secondObject).Append(finder.GetImageTargets().Count()).Append(Registered()).Append('|');
        // The kit now tracks only the second: the first goes with its object.
        api.nextTargetId = -1;
        api.trackedAnswer = 1;
        api.trackedIds = new[] { 11 };
        GameObject none = new GameObject("None");
        sb.Append(finder.EnableTracking(Result("nothing", 3), none) == null).Append(finder.GetImageTargets().Count()).Append(Registered()).Append('|');
        // An id already held is replaced.
        api.nextTargetId = 11;
        ImageTrackableBehaviour again = finder.EnableTracking(Result("three", 4), "Third");
        ImageTarget held = finder.GetImageTargets().Single();
        sb.Append(held.GetName()).Append(held.GetID()).Append(held.GetSize().x).Append(held.GetSize().y).Append((int)held.GetImageTargetType()).Append('|');
        finder.ClearTrackables(false);
        sb.Append(finder.GetImageTargets().Count()).Append((bool)again.GetGameObject()).Append(Registered()).Append('|');
        sb.Append(api.log);
        End(api);
        return sb.ToString();
    }

    static CloudRecognitionBehaviour ScriptedCloud(ScriptedFinderKit api)
    {
        TrakNativeApiHolder.SetInstance(api);
        TrackerManager.Instance().InitTracker(TrackerType.Image);
        GameObject go = new GameObject("Cloud");
        return (CloudRecognitionBehaviour)go.AddComponentOfType(typeof(CloudRecognitionBehaviour));
    }

    // The cloud component over the scripted finder, driven frame by frame.
    public static string CloudRecognition()
    {
        var api = new ScriptedFinderKit();
        CloudRecognitionBehaviour cloud = ScriptedCloud(api);
        var log = new StringBuilder();
        var h1 = new LoggingCloudHandler { name = "h1", log = log };
        var h2 = new LoggingCloudHandler { name = "h2", log = log };
        cloud.OnSessionInitialized();
        cloud.AddHandler(h1);
        cloud.PerFrameUpdate();
        log.Append(cloud.IsFinderReady()).Append('|');
        api.initState = 2;
        cloud.PerFrameUpdate();
        log.Append(cloud.IsFinderReady()).Append(cloud.IsScanning()).Append('|');
        cloud.AddHandler(h2);
        cloud.BeginScan();
        log.Append('|');
        api.results.AddRange(new[] { "r1", "r2", "r3" });
        api.code = 2;
        cloud.PerFrameUpdate();
        log.Append('|');
        api.code = -3;
        cloud.PerFrameUpdate();
        cloud.EndScan();
        cloud.EndScan();
        log.Append('|').Append(api.log);
        End(api);
        return log.ToString();
    }

    // A failed library ends the initialisation with the kit's code.
    public static string CloudInitFails()
    {
        var api = new ScriptedFinderKit();
        CloudRecognitionBehaviour cloud = ScriptedCloud(api);
        var log = new StringBuilder();
        cloud.AddHandler(new LoggingCloudHandler { name = "h", log = log });
        cloud.OnSessionInitialized();
        api.initState = -1;
        cloud.PerFrameUpdate();
        cloud.PerFrameUpdate();
        log.Append(cloud.IsFinderReady());
        End(api);
        return log.ToString();
    }

    // A component destroyed while its finder runs: the engine disables it and
    // then destroys it, and the finder is shut down once.
    public static string CloudDestroyed()
    {
        var api = new ScriptedFinderKit();
        CloudRecognitionBehaviour cloud = ScriptedCloud(api);
        TrakManagerImpl m = (TrakManagerImpl)TrakManager.Instance();
        m.Init();
        cloud.OnSessionInitialized();
        api.initState = 2;
        cloud.PerFrameUpdate();
        TestHooks.DestroyNow(cloud.GetGameObject());
        string log = api.log.ToString();
        m.Deinit();
        End(api);
        return log;
    }

    // A kit started without an image tracker: nothing to initialise, scan,
    // suspend or destroy, and nothing fails.
    public static string CloudWithoutImageTracker()
    {
        var api = new ScriptedFinderKit();
        TrakNativeApiHolder.SetInstance(api);
        if (TrackerManager.Instance().GetTracker(TrackerType.Image) != null)
            TrackerManager.Instance().DeinitTracker(TrackerType.Image);
        GameObject go = new GameObject("Cloud");
        CloudRecognitionBehaviour cloud = (CloudRecognitionBehaviour)go.AddComponentOfType(typeof(CloudRecognitionBehaviour));
        TrakManagerImpl m = (TrakManagerImpl)TrakManager.Instance();
        m.Init();
        cloud.OnSessionInitialized();
        cloud.PerFrameUpdate();
        cloud.SetScanning(true);
        cloud.SetScanning(false);
        cloud.Suspend();
        cloud.Resume();
        TestHooks.DestroyNow(go);
        string s = cloud.IsFinderReady() + "," + cloud.IsScanning() + "|" + api.log;
        m.Deinit();
        TrakNativeApiHolder.SetInstance(null);
        return s;
    }

    // A kit that answers EnableTracking without writing its output block (the
    // stub) creates no target, even where the block's memory held other bytes.
    public static string FinderOverASilentKit()
    {
        var api = new SilentFinderKit();
        TrakNativeApiHolder.SetInstance(api);
        ImageTracker tracker = (ImageTracker)TrackerManager.Instance().InitTracker(TrackerType.Image);
        TargetFinder finder = tracker.GetTargetFinder();
        IntPtr stale = Marshal.AllocHGlobal(Marshal.SizeOf(typeof(ImageTargetData)));
        for (int i = 0; i < Marshal.SizeOf(typeof(ImageTargetData)); ++i)
            Marshal.WriteByte(stale, i, 7);
        Marshal.FreeHGlobal(stale);
        GameObject caller = new GameObject("Caller");
        ImageTrackableBehaviour b = finder.EnableTracking(Result("quiet", 5), caller);
        string s = (b == null) + "," + (caller.GetComponent(typeof(ImageTrackableBehaviour)) == null) + "," +
                   finder.GetImageTargets().Count() + "," + Registered();
        TrackerManager.Instance().DeinitTracker(TrackerType.Image);
        TrakNativeApiHolder.SetInstance(null);
        return s;
    }

    // The user-target component over the scripted builder.
    public static string UserTargets()
    {
        var api = new ScriptedBuilderKit();
        TrakNativeApiHolder.SetInstance(api);
        TrackerManager.Instance().InitTracker(TrackerType.Image);
        var log = new StringBuilder();
        GameObject go = new GameObject("Builder");
        UserTargetBuilderBehaviour builder = (UserTargetBuilderBehaviour)go.AddComponentOfType(typeof(UserTargetBuilderBehaviour));
        builder.stopTrackerWhileScanning = true;
        builder.stopScanningAfterBuild = true;
        builder.AddHandler(new LoggingUserTargetHandler { log = log });
        builder.OnSessionInitialized();
        builder.BeginScan();
        api.quality = 1;
        builder.PerFrameUpdate();
        builder.PerFrameUpdate();
        api.quality = 2;
        builder.PerFrameUpdate();
        builder.BuildTarget("card", 0.5f);
        builder.PerFrameUpdate();
        log.Append('|');
        // A pause while building keeps building: the source comes after the resume.
        builder.HandlePause(true);
        log.Append(builder.IsBuilding()).Append(builder.IsScanning()).Append('|');
        api.source = new IntPtr(77);
        builder.HandlePause(false);
        builder.PerFrameUpdate();
        builder.PerFrameUpdate();
        log.Append(builder.IsBuilding()).Append(builder.IsScanning()).Append('|').Append(api.log);
        TrackerManager.Instance().DeinitTracker(TrackerType.Image);
        TrakNativeApiHolder.SetInstance(null);
        return log.ToString();
    }

    // The webcam path as the emulation behaviour builds it.
    public static string WebCamEmulation()
    {
        var sb = new StringBuilder();
        WebCamProfile profiles = new WebCamProfile();
        foreach (string name in new[] { "Front Camera", "front camera", "FRONT CAMERA" })
        {
            WebCamProfile.ProfileData p = profiles.FindProfile(name);
            sb.Append(profiles.HasProfile(name)).Append(p.firstX + p.firstY + p.secondX + p.secondY + p.extra).Append(',');
        }
        sb.Append('|');
        GameObject go = new GameObject("WebCam");
        WebCamEmulationBehaviour emulation = (WebCamEmulationBehaviour)go.AddComponentOfType(typeof(WebCamEmulationBehaviour));
        emulation.SetWebCamOff(true);
        sb.Append(emulation.IsWebCamUsable()).Append(emulation.IsSupported()).Append('|');
        emulation.InitializeReader();
        WebCamFrameReader reader = emulation.GetFrameReader();
        emulation.StartCamera();
        emulation.StopCamera();
        sb.Append(emulation.IsPlaying()).Append(reader.GetWidth()).Append(reader.GetHeight()).Append(reader.ReadFrame(3) == null);
        sb.Append(reader.CheckNewFrameAvailable()).Append(reader.CheckScreenChanged()).Append(reader.IsFlipped()).Append('|');
        emulation.InitializeReader();
        sb.Append(ReferenceEquals(reader, emulation.GetFrameReader()));
        return sb.ToString();
    }
}
