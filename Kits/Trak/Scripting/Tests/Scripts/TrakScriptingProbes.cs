using System;
using System.Runtime.InteropServices;
using System.Text;

// Writes 0 ... 15 where the kit writes its projection.
public class CountingProjection : TrakStubWrapper
{
    public override int GetProjectionGL(float nearPlane, float farPlane, IntPtr matrix, int orientation)
    {
        for (int i = 0; i < 16; ++i)
            Marshal.WriteInt32(matrix, 4 * i, BitConverter.ToInt32(BitConverter.GetBytes((float)i), 0));
        return 1;
    }
}

public static class TrakScriptingProbes
{
    public static bool FirstInstanceIsNative()
    {
        return TrakNativeApiHolder.GetInstance() is TrakNativeWrapper;
    }

    public static int UnsupportedWithBoth()
    {
        return new TrakNativeWrapper().CameraDeviceUnsupported(7, -3) * 10 + new TrakStubWrapper().CameraDeviceUnsupported(1, 2);
    }

    // The stub's answers, in slot order of a sample of its operations.
    public static string StubAnswers()
    {
        TrakNativeApi s = new TrakStubWrapper();
        StringBuilder name = new StringBuilder(128);
        int[] answers = {
            s.CameraDeviceInitCamera(1), s.CameraDeviceSetFlashTorchMode(1), s.CameraDeviceSetFocusMode(2),
            s.DataSetLoad("x", 1, IntPtr.Zero), s.DataSetGetTrackableName(IntPtr.Zero, 1, name, 128),
            s.ImageTargetBuilderGetFrameQuality(), s.ImageTargetBuilderGetTrackableSource() == IntPtr.Zero ? 9 : -9,
            s.PausedUpdateTrak(), s.TrakGetBufferSize(4, 4, 2), s.GetProjectionGL(1, 2, IntPtr.Zero, 1),
            s.WordListGetFilterListWordU(0) == IntPtr.Zero ? 9 : -9, s.VirtualButtonSetEnabled(IntPtr.Zero, "a", "b", 1),
            s.VirtualButtonSetSensitivity(IntPtr.Zero, "a", "b", 1), s.VirtualButtonSetAreaRectangle(IntPtr.Zero, "a", "b", IntPtr.Zero),
            s.TrakDeinit() };
        return string.Join(",", answers);
    }

    public static float ProjectionRow0Column3()
    {
        TrakNativeApi saved = TrakNativeApiHolder.GetInstance();
        TrakNativeApiHolder.SetInstance(new CountingProjection());
        RarodEngine.Matrix4x4 m = TrakNativeHelpers.GetProjectionMatrix(1, 100, 3);
        TrakNativeApiHolder.SetInstance(saved);
        return m.m03 * 100 + m.m10;
    }

    public static void ReportVersion(string version, string directory)
    {
        TrakNativeHelpers.ReportEngineVersion(version, directory, true);
    }

    // Loads a data set through the native wrapper; the path reaches the kit as UTF-8 or not at all.
    public static string LoadAndName(string path)
    {
        TrakNativeApi api = TrakNativeApiHolder.GetInstance();
        if (api.TrackerManagerInitTracker(0) != 1)
            return "no tracker";
        IntPtr set = api.ImageTrackerCreateDataSet();
        if (api.DataSetLoad(path, 2, set) != 1)
            return "not loaded";
        IntPtr record = Marshal.AllocHGlobal(12);
        api.DataSetGetTrackablesOfType(1, record, 1, set);
        StringBuilder name = new StringBuilder(128);
        api.DataSetGetTrackableName(set, Marshal.ReadInt32(record), name, 128);
        Marshal.FreeHGlobal(record);
        return name.ToString();
    }
}
