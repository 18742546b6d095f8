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

// The three render messages a camera's own game object receives.
public class CameraMessageProbe : MonoBehaviour
{
    void OnPreRender() { LifeLog.Add("Camera:OnPreRender"); }
    void OnPostRender() { LifeLog.Add("Camera:OnPostRender"); }
    void OnRenderObject() { LifeLog.Add("Camera:OnRenderObject"); }
}
