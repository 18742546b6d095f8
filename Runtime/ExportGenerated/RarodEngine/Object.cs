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

        const string kInstantiateNullMessage = "The object you want to instantiate is null.";
        const string kCloneNullMessage = "The object you want to clone is null.";

        public override bool Equals(object other)
        {
            return EqualsObject(other);
        }

        public bool EqualsObject(object other)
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

        public static bool IsAlive(Object o)
        {
            return !CompareBaseObjects(o, null);
        }

        public static bool SameObject(Object a, Object b)
        {
            return CompareBaseObjects(a, b);
        }

        public static bool DifferentObject(Object a, Object b)
        {
            return !CompareBaseObjects(a, b);
        }

        public static implicit operator bool(Object o)
        {
            return IsAlive(o);
        }

        public static bool operator ==(Object a, Object b)
        {
            return SameObject(a, b);
        }

        public static bool operator !=(Object a, Object b)
        {
            return DifferentObject(a, b);
        }

        public static Object InstantiateAt(Object original, Vector3 position, Quaternion rotation)
        {
            CheckNullArgument(original, kInstantiateNullMessage);
            return InstantiateAtInternal(original, position, rotation);
        }

        static Object InstantiateAtInternal(Object original, Vector3 position, Quaternion rotation)
        {
            return INTERNAL_CALL_Internal_InstantiateSingle(original, ref position, ref rotation);
        }

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Object INTERNAL_CALL_Internal_InstantiateSingle(Object data, ref Vector3 pos, ref Quaternion rot);

        public static Object InstantiateCopy(Object original)
        {
            CheckNullArgument(original, kCloneNullMessage);
            return Internal_CloneSingle(original);
        }

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Object Internal_CloneSingle(Object data);

        // A reference test only: a destroyed object passes.
        static void CheckNullArgument(object argument, string message)
        {
            if (argument == null)
                throw new ArgumentException(message);
        }

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Destroy(Object obj, float t);

        public static void DestroyNow(Object obj)
        {
            Destroy(obj, 0.0f);
        }

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyObject(Object obj, float t);

        public static void DestroyObjectNow(Object obj)
        {
            DestroyObject(obj, 0.0f);
        }

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] FindObjectsOfType(Type type);

        public static Object FindFirstObjectOfType(Type type)
        {
            Object[] found = FindObjectsOfType(type);
            return found.Length > 0 ? found[0] : null;
        }

        public extern string name
        {
            [WrapperlessIcall]
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public override extern string ToString();
    }

    public class Behaviour : Component
    {
        public Behaviour()
        {
        }

        public extern bool enabled
        {
            [WrapperlessIcall]
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [WrapperlessIcall]
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }

    public class TextAsset : Object
    {
        public extern string text
        {
            [WrapperlessIcall]
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public string TextForm()
        {
            return text;
        }

        public override string ToString()
        {
            return TextForm();
        }
    }

    public sealed class AssetBundle : Object
    {
        public AssetBundle()
        {
        }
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

        public static bool Same(NativeReference a, NativeReference b)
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

        public static bool Differ(NativeReference a, NativeReference b)
        {
            return !Same(a, b);
        }

        public static bool operator ==(NativeReference a, NativeReference b)
        {
            return Same(a, b);
        }

        public static bool operator !=(NativeReference a, NativeReference b)
        {
            return Differ(a, b);
        }

        public static implicit operator bool(NativeReference r)
        {
            return Differ(r, null);
        }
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

    // Owns a reference to its native operation until the runtime finalizes it.
    [StructLayout(LayoutKind.Sequential)]
    public class AsyncOperation
    {
        internal IntPtr m_Ptr;

        public AsyncOperation()
        {
        }

        ~AsyncOperation()
        {
            Release();
        }

        // An exception on the finalizer's thread would end the process.
        void Release()
        {
            try
            {
                InternalDestroy();
            }
            catch (NullReferenceException)
            {
            }
        }

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InternalDestroy();
    }

    public sealed class AssetBundleCreateRequest : AsyncOperation
    {
        public AssetBundleCreateRequest()
        {
        }

        public extern AssetBundle assetBundle
        {
            [WrapperlessIcall]
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DisableCompatibilityChecks();
    }

    public sealed class AssetBundleRequest : AsyncOperation
    {
        internal AssetBundle m_AssetBundle;
        internal string m_Path;
        internal Type m_Type;

        public AssetBundleRequest()
        {
        }
    }

    public static class Resources
    {
        public static Object LoadByPath(string path)
        {
            return Load(path, typeof(Object));
        }

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object Load(string path, Type systemTypeInstance);

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] LoadAll(string path, Type systemTypeInstance);

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object[] FindObjectsOfTypeAll(Type type);

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void UnloadAsset(Object assetToUnload);

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AsyncOperation UnloadUnusedAssets();
    }

    // A stack of objects, nothing added.
    public class ObjectStack : System.Collections.Stack
    {
        public ObjectStack()
        {
        }
    }
}
