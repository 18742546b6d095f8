using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace RarodEngine
{
    // The component that drives a hierarchy from a state machine over clips.
    public sealed class Animator : Behaviour
    {
        // The CRC-32 of the name's UTF-8 bytes as a signed int; 0 for null.
        [WrapperlessIcall]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int StringToHash(string name);
    }

    // A clip's share of a layer: an integer and a float, as stored.
    [StructLayout(LayoutKind.Sequential)]
    public struct AnimationInfo
    {
        int m_ClipInstanceID;
        float m_Weight;

        public int ReadInteger()
        {
            return m_ClipInstanceID;
        }

        public float ReadFloat()
        {
            return m_Weight;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct AnimatorStateInfo
    {
        int m_Name;
        float m_NormalizedTime;
        float m_Length;
        int m_Tag;
        int m_Loop;

        public bool MatchesName(string name)
        {
            return Animator.StringToHash(name) == m_Name;
        }

        public bool MatchesTag(string tag)
        {
            return Animator.StringToHash(tag) == m_Tag;
        }

        public int NameHash { get { return m_Name; } }
        public float NormalizedTime { get { return m_NormalizedTime; } }
        public float Length { get { return m_Length; } }
        public int TagHash { get { return m_Tag; } }

        public bool IsLooping()
        {
            return m_Loop != 0;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct AnimatorTransitionInfo
    {
        int m_Name;
        int m_UserName;
        float m_NormalizedTime;

        public bool MatchesName(string name)
        {
            return Animator.StringToHash(name) == m_Name;
        }

        public bool MatchesUserName(string name)
        {
            return Animator.StringToHash(name) == m_UserName;
        }

        public int NameHash { get { return m_Name; } }
        public int UserNameHash { get { return m_UserName; } }
        public float NormalizedTime { get { return m_NormalizedTime; } }
    }
}
