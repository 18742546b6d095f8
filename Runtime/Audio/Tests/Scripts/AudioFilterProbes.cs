using System;
using System.Threading;
using RarodEngine;

// Scripted audio filters for the audio tests; each records what it was handed.
public static class FilterLog
{
    public static int calls;
    public static int length;
    public static int channels;
    public static int mainThread;
    public static int lastThread;

    public static void Reset()
    {
        calls = 0;
        length = 0;
        channels = 0;
        lastThread = 0;
        mainThread = Thread.CurrentThread.ManagedThreadId;
    }

    public static void Record(float[] data, int count)
    {
        Interlocked.Increment(ref calls);
        length = data.Length;
        channels = count;
        lastThread = Thread.CurrentThread.ManagedThreadId;
    }

    public static int Calls() { return calls; }
    public static int Length() { return length; }
    public static int Channels() { return channels; }
    public static bool OnMainThread() { return lastThread == mainThread; }
}

public class HalvingFilter : MonoBehaviour
{
    void OnAudioFilterRead(float[] data, int channels)
    {
        FilterLog.Record(data, channels);
        for (int i = 0; i < data.Length; ++i)
            data[i] *= 0.5f;
    }
}

// A filter gone wrong: every value it gives is not a number.
public class NaNFilter : MonoBehaviour
{
    void OnAudioFilterRead(float[] data, int channels)
    {
        FilterLog.Record(data, channels);
        for (int i = 0; i < data.Length; ++i)
            data[i] = float.NaN;
    }
}

// Mixes a block from its Awake and notes how often the filter was heard by then.
public class AwakeMixingFilter : MonoBehaviour
{
    static int heardDuringAwake = -1;

    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
    static extern void MixOneBlock();

    public static int HeardDuringAwake() { return heardDuringAwake; }

    void Awake()
    {
        MixOneBlock();
        heardDuringAwake = FilterLog.calls;
    }

    void OnAudioFilterRead(float[] data, int channels)
    {
        FilterLog.Record(data, channels);
    }
}

public class ThrowingFilter : MonoBehaviour
{
    void OnAudioFilterRead(float[] data, int channels)
    {
        FilterLog.Record(data, channels);
        for (int i = 0; i < data.Length; ++i)
            data[i] = 0.0f;
        throw new InvalidOperationException("filter failed");
    }
}

// A filter that makes its own sound: a constant on the left, its negative on the right.
public class ToneFilter : MonoBehaviour
{
    void OnAudioFilterRead(float[] data, int channels)
    {
        FilterLog.Record(data, channels);
        for (int i = 0; i < data.Length; ++i)
            data[i] = i % channels == 0 ? 0.25f : -0.25f;
    }
}
