using System.Runtime.CompilerServices;

namespace RarodEngine
{
    // The physics scene's settings that scripts change.
    public sealed class Physics
    {
        // Switches collisions between two layers off (ignore) or on again,
        // both ways; layers outside 0 to 31 are reported and change nothing.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void IgnoreLayerCollision(int layer1, int layer2, bool ignore);

        public static void IgnoreLayerPair(int layer1, int layer2)
        {
            IgnoreLayerCollision(layer1, layer2, true);
        }
    }
}
