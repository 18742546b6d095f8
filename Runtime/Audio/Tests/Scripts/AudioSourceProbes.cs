using RarodEngine;

// Drives a source through the managed AudioSource for the audio tests.
public static class AudioSourceProbes
{
    public static float SetAndGetVolume(AudioSource source, float volume)
    {
        source.volume = volume;
        return source.volume;
    }

    public static bool PlayNow(AudioSource source)
    {
        source.Play();
        return source.isPlaying;
    }

    public static void PlayDelayed(AudioSource source, int samples)
    {
        source.Play((ulong)samples);
    }

    public static bool PauseNow(AudioSource source)
    {
        source.Pause();
        return source.isPlaying;
    }

    public static float SetAndGetTime(AudioSource source, float seconds)
    {
        source.time = seconds;
        return source.time;
    }

    public static void OneShot(AudioSource source, AudioClip clip)
    {
        source.PlayOneShot(clip);
    }

    public static void StopNow(AudioSource source)
    {
        source.Stop();
    }
}
