using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Text.RegularExpressions;
using RarodEngine;

// The implementation of the kit's interface in use: the native one unless
// someone puts another in place.
public static class TrakNativeApiHolder
{
    private static TrakNativeApi sInstance;

    public static TrakNativeApi GetInstance()
    {
        if (sInstance == null)
            sInstance = new TrakNativeWrapper();
        return sInstance;
    }

    public static void SetInstance(TrakNativeApi instance)
    {
        sInstance = instance;
    }
}

// Conversions several callers of the kit share.
public static class TrakNativeHelpers
{
    public const string VersionFileName = "trak_version.txt";

    public static int GetInitErrorCode()
    {
        return TrakNativeApiHolder.GetInstance().GetInitErrorCode();
    }

    // The kit's renderer went dirty, or the camera started since the view was last configured.
    public static bool NeedsViewReconfiguration()
    {
        if (TrakNativeApiHolder.GetInstance().IsRendererDirty() == 1)
            return true;
        return ((CameraDeviceImpl)CameraDevice.Instance()).IsViewReconfigurationPending();
    }

    public static bool SetHint(int hint, int value)
    {
        TrakNativeApi api = TrakNativeApiHolder.GetInstance();
        Debug.WriteMessage("Setting tracker hint " + hint + " to " + value);
        return api.TrakSetHint(hint, value) == 1;
    }

    public static bool RequiresAlpha()
    {
        return TrakNativeApiHolder.GetInstance().TrakRequiresAlpha() == 1;
    }

    // The kit's 16 floats are column-major, as the matrix's fields are.
    public static Matrix4x4 GetProjectionMatrix(float nearPlane, float farPlane, int surfaceOrientation)
    {
        TrakNativeApi api = TrakNativeApiHolder.GetInstance();
        IntPtr block = Marshal.AllocHGlobal(16 * sizeof(float));
        try
        {
            for (int i = 0; i < 16; ++i)
                Marshal.WriteInt32(block, 4 * i, i % 5 == 0 ? 0x3f800000 : 0);
            api.GetProjectionGL(nearPlane, farPlane, block, surfaceOrientation);
            return (Matrix4x4)Marshal.PtrToStructure(block, typeof(Matrix4x4));
        }
        finally
        {
            Marshal.FreeHGlobal(block);
        }
    }

    // Splits the engine's version text at dots and letters ("4.2.2f1" gives
    // 4, 2, 2), writes the three numbers to VersionFileName in the directory
    // and, when asked, hands them to the kit.
    public static void ReportEngineVersion(string engineVersion, string directory, bool passToKit)
    {
        int[] numbers = new int[3];
        try
        {
            string[] parts = Regex.Split(engineVersion ?? "", "[.a-zA-Z]+");
            if (parts.Length >= 3)
            {
                for (int i = 0; i < 3; ++i)
                {
                    if (!int.TryParse(parts[i], out numbers[i]))
                        numbers[i] = 0;
                }
            }
            File.WriteAllText(Path.Combine(directory, VersionFileName),
                              numbers[0] + "." + numbers[1] + "." + numbers[2] + "\n");
        }
        catch (Exception e)
        {
            Debug.WriteError("Cannot report the engine version to the tracker: " + e.Message);
        }
        if (passToKit)
            TrakNativeApiHolder.GetInstance().SetRarodVersion(numbers[0], numbers[1], numbers[2]);
    }
}
