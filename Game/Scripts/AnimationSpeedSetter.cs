using System.Collections;
using RarodEngine;

// Plays its object's one clip faster, then removes the object.
public class AnimationSpeedSetter : MonoBehaviour
{
    const float kSpeed = 1.5f;
    const float kLifetime = 3f;

    void Start()
    {
        Animation clips = animation;
        string name = clips.clip.name;
        clips.GetStateByName(name).speed = kSpeed;
        clips.PlayClip(name);
        StartCoroutineFromIterator(new DestroyRoutine(this, kLifetime));
    }

    // Waits its delay, then destroys the component's game object.
    public sealed class DestroyRoutine : IEnumerator
    {
        readonly AnimationSpeedSetter outer;
        readonly float delay;
        int step;
        object current;

        public DestroyRoutine(AnimationSpeedSetter outer, float delay)
        {
            this.outer = outer;
            this.delay = delay;
        }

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
                Object.DestroyNow(outer.GetGameObject());
            return false;
        }

        public void Reset()
        {
            throw new System.NotSupportedException();
        }
    }
}
