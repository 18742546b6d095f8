using RarodEngine;

// The first scene's script: shows the splash of the device class and loads
// the main scene in the background.
public class StartupLoader : MonoBehaviour
{
    public GameObject tabletStandardSplash;
    public GameObject tabletRetinaSplash;
    public GameObject phoneStandardSplash;
    public GameObject phoneRetina35Splash;
    public GameObject phone4InchSplash;
    public bool prepared;

    // The splash pictures of the 3.5-inch phones, the 4-inch phones and the
    // tablets, for the splash object's children 2, 1 and 0.
    public static readonly string[] PhoneSplashPaths = { "Splash/Phone/Back", "Splash/Phone/Logo", "Splash/Phone/Title" };
    public static readonly string[] Phone4InchSplashPaths = { "Splash/Phone4Inch/Back", "Splash/Phone4Inch/Logo", "Splash/Phone4Inch/Title" };
    public static readonly string[] TabletSplashPaths = { "Splash/Tablet/Back", "Splash/Tablet/Logo", "Splash/Tablet/Title" };

    void Start()
    {
        if (!prepared)
        {
            prepared = true;
            DeviceTable.Detect();
            if (DeviceTable.tabletStandard)
                tabletStandardSplash.SetActiveRecursively(true);
            if (DeviceTable.tabletRetina)
                tabletRetinaSplash.SetActiveRecursively(true);
            if (DeviceTable.phoneStandard)
                phoneStandardSplash.SetActiveRecursively(true);
            if (DeviceTable.phoneRetina35)
                phoneRetina35Splash.SetActiveRecursively(true);
            if (DeviceTable.phone4Inch)
                phone4InchSplash.SetActiveRecursively(true);

            if (DeviceTable.phoneStandard)
                SetPictures(phoneStandardSplash, PhoneSplashPaths);
            if (DeviceTable.phoneRetina35)
                SetPictures(phoneRetina35Splash, PhoneSplashPaths);
            if (DeviceTable.phone4Inch)
                SetPictures(phone4InchSplash, Phone4InchSplashPaths);
            if (DeviceTable.tabletStandard)
                SetPictures(tabletStandardSplash, TabletSplashPaths);
            if (DeviceTable.tabletRetina)
                SetPictures(tabletRetinaSplash, TabletSplashPaths);
        }
        Application.LoadLevelInBackground(1);
    }

    static void SetPictures(GameObject splash, string[] paths)
    {
        Transform t = splash.transform;
        for (int i = 0; i < 3; ++i)
        {
            GUITexture picture = (GUITexture)t.GetChild(2 - i).GetComponent(typeof(GUITexture));
            picture.texture = Resources.LoadByPath(paths[i]) as Texture;
        }
    }
}
