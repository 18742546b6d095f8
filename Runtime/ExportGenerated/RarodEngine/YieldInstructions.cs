namespace RarodEngine
{
    // Yielded from a coroutine: resume in the next fixed step.
    public sealed class WaitForFixedUpdate
    {
    }

    // Yielded from a coroutine: resume at the end of the frame.
    public sealed class WaitForEndOfFrame
    {
    }
}
