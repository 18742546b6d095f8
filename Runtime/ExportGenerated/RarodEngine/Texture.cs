namespace RarodEngine
{
    // The image-effect hook's parameters; the textures themselves come with rendering.
    public class Texture : Object
    {
    }

    public class RenderTexture : Texture
    {
    }
}
