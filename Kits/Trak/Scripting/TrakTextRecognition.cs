using System.Collections.Generic;
using RarodEngine;

public interface IWordEventHandler
{
    void OnTextReady();
    void OnWordFound(WordResult word);
    void OnWordGone(Word word);
}

public interface IEditableTextRecognition
{
    string GetWordListPath();
    void SetWordListPath(string path);
    string GetExtraWordPath();
    void SetExtraWordPath(string path);
    string GetExtraWords();
    void SetExtraWords(string words);
    WordListFilterMode GetFilterMode();
    void SetFilterMode(WordListFilterMode mode);
    string GetFilterListPath();
    void SetFilterListPath(string path);
    string GetExtraFilterWords();
    void SetExtraFilterWords(string words);
    int GetWordObjectCreationMode();
    void SetWordObjectCreationMode(int mode);
    int GetMaxWordObjects();
    void SetMaxWordObjects(int count);
}

// Switches word recognition on: fills the text tracker's word list once the
// session runs, starts and stops the tracker with the component and the
// application, and tells its handlers of words found and gone.
public class TextRecognitionBehaviour : MonoBehaviour, ISessionEventHandler, IEditableTextRecognition
{
    [SerializeField] private string wordListPath = "";
    [SerializeField] private string extraWordPath = "";
    [SerializeField] private string extraWords;
    [SerializeField] private string filterListPath = "";
    [SerializeField] private string extraFilterWords;
    private List<IWordEventHandler> handlers = new List<IWordEventHandler>();
    private bool initialised;
    [SerializeField] private WordListFilterMode filterMode;
    [SerializeField] private int wordObjectCreationMode;
    [SerializeField] private int maxWordObjects;

    public virtual void OnSessionInitialized()
    {
        FillWordList();
        RunTextTracker();
        initialised = true;
        TrackerManager.Instance().GetStateManager().GetWordResultManager().ConfigureWordObjects(wordObjectCreationMode,
                                                                                               maxWordObjects);
        foreach (IWordEventHandler h in handlers.ToArray())
            h.OnTextReady();
    }

    public virtual void OnFrameUpdated()
    {
        WordResultManager words = TrackerManager.Instance().GetStateManager().GetWordResultManager();
        ReportWordChanges(words.GetDroppedWords(), words.GetFreshResults());
    }

    public virtual string GetWordListPath() { return wordListPath; }
    public virtual void SetWordListPath(string path) { wordListPath = path; }
    public virtual string GetExtraWordPath() { return extraWordPath; }
    public virtual void SetExtraWordPath(string path) { extraWordPath = path; }
    public virtual string GetExtraWords() { return extraWords; }
    public virtual void SetExtraWords(string words) { extraWords = words; }
    public virtual WordListFilterMode GetFilterMode() { return filterMode; }
    public virtual void SetFilterMode(WordListFilterMode mode) { filterMode = mode; }
    public virtual string GetFilterListPath() { return filterListPath; }
    public virtual void SetFilterListPath(string path) { filterListPath = path; }
    public virtual string GetExtraFilterWords() { return extraFilterWords; }
    public virtual void SetExtraFilterWords(string words) { extraFilterWords = words; }
    public virtual int GetWordObjectCreationMode() { return wordObjectCreationMode; }
    public virtual void SetWordObjectCreationMode(int mode) { wordObjectCreationMode = mode; }
    public virtual int GetMaxWordObjects() { return maxWordObjects; }
    public virtual void SetMaxWordObjects(int count) { maxWordObjects = count; }

    public bool IsInitialized() { return initialised; }

    public void AddWordHandler(IWordEventHandler handler)
    {
        handlers.Add(handler);
        if (initialised)
            handler.OnTextReady();
    }

    public bool RemoveWordHandler(IWordEventHandler handler) { return handlers.Remove(handler); }

    private static TextTracker GetTextTracker()
    {
        return (TextTracker)TrackerManager.Instance().GetTracker(TrackerType.Text);
    }

    public void RunTextTracker()
    {
        Debug.WriteMessage("Text recognition: starting the text tracker");
        TextTracker t = GetTextTracker();
        if (t != null)
            t.Start();
    }

    public void HaltTextTracker()
    {
        Debug.WriteMessage("Text recognition: stopping the text tracker");
        TextTracker t = GetTextTracker();
        if (t != null)
            t.Stop();
    }

    // The answers of the list operations are not examined.
    public void FillWordList()
    {
        TextTracker t = GetTextTracker();
        if (t == null)
            return;
        WordList list = t.GetWordList();
        list.LoadWordList(wordListPath);
        if (extraWordPath != "")
            list.AddWordsFromFile(extraWordPath);
        if (extraWords != null)
            foreach (string w in extraWords.Split('\r', '\n'))
                if (w.Length > 0)
                    list.AddWord(w);
        list.SetFilterMode(filterMode);
        if (filterMode == WordListFilterMode.None)
            return;
        if (filterListPath != "")
            list.LoadFilterList(filterListPath);
        // A carriage return before a line feed stays part of the filter word.
        if (extraFilterWords != null)
            foreach (string w in extraFilterWords.Split('\n'))
                if (w.Length > 0)
                    list.AddWordToFilterList(w);
    }

    public void ReportWordChanges(IEnumerable<Word> lost, IEnumerable<WordResult> found)
    {
        foreach (Word w in lost)
            foreach (IWordEventHandler h in handlers.ToArray())
                h.OnWordGone(w);
        foreach (WordResult r in found)
            foreach (IWordEventHandler h in handlers.ToArray())
                h.OnWordFound(r);
    }

    // The engine's events.
    void Awake()
    {
        if (TrackerManager.Instance().GetTracker(TrackerType.Text) == null)
            TrackerManager.Instance().InitTracker(TrackerType.Text);
    }

    void Start()
    {
        TrakSessionBehaviour session = TrakScene.FindSession();
        if (session)
            session.AddSessionHandler(this);
    }

    void OnEnable()
    {
        if (initialised)
            RunTextTracker();
    }

    void OnDisable() { HaltTextTracker(); }

    // The start on resume does not wait for initialisation.
    void OnApplicationPause(bool paused)
    {
        if (paused)
            HaltTextTracker();
        else
            RunTextTracker();
    }

    void OnDestroy()
    {
        TrakSessionBehaviour session = TrakScene.FindSession();
        if (session)
            session.RemoveSessionHandler(this);
    }
}
