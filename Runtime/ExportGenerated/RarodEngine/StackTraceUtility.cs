using System;
using System.Diagnostics;
using System.Reflection;
using System.Text;

namespace RarodEngine
{
    // Turns managed stack traces into the engine's form: one frame a line,
    // "Class:Method (Args) (at file:line)", which the engine's log parser reads.
    public static class StackTraceUtility
    {
        static string projectFolder = "";

        static void SetProjectFolder(string folder)
        {
            projectFolder = folder;
        }

        public static string ExtractStackTrace()
        {
            return FormatFrames(new StackTrace(1, true));
        }

        static bool IsSystemFrame(string line)
        {
            return line.StartsWith("RarodEditor.") || line.StartsWith("RarodEngine.") || line.StartsWith("System.") ||
                   line.StartsWith("RarodScript.Lang.") || line.StartsWith("Boo.Lang.") || line.StartsWith("Mono.");
        }

        static void ExtractStringFromExceptionInternal(object exceptionObject, out string message,
                                                       out string stackTrace)
        {
            if (exceptionObject == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with null exception");
            Exception exception = exceptionObject as Exception;
            if (exception == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with an exception that was not of type System.Exception");

            StringBuilder builder = new StringBuilder(exception.StackTrace == null ? 512 : exception.StackTrace.Length * 2);
            message = "";
            string trace = "";
            while (exception != null)
            {
                string own = exception.StackTrace ?? "";
                trace = trace.Length == 0 ? own : own + "\n" + trace;
                string thisMessage = exception.GetType().Name;
                string text = exception.Message ?? "";
                if (text.Trim().Length != 0)
                    thisMessage = thisMessage + ": " + text;
                message = thisMessage;
                if (exception.InnerException != null)
                    trace = "Rethrow as " + thisMessage + "\n" + trace;
                exception = exception.InnerException;
            }
            builder.Append(trace + "\n");
            builder.Append(FormatFrames(new StackTrace(1, true)));
            stackTrace = builder.ToString();
        }

        public static string ExceptionToText(object exceptionObject)
        {
            string message, trace;
            ExtractStringFromExceptionInternal(exceptionObject, out message, out trace);
            return message + "\n" + trace;
        }

        static string PostprocessStacktrace(string oldString, bool stripEngineInternalInformation)
        {
            if (oldString == null)
                return String.Empty;
            string[] lines = oldString.Split('\n');
            StringBuilder builder = new StringBuilder(oldString.Length);
            for (int i = 0; i < lines.Length; i++)
                lines[i] = lines[i].Trim();
            for (int i = 0; i < lines.Length; i++)
            {
                string line = lines[i];
                if (line.Length == 0 || line[0] == '\n')
                    continue;
                if (line.StartsWith("(wrapper mana"))
                    continue;
                if (stripEngineInternalInformation && line.StartsWith("RarodEngine.SetupCoroutine.InvokeMember"))
                    break;
                if (stripEngineInternalInformation && i < lines.Length - 1 && IsSystemFrame(line))
                {
                    if (IsSystemFrame(lines[i + 1]))
                        continue;
                    int location = line.IndexOf(" (at");
                    if (location != -1)
                        line = line.Substring(0, location);
                }
                if (line.IndexOf("(wrapper delegate-invoke)") != -1 || line.IndexOf("(wrapper runtime-invoke)") != -1 ||
                    line.IndexOf("(wrapper managed-to-native)") != -1)
                    continue;
                if (stripEngineInternalInformation && line.StartsWith("[") && line.EndsWith("]"))
                    continue;
                if (line.StartsWith("at "))
                    line = line.Remove(0, 3);
                int bracket = line.IndexOf(" [0");
                int close = bracket == -1 ? -1 : line.IndexOf("]", bracket);
                if (bracket != -1 && close != -1)
                    line = line.Remove(bracket, close - bracket + 1);
                line = line.Replace("in <filename unknown>:0", "");
                if (projectFolder.Length != 0)
                    line = line.Replace(projectFolder, "");
                line = line.Replace('\\', '/');
                int marker = line.LastIndexOf(") in ");
                if (marker != -1)
                {
                    line = line.Remove(marker + 1, 4);
                    line = line.Insert(marker + 1, " (at ");
                    line = line + ")";
                }
                builder.Append(line);
                builder.Append("\n");
            }
            return builder.ToString();
        }

        internal static string FormatFrames(StackTrace stackTrace)
        {
            StringBuilder builder = new StringBuilder(255);
            for (int i = 0; i < stackTrace.FrameCount; i++)
            {
                StackFrame frame = stackTrace.GetFrame(i);
                MethodBase method = frame.GetMethod();
                if (method == null)
                    continue;
                Type declaring = method.DeclaringType;
                if (declaring == null)
                    continue;
                string nameSpace = declaring.Namespace;
                if (!String.IsNullOrEmpty(nameSpace))
                {
                    builder.Append(nameSpace);
                    builder.Append(".");
                }
                builder.Append(declaring.Name);
                builder.Append(":");
                builder.Append(method.Name);
                builder.Append("(");
                ParameterInfo[] parameters = method.GetParameters();
                for (int p = 0; p < parameters.Length; p++)
                {
                    if (p != 0)
                        builder.Append(", ");
                    builder.Append(parameters[p].ParameterType.Name);
                }
                builder.Append(")");
                string file = frame.GetFileName();
                if (file != null && !(declaring.Name == "Debug" && declaring.Namespace == "RarodEngine"))
                {
                    builder.Append(" (at ");
                    if (projectFolder.Length != 0 && file.StartsWith(projectFolder))
                        file = file.Substring(projectFolder.Length);
                    builder.Append(file);
                    builder.Append(":");
                    builder.Append(frame.GetFileLineNumber().ToString());
                    builder.Append(")");
                }
                builder.Append("\n");
            }
            return builder.ToString();
        }
    }

    public static class UnhandledExceptionHandler
    {
        static void RegisterUECatcher()
        {
            AppDomain.CurrentDomain.UnhandledException += HandleUnhandledException;
        }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern void HandleUnhandledException(object sender, UnhandledExceptionEventArgs args);
    }

    [Serializable]
    public class RarodException : SystemException
    {
        const int Result = unchecked((int)0x80004003);
        internal object m_Unused; // kept for the field layout; nothing reads it

        public RarodException() : base("A Rarod Runtime error occurred!")
        {
            HResult = Result;
        }

        public RarodException(string message) : base(message)
        {
            HResult = Result;
        }

        public RarodException(string message, Exception innerException) : base(message, innerException)
        {
            HResult = Result;
        }

        protected RarodException(System.Runtime.Serialization.SerializationInfo info,
                                 System.Runtime.Serialization.StreamingContext context)
            : base(info, context)
        {
        }
    }
}
