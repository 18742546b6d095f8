using System;
using RarodEngine;

// Level scripts that drive the game's shared services in a running player
// and log what they see ("<probe>: ..." lines).

// Plays two-and-a-half hundred games' worth of counters once Game Center is
// ready: the pattern game, five misses, thirty ten-hit games (the first fifty
// hits with a combo, each tenth a final hit), 605 points in one game, a
// thousand throws and two hits while the creature walks.
public class GameCenterRunProbe : MonoBehaviour
{
    GameCenterManager manager;
    CreatureController creature;
    bool done;

    void Start()
    {
        manager = (GameCenterManager)GetGameObject().AddComponentOfType(typeof(GameCenterManager));
        creature = (CreatureController)GetGameObject().AddComponentOfType(typeof(CreatureController));
        creature.enabled = false;
        manager.creature = creature;
        Debug.WriteMessage("GameCenterRunProbe: ready at start " + GameCenterManager.IsReady());
    }

    void Update()
    {
        if (done || !GameCenterManager.IsReady())
            return;
        done = true;
        Debug.WriteMessage("GameCenterRunProbe: ready");
        manager.ResetGameCounters();
        manager.RecordHit(false);
        manager.RecordMiss();
        manager.RecordHit(false);
        manager.RecordMiss();
        manager.RecordHit(false);
        manager.ResetGameCounters();
        for (int i = 0; i < 5; ++i)
            manager.RecordMiss();
        int hits = 0;
        for (int game = 0; game < 30; ++game)
        {
            manager.ResetGameCounters();
            for (int i = 0; i < 10; ++i)
            {
                manager.RecordHit(hits++ < 50);
                if (i == 9)
                    manager.RecordFinalFlickHit();
            }
        }
        manager.ResetGameCounters();
        for (int i = 0; i < 11; ++i)
            manager.AddGamePoints(55);
        for (int i = 0; i < 1000; ++i)
            manager.CountThrow();
        manager.ResetGameCounters();
        creature.glideProgress = 0.5f;
        manager.RecordHit(false);
        manager.RecordHit(false);
        creature.glideProgress = 0f;
        manager.ReportBestScore(605);
        Debug.WriteMessage("GameCenterRunProbe: done");
    }
}

// A marker object with the visibility toggle, a bus that reaches this
// probe's object, and the AR session switched on: the recorded feed of the
// input script decides.
public class VisibilityProbe : MonoBehaviour
{
    Renderer shown;

    void Start()
    {
        GameObject marker = new GameObject("Marker");
        ImageTrackableBehaviour trackable = (ImageTrackableBehaviour)marker.AddComponentOfType(typeof(ImageTrackableBehaviour));
        trackable.SetTrackableName("RarodMarker");
        shown = (Renderer)marker.AddComponent("MeshRenderer");
        GameObject bus = new GameObject("Bus");
        MessageBroadcaster broadcaster = (MessageBroadcaster)bus.AddComponentOfType(typeof(MessageBroadcaster));
        broadcaster.listeners = new GameObject[] { GetGameObject() };
        TargetVisibilityToggle toggle = (TargetVisibilityToggle)marker.AddComponentOfType(typeof(TargetVisibilityToggle));
        toggle.broadcaster = broadcaster;
        toggle.targetRenderer = shown;
        TrakSessionBehaviour session = (TrakSessionBehaviour)new GameObject("ARCamera").AddComponentOfType(typeof(TrakSessionBehaviour));
        session.OpenUpdateGate();
    }

    void OnTargetFound() { Debug.WriteMessage("VisibilityProbe: found, shown " + shown.enabled); }
    void OnTargetLost() { Debug.WriteMessage("VisibilityProbe: lost, shown " + shown.enabled); }
}

// A photo at a fixed moment: the popup object hears the album's answer, and
// the busy flag is watched until it clears. The photo goes to the album at
// the first poll that finds its file, so the flag clears 2 s or more after
// the file is first there; the album answers from its own thread, in its
// own time.
public class PhotoProbe : MonoBehaviour
{
    static readonly DateTime moment = new DateTime(2013, 3, 3, 9, 5, 7);
    bool taken, cleared;
    float fileAt = -1f;
    int frames;

    void Start()
    {
        GetGameObject().AddComponentOfType(typeof(PhotoCapture));
        GameObject popup = new GameObject("PopupObject");
        popup.AddComponentOfType(typeof(PopupProbe));
        PhotoCapture.clock = delegate() { return moment; };
    }

    void Update()
    {
        if (!taken && ++frames >= 3)
        {
            taken = true;
            PhotoCapture.TakePhoto();
            Debug.WriteMessage("PhotoProbe: busy " + PhotoCapture.IsBusy());
        }
        if (taken && fileAt < 0f &&
            System.IO.File.Exists(Application.persistentDataPath + "/" + PhotoCapture.PhotoName(moment)))
            fileAt = Time.time;
        if (taken && !cleared && !PhotoCapture.IsBusy())
        {
            cleared = true;
            Debug.WriteMessage("PhotoProbe: busy cleared " + (fileAt >= 0f && Time.time - fileAt >= 1.5f));
        }
    }
}

public class PopupProbe : MonoBehaviour
{
    public static string heard;

    void ShowPopupWithMessageKey(string key)
    {
        heard = key;
        Debug.WriteMessage("PopupProbe: " + key);
    }
}

// The text files' entries as "key=text;" pairs.
public static class LanguageTextProbe
{
    public static string Parse(string text)
    {
        System.Collections.Generic.Dictionary<string, string> texts = new System.Collections.Generic.Dictionary<string, string>();
        LanguageSelector.ParseTexts(text, texts);
        System.Text.StringBuilder s = new System.Text.StringBuilder();
        foreach (System.Collections.Generic.KeyValuePair<string, string> pair in texts)
            s.Append(pair.Key).Append('=').Append(pair.Value).Append(';');
        return s.ToString();
    }
}

// The selector over a font loader with two fonts: a stored index from
// elsewhere falls back to the system language (Russian here); Russian loads
// the Cyrillic set, French after it the Latin one, German after French none.
// (The skin's custom styles take the loaded font; the game's data tests show
// that with the authored skins.)
public class LanguageProbe : MonoBehaviour
{
    FontLoader loader;
    LanguageSelector selector;
    int frames;

    void Awake()
    {
        PlayerPrefs.SetInt("Language", 11);
        loader = (FontLoader)GetGameObject().AddComponentOfType(typeof(FontLoader));
        loader.latinFont = new Font("Latin");
        loader.cyrillicFont = new Font("Cyrillic");
        selector = (LanguageSelector)GetGameObject().AddComponentOfType(typeof(LanguageSelector));
    }

    string Current()
    {
        return loader.currentFont ? loader.currentFont.name : "none";
    }

    void Update()
    {
        if (++frames != 3)
            return;
        Debug.WriteMessage("LanguageProbe: started with " + LanguageSelector.GetLanguage() + " stored " +
                           PlayerPrefs.GetInt("Language", -1) + " font " + Current());
        selector.SetLanguage(4);
        Debug.WriteMessage("LanguageProbe: French font " + Current());
        loader.currentFont = null;
        selector.SetLanguage(5);
        Debug.WriteMessage("LanguageProbe: German font " + Current());
        selector.SetLanguage(1);
        Debug.WriteMessage("LanguageProbe: Russian font " + Current() + " text " + (LanguageSelector.GetText("PHOTO_SAVED") == null));
    }
}

// The sound switches: both keys made with 1, each toggle stored.
public class SoundProbe : MonoBehaviour
{
    void Start()
    {
        SoundManager sound = (SoundManager)GetGameObject().AddComponentOfType(typeof(SoundManager));
        string s = "keys " + PlayerPrefs.GetInt("SoundEffectsOn", -1) + PlayerPrefs.GetInt("MusicOn", -1);
        SoundManager.ToggleEffects();
        s += " effects " + SoundManager.EffectsOn() + PlayerPrefs.GetInt("SoundEffectsOn", -1);
        sound.DisableMusic();
        s += " music " + SoundManager.MusicOn() + PlayerPrefs.GetInt("MusicOn", -1);
        sound.EnableMusic();
        s += " " + SoundManager.MusicOn() + PlayerPrefs.GetInt("MusicOn", -1);
        SoundManager.PlayClick(); // nothing to play it on: nothing happens
        Debug.WriteMessage("SoundProbe: " + s);
    }
}
