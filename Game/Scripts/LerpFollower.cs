using RarodEngine;

// Smooths the pose of an object that is moved in jumps: every frame it moves
// only part of the way from its smoothed pose to where it was put.
public class LerpFollower : MonoBehaviour
{
    public bool slowMode;
    public float fastRate;
    public float slowRate;
    public Quaternion smoothedRotation;
    public Vector3 smoothedPosition;

    public LerpFollower()
    {
        fastRate = 18f;
        slowRate = 5f;
    }

    void Start()
    {
        Transform t = GetTransform();
        smoothedPosition = t.GetPosition();
        smoothedRotation = t.GetLocalRotation();
    }

    void Update()
    {
        Transform t = GetTransform();
        float rate = slowMode ? slowRate : fastRate;
        float step = rate * Time.deltaTime;
        smoothedPosition = Vector3.InterpolateClamped(smoothedPosition, t.GetPosition(), step);
        smoothedRotation = Quaternion.Lerp(smoothedRotation, t.GetLocalRotation(), step);
        t.SetPosition(smoothedPosition);
        t.SetLocalRotation(smoothedRotation);
    }
}
