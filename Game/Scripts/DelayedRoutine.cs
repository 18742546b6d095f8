using System.Collections;
using RarodEngine;

// A timed sequence of one step: waits its delay (WaitForSeconds), then runs
// the step once. Each sequence is a small class of its owner deriving this.
public abstract class DelayedRoutine : IEnumerator
{
    readonly float delay;
    int step;
    object current;

    protected DelayedRoutine(float delay)
    {
        this.delay = delay;
    }

    protected abstract void Run();

    public object Current { get { return current; } }

    public bool MoveNext()
    {
        step += 1;
        current = null;
        if (step == 1)
        {
            current = new WaitForSeconds(delay);
            return true;
        }
        if (step == 2)
            Run();
        return false;
    }

    public void Reset()
    {
        throw new System.NotSupportedException();
    }
}
