using System;
using RarodEngine;

// Static entry points the native tests call: each runs one script-side
// scenario over the graphics classes and answers what it saw.
public static class GraphicsProbe
{
    // Textures.
    public static string MakeTexture(int width, int height)
    {
        try
        {
            new Texture2D(width, height);
            return "made";
        }
        catch (RarodException e)
        {
            return e.Message;
        }
    }

    public static Texture2D Texture(int width, int height) { return new Texture2D(width, height); }

    public static Color[] RoundTrip(Texture2D texture, Color[] colors)
    {
        texture.SetPixels(colors);
        texture.Apply();
        return texture.GetPixels();
    }

    public static int MipPixelCount(Texture2D texture, int mip) { return texture.GetPixels(mip).Length; }
    public static int Pixels32Count(Texture2D texture, int mip) { return texture.GetPixels32(mip).Length; }

    public static int BlockCount(Texture2D texture, int x, int y, int w, int h)
    {
        return texture.GetPixels(x, y, w, h, 0).Length;
    }

    public static string WriteUnreadable(Texture2D texture)
    {
        try
        {
            texture.SetPixels(new Color[texture.width * texture.height]);
            return "written";
        }
        catch (RarodException e)
        {
            return e.Message;
        }
    }

    public static Color[] ReadScreen(Texture2D texture, Rect source)
    {
        texture.ReadPixels(source, 0, 0, false);
        return texture.GetPixels();
    }

    public static bool Load(Texture2D texture, byte[] bytes) { return texture.LoadImage(bytes); }
    public static int NativeId(Texture texture) { return texture.GetNativeTextureID(); }
    public static int Width(Texture texture) { return texture.width; }
    public static int Height(Texture texture) { return texture.height; }

    // Render textures and GL.
    public static RenderTexture Temporary(int width, int height, int depth)
    {
        return RenderTexture.GetTemporary(width, height, depth, RenderTextureFormat.Default, RenderTextureReadWrite.Default, 1);
    }

    public static RenderTexture TemporaryOfSize(int width, int height) { return RenderTexture.GetTemporary(width, height); }
    public static void Release(RenderTexture texture) { RenderTexture.ReleaseTemporary(texture); }
    public static void Activate(RenderTexture texture) { RenderTexture.active = texture; }
    public static void Clear(bool depth, bool color, Color background) { GL.Clear(depth, color, background); }
    public static void Invalidate() { GL.InvalidateState(); }

    // Materials.
    public static Material MaterialOf(string shaderName, Color color)
    {
        Shader shader = Shader.Find(shaderName);
        if (shader == null)
            return null;
        Material material = new Material(shader);
        material.color = color;
        return material;
    }

    public static Color MainColor(Material material) { return material.color; }
    public static bool Pass(Material material, int pass) { return material.SetPass(pass); }
    public static void SetMaterial(Renderer renderer, Material material) { renderer.material = material; }
    public static void SetEnabled(Renderer renderer, bool enabled) { renderer.enabled = enabled; }

    // Meshes.
    public static Mesh Quad()
    {
        Mesh mesh = new Mesh();
        mesh.vertices = new Vector3[] { new Vector3(0, 0, 0), new Vector3(1, 0, 0), new Vector3(0, 1, 0), new Vector3(1, 1, 0) };
        mesh.uv = new Vector2[] { new Vector2(0, 0), new Vector2(1, 0), new Vector2(0, 1), new Vector2(1, 1) };
        mesh.triangles = new int[] { 0, 2, 1, 2, 3, 1 };
        return mesh;
    }

    public static Vector3[] Vertices(Mesh mesh) { return mesh.vertices; }
    public static Vector3[] Normals(Mesh mesh) { return mesh.normals; }
    public static Vector2[] Uv(Mesh mesh) { return mesh.uv; }
    public static Vector2[] Uv1(Mesh mesh) { return mesh.uv1; }
    public static int[] Triangles(Mesh mesh) { return mesh.triangles; }
    public static void SetNormals(Mesh mesh, Vector3[] normals) { mesh.normals = normals; }
    public static void SetUv1(Mesh mesh, Vector2[] uv) { mesh.uv1 = uv; }
    public static void SetColors32(Mesh mesh, Color32[] colors) { mesh.colors32 = colors; }
    public static Color32[] Colors32(Mesh mesh) { return mesh.colors32; }
    public static void SetTriangles(Mesh mesh, int[] triangles) { mesh.triangles = triangles; }
    public static int SubMeshCount(Mesh mesh) { return mesh.subMeshCount; }
    public static void SetSubMeshCount(Mesh mesh, int count) { mesh.subMeshCount = count; }
    public static int Topology(Mesh mesh, int submesh) { return (int)mesh.GetTopology(submesh); }

    public static int[] Strip(Mesh mesh, int[] strip)
    {
        mesh.SetTriangleStrip(strip, 0);
        return mesh.GetTriangles(0);
    }

    public static BoneWeight[] BoneWeights(Mesh mesh, BoneWeight[] weights)
    {
        mesh.boneWeights = weights;
        return mesh.boneWeights;
    }

    // Skinned meshes: the quad's bottom row follows the first bone, its top row
    // the second; both bind poses are the identity.
    public static Mesh SkinnedQuad()
    {
        Mesh mesh = Quad();
        BoneWeight[] weights = new BoneWeight[4];
        for (int i = 0; i < 4; ++i)
        {
            weights[i].boneIndex0 = i < 2 ? 0 : 1;
            weights[i].weight0 = 1;
        }
        mesh.boneWeights = weights;
        mesh.bindposes = new Matrix4x4[] { Matrix4x4.MakeIdentity(), Matrix4x4.MakeIdentity() };
        return mesh;
    }

    public static void Skin(SkinnedMeshRenderer skin, Mesh mesh, Transform[] bones, Transform root, int quality)
    {
        skin.sharedMesh = mesh;
        skin.bones = bones;
        skin.rootBone = root;
        skin.quality = quality;
    }

    public static Transform[] Bones(SkinnedMeshRenderer skin) { return skin.bones; }
    public static Transform RootBone(SkinnedMeshRenderer skin) { return skin.rootBone; }
    public static int Quality(SkinnedMeshRenderer skin) { return skin.quality; }
    public static Mesh SkinMesh(SkinnedMeshRenderer skin) { return skin.sharedMesh; }

    public static bool Offscreen(SkinnedMeshRenderer skin, bool value)
    {
        skin.updateWhenOffscreen = value;
        return skin.updateWhenOffscreen;
    }

    public static bool SkinNormals(SkinnedMeshRenderer skin)
    {
        skin.skinNormals = false;
        return skin.skinNormals;
    }

    public static Bounds LocalBounds(SkinnedMeshRenderer skin, Bounds value)
    {
        skin.localBounds = value;
        return skin.localBounds;
    }

    public static Vector3[] Baked(SkinnedMeshRenderer skin)
    {
        Mesh baked = new Mesh();
        skin.BakeMesh(baked);
        return baked.vertices;
    }

    public static void BakeInto(SkinnedMeshRenderer skin, Mesh mesh) { skin.BakeMesh(mesh); }

    // Fonts.
    public static Font NewFont(string name) { return name != null ? new Font(name) : new Font(); }

    public static Material FontMaterial(Font font, Material material)
    {
        font.material = material;
        return font.material;
    }

    public static string[] FontNames(Font font, string[] names)
    {
        if (names != null)
            font.fontNames = names;
        return font.fontNames;
    }

    public static CharacterInfo[] Characters(Font font, CharacterInfo[] infos)
    {
        if (infos != null)
            font.characterInfo = infos;
        return font.characterInfo;
    }

    public static CharacterInfo[] OneCharacter(int index, float width)
    {
        CharacterInfo info = new CharacterInfo();
        info.index = index;
        info.uv = new Rect(0.25f, 0.5f, 0.125f, -0.25f);
        info.vert = new Rect(1, -2, 6, -8);
        info.width = width;
        info.flipped = true;
        return new CharacterInfo[] { info };
    }

    public static bool HasCharacter(Font font, char c) { return font.HasCharacter(c); }

    // The character's record, or null when it is not in the texture.
    public static object CharacterOf(Font font, char c, int size)
    {
        CharacterInfo info;
        bool found = size == 0 ? font.GetCharacterInfoDefault(c, out info) : font.GetCharacterInfoSized(c, out info, size);
        return found ? (object)info : null;
    }

    static int s_Rebuilds;
    static void CountRebuild() { ++s_Rebuilds; }
    static void NeverCalled() { s_Rebuilds += 1000; }

    public static void WatchRebuilds(Font font)
    {
        s_Rebuilds = 0;
        font.AddRebuildCallback(CountRebuild);
        font.AddRebuildCallback(NeverCalled);
        font.RemoveRebuildCallback(NeverCalled);
    }

    public static int Rebuilds() { return s_Rebuilds; }
    public static void Request(Font font, string text) { font.RequestCharacters(text); }
    public static void RequestSized(Font font, string text, int size) { font.RequestCharactersSized(text, size); }

    // The two filters' meshes in one, each placed by its object's transform.
    public static Mesh Combine(MeshFilter a, MeshFilter b)
    {
        CombineInstance[] combine = new CombineInstance[2];
        combine[0].mesh = a.sharedMesh;
        combine[0].transform = a.GetTransform().GetLocalToWorldMatrix();
        combine[1].mesh = b.sharedMesh;
        combine[1].transform = b.GetTransform().GetLocalToWorldMatrix();
        Mesh mesh = new Mesh();
        mesh.CombineMeshes(combine);
        return mesh;
    }

    public static void SetFilterMesh(MeshFilter filter, Mesh mesh) { filter.mesh = mesh; }
    public static Mesh FilterMesh(MeshFilter filter) { return filter.sharedMesh; }

    // Gradients.
    public static Color Evaluate(Gradient gradient, float time) { return gradient.Evaluate(time); }

    public static Gradient BlackToWhite()
    {
        Gradient gradient = new Gradient();
        gradient.SetKeys(new GradientColorKey[] { new GradientColorKey(Color.PureBlack, 0), new GradientColorKey(Color.PureWhite, 1) },
                         new GradientAlphaKey[] { new GradientAlphaKey(1, 0), new GradientAlphaKey(1, 1) });
        return gradient;
    }

    public static void SetColorKeys(Gradient gradient, int count, Color color)
    {
        GradientColorKey[] keys = new GradientColorKey[count];
        for (int i = 0; i < count; ++i)
            keys[i] = new GradientColorKey(color, count > 1 ? i / (float)(count - 1) : 0.5f);
        gradient.colorKeys = keys;
    }

    public static void SetKeysWithoutAlpha(Gradient gradient, Color color)
    {
        gradient.SetKeys(new GradientColorKey[] { new GradientColorKey(color, 0) }, null);
    }

    public static GradientColorKey[] ColorKeys(Gradient gradient) { return gradient.colorKeys; }

    // Screen.
    public static int ScreenWidth() { return Screen.width; }
    public static int ScreenHeight() { return Screen.height; }
    public static bool PortraitUpsideDown() { return Screen.autorotateToPortraitUpsideDown; }

    public static void SetAutorotation(bool portrait, bool upsideDown, bool left, bool right)
    {
        Screen.autorotateToPortrait = portrait;
        Screen.autorotateToPortraitUpsideDown = upsideDown;
        Screen.autorotateToLandscapeLeft = left;
        Screen.autorotateToLandscapeRight = right;
    }

    public static void SetSleepTimeout(int timeout) { Screen.sleepTimeout = timeout; }

    // Bone weights.
    public static BoneWeight Weight(float w0, float w1, float w2, float w3, int i0, int i1, int i2, int i3)
    {
        BoneWeight b = new BoneWeight();
        b.weight0 = w0; b.weight1 = w1; b.weight2 = w2; b.weight3 = w3;
        b.boneIndex0 = i0; b.boneIndex1 = i1; b.boneIndex2 = i2; b.boneIndex3 = i3;
        return b;
    }

    public static int Hash(BoneWeight b) { return b.GetHashCode(); }
    public static bool Same(BoneWeight a, object b) { return a.Equals(b); }

    // Cameras.
    public static Camera[] All() { return Camera.allCameras; }
    public static Camera Main() { return Camera.main; }
    public static void Target(Camera camera, RenderTexture texture) { camera.targetTexture = texture; }
    public static Ray PointRay(Camera camera, Vector3 position) { return camera.ScreenPointToRay(position); }

    public static void Setup(Camera camera, float near, float far, Color background)
    {
        camera.nearClipPlane = near;
        camera.farClipPlane = far;
        camera.backgroundColor = background;
        camera.clearFlags = CameraClearFlags.SolidColor;
    }

    public static float Far(Camera camera) { return camera.farClipPlane; }
    public static Color Background(Camera camera) { return camera.backgroundColor; }
    public static Rect PixelRect(Camera camera) { return camera.pixelRect; }
    public static void Render(Camera camera) { camera.Render(); }

    // GUI textures, layers and the scripts' texture drawing.
    public static void DrawNullTexture() { Graphics.DrawTexture(new Rect(0, 0, 10, 10), null); }
    public static Color GUITextureColor(GUITexture texture) { return texture.GetColor(); }
    public static Texture SwapGUITexture(GUITexture element, Texture next)
    {
        Texture old = element.texture;
        element.texture = next;
        return old;
    }
    public static GUIElement HitTest(GUILayer layer, Vector3 point) { return layer.HitTest(point); }
}
