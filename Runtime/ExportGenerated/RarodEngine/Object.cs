using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace RarodEngine
{
    // The script-side reference of an engine object. The native side reads and
    // writes the two fields; equality goes through the engine, so a reference
    // whose object was destroyed equals null.
    [StructLayout(LayoutKind.Sequential)]
    public partial class Object
    {
        private int m_InstanceID;
        private IntPtr m_CachedPtr;

        public override bool Equals(object other)
        {
            return CompareBaseObjects(this, other as Object);
        }

        public override int GetHashCode()
        {
            return m_InstanceID;
        }

        public int GetInstanceID()
        {
            return m_InstanceID;
        }

        static bool CompareBaseObjects(Object a, Object b)
        {
            return CompareBaseObjectsInternal(a, b);
        }

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool CompareBaseObjectsInternal(Object a, Object b);

        public static implicit operator bool(Object o)
        {
            return !CompareBaseObjects(o, null);
        }

        public static bool operator ==(Object a, Object b)
        {
            return CompareBaseObjects(a, b);
        }

        public static bool operator !=(Object a, Object b)
        {
            return !CompareBaseObjects(a, b);
        }

        static void CheckNullArgument(object argument, string message)
        {
            if (argument == null)
                throw new ArgumentException(message);
        }
    }

    public partial class Component : Object
    {
    }

    public class Behaviour : Component
    {
    }

    public partial class MonoBehaviour : Behaviour
    {
    }

    public class Transform : Component
    {
    }

    public sealed partial class GameObject : Object
    {
    }

    public partial class ScriptableObject : Object
    {
    }

    public class TextAsset : Object
    {
        public string text
        {
            [WrapperlessIcall]
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public override string ToString()
        {
            return text;
        }
    }

    public sealed class AssetBundle : Object
    {
    }

    // Engine data that are not engine objects: equal when they point at the
    // same native record; a reference to nothing converts to false.
    public class NativeReference
    {
        internal IntPtr m_Ptr;

        public override int GetHashCode()
        {
            return unchecked((int)m_Ptr.ToInt64());
        }

        public override bool Equals(object other)
        {
            return Same(other as NativeReference, this);
        }

        static bool Same(NativeReference a, NativeReference b)
        {
            bool aNull = (object)a == null;
            bool bNull = (object)b == null;
            if (aNull && bNull)
                return true;
            if (bNull)
                return a.m_Ptr == IntPtr.Zero;
            if (aNull)
                return b.m_Ptr == IntPtr.Zero;
            return a.m_Ptr == b.m_Ptr;
        }

        public static bool operator ==(NativeReference a, NativeReference b)
        {
            return Same(a, b);
        }

        public static bool operator !=(NativeReference a, NativeReference b)
        {
            return !Same(a, b);
        }

        public static implicit operator bool(NativeReference r)
        {
            return !Same(r, null);
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class Coroutine
    {
        internal IntPtr m_Ptr;
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class WaitForSeconds
    {
        internal float m_Seconds;

        public WaitForSeconds(float seconds)
        {
            m_Seconds = seconds;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public class AsyncOperation
    {
        internal IntPtr m_Ptr;
    }

    public sealed class AssetBundleCreateRequest : AsyncOperation
    {
    }

    public sealed class AssetBundleRequest : AsyncOperation
    {
        internal AssetBundle m_AssetBundle;
        internal string m_Path;
        internal Type m_Type;
    }
}
