using System;

namespace RarodEngine
{
    // An internal call carrying it is bound without a marshalling wrapper.
    [AttributeUsage(AttributeTargets.Method | AttributeTargets.Property | AttributeTargets.Constructor)]
    internal sealed class WrapperlessIcall : Attribute
    {
    }

    // A non-public field carrying it is serialized.
    [AttributeUsage(AttributeTargets.Field)]
    public sealed class SerializeField : Attribute
    {
    }

    // A class carrying it has its non-public fields serialized.
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class SerializePrivateVariables : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Field)]
    public sealed class HideInInspector : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ImageEffectOpaque : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Class, AllowMultiple = true)]
    public sealed class RequiredComponentsAttribute : Attribute
    {
        public Type m_Type0;
        public Type m_Type1;
        public Type m_Type2;

        public RequiredComponentsAttribute(Type requiredComponent)
        {
            m_Type0 = requiredComponent;
        }
    }

    [AttributeUsage(AttributeTargets.Class)]
    public sealed class EditModeAttribute : Attribute
    {
    }

    // A rule about the type it marks, kept as text; nothing in the engine reads it.
    [AttributeUsage(AttributeTargets.Class | AttributeTargets.Struct)]
    public sealed class TypeRuleAttribute : Attribute
    {
        public enum Rule
        {
            Unspecified = 0
        }

        readonly string m_Rule;

        public TypeRuleAttribute(string rule)
        {
            m_Rule = rule;
        }

        public TypeRuleAttribute(Rule rule)
        {
            m_Rule = rule.ToString();
        }

        public override string ToString()
        {
            return m_Rule;
        }
    }

    internal static class AttributeHelperEngine
    {
        static Type[] GetRequiredComponents(Type klass)
        {
            System.Collections.Generic.List<Type> list = null;
            for (Type k = klass; k != null && k != typeof(MonoBehaviour); k = k.BaseType)
            {
                object[] attributes = k.GetCustomAttributes(typeof(RequiredComponentsAttribute), false);
                foreach (RequiredComponentsAttribute attribute in attributes)
                {
                    if (list == null && attributes.Length == 1 && k.BaseType == typeof(MonoBehaviour))
                        return new Type[] { attribute.m_Type0, attribute.m_Type1, attribute.m_Type2 };
                    if (list == null)
                        list = new System.Collections.Generic.List<Type>();
                    if (attribute.m_Type0 != null)
                        list.Add(attribute.m_Type0);
                    if (attribute.m_Type1 != null)
                        list.Add(attribute.m_Type1);
                    if (attribute.m_Type2 != null)
                        list.Add(attribute.m_Type2);
                }
            }
            return list == null ? null : list.ToArray();
        }

        static bool CheckIsEditorScript(Type klass)
        {
            for (Type k = klass; k != null && k != typeof(MonoBehaviour); k = k.BaseType)
                if (k.GetCustomAttributes(typeof(EditModeAttribute), false).Length > 0)
                    return true;
            return false;
        }
    }

#if !RAROD_NO_SETUP_COROUTINE
    // Calls a script method with a value the engine cannot pass directly.
    internal static class SetupCoroutine
    {
        static object InvokeMember(object behaviour, string name, object argument)
        {
            object[] args = argument == null ? null : new object[] { argument };
            return behaviour.GetType().InvokeMember(name, (System.Reflection.BindingFlags)0x134, null, behaviour, args,
                                                    null, null, null);
        }

        static object InvokeStatic(Type klass, string name, object argument)
        {
            object[] args = argument == null ? null : new object[] { argument };
            return klass.InvokeMember(name, (System.Reflection.BindingFlags)0x138, null, null, args, null, null, null);
        }
    }
#endif
}
