using System;
using System.Collections;
using System.Runtime.CompilerServices;

namespace RarodEngine
{
    public class MonoBehaviour : Behaviour
    {
        // Script components are made by the engine, never by new.
        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern MonoBehaviour();

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Invoke(string methodName, float time);

        public Coroutine StartCoroutineFromIterator(IEnumerator routine)
        {
            return StartCoroutine_Auto(routine);
        }

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Coroutine StartCoroutine_Auto(IEnumerator routine);

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Coroutine StartCoroutine(string methodName, object value);

        public Coroutine StartCoroutineNamed(string methodName)
        {
            return StartCoroutine(methodName, null);
        }
    }

    public class ScriptableObject : Object
    {
        public ScriptableObject()
        {
            Construct();
        }

        void Construct()
        {
            Internal_CreateScriptableObject(this);
        }

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateScriptableObject(ScriptableObject self);
    }
}
