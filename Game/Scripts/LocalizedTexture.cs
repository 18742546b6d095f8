using RarodEngine;

// Shows one of several pictures on its own GUI texture; a message receiver
// with the picture's index.
public class LocalizedTexture : MonoBehaviour
{
    public Texture[] textures;

    public void ShowTexture(int index)
    {
        ((GUITexture)GetComponent(typeof(GUITexture))).texture = textures[index];
    }
}
