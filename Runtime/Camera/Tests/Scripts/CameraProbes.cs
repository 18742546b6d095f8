using RarodEngine;

// Receivers of the cameras' "OnRenderObject" for the native tests.
public class RenderObjectProbe : MonoBehaviour
{
    void OnRenderObject() { LifeLog.Add("Probe:OnRenderObject"); }
}

// Leaves the receivers during its own call.
public class RenderObjectQuitter : MonoBehaviour
{
    void OnRenderObject()
    {
        LifeLog.Add("Quitter:OnRenderObject");
        enabled = false;
    }
}
