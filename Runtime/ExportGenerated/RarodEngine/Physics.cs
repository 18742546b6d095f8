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

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Internal_Raycast(ref Vector3 origin, ref Vector3 direction, out RaycastHit hit,
                                                          float distance, int layerMask);

        // The nearest collider on the ray within the distance among the
        // layers of the mask; a zero direction meets nothing.
        public static bool RaycastByRef(ref Vector3 origin, ref Vector3 direction, out RaycastHit hit, float distance,
                                        int layerMask)
        {
            return INTERNAL_CALL_Internal_Raycast(ref origin, ref direction, out hit, distance, layerMask);
        }

        public static bool RaycastFrom(Vector3 origin, Vector3 direction, out RaycastHit hit, float distance, int layerMask)
        {
            return RaycastByRef(ref origin, ref direction, out hit, distance, layerMask);
        }

        public static bool RaycastAlong(Ray ray, out RaycastHit hit, float distance, int layerMask)
        {
            return RaycastFrom(ray.GetOrigin(), ray.GetDirection(), out hit, distance, layerMask);
        }

        public static void IgnoreLayerPair(int layer1, int layer2)
        {
            IgnoreLayerCollision(layer1, layer2, true);
        }
    }
}
