using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

// Script methods the engine tests call.
public class ScriptProbe
{
    public int calls;
    public System.Collections.Generic.List<int> items;

    [MethodImpl(MethodImplOptions.NoInlining)] public static void Throw()
    {
        throw new InvalidOperationException("Thrown from a script");
    }

    public static int Add(int a, int b)
    {
        return a + b;
    }

    public static string Describe(RarodEngine.Object o)
    {
        return o == null ? "null" : "alive";
    }

    public static bool IsNull(RarodEngine.Object o)
    {
        return o == null;
    }

    public static string TextOf(RarodEngine.TextAsset asset)
    {
        return asset.text;
    }

    public static string Echo(string text)
    {
        return text;
    }

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void RaiseFromNative();

    public static string MessageRaisedFromNative()
    {
        try
        {
            RaiseFromNative();
        }
        catch (RarodEngine.RarodException e)
        {
            return e.Message;
        }
        return null;
    }

    [MethodImpl(MethodImplOptions.InternalCall)]
    static extern void RaiseWithOwnedLocals(int round);

    public static int RaiseManyTimes(int count)
    {
        int caught = 0;
        for (int i = 0; i < count; ++i)
        {
            try
            {
                RaiseWithOwnedLocals(i);
            }
            catch (RarodEngine.RarodException)
            {
                ++caught;
            }
        }
        return caught;
    }

    [DllImport("__Internal")]
    static extern int RarodTestNativeEntry(int value);

    public static int CallNativeEntry(int value)
    {
        return RarodTestNativeEntry(value);
    }

    public static void ThrowWrapped()
    {
        try
        {
            Throw();
        }
        catch (Exception e)
        {
            throw new ArgumentException("Outer failure", e);
        }
    }

    public bool IsReady()
    {
        calls++;
        return true;
    }

    public ScriptProbe()
    {
        calls = 100;
    }
}
