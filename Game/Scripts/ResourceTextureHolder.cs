using RarodEngine;

// Single textures from the resources, and the device folder prefix of the
// download pages' picture paths.
public class ResourceTextureHolder
{
    public const string PrefixPhone = "Phone/";
    public const string PrefixTablet = "Tablet/";
    public const string PrefixTabletRetina = "TabletRetina/";
    public const string PrefixOldRetinaPhone = "PhoneRetina/";

    // An asset of another kind is an invalid cast for the caller.
    public static Texture2D LoadTexture(string path)
    {
        return (Texture2D)Resources.LoadByPath(path);
    }

    public static void Unload(Object asset)
    {
        Resources.UnloadAsset(asset);
    }

    public static string DevicePathPrefix()
    {
        if (DeviceTable.tabletStandard)
            return PrefixTablet;
        if (DeviceTable.tabletRetina)
            return PrefixTabletRetina;
        if (DeviceTable.isPhone)
            return DeviceTable.oldRetinaPhone ? PrefixOldRetinaPhone : PrefixPhone;
        return PrefixPhone;
    }
}
