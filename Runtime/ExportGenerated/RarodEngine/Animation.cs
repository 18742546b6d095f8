using System;
using System.Collections;
using System.Runtime.CompilerServices;

namespace RarodEngine
{
    // 0 stops the other states of the same layer, 4 every state.
    public enum PlayMode
    {
        StopSameLayer = 0,
        StopAll = 4
    }

    // 0 starts after the states already playing, any other value at once.
    public enum QueueMode
    {
        CompleteOthers = 0,
        PlayNow = 2
    }

    public enum AnimationCullingType
    {
        AlwaysAnimate = 0,
        BasedOnRenderers = 1,
        BasedOnClipBounds = 2,
        BasedOnUserBounds = 3
    }

    // The legacy animation component: clips played by name as states.
    public sealed class Animation : Behaviour, IEnumerable
    {
        public Animation()
        {
        }

        public extern AnimationClip clip
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool playAutomatically
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern WrapMode wrapMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern bool animatePhysics
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool animateOnlyIfVisible
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern AnimationCullingType cullingType
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public Bounds localBounds { get { return ReadLocalBounds(); } set { WriteLocalBounds(value); } }

        public void StopAll() { INTERNAL_CALL_Stop(this); }
        public void StopNamed(string name) { Internal_StopByName(name); }
        public void RewindNamed(string name) { Internal_RewindByName(name); }
        public void RewindAll() { INTERNAL_CALL_Rewind(this); }
        public void SampleStates() { INTERNAL_CALL_Sample(this); }
        public AnimationState GetStateByName(string name) { return GetState(name); }

        public bool PlayDefault() { return PlayDefaultWithMode(PlayMode.StopSameLayer); }
        public bool PlayDefaultWithMode(PlayMode mode) { return PlayDefaultAnimation(mode); }
        public bool PlayDefaultInMode(PlayMode mode) { return PlayDefaultAnimation(mode); }
        public bool PlayClip(string animation) { return Play(animation, PlayMode.StopSameLayer); }
        public bool PlayClipInMode(string animation, PlayMode mode) { return Play(animation, mode); }

        public void CrossFadeOver(string animation, float fadeLength) { CrossFade(animation, fadeLength, PlayMode.StopSameLayer); }
        public void CrossFadeTo(string animation) { CrossFade(animation, 0.3f, PlayMode.StopSameLayer); }
        public void BlendToWeight(string animation, float targetWeight) { Blend(animation, targetWeight, 0.3f); }
        public void BlendIn(string animation) { Blend(animation, 1.0f, 0.3f); }

        public AnimationState CrossFadeQueuedWithQueue(string animation, float fadeLength, QueueMode queue)
        {
            return CrossFadeQueued(animation, fadeLength, queue, PlayMode.StopSameLayer);
        }

        public AnimationState CrossFadeQueuedOver(string animation, float fadeLength)
        {
            return CrossFadeQueued(animation, fadeLength, QueueMode.CompleteOthers, PlayMode.StopSameLayer);
        }

        public AnimationState CrossFadeQueuedDefault(string animation)
        {
            return CrossFadeQueued(animation, 0.3f, QueueMode.CompleteOthers, PlayMode.StopSameLayer);
        }

        public AnimationState PlayQueuedWithQueue(string animation, QueueMode queue)
        {
            return PlayQueued(animation, queue, PlayMode.StopSameLayer);
        }

        public AnimationState PlayQueuedDefault(string animation)
        {
            return PlayQueued(animation, QueueMode.CompleteOthers, PlayMode.StopSameLayer);
        }

        public void AddClipNamed(AnimationClip clip, string newName)
        {
            AddClipRange(clip, newName, -2147483648, 2147483647);
        }

        public void AddClipRange(AnimationClip clip, string newName, int firstFrame, int lastFrame)
        {
            AddClip(clip, newName, firstFrame, lastFrame, false);
        }

        public void RemoveClipNamed(string clipName) { RemoveClip2(clipName); }
        public void SyncLayerNumber(int layer) { INTERNAL_CALL_SyncLayer(this, layer); }
        public AnimationStateEnumerator GetStateEnumerator() { return new AnimationStateEnumerator(this); }
        IEnumerator IEnumerable.GetEnumerator() { return GetStateEnumerator(); }

        public AnimationClip GetClipOfState(string name)
        {
            AnimationState state = GetState(name);
            if (state)
                return state.clip;
            return null;
        }

        public Bounds ReadLocalBounds()
        {
            Bounds value = new Bounds();
            INTERNAL_get_localBounds(out value);
            return value;
        }

        public void WriteLocalBounds(Bounds value)
        {
            INTERNAL_set_localBounds(ref value);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Stop(Animation self);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_StopByName(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Rewind(Animation self);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_RewindByName(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Sample(Animation self);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsPlaying(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool Play(string animation, PlayMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void CrossFade(string animation, float fadeLength, PlayMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Blend(string animation, float targetWeight, float fadeLength);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnimationState CrossFadeQueued(string animation, float fadeLength, QueueMode queue, PlayMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AnimationState PlayQueued(string animation, QueueMode queue, PlayMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void AddClip(AnimationClip clip, string newName, int firstFrame, int lastFrame, bool addLoopFrame);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RemoveClip(AnimationClip clip);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void RemoveClip2(string clipName);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetClipCount();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool PlayDefaultAnimation(PlayMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SyncLayer(Animation self, int layer);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AnimationState GetState(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AnimationState GetStateAtIndex(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetStateCount();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_localBounds(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_localBounds(ref Bounds value);
    }

    // Walks the component's states by index, clones included.
    public sealed class AnimationStateEnumerator : IEnumerator
    {
        Animation m_Outer;
        int m_CurrentIndex = -1;

        internal AnimationStateEnumerator(Animation outer)
        {
            m_Outer = outer;
            m_CurrentIndex = -1;
        }

        public object GetCurrent() { return m_Outer.GetStateAtIndex(m_CurrentIndex); }

        public bool Advance()
        {
            int count = m_Outer.GetStateCount();
            m_CurrentIndex++;
            return m_CurrentIndex < count;
        }

        public void Restart() { m_CurrentIndex = -1; }

        public object Current { get { return GetCurrent(); } }
        public bool MoveNext() { return Advance(); }
        public void Reset() { Restart(); }
    }

    // One clip's playback on an Animation component.
    public sealed class AnimationState : NativeReference
    {
        public extern WrapMode wrapMode { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float speed { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float length { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern AnimationClip clip { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
