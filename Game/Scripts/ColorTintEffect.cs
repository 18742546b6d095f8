using RarodEngine;

// An image effect: the camera's picture drawn through the material (the
// engine scene's tint multiplies every pixel by its colour).
public class ColorTintEffect : MonoBehaviour
{
    public Material material;

    void OnRenderImage(RenderTexture source, RenderTexture destination)
    {
        Graphics.Blit(source, destination, material);
    }
}
