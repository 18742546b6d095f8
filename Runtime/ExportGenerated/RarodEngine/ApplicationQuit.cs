namespace RarodEngine
{
    public sealed partial class Application
    {
        // Asks the player to quit after the current frame.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void Quit();

        // Called from OnApplicationQuit: the player keeps running.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void CancelQuit();
    }
}
