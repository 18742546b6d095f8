using System.Collections.Generic;
using RarodEngine;

// A developer panel that lists the effect prefabs among the resources and
// plays them: one-shot effects by a button, looped ones by a toggle.
public class EffectBrowser : MonoBehaviour
{
    public const string OneShotFolder = "Effects/Bursts";
    public const string LoopFolderA = "Effects/Loops";
    public const string LoopFolderB = "Effects/Ambient";
    public static readonly string[] CategoryLabels = { "Bursts", "Loops", "Ambient" };
    public const float OneShotLifetime = 10f;

    public Object[] oneShotPrefabs;
    public Object[] loopPrefabsA;
    public Object[] loopPrefabsB;
    public List<Entry> loopEntriesA;
    public List<Entry> loopEntriesB;
    public int category;
    public bool oneShotToggle;
    public bool loopToggleA;
    public bool loopToggleB;
    public Vector2 scrollPosition;
    public int lastCategory;

    public class Entry
    {
        public string name;
        public GameObject instance;
        public ParticleSystem[] systems;
        public bool on;
        public bool wasOn;
    }

    void Start()
    {
        oneShotToggle = false;
        loopToggleA = false;
        loopToggleB = false;
        category = 0;
        lastCategory = 0;
        oneShotPrefabs = Resources.LoadAll(OneShotFolder, typeof(GameObject));
        loopPrefabsA = Resources.LoadAll(LoopFolderA, typeof(GameObject));
        loopPrefabsB = Resources.LoadAll(LoopFolderB, typeof(GameObject));
        loopEntriesA = MakeEntries(loopPrefabsA);
        loopEntriesB = MakeEntries(loopPrefabsB);
    }

    List<Entry> MakeEntries(Object[] prefabs)
    {
        List<Entry> entries = new List<Entry>();
        foreach (Object prefab in prefabs)
        {
            Entry entry = new Entry();
            entry.name = prefab.name;
            entry.instance = Object.InstantiateAt(prefab, Vector3.AllZeros, Quaternion.MakeIdentity()) as GameObject;
            entry.systems = entry.instance.GetComponentsInChildrenTyped<ParticleSystem>();
            entry.instance.SetActiveRecursively(false);
            entry.on = false;
            entry.instance.transform.parent = GetTransform();
            entries.Add(entry);
        }
        return entries;
    }

    void Update()
    {
        if (category != lastCategory)
        {
            SwitchOff(loopEntriesA);
            SwitchOff(loopEntriesB);
        }
        lastCategory = category;
    }

    static void SwitchOff(List<Entry> entries)
    {
        foreach (Entry entry in entries)
        {
            entry.on = false;
            entry.wasOn = false;
            entry.instance.SetActiveRecursively(false);
        }
    }

    public const float ScrollWidth = 250f;
    public const float ScrollHeight = 550f;

    void OnGUI()
    {
        GUILayoutControls.BeginRow(null);
        int pressed = -1;
        for (int i = 0; i < CategoryLabels.Length; i++)
            if (GUILayoutControls.LayoutToggle(CategoryToggle(i), CategoryLabels[i], null) != CategoryToggle(i))
                pressed = i;
        GUILayoutControls.EndRow();
        ChooseCategory(pressed);
        GUILayoutControls.AddSpace(20f);
        scrollPosition = GUILayoutControls.BeginScrollArea(scrollPosition, new GUILayoutSizeOption[] {
            GUILayoutControls.FixedWidth(ScrollWidth), GUILayoutControls.FixedHeight(ScrollHeight) });
        if (category == 1)
        {
            for (int i = 0; i < oneShotPrefabs.Length; i++)
                if (GUILayoutControls.LayoutButtonDefault(oneShotPrefabs[i].name, null))
                    PlayOneShot(i);
        }
        else if (category == 2 || category == 3)
        {
            List<Entry> entries = category == 2 ? loopEntriesA : loopEntriesB;
            for (int i = 0; i < entries.Count; i++)
                ApplyLoopToggle(entries, i, GUILayoutControls.LayoutToggle(entries[i].on, entries[i].name, null));
        }
        GUILayoutControls.EndScrollArea();
    }

    // One pass over the three category toggles, in order, with the one
    // pressed in it (-1 none): a toggle that reads on becomes the only one
    // on, so the choice cannot be switched off and a press moves it.
    public void ChooseCategory(int pressed)
    {
        for (int i = 0; i < CategoryLabels.Length; i++)
        {
            bool value = CategoryToggle(i) != (pressed == i);
            if (!value)
                continue;
            oneShotToggle = i == 0;
            loopToggleA = i == 1;
            loopToggleB = i == 2;
            category = i + 1;
        }
    }

    bool CategoryToggle(int i)
    {
        return i == 0 ? oneShotToggle : i == 1 ? loopToggleA : loopToggleB;
    }

    // A press on a one-shot button: a clone that goes after ten seconds.
    public void PlayOneShot(int index)
    {
        Object clone = Object.InstantiateAt(oneShotPrefabs[index], Vector3.AllZeros, Quaternion.MakeIdentity());
        Object.Destroy(clone, OneShotLifetime);
    }

    // A looped entry's toggle as read in one pass: only one entry of a list
    // stays on; the others go off in the next pass when their toggles read false.
    public void ApplyLoopToggle(List<Entry> entries, int index, bool value)
    {
        Entry entry = entries[index];
        entry.on = value;
        if (entry.on == entry.wasOn)
            return;
        entry.instance.SetActiveRecursively(entry.on);
        if (entry.on)
        {
            foreach (ParticleSystem system in entry.systems)
            {
                system.ClearWithChildren();
                system.PlayWithChildren();
            }
            foreach (Entry other in entries)
                other.on = false;
            entry.on = true;
        }
        entry.wasOn = entry.on;
    }
}
