using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using RarodEngine;

internal static class TrakScene
{
    // The first session behaviour of the scene, or null.
    public static TrakSessionBehaviour FindSession()
    {
        foreach (RarodEngine.Object o in RarodEngine.Object.FindObjectsOfType(typeof(TrakSessionBehaviour)))
            return (TrakSessionBehaviour)o;
        return null;
    }
}

// A printed word the kit's text tracker reads: a trackable of type 4.
public interface Word : Trackable
{
    string GetText();
    Vector2 GetSize();
    Image GetLetterMask();
    RectangleData[] GetLetterBoxes();
}

public class WordImpl : TrackableImpl, Word
{
    private string text;
    private Image letterMask;
    private RectangleData[] letterBoxes;
    private Vector2 size;
    private TrakManagerImpl.ImageHeaderData imageHeader;

    public WordImpl(int id, string text, Vector2 size) : base(text, id, (int)TrackableType.Word)
    {
        this.text = text;
        this.size = size;
    }

    public string GetText() { return text; }
    public Vector2 GetSize() { return size; }

    // Asked of the kit once; a reallocation request leaves the image without pixels.
    public Image GetLetterMask()
    {
        if (letterMask != null)
            return letterMask;
        imageHeader = new TrakManagerImpl.ImageHeaderData();
        imageHeader.width = imageHeader.bufferWidth = (int)(size.x + 1f);
        imageHeader.height = imageHeader.bufferHeight = (int)(size.y + 1f);
        imageHeader.pixelFormat = (int)Image.PIXEL_FORMAT.GRAYSCALE;
        imageHeader.stride = 0;
        ImageImpl image = new ImageImpl();
        letterMask = image;
        image.SetWidth(imageHeader.width);
        image.SetHeight(imageHeader.height);
        image.SetStride(imageHeader.stride);
        image.SetBufferWidth(imageHeader.bufferWidth);
        image.SetBufferHeight(imageHeader.bufferHeight);
        image.SetPixelFormat((Image.PIXEL_FORMAT)imageHeader.pixelFormat);
        TrakNativeApi api = TrakNativeApiHolder.GetInstance();
        int n = api.TrakGetBufferSize(imageHeader.bufferWidth, imageHeader.bufferHeight, imageHeader.pixelFormat);
        image.SetPixels(new byte[n]);
        if (image.GetUnmanagedData() != IntPtr.Zero)
            Marshal.FreeHGlobal(image.GetUnmanagedData());
        image.SetUnmanagedData(Marshal.AllocHGlobal(
            api.TrakGetBufferSize(imageHeader.bufferWidth, imageHeader.bufferHeight, imageHeader.pixelFormat)));
        imageHeader.pixels = image.GetUnmanagedData();
        IntPtr block = Marshal.AllocHGlobal(Marshal.SizeOf(typeof(TrakManagerImpl.ImageHeaderData)));
        try
        {
            Marshal.StructureToPtr(imageHeader, block, false);
            api.WordGetLetterMask(GetID(), block);
            imageHeader = (TrakManagerImpl.ImageHeaderData)Marshal.PtrToStructure(block, typeof(TrakManagerImpl.ImageHeaderData));
        }
        finally
        {
            Marshal.FreeHGlobal(block);
        }
        if (imageHeader.needsReallocation == 1)
        {
            Debug.WriteWarning("The letter mask of the word " + text + " needs a buffer the kit did not get");
            return letterMask;
        }
        image.CopyPixelsFromUnmanagedBuffer();
        return letterMask;
    }

    // One box per UTF-16 unit of the text, read once.
    public RectangleData[] GetLetterBoxes()
    {
        if (letterBoxes != null)
            return letterBoxes;
        int n = text.Length;
        letterBoxes = new RectangleData[n];
        IntPtr block = Marshal.AllocHGlobal(Math.Max(1, n * 16));
        try
        {
            TrakNativeApiHolder.GetInstance().WordGetLetterBoundingBoxes(GetID(), block);
            for (int i = 0; i < n; ++i)
                letterBoxes[i] = TrakBlocks.ReadRectangle(block, 16 * i);
        }
        finally
        {
            Marshal.FreeHGlobal(block);
        }
        return letterBoxes;
    }
}

public enum WordListFilterMode
{
    None = 0,
    BlackList = 1,
    WhiteList = 2
}

public abstract class WordList
{
    public abstract string GetFilterListWord(int index);
    public abstract int GetFilterListWordCount();
    public abstract bool ClearFilterList();
    public abstract bool RemoveWordFromFilterList(string word);
    public abstract bool AddWordToFilterList(string word);
    public abstract bool LoadFilterList(string path, StorageType storageType);
    public abstract bool LoadFilterList(string path);
    public abstract bool SetFilterMode(WordListFilterMode mode);
    public abstract WordListFilterMode GetFilterMode();
    public abstract bool UnloadAllLists();
    public abstract bool ContainsWord(string word);
    public abstract bool RemoveWord(string word);
    public abstract bool AddWord(string word);
    public abstract int AddWordsFromFile(string path, StorageType storageType);
    public abstract int AddWordsFromFile(string path);
    public abstract bool LoadWordList(string path, StorageType storageType);
    public abstract bool LoadWordList(string path);
}

// The kit's word list; nothing is kept on this side.
public class WordListImpl : WordList
{
    private static TrakNativeApi Api() { return TrakNativeApiHolder.GetInstance(); }

    // A zero-terminated UTF-16 copy, released whatever the kit answers.
    private static int WithUtf16(string word, Func<IntPtr, int> call)
    {
        IntPtr copy = Marshal.StringToHGlobalUni(word);
        try
        {
            return call(copy);
        }
        finally
        {
            Marshal.FreeHGlobal(copy);
        }
    }

    public override bool LoadWordList(string path, StorageType storageType) { return Api().WordListLoadWordList(path, (int)storageType) == 1; }
    public override bool LoadWordList(string path) { return LoadWordList(path, StorageType.Application); }
    public override int AddWordsFromFile(string path, StorageType storageType) { return Api().WordListAddWordsFromFile(path, (int)storageType); }
    public override int AddWordsFromFile(string path) { return AddWordsFromFile(path, StorageType.Application); }
    public override bool AddWord(string word) { return WithUtf16(word, p => Api().WordListAddWordU(p)) == 1; }
    public override bool RemoveWord(string word) { return WithUtf16(word, p => Api().WordListRemoveWordU(p)) == 1; }
    public override bool ContainsWord(string word) { return WithUtf16(word, p => Api().WordListContainsWordU(p)) == 1; }
    public override bool UnloadAllLists() { return Api().WordListUnloadAllLists() == 1; }
    public override bool SetFilterMode(WordListFilterMode mode) { return Api().WordListSetFilterMode((int)mode) == 1; }
    public override WordListFilterMode GetFilterMode() { return (WordListFilterMode)Api().WordListGetFilterMode(); }
    public override bool LoadFilterList(string path, StorageType storageType) { return Api().WordListLoadFilterList(path, (int)storageType) == 1; }
    public override bool LoadFilterList(string path) { return LoadFilterList(path, StorageType.Application); }
    public override bool AddWordToFilterList(string word) { return WithUtf16(word, p => Api().WordListAddWordToFilterListU(p)) == 1; }
    public override bool RemoveWordFromFilterList(string word) { return WithUtf16(word, p => Api().WordListRemoveWordFromFilterListU(p)) == 1; }
    public override bool ClearFilterList() { return Api().WordListClearFilterList() == 1; }
    public override int GetFilterListWordCount() { return Api().WordListGetFilterListWordCount(); }

    public override string GetFilterListWord(int index)
    {
        IntPtr text = Api().WordListGetFilterListWordU(index);
        return text == IntPtr.Zero ? null : Marshal.PtrToStringUni(text);
    }
}

public abstract class WordResult
{
    public abstract int GetStatus();
    public abstract Quaternion GetOrientation();
    public abstract Vector3 GetPosition();
    public abstract OrientedBoundingBox GetObb();
    public abstract Word GetWord();
}

public abstract class WordResultManager
{
    public abstract bool FindBehaviourOfWord(Word word, out WordBehaviour behaviour);
    public abstract IEnumerable<Word> GetDroppedWords();
    public abstract IEnumerable<WordResult> GetFreshResults();
    public abstract IEnumerable<WordResult> GetCurrentResults();
}

public class WordResultImpl : WordResult
{
    private Word word;
    private OrientedBoundingBox box;
    private Vector3 position;
    private Quaternion orientation;
    private int status;

    public WordResultImpl(Word word) { this.word = word; }

    public override int GetStatus() { return status; }
    public override Quaternion GetOrientation() { return orientation; }
    public override Vector3 GetPosition() { return position; }
    public override OrientedBoundingBox GetObb() { return box; }
    public override Word GetWord() { return word; }

    public void SetPose(Vector3 p, Quaternion q) { position = p; orientation = q; }
    public void SetStatus(int value) { status = value; }
    public void SetObb(OrientedBoundingBox value) { box = value; }
}

public enum WordBehaviourMode
{
    AnyWord = 0,
    OneWord = 1
}

public interface IEditableWord
{
    string GetWordText();
    void SetWordText(string text);
    WordBehaviourMode GetWordMode();
    bool IsAnyWordMode();
    bool IsOneWordMode();
    void SetWordMode(WordBehaviourMode mode);
    void BindWord(Word word);
}

// Stands for a word in view: one word by its text, or any word.
public class WordBehaviour : TrackableBehaviour, IEditableWord
{
    [SerializeField] private string wordText;
    private Word word;
    [SerializeField] private WordBehaviourMode wordMode = WordBehaviourMode.AnyWord;

    public override void Unbind()
    {
        word = null;
        trackable = null;
    }

    public virtual string GetWordText() { return wordText; }
    public virtual void SetWordText(string text) { wordText = text; }
    public virtual WordBehaviourMode GetWordMode() { return wordMode; }
    public virtual bool IsAnyWordMode() { return wordMode == WordBehaviourMode.AnyWord; }
    public virtual bool IsOneWordMode() { return wordMode == WordBehaviourMode.OneWord; }
    public virtual void SetWordMode(WordBehaviourMode mode) { wordMode = mode; }

    // Scaled uniformly so that the mesh's depth covers the word's height.
    public virtual void BindWord(Word value)
    {
        word = value;
        BindTrackable(value);
        Vector2 size = value.GetSize();
        Vector3 meshSize = new Vector3(1f, 1f, 1f);
        MeshFilter filter = (MeshFilter)GetComponent(typeof(MeshFilter));
        if (filter && filter.sharedMesh)
            meshSize = filter.sharedMesh.bounds.GetSize();
        float k = size.y / meshSize.z;
        GetTransform().SetLocalScale(new Vector3(k, k, k));
    }

    public Word GetWord() { return word; }
}

// Turns the kit's word records into words and results and, in mode 1,
// binds word behaviours to them.
public class WordResultManagerImpl : WordResultManager
{
    public const string AnyWordKey = "\u0001any word";

    private Dictionary<int, WordResultImpl> activeResults = new Dictionary<int, WordResultImpl>();
    private List<WordResult> newResults = new List<WordResult>();
    private List<Word> lostWords = new List<Word>();
    private Dictionary<int, WordBehaviour> boundBehaviours = new Dictionary<int, WordBehaviour>();
    private List<Word> waitingWords = new List<Word>();
    private Dictionary<string, List<WordBehaviour>> templates = new Dictionary<string, List<WordBehaviour>>();
    private int maxWordObjects = 1;
    private int creationMode = 0;

    public override bool FindBehaviourOfWord(Word word, out WordBehaviour behaviour)
    {
        return boundBehaviours.TryGetValue(word.GetID(), out behaviour);
    }

    public override IEnumerable<Word> GetDroppedWords() { return lostWords; }
    public override IEnumerable<WordResult> GetFreshResults() { return newResults; }
    public override IEnumerable<WordResult> GetCurrentResults()
    {
        foreach (WordResultImpl r in activeResults.Values)
            yield return r;
    }

    private static string Key(string text) { return text == null ? "" : text.ToLowerInvariant(); }

    // Two scene behaviours with one key: the later replaces the earlier.
    public void ConfigureWordObjects(int mode, int maximum)
    {
        creationMode = mode;
        if (mode != 1)
            return;
        foreach (RarodEngine.Object o in RarodEngine.Object.FindObjectsOfType(typeof(WordBehaviour)))
        {
            WordBehaviour b = (WordBehaviour)o;
            string key = b.IsAnyWordMode() ? AnyWordKey : Key(b.GetWordText());
            templates[key] = new List<WordBehaviour> { b };
        }
        if (!templates.ContainsKey(AnyWordKey))
            templates[AnyWordKey] = new List<WordBehaviour> { CreateDefaultWordBehaviour() };
        maxWordObjects = maximum;
    }

    private WordBehaviour CreateDefaultWordBehaviour()
    {
        GameObject go = new GameObject();
        WordBehaviour b = (WordBehaviour)go.AddComponentOfType(typeof(WordBehaviour));
        Debug.WriteMessage("Words: no word behaviour for any word in the scene; one was made");
        return b;
    }

    public void Update(Camera arCamera, TrakManagerImpl.WordData[] newWords, TrakManagerImpl.WordResultData[] wordResults)
    {
        TrackNewAndLostWords(newWords, wordResults);
        RefreshResultPoses(arCamera, wordResults);
    }

    public void ReportAllWordsLost()
    {
        foreach (WordBehaviour b in boundBehaviours.Values)
            b.NotifyStatusChange(TrackableStatus.NotFound);
    }

    private void TrackNewAndLostWords(TrakManagerImpl.WordData[] newWords, TrakManagerImpl.WordResultData[] wordResults)
    {
        newResults.Clear();
        lostWords.Clear();
        foreach (TrakManagerImpl.WordData d in newWords)
        {
            if (activeResults.ContainsKey(d.id))
                continue;
            string text = d.text == IntPtr.Zero ? "" : Marshal.PtrToStringUni(d.text);
            WordResultImpl r = new WordResultImpl(new WordImpl(d.id, text, d.size));
            activeResults[d.id] = r;
            newResults.Add(r);
        }
        HashSet<int> reported = new HashSet<int>();
        foreach (TrakManagerImpl.WordResultData r in wordResults)
            reported.Add(r.id);
        foreach (int id in new List<int>(activeResults.Keys))
        {
            if (reported.Contains(id))
                continue;
            lostWords.Add(activeResults[id].GetWord());
            activeResults.Remove(id);
        }
        if (creationMode == 1)
        {
            ReleaseLostWordBehaviours();
            BindWaitingAndNewWords();
        }
    }

    private void ReleaseLostWordBehaviours()
    {
        foreach (Word w in lostWords)
        {
            WordBehaviour b;
            if (!boundBehaviours.TryGetValue(w.GetID(), out b))
                continue;
            b.NotifyStatusChange(TrackableStatus.NotFound);
            b.Unbind();
            boundBehaviours.Remove(w.GetID());
        }
    }

    private void BindWaitingAndNewWords()
    {
        foreach (Word w in new List<Word>(waitingWords))
        {
            WordResultImpl r;
            if (activeResults.TryGetValue(w.GetID(), out r))
            {
                if (FindBehaviourForResult(r) != null)
                    waitingWords.Remove(w);
            }
            else
                waitingWords.Remove(w);
        }
        foreach (WordResult r in newResults)
            if (FindBehaviourForResult(r) == null)
                waitingWords.Add(r.GetWord());
    }

    private WordBehaviour FindBehaviourForResult(WordResult result)
    {
        string key = Key(result.GetWord().GetText());
        List<WordBehaviour> pool;
        if (!templates.TryGetValue(key, out pool) && !templates.TryGetValue(AnyWordKey, out pool))
        {
            Debug.WriteMessage("Words: no word behaviour can stand for " + result.GetWord().GetText());
            return null;
        }
        foreach (WordBehaviour b in pool)
            if (b.GetTrackable() == null)
                return BindBehaviourToResult(result, b);
        if (pool.Count < maxWordObjects)
        {
            WordBehaviour clone = CloneWordBehaviour(pool[0]);
            pool.Add(clone);
            return BindBehaviourToResult(result, clone);
        }
        return null;
    }

    private static WordBehaviour CloneWordBehaviour(WordBehaviour b)
    {
        GameObject copy = (GameObject)RarodEngine.Object.InstantiateCopy(b.GetGameObject());
        return (WordBehaviour)copy.GetComponent(typeof(WordBehaviour));
    }

    private WordBehaviour BindBehaviourToResult(WordResult result, WordBehaviour b)
    {
        if (boundBehaviours.Count >= maxWordObjects)
            return null;
        b.SetTrackableName(result.GetWord().GetText());
        b.BindWord(result.GetWord());
        boundBehaviours[result.GetWord().GetID()] = b;
        return b;
    }

    // A record whose word was never announced is skipped. A frame without
    // word records has nothing to place (no bound word is still active), so a
    // scene without words and without a session is not told off every frame.
    private void RefreshResultPoses(Camera arCamera, TrakManagerImpl.WordResultData[] wordResults)
    {
        if (wordResults.Length == 0)
            return;
        TrakSessionBehaviour session = TrakScene.FindSession();
        if (session == null)
        {
            Debug.WriteError("Words: there is no AR session in the scene to place the words by");
            return;
        }
        Rect background = session.GetBackgroundRect();
        bool mirrored = session.IsBackgroundMirrored();
        CameraDevice.VideoModeData videoMode = session.GetVideoMode();
        Transform camera = arCamera.GetTransform();
        foreach (TrakManagerImpl.WordResultData d in wordResults)
        {
            WordResultImpl r;
            if (!activeResults.TryGetValue(d.id, out r))
                continue;
            r.SetPose(camera.TransformPoint(d.pose.position),
                      camera.GetRotation() * d.pose.orientation * Quaternion.AngleAxis(270f, new Vector3(-1f, 0f, 0f)));
            r.SetStatus(d.status);
            OrientedBoundingBox box = new OrientedBoundingBox(d.box.center, d.box.halfExtents, d.box.rotation);
            r.SetObb(TrakRuntimeHelpers.CameraFrameToScreenBox(box, background, mirrored, videoMode));
        }
        if (creationMode == 1)
            MoveBoundBehaviours();
    }

    private void MoveBoundBehaviours()
    {
        foreach (KeyValuePair<int, WordBehaviour> e in boundBehaviours)
        {
            WordResultImpl r;
            if (!activeResults.TryGetValue(e.Key, out r))
                continue;
            Vector2 size = r.GetWord().GetSize();
            Transform t = e.Value.GetTransform();
            t.SetRotation(r.GetOrientation());
            Quaternion q = t.GetRotation();
            t.SetPosition(r.GetPosition() + q * new Vector3(-0.5f * size.x, 0f, -0.5f * size.y));
            e.Value.NotifyStatusChange(r.GetStatus());
        }
    }
}

public abstract class TextTracker : Tracker
{
    public abstract void GetRegionOfInterest(out Rect detectionRegion, out Rect trackingRegion);
    public abstract bool SetRegionOfInterest(Rect detectionRegion, Rect trackingRegion);
    public abstract WordList GetWordList();
}

public class TextTrackerImpl : TextTracker
{
    private WordList wordList = new WordListImpl();

    public override bool Start()
    {
        if (TrakNativeApiHolder.GetInstance().TextTrackerStart() == 0)
        {
            Debug.WriteError("Could not start the text tracker");
            return false;
        }
        return true;
    }

    public override void Stop()
    {
        TrakNativeApiHolder.GetInstance().TextTrackerStop();
        TrackerManager.Instance().GetStateManager().GetWordResultManager().ReportAllWordsLost();
    }

    public override WordList GetWordList() { return wordList; }

    // Up direction of the text by screen orientation.
    private static int UpDirection()
    {
        switch (TrakRuntimeHelpers.GetCachedSurfaceOrientation())
        {
        case 1: return 4;
        case 2: return 2;
        case 4: return 3;
        default: return 1;
        }
    }

    // The session's background rectangle, mirroring and camera mode, which map screen to camera pixels.
    private static bool ReadSession(out Rect background, out bool mirrored, out CameraDevice.VideoModeData mode)
    {
        background = new Rect(0, 0, 0, 0);
        mirrored = false;
        mode = new CameraDevice.VideoModeData();
        TrakSessionBehaviour session = TrakScene.FindSession();
        if (session == null)
        {
            Debug.WriteError("The text region of interest needs an AR session in the scene");
            return false;
        }
        background = session.GetBackgroundRect();
        mirrored = session.IsBackgroundMirrored();
        mode = CameraDevice.Instance().GetVideoMode((CameraDevice.CameraDeviceMode)session.GetCameraMode());
        return true;
    }

    public override bool SetRegionOfInterest(Rect detectionRegion, Rect trackingRegion)
    {
        Rect background;
        bool mirrored;
        CameraDevice.VideoModeData mode;
        if (!ReadSession(out background, out mirrored, out mode))
            return false;
        Vector2 d0, d1, t0, t1;
        TrakRuntimeHelpers.SelectCameraCorners(detectionRegion, mirrored, out d0, out d1);
        TrakRuntimeHelpers.SelectCameraCorners(trackingRegion, mirrored, out t0, out t1);
        TrakRenderer.Vec2I a = TrakRuntimeHelpers.ScreenToCameraFrame(d0, background, mirrored, mode);
        TrakRenderer.Vec2I b = TrakRuntimeHelpers.ScreenToCameraFrame(d1, background, mirrored, mode);
        TrakRenderer.Vec2I c = TrakRuntimeHelpers.ScreenToCameraFrame(t0, background, mirrored, mode);
        TrakRenderer.Vec2I e = TrakRuntimeHelpers.ScreenToCameraFrame(t1, background, mirrored, mode);
        if (TrakNativeApiHolder.GetInstance().TextTrackerSetRegionOfInterest(a.x, a.y, b.x, b.y, c.x, c.y, e.x, e.y, UpDirection()) == 0)
        {
            Debug.WriteError("The text tracker refused the region of interest " + a.x + ", " + a.y + ", " + b.x + ", " + b.y +
                             " / " + c.x + ", " + c.y + ", " + e.x + ", " + e.y);
            return false;
        }
        return true;
    }

    public override void GetRegionOfInterest(out Rect detectionRegion, out Rect trackingRegion)
    {
        detectionRegion = new Rect(0, 0, 0, 0);
        trackingRegion = new Rect(0, 0, 0, 0);
        Rect background;
        bool mirrored;
        CameraDevice.VideoModeData mode;
        if (!ReadSession(out background, out mirrored, out mode))
            return;
        IntPtr detection = Marshal.AllocHGlobal(16), tracking = Marshal.AllocHGlobal(16);
        try
        {
            TrakNativeApiHolder.GetInstance().TextTrackerGetRegionOfInterest(detection, tracking);
            detectionRegion = ToScreen(detection, background, mirrored, mode);
            trackingRegion = ToScreen(tracking, background, mirrored, mode);
        }
        finally
        {
            Marshal.FreeHGlobal(detection);
            Marshal.FreeHGlobal(tracking);
        }
    }

    private static Rect ToScreen(IntPtr block, Rect background, bool mirrored, CameraDevice.VideoModeData mode)
    {
        Vector2 a = new Vector2(Marshal.ReadInt32(block, 0), Marshal.ReadInt32(block, 4));
        Vector2 b = new Vector2(Marshal.ReadInt32(block, 8), Marshal.ReadInt32(block, 12));
        return TrakRuntimeHelpers.RectFromScreenCorners(TrakRuntimeHelpers.CameraFrameToScreen(a, background, mirrored, mode),
                                                        TrakRuntimeHelpers.CameraFrameToScreen(b, background, mirrored, mode),
                                                        mirrored);
    }
}
