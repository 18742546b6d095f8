using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace RarodEngine
{
    // A particle effect; the tree calls act on it and on the particle systems
    // of its children, down every branch that keeps having one.
    public class ParticleSystem : Component
    {
        public extern float playbackSpeed { [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public void PlayWithChildren()
        {
            PlayTree(true);
        }

        public void PlayTree(bool withChildren)
        {
            if (!withChildren)
            {
                Internal_Play(this);
                return;
            }
            ParticleSystem[] systems = CollectSystems(this);
            if (systems == null)
                throw new System.NullReferenceException();
            foreach (ParticleSystem system in systems)
                Internal_Play(system);
        }

        public void ClearWithChildren()
        {
            ClearTree(true);
        }

        public void ClearTree(bool withChildren)
        {
            if (!withChildren)
            {
                Internal_Clear(this);
                return;
            }
            ParticleSystem[] systems = CollectSystems(this);
            if (systems == null)
                throw new System.NullReferenceException();
            foreach (ParticleSystem system in systems)
                Internal_Clear(system);
        }

        public static ParticleSystem[] CollectSystems(ParticleSystem root)
        {
            if (root == null)
                return null;
            List<ParticleSystem> list = new List<ParticleSystem>();
            list.Add(root);
            CollectChildSystems(root.GetTransform(), list);
            return list.ToArray();
        }

        // A child without a particle system ends the walk on its branch.
        public static void CollectChildSystems(Transform transform, List<ParticleSystem> list)
        {
            int count = transform.GetChildCount();
            for (int i = 0; i < count; ++i)
            {
                Transform child = transform.GetChild(i);
                ParticleSystem system = child.GetGameObject().GetComponentTyped<ParticleSystem>();
                if (system == null)
                    continue;
                list.Add(system);
                CollectChildSystems(child, list);
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Play(ParticleSystem self);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Clear(ParticleSystem self);
    }
}
