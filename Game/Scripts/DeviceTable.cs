using RarodEngine;

// Sorts the device into one of five classes (non-retina 3.5-inch phones,
// retina 3.5-inch phones, 4-inch phones, non-retina tablets, retina tablets)
// plus a few single-model flags. Flags are only ever set, never cleared, and
// keep their values across scene loads.
public class DeviceTable : MonoBehaviour
{
    public static bool isTablet;
    public static bool isPhone;
    public static bool tabletStandard;
    public static bool tabletRetina;
    public static bool isIPad4;
    public static bool phoneStandard;
    public static bool phoneRetina35;
    public static bool phone4Inch;
    public static bool oldRetinaPhone;
    public static bool isIPod4;
    public static bool isIPadMini;

    public static void Detect()
    {
        Detect(iPhone.generation, Application.platform);
    }

    // The device generation and the platform as the engine reports them;
    // platform 0 is the editor.
    public static void Detect(int generation, int platform)
    {
        switch (generation)
        {
            case 10: case 7: case 15:
                isTablet = true;
                tabletStandard = true;
                if (generation == 15)
                    isIPadMini = true;
                return;
            case 12: case 16:
                isTablet = true;
                tabletRetina = true;
                if (generation == 16)
                    isIPad4 = true;
                return;
            case 3: case 6:
                isPhone = true;
                phoneStandard = true;
                return;
            case 8: case 11: case 9:
                isPhone = true;
                phoneRetina35 = true;
                if (generation != 11)
                    oldRetinaPhone = true;
                if (generation == 9)
                    isIPod4 = true;
                return;
            case 13: case 14: case 18: case 17:
                isPhone = true;
                phone4Inch = true;
                return;
        }
        if (platform == 0)
        {
            isPhone = true;
            phone4Inch = true;
            return;
        }
        isTablet = true;
        tabletRetina = true;
    }
}
