using System;
using System.Collections;
using System.Globalization;
using System.Runtime.CompilerServices;
using System.Text;

namespace RarodEngine
{
    // Receives every log message while registered: the message, its stack
    // trace and the engine's log type.
    public delegate void LogCallback(string condition, string stackTrace, int type);

    // Levels, paths, platform facts, frame rate, URLs, calls into a hosting
    // page and the log handler.
    public sealed partial class Application
    {
        const string kArgumentSeparator = ", ";
        const string kNullLiteral = "null";
        const string kQuoteCharacterText = "\"\\\"\"";
        const string kArrayOpening = "new Array(";
        const string kArrayClosing = ")";

        static LogCallback s_LogCallback;

        // The eight level loads: by index or by name, replacing or additive,
        // in the next frame or in the background (those return the operation).
        public static void LoadLevelByIndex(int index) { LoadLevelAsync(null, index, false, true); }
        public static void LoadLevelByName(string name) { LoadLevelAsync(name, -1, false, true); }
        public static AsyncOperation LoadLevelInBackground(int index) { return LoadLevelAsync(null, index, false, false); }
        public static AsyncOperation LoadLevelInBackgroundByName(string name) { return LoadLevelAsync(name, -1, false, false); }
        public static AsyncOperation LoadLevelAdditiveInBackground(int index) { return LoadLevelAsync(null, index, true, false); }
        public static AsyncOperation LoadLevelAdditiveInBackgroundByName(string name) { return LoadLevelAsync(name, -1, true, false); }
        public static void LoadLevelAdditive(int index) { LoadLevelAsync(null, index, true, true); }
        public static void LoadLevelAdditiveByName(string name) { LoadLevelAsync(name, -1, true, true); }

        public static float GetStreamProgressForLevelNamed(string name) { return GetStreamProgressForLevelByName(name); }
        public static bool CanStreamedLevelBeLoadedNamed(string name) { return CanStreamedLevelBeLoadedByName(name); }
        public static void CaptureScreenshotToFile(string fileName) { CaptureScreenshot(fileName, 0); }
        public static bool IsPlayerBuild() { return !isEditor; }
        public static string GetAbsoluteUrlAlias() { return absoluteURL; }

        public static void ExternalCall(string functionName, params object[] args)
        {
            Internal_ExternalCall(BuildScriptCall(functionName, args));
        }

        static string BuildScriptCall(string functionName, object[] args)
        {
            StringBuilder builder = new StringBuilder();
            builder.Append(functionName);
            builder.Append('(');
            ArrayWalk walk = new ArrayWalk();
            if (args != null)
            {
                for (int i = 0; i < args.Length; i++)
                {
                    if (i != 0)
                        builder.Append(kArgumentSeparator);
                    builder.Append(ObjectToScriptText(args[i], walk));
                }
            }
            builder.Append(')');
            builder.Append(';');
            return builder.ToString();
        }

        // The arrays being written, outermost first, and the items written so
        // far: an array that holds itself, arrays nested deeper than
        // kMaxArrayDepth or more than kMaxArrayItems items in all cannot be
        // written as script text.
        const int kMaxArrayDepth = 64;
        const int kMaxArrayItems = 1 << 20;

        sealed class ArrayWalk
        {
            public readonly ArrayList open = new ArrayList();
            public int items;
        }

        static string ObjectToScriptText(object value, ArrayWalk walk)
        {
            if (value == null)
                return kNullLiteral;
            if (value is string)
            {
                // The backslash first, so that no escape is escaped again.
                string text = ((string)value).Replace("\\", "\\\\").Replace("\"", "\\\"").Replace("\n", "\\n");
                return "\"" + text + "\"";
            }
            if (value is int || value is short || value is uint || value is ushort || value is byte)
                return value.ToString();
            if (value is float)
                return ((float)value).ToString(CultureInfo.InvariantCulture);
            if (value is double)
                return ((double)value).ToString(CultureInfo.InvariantCulture);
            if (value is char)
            {
                char c = (char)value;
                return c == '"' ? kQuoteCharacterText : "\"" + c.ToString() + "\"";
            }
            IList list = value as IList;
            if (list != null)
            {
                for (int i = 0; i < walk.open.Count; i++)
                    if (ReferenceEquals(walk.open[i], list))
                        throw new ArgumentException("Application.ExternalCall: an argument is an array that holds itself");
                if (walk.open.Count >= kMaxArrayDepth)
                    throw new ArgumentException("Application.ExternalCall: the arguments hold arrays nested more than " +
                                                kMaxArrayDepth + " deep");
                walk.items += list.Count;
                if (walk.items > kMaxArrayItems)
                    throw new ArgumentException("Application.ExternalCall: the arguments' arrays hold more than " +
                                                kMaxArrayItems + " items");
                walk.open.Add(list);
                StringBuilder builder = new StringBuilder();
                builder.Append(kArrayOpening);
                for (int i = 0; i < list.Count; i++)
                {
                    if (i != 0)
                        builder.Append(kArgumentSeparator);
                    builder.Append(ObjectToScriptText(list[i], walk));
                }
                walk.open.RemoveAt(walk.open.Count - 1);
                builder.Append(kArrayClosing);
                return builder.ToString();
            }
            return ObjectToScriptText(value.ToString(), walk);
        }

        public static void RunScriptText(string script)
        {
            if (script != null && script.Length != 0 && !script.EndsWith(";"))
                script += ";";
            Internal_ExternalCall(script);
        }

        public static void SetLogHandler(LogCallback handler)
        {
            s_LogCallback = handler;
            SetLogCallbackDefined(handler != null, false);
        }

        public static void SetLogHandlerThreaded(LogCallback handler)
        {
            s_LogCallback = handler;
            SetLogCallbackDefined(handler != null, true);
        }

        // The engine's log callback; an exception leaving it is the engine's to drop.
        static void CallLogCallback(string logString, string stackTrace, int type)
        {
            LogCallback handler = s_LogCallback;
            if (handler != null)
                handler(logString, stackTrace, type);
        }

        public static void ReplyToUserAuthorization(int reply) { ReplyToUserAuthorizationRequest(reply, false); }
        public static int GetUserAuthorizationRequestMode() { return GetUserAuthorizationRequestMode_Internal(); }

        // Asks the player to quit after the current frame.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Quit();

        // Called from OnApplicationQuit: the player keeps running.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CancelQuit();

        public static extern int loadedLevel { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string loadedLevelName { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern AsyncOperation LoadLevelAsync(string levelName, int index, bool additive, bool mustCompleteNextFrame);

        public static extern bool isLoadingLevel { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int levelCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetStreamProgressForLevelByName(string levelName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetStreamProgressForLevel(int levelIndex);

        public static extern int streamedBytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CanStreamedLevelBeLoadedByName(string levelName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CanStreamedLevelBeLoaded(int levelIndex);

        public static extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isEditor { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isWebPlayer { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int platform { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CaptureScreenshot(string filename, int superSize);

        public static extern bool runInBackground
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DontDestroyOnLoad(Object target);

        public static extern string dataPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string streamingAssetsPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string persistentDataPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string temporaryCachePath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string srcValue { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string absoluteURL { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_ExternalCall(string script);

        public static extern string rarodVersion { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetBuildRarodVersion();

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetNumericRarodVersion(string version);

        public static extern bool webSecurityEnabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string webSecurityHostUrl { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void OpenURL(string url);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void CommitSuicide(int mode);

        public static extern int targetFrameRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern int systemLanguage { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetLogCallbackDefined(bool defined, bool threaded);

        public static extern int backgroundLoadingPriority
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern int internetReachability { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AsyncOperation RequestUserAuthorization(int mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool HasUserAuthorization(int mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void ReplyToUserAuthorizationRequest(int reply, bool remember);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetUserAuthorizationRequestMode_Internal();
    }
}
