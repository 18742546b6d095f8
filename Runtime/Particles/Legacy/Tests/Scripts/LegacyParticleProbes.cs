using System.Collections;
using RarodEngine;

// Emits for one particle life, as the game's burst effects do.
public class EmitForOneLife : MonoBehaviour
{
    static string log = "";

    public static string Take()
    {
        string text = log;
        log = "";
        return text;
    }

    void Start()
    {
        StartCoroutineFromIterator(Burst());
    }

    IEnumerator Burst()
    {
        ParticleEmitter emitter = GetComponentTyped<ParticleEmitter>();
        emitter.emit = true;
        float life = emitter.maxEnergy;
        log += "on " + life + ";";
        yield return new WaitForSeconds(life);
        emitter.emit = false;
        log += "off;";
    }
}

// The trail's setters and the emitter's life, called from the tests.
public static class LegacyParticleProbe
{
    public static void ShapeTrail(TrailRenderer trail, float time, float startWidth)
    {
        trail.time = time;
        trail.startWidth = startWidth;
        trail.endWidth = 0.5f;
    }

    public static float MaxEnergy(ParticleEmitter emitter)
    {
        return emitter.maxEnergy;
    }
}
