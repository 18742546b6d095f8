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

// An image effect that logs the instance IDs of its two textures (null for
// the back buffer) and copies the source over.
public class RenderImageProbe : MonoBehaviour
{
    void OnRenderImage(RenderTexture source, RenderTexture destination)
    {
        LifeLog.Add("Final:" + Id(source) + ":" + Id(destination));
    }
    internal static string Id(RenderTexture texture) { return texture == null ? "null" : texture.GetInstanceID().ToString(); }
}

// The same after the opaque objects.
public class OpaqueRenderImageProbe : MonoBehaviour
{
    [ImageEffectOpaque]
    void OnRenderImage(RenderTexture source, RenderTexture destination)
    {
        LifeLog.Add("Opaque:" + RenderImageProbe.Id(source) + ":" + RenderImageProbe.Id(destination));
    }
}
