using System.Runtime.CompilerServices;

namespace RarodEngine
{
    // The legacy particle emitter: scripts switch its emission and read the
    // longest particle life.
    public class ParticleEmitter : Component
    {
        public ParticleEmitter()
        {
        }

        public extern bool emit { [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // Seconds.
        public extern float maxEnergy { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    // The ribbon behind a moving object; the setters store their value as given.
    public sealed class TrailRenderer : Renderer
    {
        public TrailRenderer()
        {
        }

        public extern float time { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float startWidth { [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float endWidth { [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
