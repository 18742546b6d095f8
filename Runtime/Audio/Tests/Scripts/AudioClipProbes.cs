using System;
using System.Threading;
using RarodEngine;

// Script-made clips for the audio tests: a reader that writes a ramp, one
// that throws, and the checks of the managed AudioClip's own code.
public static class AudioClipProbes
{
    public static int reads;
    public static int positions;
    public static int lastPosition = -1;
    public static int readerThread;
    public static int mainThread = Thread.CurrentThread.ManagedThreadId;
    static int next;

    static void Ramp(float[] data)
    {
        reads++;
        readerThread = Thread.CurrentThread.ManagedThreadId;
        for (int i = 0; i < data.Length; i++)
        {
            data[i] = (next % 100) / 128.0f;
            next++;
        }
    }

    static void SetPosition(int position)
    {
        positions++;
        lastPosition = position;
        next = 0;
    }

    static void Throw(float[] data)
    {
        reads++;
        data[0] = 0.75f;
        throw new InvalidOperationException("the reader failed");
    }

    public static void Reset()
    {
        reads = 0;
        positions = 0;
        lastPosition = -1;
        next = 0;
    }

    public static int CurrentThreadId()
    {
        return Thread.CurrentThread.ManagedThreadId;
    }

    public static AudioClip MakeRamp(int lengthSamples, int channels, bool stream)
    {
        return AudioClip.Create("ramp", lengthSamples, channels, 44100, false, stream, Ramp, SetPosition);
    }

    public static AudioClip MakeThrowing()
    {
        return AudioClip.Create("thrower", 4096, 1, 44100, false, true, Throw);
    }

    public static AudioClip MakeSilent()
    {
        return AudioClip.Create("silent", 64, 1, 44100, false, false);
    }

    // Each form with a null name: the class library's exception, no clip.
    public static string NullNames()
    {
        string result = "";
        try { AudioClip.Create(null, 10, 1, 44100, false, false); } catch (NullReferenceException) { result += "A"; }
        try { AudioClip.Create(null, 10, 1, 44100, false, false, Ramp); } catch (NullReferenceException) { result += "B"; }
        try { AudioClip.CreateWithCallbacks(null, 10, 1, 44100, false, false, Ramp, SetPosition); }
        catch (NullReferenceException) { result += "C"; }
        return result;
    }

    // A callback removed again is not called.
    public static int ReadsAfterRemove()
    {
        Reset();
        AudioClip clip = AudioClip.Create("removed", 64, 1, 44100, false, false);
        AudioClip.PCMReaderCallback callback = Ramp;
        clip.AddReaderCallback(callback);
        clip.RemoveReaderCallback(callback);
        clip.AddSetPositionCallback(SetPosition);
        clip.RemoveSetPositionCallback(SetPosition);
        return reads;
    }

    // A clip of 2^27 channels: refused, so it has none, and its data calls do nothing.
    public static string TooWide()
    {
        AudioClip clip = AudioClip.Create("wide", 64, 1 << 27, 44100, false, false, Ramp);
        float[] data = new float[4] { 1, 1, 1, 1 };
        clip.GetData(data, 0);
        clip.SetData(data, 0);
        return clip.channels + " " + clip.samples + " " + data[0];
    }

    // A clip of no channels: GetData and SetData do nothing.
    public static string NoChannels()
    {
        AudioClip clip = AudioClip.Create("none", 10, 0, 44100, false, false);
        float[] data = new float[4] { 1, 1, 1, 1 };
        clip.GetData(data, 0);
        clip.SetData(data, 0);
        return clip.channels + " " + data[0];
    }

    public static string Describe(AudioClip clip)
    {
        return clip.samples + " " + clip.channels + " " + clip.frequency + " " + clip.isReadyToPlay + " " +
               clip.length.ToString("0.000", System.Globalization.CultureInfo.InvariantCulture);
    }

    public static float[] GetData(AudioClip clip, int count, int offset)
    {
        float[] data = new float[count];
        clip.GetData(data, offset);
        return data;
    }

    public static void SetData(AudioClip clip, float[] data, int offset)
    {
        clip.SetData(data, offset);
    }
}
