using System;
using System.Reflection;
using RarodEngine;

// Script-side steps of the application-service tests: log handlers that
// record what the engine hands them, and the engine's private text builders
// reached by reflection.
public static class ApplicationServiceProbe
{
    static readonly object s_Lock = new object();
    static string s_Log = "";

    static void Record(string message, string trace, int type)
    {
        lock (s_Lock)
            s_Log += type + "|" + message + "|" + trace + ";";
    }

    public static string Take()
    {
        lock (s_Lock)
        {
            string text = s_Log;
            s_Log = "";
            return text;
        }
    }

    public static void Handle(int kind)
    {
        switch (kind)
        {
        case 0:
            Application.SetLogHandler(null);
            break;
        case 1:
            Application.SetLogHandler(Record);
            break;
        case 2:
            Application.SetLogHandlerThreaded(Record);
            break;
        default:
            Application.SetLogHandler(delegate(string m, string t, int y) { throw new InvalidOperationException("handler failed"); });
            break;
        }
    }

    public static void Fail()
    {
        throw new InvalidOperationException("probe failure");
    }

    public static void Log(int level, string text)
    {
        object value = text;
        if (level == 0)
            Debug.WriteMessage(value);
        else if (level == 1)
            Debug.WriteWarning(value);
        else
            Debug.WriteError(value);
    }

    static object CallEngine(Type type, string name, params object[] args)
    {
        MethodInfo method = type.GetMethod(name, BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Static);
        return method.Invoke(null, args);
    }

    public static string ScriptCall()
    {
        object[] args = new object[] { new int[] { 1, -2 }, "a\"b\\c\nd", null, 1.5f, 2.25, 'x', '"', (short)3, (byte)7,
                                       (uint)8, (long)5, new object[] { "s", null } };
        return (string)CallEngine(typeof(Application), "BuildScriptCall", "f", args) + " " +
               (string)CallEngine(typeof(Application), "BuildScriptCall", "g", new object[0]);
    }

    // Arguments no script text can hold: each call fails with its message.
    public static string HostileScriptCalls()
    {
        object[] self = new object[] { 1, null };
        self[1] = self;
        object[] deep = new object[] { 0 };
        for (int i = 0; i < 70; i++)
            deep = new object[] { deep };
        object[] wide = new object[] { 0 };
        for (int i = 0; i < 30; i++)
            wide = new object[] { wide, wide };
        string text = "";
        foreach (object[] args in new object[][] { new object[] { self }, self, new object[] { deep }, wide })
        {
            try
            {
                CallEngine(typeof(Application), "BuildScriptCall", "f", args);
                text += "made|";
            }
            catch (TargetInvocationException e)
            {
                text += e.InnerException.GetType().Name + ": " + e.InnerException.Message + "|";
            }
        }
        return text;
    }

    public static string SystemFrames()
    {
        string[] lines = { "RarodEditor.A:B ()", "RarodEngine.A:B ()", "System.A:B ()", "RarodScript.Lang.A:B ()",
                           "Boo.Lang.A:B ()", "Mono.A:B ()", "Microsoft.A:B ()", "Game.A:B ()", "RarodEngineX.A:B ()" };
        string text = "";
        foreach (string line in lines)
            text += (bool)CallEngine(typeof(StackTraceUtility), "IsSystemFrame", line) ? "1" : "0";
        return text;
    }

    public static string Postprocess(string raw, bool strip)
    {
        return (string)CallEngine(typeof(StackTraceUtility), "PostprocessStacktrace", raw, strip);
    }

    public static string Extract(object thrown)
    {
        object[] args = new object[] { thrown, null, null };
        try
        {
            CallEngine(typeof(StackTraceUtility), "ExtractStringFromExceptionInternal", args);
        }
        catch (TargetInvocationException e)
        {
            return e.InnerException.GetType().Name + ": " + e.InnerException.Message;
        }
        return (string)args[1] + "\n" + (string)args[2];
    }

    static string HandleOf(Display display)
    {
        FieldInfo field = typeof(Display).GetField("nativeDisplay", BindingFlags.NonPublic | BindingFlags.Instance);
        return ((IntPtr)field.GetValue(display)).ToString();
    }

    // The main display before and after the engine hands over three screens.
    public static string Displays()
    {
        string before = HandleOf(Display.GetMain());
        CallEngine(typeof(Display), "RecreateDisplays", new object[] { new IntPtr[] { new IntPtr(7), new IntPtr(8), new IntPtr(9) } });
        FieldInfo list = typeof(Display).GetField("displays", BindingFlags.NonPublic | BindingFlags.Static);
        Display[] displays = (Display[])list.GetValue(null);
        string all = "";
        foreach (Display display in displays)
            all += HandleOf(display);
        return before + " " + HandleOf(Display.GetMain()) + " " + all;
    }
}

// The engine's unhandled-exception handler called as the runtime would,
// from a worker thread or from the calling (main) thread.
public static class UnhandledExceptionProbe
{
    static void Handle()
    {
        MethodInfo handler = typeof(UnhandledExceptionHandler).GetMethod("HandleUnhandledException",
                                                                         BindingFlags.NonPublic | BindingFlags.Static);
        handler.Invoke(null, new object[] { null, null });
    }

    public static string OnWorker()
    {
        string result = "not run";
        System.Threading.Thread worker = new System.Threading.Thread(() => {
            Handle();
            result = "returned";
        });
        worker.Start();
        worker.Join();
        return result;
    }

    public static void OnMain() { Handle(); }
}
