using System;
using System.Collections.Generic;
using System.Globalization;
using System.Runtime.InteropServices;
using System.Text;
using RarodEngine;

// Records what the word calls hand the kit, and answers as told.
public class CountingWords : TrakStubWrapper
{
    public int masks, boxes, answer;
    public string maskHeader = "";
    public List<string> calls = new List<string>();

    static string Bytes(IntPtr p, int n)
    {
        StringBuilder s = new StringBuilder();
        for (int i = 0; i < n; ++i)
            s.Append(Marshal.ReadByte(p, i)).Append(i + 1 < n ? " " : "");
        return s.ToString();
    }

    public override int WordGetLetterMask(int wordID, IntPtr image)
    {
        ++masks;
        TrakManagerImpl.ImageHeaderData h = (TrakManagerImpl.ImageHeaderData)Marshal.PtrToStructure(image, typeof(TrakManagerImpl.ImageHeaderData));
        maskHeader = h.width + "x" + h.height + " " + h.bufferWidth + "x" + h.bufferHeight + " format " + h.pixelFormat +
                     (h.pixels != IntPtr.Zero ? " with pixels" : "");
        for (int i = 0; i < h.bufferWidth * h.bufferHeight; ++i)
            Marshal.WriteByte(h.pixels, i, (byte)(i % 2 == 0 ? 255 : 0));
        return 1;
    }

    public override int WordGetLetterBoundingBoxes(int wordID, IntPtr block)
    {
        ++boxes;
        for (int i = 0; i < 20; ++i)
            Marshal.WriteInt32(block, 4 * i, BitConverter.ToInt32(BitConverter.GetBytes((float)i), 0));
        return 1;
    }

    public override int TrakGetBufferSize(int width, int height, int format) { return width * height; }

    public override int WordListAddWordU(IntPtr word) { calls.Add("add " + Bytes(word, 8)); return answer; }
    public override int WordListAddWordToFilterListU(IntPtr word) { calls.Add("filter " + Marshal.PtrToStringUni(word)); return answer; }
    public override int WordListLoadWordList(string path, int storageType) { calls.Add("load " + path + " " + storageType); return answer; }
    public override int WordListAddWordsFromFile(string path, int storageType) { calls.Add("file " + path + " " + storageType); return 3; }
    public override int WordListLoadFilterList(string path, int storageType) { calls.Add("filters " + path + " " + storageType); return answer; }
    public override int WordListSetFilterMode(int mode) { calls.Add("mode " + mode); return answer; }
    public override int TrackerManagerInitTracker(int type) { return 1; }
    public override int TrackerManagerDeinitTracker(int type) { return 1; }
    public override int TextTrackerStart() { calls.Add("start"); return 1; }
    public override void TextTrackerStop() { calls.Add("stop"); }
    public override int TextTrackerSetRegionOfInterest(int a, int b, int c, int d, int e, int f, int g, int h, int up)
    {
        calls.Add("roi");
        return 1;
    }
}

// Hears the words of a text-recognition behaviour.
public class WordNotes : IWordEventHandler
{
    public List<string> heard = new List<string>();
    public string name;
    // Set: the handler takes itself off this behaviour at its first lost word.
    public TextRecognitionBehaviour leaveFrom;
    public WordNotes(string name) { this.name = name; }
    public void OnTextReady() { heard.Add(name + " ready"); }
    public void OnWordFound(WordResult word) { heard.Add(name + " found " + word.GetWord().GetText()); }
    public void OnWordGone(Word word)
    {
        heard.Add(name + " gone " + word.GetText());
        if (leaveFrom != null)
            leaveFrom.RemoveWordHandler(this);
    }
}

public static class TrakWordProbes
{
    static string R(float f) { return Math.Round(f, 3).ToString(CultureInfo.InvariantCulture); }
    static string V(Vector3 v) { return R(v.x) + " " + R(v.y) + " " + R(v.z); }

    static T Install<T>() where T : TrakNativeApi, new()
    {
        T kit = new T();
        TrakNativeApiHolder.SetInstance(kit);
        return kit;
    }

    static void Restore() { TrakNativeApiHolder.SetInstance(new TrakNativeWrapper()); }

    // The letter mask and boxes are asked of the kit once; list words travel as UTF-16.
    public static string WordsAndLists()
    {
        CountingWords kit = Install<CountingWords>();
        List<string> o = new List<string>();
        WordImpl w = new WordImpl(7, "Hello", new Vector2(57.6f, 12.2f));
        o.Add("type " + w.GetTrackableType() + " name " + w.GetName() + " id " + w.GetID());
        Image mask = w.GetLetterMask();
        o.Add("mask " + kit.maskHeader + " image " + mask.GetWidth() + "x" + mask.GetHeight() + " valid " + (w.GetLetterMask() == mask) +
              " first " + mask.GetPixels()[0] + " " + mask.GetPixels()[1] + " asked " + kit.masks);
        RectangleData[] boxes = w.GetLetterBoxes();
        StringBuilder b = new StringBuilder();
        foreach (RectangleData r in boxes)
            b.Append(R(r.leftTopX)).Append(",").Append(R(r.rightBottomY)).Append(" ");
        o.Add("boxes " + boxes.Length + " " + b.ToString().Trim() + " same " + (w.GetLetterBoxes() == boxes) + " asked " + kit.boxes);
        WordListImpl list = new WordListImpl();
        kit.answer = 0;
        o.Add("refused " + list.AddWord("abc"));
        kit.answer = 1;
        o.Add("taken " + list.AddWord("xyz") + " loaded " + list.LoadWordList("Trak/words.txt") + " added " +
              list.AddWordsFromFile("Trak/more.txt"));
        o.Add(string.Join("; ", kit.calls.ToArray()));
        Restore();
        return string.Join("\n", o.ToArray());
    }

    // Extra words split at CR and LF; filter words at LF only; mode 0 loads no filter.
    public static string FillsTheWordList(int filterMode)
    {
        CountingWords kit = Install<CountingWords>();
        kit.answer = 1;
        TrackerManager.Instance().InitTracker(TrackerType.Text);
        GameObject go = new GameObject("text");
        TextRecognitionBehaviour t = (TextRecognitionBehaviour)go.AddComponentOfType(typeof(TextRecognitionBehaviour));
        t.SetWordListPath("Trak/words.txt");
        t.SetExtraWords("AB\r\nCD\n\nEF");
        t.SetExtraFilterWords("AB\r\nCD\n\nEF");
        t.SetFilterListPath("Trak/filter.txt");
        t.SetFilterMode((WordListFilterMode)filterMode);
        t.FillWordList();
        string calls = string.Join("; ", kit.calls.ToArray()).Replace("\r", "\\r");
        TrackerManager.Instance().DeinitTracker(TrackerType.Text);
        RarodEngine.Object.DestroyNow(go);
        Restore();
        return calls;
    }

    // Handlers hear ready at once after initialisation; gone before found.
    public static string HandlersHearReadyOnceAndLostBeforeFound()
    {
        CountingWords kit = Install<CountingWords>();
        TrackerManager.Instance().InitTracker(TrackerType.Text);
        GameObject go = new GameObject("text");
        TextRecognitionBehaviour t = (TextRecognitionBehaviour)go.AddComponentOfType(typeof(TextRecognitionBehaviour));
        WordNotes early = new WordNotes("early"), late = new WordNotes("late"), leaving = new WordNotes("leaving");
        leaving.leaveFrom = t;
        t.AddWordHandler(leaving);
        t.AddWordHandler(early);
        t.OnSessionInitialized();
        t.AddWordHandler(late);
        WordResult[] found = { new WordResultImpl(new WordImpl(1, "HELLO", new Vector2(4, 1))),
                               new WordResultImpl(new WordImpl(2, "WORLD", new Vector2(4, 1))) };
        Word[] lost = { new WordImpl(3, "TABLE", new Vector2(4, 1)) };
        t.ReportWordChanges(lost, found);
        List<string> heard = new List<string>(leaving.heard);
        heard.AddRange(early.heard);
        heard.AddRange(late.heard);
        string calls = string.Join("; ", kit.calls.ToArray());
        TrackerManager.Instance().DeinitTracker(TrackerType.Text);
        RarodEngine.Object.DestroyNow(go);
        Restore();
        return string.Join("; ", heard.ToArray()) + " | " + calls;
    }

    static IntPtr Text(string s) { return Marshal.StringToHGlobalUni(s); }

    static TrakManagerImpl.WordData Announce(int id, string text, Vector2 size, List<IntPtr> texts)
    {
        TrakManagerImpl.WordData d = new TrakManagerImpl.WordData();
        d.id = id;
        d.size = size;
        d.text = Text(text);
        texts.Add(d.text);
        return d;
    }

    static TrakManagerImpl.WordResultData Result(int id, int status)
    {
        TrakManagerImpl.WordResultData r = new TrakManagerImpl.WordResultData();
        r.id = id;
        r.status = status;
        r.pose.position = new Vector3(1, 2, 3);
        r.pose.orientation = new Quaternion(0, 0, 0, 1);
        return r;
    }

    static string Owner(WordResultManagerImpl m, Word w, Dictionary<WordBehaviour, string> names)
    {
        WordBehaviour b;
        return m.FindBehaviourOfWord(w, out b) ? names.ContainsKey(b) ? names[b] : "clone" : "none";
    }

    // With one behaviour allowed, the second word waits for the first one's.
    public static string BindsWaitsAndPlaces(int mode, int maximum)
    {
        List<string> o = new List<string>();
        List<IntPtr> texts = new List<IntPtr>();
        GameObject session = new GameObject("session");
        session.AddComponentOfType(typeof(TrakSessionBehaviour));
        GameObject eye = new GameObject("eye");
        Camera camera = (Camera)eye.AddComponent("Camera");
        GameObject anyObject = new GameObject("any"), helloObject = new GameObject("hello");
        WordBehaviour any = (WordBehaviour)anyObject.AddComponentOfType(typeof(WordBehaviour));
        WordBehaviour hello = (WordBehaviour)helloObject.AddComponentOfType(typeof(WordBehaviour));
        hello.SetWordMode(WordBehaviourMode.OneWord);
        hello.SetWordText("Hello");
        Dictionary<WordBehaviour, string> names = new Dictionary<WordBehaviour, string> { { any, "any" }, { hello, "hello" } };
        WordResultManagerImpl m = new WordResultManagerImpl();
        m.ConfigureWordObjects(mode, maximum);

        TrakManagerImpl.WordData table = Announce(1, "TABLE", new Vector2(40, 10), texts);
        TrakManagerImpl.WordData chair = Announce(2, "CHAIR", new Vector2(40, 10), texts);
        TrakManagerImpl.WordData helloWord = Announce(3, "HELLO", new Vector2(40, 10), texts);
        // Frame 1: TABLE and CHAIR; frame 2: both followed; frame 3: TABLE lost; frame 4: HELLO comes.
        m.Update(camera, new[] { table, chair }, new[] { Result(1, 2), Result(2, 2) });
        Word tableWord = null, chairWord = null;
        foreach (WordResult r in m.GetFreshResults())
            if (r.GetWord().GetText() == "TABLE") tableWord = r.GetWord(); else chairWord = r.GetWord();
        o.Add("1: table " + Owner(m, tableWord, names) + ", chair " + Owner(m, chairWord, names) + " any at " + V(any.GetTransform().GetPosition()) +
              " scale " + V(any.GetTransform().GetLocalScale()) + " status " + any.GetStatus());
        int fresh = 0;
        foreach (WordResult r in m.GetFreshResults()) ++fresh;
        m.Update(camera, new TrakManagerImpl.WordData[0], new[] { Result(1, 3), Result(2, 3) });
        o.Add("2: fresh " + fresh + " then " + new List<WordResult>(m.GetFreshResults()).Count + " any status " + any.GetStatus());
        m.Update(camera, new TrakManagerImpl.WordData[0], new[] { Result(2, 3) });
        o.Add("3: lost " + new List<Word>(m.GetDroppedWords()).Count + " chair " + Owner(m, chairWord, names) + " any status " + any.GetStatus() +
              " bound to " + (any.GetTrackable() != null ? any.GetTrackable().GetName() : "nothing"));
        m.Update(camera, new[] { helloWord }, new[] { Result(2, 3), Result(3, 2) });
        Word hw = new List<WordResult>(m.GetFreshResults())[0].GetWord();
        o.Add("4: hello " + Owner(m, hw, names) + " hello status " + hello.GetStatus());
        m.Update(camera, new[] { Announce(4, "ONCE", new Vector2(4, 1), texts) }, new[] { Result(2, 3), Result(3, 3), Result(9, 3) });
        o.Add("5: fresh " + new List<WordResult>(m.GetFreshResults()).Count + " lost " + new List<Word>(m.GetDroppedWords()).Count +
              " current " + new List<WordResult>(m.GetCurrentResults()).Count);
        m.ReportAllWordsLost();
        o.Add("all lost: any " + any.GetStatus() + " hello " + hello.GetStatus());
        foreach (IntPtr p in texts)
            Marshal.FreeHGlobal(p);
        foreach (GameObject g in new[] { session, eye, anyObject, helloObject })
            RarodEngine.Object.DestroyNow(g);
        return string.Join("\n", o.ToArray());
    }

    // The real layer over the real kit on a recording: what the handlers hear, frame by frame.
    public static string ReadsTheRecording(string wordList, int filterMode, string filterWord, int frames)
    {
        TrakNativeApiHolder.SetInstance(new TrakNativeWrapper());
        CameraDeviceImpl cam = (CameraDeviceImpl)CameraDevice.Instance();
        List<string> o = new List<string>();
        cam.Init(CameraDevice.CameraDirection.CAMERA_DEFAULT);
        if (!cam.IsCameraReady() || !cam.SelectVideoMode(CameraDevice.CameraDeviceMode.MODE_DEFAULT) ||
            !cam.Start())
            return "no camera";
        GameObject session = new GameObject("session");
        session.AddComponentOfType(typeof(TrakSessionBehaviour));
        GameObject eye = new GameObject("eye");
        Camera camera = (Camera)eye.AddComponent("Camera");
        TrakManagerImpl m = (TrakManagerImpl)TrakManager.Instance();
        m.SetArCamera(camera);
        m.Init();
        TextTracker tracker = (TextTracker)TrackerManager.Instance().InitTracker(TrackerType.Text);
        GameObject go = new GameObject("text");
        TextRecognitionBehaviour t = (TextRecognitionBehaviour)go.AddComponentOfType(typeof(TextRecognitionBehaviour));
        WordNotes notes = new WordNotes("");
        t.AddWordHandler(notes);
        if (tracker == null || !tracker.GetWordList().LoadWordList(wordList, StorageType.Absolute))
            o.Add("no word list");
        tracker.GetWordList().SetFilterMode((WordListFilterMode)filterMode);
        if (filterWord != "")
            tracker.GetWordList().AddWordToFilterList(filterWord);
        tracker.Start();
        for (int i = 0; i < frames; ++i)
        {
            CameraDevice.VideoModeData mode = new CameraDevice.VideoModeData();
            m.Update(3, -1, ref mode);
            notes.heard.Clear();
            t.OnFrameUpdated();
            int followed = new List<WordResult>(TrackerManager.Instance().GetStateManager().GetWordResultManager().GetCurrentResults()).Count;
            o.Add(i + ":" + string.Join(",", notes.heard.ToArray()) + " followed " + followed);
        }
        tracker.Stop();
        m.Deinit();
        cam.Stop();
        cam.Deinit();
        TrackerManager.Instance().DeinitTracker(TrackerType.Text);
        foreach (GameObject g in new[] { session, eye, go })
            RarodEngine.Object.DestroyNow(g);
        return string.Join("\n", o.ToArray());
    }

    static bool Near(Rect a, Rect b)
    {
        return Math.Abs(a.x - b.x) <= 1 && Math.Abs(a.y - b.y) <= 1 && Math.Abs(a.width - b.width) <= 1 &&
               Math.Abs(a.height - b.height) <= 1;
    }

    // Set and read back through the kit in each screen orientation; without a session nothing reaches the kit.
    public static string RegionOfInterestRoundTrips()
    {
        List<string> o = new List<string>();
        CountingWords counting = Install<CountingWords>();
        TextTracker t = (TextTracker)TrackerManager.Instance().InitTracker(TrackerType.Text);
        o.Add("no session " + t.SetRegionOfInterest(new Rect(0, 0, 10, 10), new Rect(0, 0, 20, 20)) + " calls " + counting.calls.Count);
        TrackerManager.Instance().DeinitTracker(TrackerType.Text);

        TrakNativeApiHolder.SetInstance(new TrakNativeWrapper());
        CameraDeviceImpl cam = (CameraDeviceImpl)CameraDevice.Instance();
        GameObject go = new GameObject("session");
        TrakSessionBehaviour session = (TrakSessionBehaviour)go.AddComponentOfType(typeof(TrakSessionBehaviour));
        cam.Init(CameraDevice.CameraDirection.CAMERA_DEFAULT);
        cam.SelectVideoMode(CameraDevice.CameraDeviceMode.MODE_DEFAULT);
        t = (TextTracker)TrackerManager.Instance().InitTracker(TrackerType.Text);
        for (int orientation = 1; orientation <= 4; ++orientation)
        {
            TrakRuntimeHelpers.SetCachedSurfaceOrientation(orientation);
            session.FitVideoBackground(false);
            Rect b = session.GetBackgroundRect();
            Rect detection = new Rect(b.x + b.width * 0.25f, b.y + b.height * 0.25f, b.width * 0.5f, b.height * 0.25f);
            Rect tracking = new Rect(b.x + b.width * 0.1f, b.y + b.height * 0.1f, b.width * 0.8f, b.height * 0.7f);
            bool set = t.SetRegionOfInterest(detection, tracking);
            Rect d, k;
            t.GetRegionOfInterest(out d, out k);
            o.Add(orientation + ": " + set + " " + Near(d, detection) + " " + Near(k, tracking));
        }
        TrakRuntimeHelpers.SetCachedSurfaceOrientation(3);
        TrackerManager.Instance().DeinitTracker(TrackerType.Text);
        cam.Deinit();
        RarodEngine.Object.DestroyNow(go);
        return string.Join("; ", o.ToArray());
    }
}
