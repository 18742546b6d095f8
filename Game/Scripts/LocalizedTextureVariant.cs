using RarodEngine;

// A second receiver that behaves as LocalizedTexture, for scenes that carry
// two such picture sets.
public class LocalizedTextureVariant : MonoBehaviour
{
    public Texture[] textures;

    public void ShowTexture(int index)
    {
        ((GUITexture)GetComponent(typeof(GUITexture))).texture = textures[index];
    }
}
