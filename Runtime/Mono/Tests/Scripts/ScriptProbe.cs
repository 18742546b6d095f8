using System;
using RarodEngine;

// Script methods the engine tests call.
public class ScriptProbe
{
    public int calls;

    public static void Throw()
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
