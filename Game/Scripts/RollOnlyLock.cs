using RarodEngine;

// Keeps only the object's local rotation about its z axis.
public class RollOnlyLock : MonoBehaviour
{
    public Transform ownTransform;

    void Start()
    {
        ownTransform = GetTransform();
    }

    void Update()
    {
        Vector3 angles = ownTransform.GetLocalEulerAngles();
        ownTransform.SetLocalEulerAngles(new Vector3(0f, 0f, angles.z));
    }
}
