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
    public sealed class DestroyRoutine : DelayedRoutine
    {
        readonly AnimationSpeedSetter outer;

        public DestroyRoutine(AnimationSpeedSetter outer, float delay) : base(delay)
        {
            this.outer = outer;
        }

        protected override void Run()
        {
            Object.DestroyNow(outer.GetGameObject());
        }
    }
}
