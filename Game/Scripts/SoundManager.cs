using RarodEngine;

// The sound-effect and music switches (stored, 1 on and 0 off), the click
// and shutter effects and the music on the object's own audio source.
public class SoundManager : MonoBehaviour
{
    const string EffectsKey = "SoundEffectsOn";
    public const string MusicKey = "MusicOn";

    public AudioClip clickClip;
    public AudioClip shutterClip;
    bool musicStopped;
    float musicTime;

    static SoundManager instance;
    static bool musicOn = true;
    static bool effectsOn = true;

    public static bool EffectsOn() { return effectsOn; }
    public static bool MusicOn() { return musicOn; }

    void Awake()
    {
        instance = this;
        if (!PlayerPrefs.HasKey(EffectsKey))
            PlayerPrefs.SetInt(EffectsKey, 1);
        if (!PlayerPrefs.HasKey(MusicKey))
            PlayerPrefs.SetInt(MusicKey, 1);
        effectsOn = PlayerPrefs.GetInt(EffectsKey, 1) == 1;
        if (PlayerPrefs.GetInt(MusicKey, 1) == 1)
        {
            musicOn = true;
        }
        else
        {
            StopMusic();
            musicOn = false;
        }
    }

    AudioSource Source() { return audio; }

    public static void ToggleEffects()
    {
        effectsOn = !effectsOn;
        PlayerPrefs.SetInt(EffectsKey, effectsOn ? 1 : 0);
    }

    public void PlayEffect(AudioClip clip)
    {
        if (effectsOn && Source())
            Source().PlayOneShot(clip, 1f);
    }

    public void PlayEffectExclusive(AudioClip clip)
    {
        if (!effectsOn || !Source())
            return;
        Source().Stop();
        Source().PlayOneShot(clip, 1f);
    }

    public void PlayButtonSound() { PlayEffect(clickClip); }

    public static void PlayClick()
    {
        if (instance)
            instance.PlayButtonSound();
    }

    public void PlayShutter() { PlayEffect(shutterClip); }

    public void StartMusic()
    {
        if (musicOn && Source() && !Source().isPlaying)
        {
            musicStopped = false;
            Source().Play();
        }
    }

    public void StopMusic()
    {
        musicStopped = true;
        if (Source())
            Source().Stop();
    }

    public void EnableMusic()
    {
        musicOn = true;
        StartMusic();
        PlayerPrefs.SetInt(MusicKey, 1);
    }

    public void DisableMusic()
    {
        musicOn = false;
        StopMusic();
        PlayerPrefs.SetInt(MusicKey, 0);
    }

    void OnApplicationPause(bool paused)
    {
        if (musicStopped || !Source())
            return;
        if (paused)
        {
            musicTime = Source().time;
            Source().Stop();
        }
        else
        {
            Source().time = musicTime;
            Source().Play();
        }
    }
}
