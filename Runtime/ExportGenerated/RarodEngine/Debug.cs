using System;
using System.IO;
using System.Runtime.CompilerServices;
using System.Text;

namespace RarodEngine
{
    // Script log lines at the three levels: 0 message, 1 warning, 2 error.
    public sealed class Debug
    {
        const string kNullText = "Null";

        public static void WriteMessage(object value) { Internal_Log(0, TextOf(value), null); }
        public static void WriteWarning(object value) { Internal_Log(1, TextOf(value), null); }
        public static void WriteError(object value) { Internal_Log(2, TextOf(value), null); }

        static string TextOf(object value)
        {
            return value != null ? value.ToString() : kNullText;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Log(int level, string message, Object context);
    }

    // The class library's console output, sent to the engine's console.
    public sealed class RarodLogWriter : TextWriter
    {
        public RarodLogWriter()
        {
        }

        public override Encoding Encoding
        {
            get { return Encoding.UTF8; }
        }

        public static void Init()
        {
            Console.SetOut(new RarodLogWriter());
        }

        // Every other write of the text writer ends in one of these two.
        public override void Write(char value)
        {
            WriteStringToRarodLog(value.ToString());
        }

        public override void Write(string value)
        {
            WriteStringToRarodLog(value);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void WriteStringToRarodLog(string text);
    }

    public sealed class ClassLibraryStartup
    {
        public static void Init()
        {
            RarodLogWriter.Init();
        }
    }
}
