using System;
using System.Runtime.CompilerServices;

namespace RarodEngine
{
    public sealed class PlayerPrefsWriteException : Exception
    {
        public PlayerPrefsWriteException(string message) : base(message)
        {
        }
    }

    // Values kept across runs in the application's preferences.
    public sealed class PlayerPrefs
    {
        const string kStoreFailure = "Could not store preference value";

        public static void SetInt(string key, int value)
        {
            if (!TrySetInt(key, value))
                throw new PlayerPrefsWriteException(kStoreFailure);
        }

        public static void SetString(string key, string value)
        {
            if (!TrySetSetString(key, value))
                throw new PlayerPrefsWriteException(kStoreFailure);
        }

        public static int GetIntOrZero(string key)
        {
            return GetInt(key, 0);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool TrySetInt(string key, int value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool TrySetSetString(string key, string value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetInt(string key, int defaultValue);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool HasKey(string key);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DeleteAll();
    }
}
