using System;
using System.Collections;
using System.Runtime.CompilerServices;

namespace RarodEngine
{
    public enum SendMessageOptions
    {
        RequireReceiver = 0,
        DontRequireReceiver = 1
    }

    public enum PrimitiveType
    {
        Sphere = 0,
        Capsule = 1,
        Cylinder = 2,
        Cube = 3,
        Plane = 4,
        Quad = 5
    }

    public class Component : Object
    {
        public Component()
        {
        }

        public Transform GetTransform()
        {
            return InternalGetTransform();
        }

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Transform InternalGetTransform();

        public GameObject GetGameObject()
        {
            return InternalGetGameObject();
        }

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern GameObject InternalGetGameObject();

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponent(Type type);

        public T GetComponentTyped<T>() where T : Component
        {
            return (T)(object)GetComponent(typeof(T));
        }

        public T[] GetComponentsInChildrenTyped<T>(bool includeInactive) where T : Component
        {
            return GetGameObject().GetComponentsInChildrenTypedInactive<T>(includeInactive);
        }

        public extern Rigidbody rigidbody { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Camera camera { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Animation animation { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Renderer renderer { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern AudioSource audio { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern GUITexture guiTexture { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Collider collider { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    public sealed class GameObject : Object
    {
        public GameObject(string name)
        {
            Construct(name);
        }

        public GameObject()
        {
            ConstructUnnamed();
        }

        public GameObject(string name, params Type[] components)
        {
            ConstructWithComponents(name, components);
        }

        void Construct(string name)
        {
            Internal_CreateGameObject(this, name);
        }

        void ConstructUnnamed()
        {
            Internal_CreateGameObject(this, null);
        }

        void ConstructWithComponents(string name, Type[] components)
        {
            Internal_CreateGameObject(this, name);
            foreach (Type type in components)
                AddComponentOfType(type);
        }

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateGameObject(GameObject self, string name);

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject CreatePrimitive(PrimitiveType type);

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponent(Type type);

        public T GetComponentTyped<T>() where T : Component
        {
            return (T)(object)GetComponent(typeof(T));
        }

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Component GetComponentByName(string type);

        public Component GetComponentNamed(string type)
        {
            return GetComponentByName(type);
        }

        // Depth first; an inactive game object gives none of its own
        // components, but its children are still searched.
        public Component GetComponentInChildren(Type type)
        {
            if (activeInHierarchy)
            {
                Component own = GetComponent(type);
                if (DifferentObject(own, null))
                    return own;
            }
            Transform self = transform;
            if (!IsAlive(self))
                return null;
            IEnumerator children = self.GetEnumerator();
            try
            {
                while (children.MoveNext())
                {
                    Transform child = (Transform)children.Current;
                    Component found = child.GetGameObject().GetComponentInChildren(type);
                    if (DifferentObject(found, null))
                        return found;
                }
            }
            finally
            {
                IDisposable disposable = children as IDisposable;
                if (disposable != null)
                    disposable.Dispose();
            }
            return null;
        }

        public T GetComponentInChildrenTyped<T>() where T : Component
        {
            return (T)(object)GetComponentInChildren(typeof(T));
        }

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Component[] GetComponentsInternal(Type type, bool useSearchTypeAsArrayReturnType, bool recursive,
                                                 bool includeInactive);

        public Component[] GetComponentsOfType(Type type)
        {
            return GetComponentsInternal(type, false, false, true);
        }

        public T[] GetComponentsTyped<T>() where T : Component
        {
            return (T[])(object)GetComponentsInternal(typeof(T), true, false, true);
        }

        public Component[] GetComponentsInChildrenOfType(Type type)
        {
            return GetComponentsInChildrenOfTypeInactive(type, false);
        }

        public Component[] GetComponentsInChildrenOfTypeInactive(Type type, bool includeInactive)
        {
            return GetComponentsInternal(type, false, true, includeInactive);
        }

        public T[] GetComponentsInChildrenTypedInactive<T>(bool includeInactive) where T : Component
        {
            return (T[])(object)GetComponentsInternal(typeof(T), true, true, includeInactive);
        }

        public T[] GetComponentsInChildrenTyped<T>() where T : Component
        {
            return GetComponentsInChildrenTypedInactive<T>(false);
        }

        // The player keeps no static flags.
        public extern bool isStatic
        {
            [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get;
            [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        internal extern bool isStaticBatchable { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern Transform transform { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Rigidbody rigidbody { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Camera camera { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Light light { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Animation animation { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ConstantForce constantForce { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Renderer renderer { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern AudioSource audio { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern GUIText guiText { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern NetworkView networkView { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern GUIElement guiElement { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern GUITexture guiTexture { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Collider collider { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern HingeJoint hingeJoint { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ParticleEmitter particleEmitter { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ParticleSystem particleSystem { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern int layer
        {
            [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get;
            [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool active
        {
            [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get;
            [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetActive(bool value);

        public extern bool activeSelf { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern bool activeInHierarchy { [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetActiveRecursively(bool state);

        public extern string tag
        {
            [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] get;
            [WrapperlessIcall] [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool CompareTag(string tag);

        public static GameObject FindWithTag(string tag)
        {
            return FindGameObjectWithTag(tag);
        }

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject FindGameObjectWithTag(string tag);

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject[] FindGameObjectsWithTag(string tag);

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SendMessage(string methodName, object value, SendMessageOptions options);

        public void SendMessageWithValue(string methodName, object value)
        {
            SendMessage(methodName, value, SendMessageOptions.RequireReceiver);
        }

        public void SendMessageNoValue(string methodName)
        {
            SendMessage(methodName, null, SendMessageOptions.RequireReceiver);
        }

        public void SendMessageWithOptions(string methodName, SendMessageOptions options)
        {
            SendMessage(methodName, null, options);
        }

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SendMessageUpwards(string methodName, object value, SendMessageOptions options);

        public void SendMessageUpwardsWithValue(string methodName, object value)
        {
            SendMessageUpwards(methodName, value, SendMessageOptions.RequireReceiver);
        }

        public void SendMessageUpwardsNoValue(string methodName)
        {
            SendMessageUpwards(methodName, null, SendMessageOptions.RequireReceiver);
        }

        public void SendMessageUpwardsWithOptions(string methodName, SendMessageOptions options)
        {
            SendMessageUpwards(methodName, null, options);
        }

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void BroadcastMessage(string methodName, object parameter, SendMessageOptions options);

        public void BroadcastMessageWithValue(string methodName, object parameter)
        {
            BroadcastMessage(methodName, parameter, SendMessageOptions.RequireReceiver);
        }

        public void BroadcastMessageNoValue(string methodName)
        {
            BroadcastMessage(methodName, null, SendMessageOptions.RequireReceiver);
        }

        public void BroadcastMessageWithOptions(string methodName, SendMessageOptions options)
        {
            BroadcastMessage(methodName, null, options);
        }

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component AddComponent(string className);

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Component Internal_AddComponentWithType(Type componentType);

        public Component AddComponentOfType(Type componentType)
        {
            return Internal_AddComponentWithType(componentType);
        }

        public T AddComponentTyped<T>() where T : Component
        {
            return (T)(object)AddComponentOfType(typeof(T));
        }

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SampleAnimation(AnimationClip animation, float time);

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void PlayAnimation(AnimationClip animation);

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopAnimation();

        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject Find(string name);

        public GameObject GetGameObject()
        {
            return this;
        }
    }
}
