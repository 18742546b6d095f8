using RarodEngine;

// Smooths the pose of an object that is moved in jumps: whatever moves it
// during a frame reaches it only gradually.
public class LerpFollower : MonoBehaviour
{
    public bool slowMode;
    public float fastRate = 18f;
    public float slowRate = 5f;
    public Quaternion smoothedRotation;
    public Vector3 smoothedPosition;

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
