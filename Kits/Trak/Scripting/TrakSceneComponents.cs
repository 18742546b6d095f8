using System;
using RarodEngine;

// Loads the stored data sets of its load list at start-up and activates
// those also in its activate list.
public class DataSetLoaderBehaviour : MonoBehaviour
{
    public string[] dataSetsToActivate = new string[0];
    public string[] dataSetsToLoad = new string[0];

    void Start() { LoadListedDataSets(); }

    public void LoadListedDataSets()
    {
        TrackerManager trackers = TrackerManager.Instance();
        if (trackers.GetTracker(TrackerType.Image) == null)
            trackers.InitTracker(TrackerType.Image);
        ImageTracker tracker = (ImageTracker)trackers.GetTracker(TrackerType.Image);
        if (tracker == null)
            return;
        foreach (string name in dataSetsToLoad ?? new string[0])
        {
            if (!DataSet.Exists(name))
            {
                Debug.WriteError("The data set \"" + name + "\" does not exist");
                continue;
            }
            DataSet dataSet = tracker.CreateDataSet();
            if (dataSet == null || !dataSet.Load(name))
            {
                Debug.WriteError("The data set \"" + name + "\" could not be loaded");
                continue;
            }
            if (Array.IndexOf(dataSetsToActivate ?? new string[0], name) >= 0)
                tracker.ActivateDataSet(dataSet);
        }
    }
}

// The error screens' full-screen window: the text over a button that quits.
public static class ErrorScreenWindow
{
    public const string QuitCaption = "Quit";

    public static void Draw(string title, string text)
    {
        GUI.OpenWindow(0, new Rect(0, 0, Screen.width, Screen.height), delegate(int id) { Fill(text); }, title);
    }

    static void Fill(string text)
    {
        int width = Screen.width, height = Screen.height;
        GUI.DrawLabelDefault(new Rect(10, 25, width - 20, height - 95), text);
        if (GUI.DrawButtonDefault(new Rect(width / 2 - 75, height - 60, 150, 50), QuitCaption))
            Application.Quit();
    }
}

// Shows a full-screen message when the kit failed to initialise.
public class InitErrorScreen : MonoBehaviour
{
    public const string Title = "The camera could not start";
    public const string NoCameraText = "This device has no camera that the game can use. " +
                                       "Connect a camera or name a camera source, and start the game again.";
    public const string ServiceMissingText = "The game's tracker could not be loaded. " +
                                             "Install the game again, then start it once more.";

    private string errorText = "";
    private bool errorShown;

    public string GetErrorText() { return errorText; }
    public bool IsErrorShown() { return errorShown; }

    void Start() { CheckInitError(); }
    void OnGUI() { DrawErrorWindow(); }

    // A recorded tracker feed stands in for the camera that did not start,
    // so the game plays on without the window.
    public void CheckInitError()
    {
        int code = TrakHelpers.GetInitErrorCode();
        if (code != 0 && !TrakRecordedFeed.IsPlanned())
        {
            SetErrorText(code);
            SetErrorShown(true);
        }
    }

    public void SetErrorText(int code)
    {
        if (code == -2)
            errorText = NoCameraText;
        else if (code == -1)
            errorText = ServiceMissingText;
    }

    // The screen is meant to sit on the AR camera; without a camera there is
    // no picture to hide, and the window still shows.
    public void SetErrorShown(bool shown)
    {
        errorShown = shown;
        if (!shown)
            return;
        Camera view = GetGameObject().camera;
        if (view)
            view.clearFlags = CameraClearFlags.SolidColor;
    }

    public void DrawErrorWindow()
    {
        if (errorShown)
            ErrorScreenWindow.Draw(Title, errorText);
    }
}

// A full-screen message that scripts raise.
public class FatalErrorScreen : MonoBehaviour
{
    public const string Title = "The game cannot go on";

    private static string sErrorText = "";
    private static bool sShown;

    public static void SetError(string text)
    {
        sErrorText = text;
        sShown = true;
    }

    public static string GetErrorText() { return sErrorText; }
    public static bool IsShown() { return sShown; }

    void OnGUI() { DrawErrorWindow(); }

    public void DrawErrorWindow()
    {
        if (sShown)
            ErrorScreenWindow.Draw(Title, sErrorText);
    }
}

// The camera picture on a quad seen by an orthographic camera, kept fitted
// to the screen.
public class VideoTexturePlane : MonoBehaviour
{
    public Camera viewCamera;
    private TrakRenderer.Vec2I textureSize;
    private TrakRenderer.Vec2I imageSize;
    private int surfaceOrientation;
    private int screenWidth;
    private int screenHeight;
    private bool mirrored;

    void Start()
    {
        if (!viewCamera)
            viewCamera = Camera.main;
    }

    void Update() { UpdatePlane(); }

    public void UpdatePlane()
    {
        TrakRenderer renderer = TrakRenderer.Instance();
        if (!renderer.IsVideoBackgroundInfoAvailable())
            return;
        TrakRenderer.VideoTextureInfo info = renderer.GetVideoTextureInfo();
        bool same = info.imageSize.x == imageSize.x && info.imageSize.y == imageSize.y &&
                    info.textureSize.x == textureSize.x && info.textureSize.y == textureSize.y;
        if (same)
        {
            if (TrakRuntimeHelpers.GetCachedSurfaceOrientation() != surfaceOrientation || Screen.width != screenWidth ||
                Screen.height != screenHeight)
                FitPlane();
            return;
        }
        textureSize = info.textureSize;
        imageSize = info.imageSize;
        Debug.WriteMessage("The video texture is " + textureSize.x + " x " + textureSize.y + " with a picture of " +
                           imageSize.x + " x " + imageSize.y);
        MeshFilter filter = (MeshFilter)GetComponent(typeof(MeshFilter));
        if (!filter)
            filter = (MeshFilter)GetGameObject().AddComponent("MeshFilter");
        filter.mesh = CreateVideoMesh();
        FitPlane();
    }

    public void SetSizes(int textureWidth, int textureHeight, int imageWidth, int imageHeight)
    {
        textureSize = new TrakRenderer.Vec2I(textureWidth, textureHeight);
        imageSize = new TrakRenderer.Vec2I(imageWidth, imageHeight);
    }

    public Mesh CreateVideoMesh()
    {
        Vector3[] positions = new Vector3[4];
        Vector2[] uvs = new Vector2[4];
        float u = (float)imageSize.x / textureSize.x, v = (float)imageSize.y / textureSize.y;
        for (int row = 0; row < 2; ++row)
        {
            for (int column = 0; column < 2; ++column)
            {
                int i = row * 2 + column;
                positions[i] = new Vector3((column - 0.5f) * 2f, 0f, ((1 - row) - 0.5f) * 2f);
                float s = column * u;
                uvs[i] = new Vector2(mirrored ? 1f - s : s, row * v);
            }
        }
        Mesh mesh = new Mesh();
        mesh.vertices = positions;
        mesh.uv = uvs;
        mesh.triangles = new int[] { 0, 3, 2, 3, 0, 1 };
        mesh.RecalculateNormals();
        return mesh;
    }

    public void FitPlane()
    {
        surfaceOrientation = TrakRuntimeHelpers.GetCachedSurfaceOrientation();
        screenWidth = Screen.width;
        screenHeight = Screen.height;
        Quaternion r = Quaternion.AngleAxis(270f, new Vector3(1f, 0f, 0f));
        Vector3 up = new Vector3(0f, 1f, 0f);
        switch (surfaceOrientation)
        {
        case 1: r = r * Quaternion.AngleAxis(90f, up); break;
        case 4: r = r * Quaternion.AngleAxis(180f, up); break;
        case 2: r = r * Quaternion.AngleAxis(270f, up); break;
        }
        Transform t = GetTransform();
        t.SetLocalRotation(r);
        t.SetLocalScale(new Vector3(1f, 1f, (float)imageSize.y / imageSize.x));
        if (!viewCamera)
            return;
        viewCamera.orthographic = true;
        viewCamera.orthographicSize = OrthographicSize(screenWidth, screenHeight, imageSize.x, imageSize.y,
                                                       TrakRuntimeHelpers.IsPortrait());
    }

    public static float OrthographicSize(int screenWidth, int screenHeight, int imageWidth, int imageHeight, bool portrait)
    {
        float s = (float)screenWidth / screenHeight;
        float a = portrait ? (float)imageHeight / imageWidth : (float)imageWidth / imageHeight;
        if (a <= s)
            return portrait ? ((float)imageHeight / imageWidth) * ((float)screenHeight / screenWidth)
                            : (float)screenHeight / screenWidth;
        return portrait ? 1f : (float)imageHeight / imageWidth;
    }

    public void SetCameraActive(bool active)
    {
        if (!viewCamera)
            return;
        GameObject go = viewCamera.GetGameObject();
        if (go.activeSelf != active)
            go.SetActiveRecursively(active);
    }

    public void SetTexture(Texture texture)
    {
        Renderer r = GetGameObject().renderer;
        if (r)
            r.material.mainTexture = texture;
    }

    public void SetMirrored(bool value) { mirrored = value; }
}
