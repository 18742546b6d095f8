using System;
using System.Collections.Generic;
using RarodEngine;

public enum FieldByteEnum : byte { A, B, C }
public enum FieldIntEnum { X, Y = 5 }
public enum FieldShortEnum : short { P, Q }

[Serializable]
public class FieldNested
{
    public int a;
    public string s;
}

[Serializable]
public class FieldSelfNested
{
    public int v;
    public FieldSelfNested again;
}

// Elements that take no bytes in the stream.
[Serializable]
public class FieldEmpty
{
}

public class FieldEmptyArray : MonoBehaviour
{
    public FieldEmpty[] empties;
}

// Every kind of field the engine serializes.
public class FieldKinds : MonoBehaviour
{
    public bool flag = true;
    public byte small = 7;
    public int count = -3;
    public float ratio = 0.5f;
    public double precise = 2.25;
    public string title = "h\u00e9llo";
    public FieldByteEnum byteEnum = FieldByteEnum.C;
    public FieldIntEnum intEnum = FieldIntEnum.Y;
    public Vector2 v2 = new Vector2(1, 2);
    public Vector3 v3 = new Vector3(3, 4, 5);
    public Vector4 v4 = new Vector4(6, 7, 8, 9);
    public Rect rect = new Rect(10, 11, 12, 13);
    public Quaternion rotation = new Quaternion(0, 0, 0, 1);
    public Matrix4x4 matrix;
    public Bounds bounds = new Bounds(new Vector3(1, 1, 1), new Vector3(2, 2, 2));
    public Color color = new Color(0.25f, 0.5f, 0.75f, 1);
    public Color32 color32 = new Color32(1, 2, 3, 4);
    public LayerMask mask;
    public FieldNested nested;
    public int[] numbers = { 1, 2, 3 };
    public bool[] flags = { true, false, true, true, false };
    public List<float> weights;
    public string[] names = { "a", null, "abc" };
    public TextAsset asset;
    public TextAsset[] assets;
    public RectOffset padding;
    public GUIStyle style;
    public FieldNested[] nestedArray;
    public FieldByteEnum[] byteEnums = { FieldByteEnum.B };
    public Vector3[] points = { new Vector3(1, 2, 3) };
    public AnimationCurve curve = new AnimationCurve(new Keyframe(2, 3, 0.5f, -0.5f), new Keyframe(0, 1));
    public Gradient gradient;
}

public class FieldAccessBase : MonoBehaviour
{
    private int basePrivate = 1;
    [SerializeField] private int baseMarked = 2;
    public int basePublic = 3;
    public int BasePrivate { get { return basePrivate + baseMarked; } }
}

[SerializePrivateVariables]
public class FieldAccessDerived : FieldAccessBase
{
    private int derivedPrivate = 4;
    protected int derivedProtected = 5;
    internal int derivedInternal = 6;
    public readonly int readOnly = 7;
    public static int shared = 8;
    public const int Constant = 9;
    [NonSerialized] public int notSerialized = 10;
    public long big;
    public short little;
    public uint unsigned;
    public char letter;
    public double[] doubles = { 1.0 };
    public Dictionary<int, int> dictionary = new Dictionary<int, int>();
    public Action callback;
    public FieldShortEnum shortEnum;
    public FieldAccessDerived self;
    public Version corlibSerializable;
    public List<int> ints;
    public List<double> doubleList;
    public FieldNested lazyNested;
    public FieldSelfNested selfish;
    public int DerivedPrivate { get { return derivedPrivate; } }
}

[Serializable] public class Deep9 { public int leaf; }
[Serializable] public class Deep8 { public int before; public Deep9 next; public int after; }
[Serializable] public class Deep7 { public int before; public Deep8 next; public int after; }
[Serializable] public class Deep6 { public int before; public Deep7 next; public int after; }
[Serializable] public class Deep5 { public int before; public Deep6 next; public int after; }
[Serializable] public class Deep4 { public int before; public Deep5 next; public int after; }
[Serializable] public class Deep3 { public int before; public Deep4 next; public int after; }
[Serializable] public class Deep2 { public int before; public Deep3 next; public int after; }
[Serializable] public class Deep1 { public int before; public Deep2 next; public int after; }
[Serializable] public class Deep8WithArray { public int before; public FieldNested[] items; public int after; }
[Serializable] public class Deep7A { public Deep8WithArray next; }
[Serializable] public class Deep6A { public Deep7A next; }
[Serializable] public class Deep5A { public Deep6A next; }
[Serializable] public class Deep4A { public Deep5A next; }
[Serializable] public class Deep3A { public Deep4A next; }
[Serializable] public class Deep2A { public Deep3A next; }
[Serializable] public class Deep1A { public Deep2A next; }

public class FieldDepth : MonoBehaviour
{
    public Deep1 deep;
    public Deep1A deepArray;
    public int tail = 1;
}

public class FieldRemap : MonoBehaviour
{
    public TextAsset single;
    public TextAsset[] assets;
    public List<TextAsset> assetList;
    public RectOffset[] offsets;
    public GUIStyle[] styles;
    public int[] ints;
    public FieldNested[] nestedItems;
    public GUIStyle style;
    public AnimationCurve curve;
    public Gradient gradient;
}

public class FieldImageNested : MonoBehaviour
{
    public FieldNested[] items = { new FieldNested(), new FieldNested() };
    public int tail;
}

public class FieldLists : MonoBehaviour
{
    public List<int> ints;
    public List<FieldNested> items;
    public FieldNested[] plain;
    public int[] numbers;
}

// Liveness: engine objects that only statics hold.
public static class LivenessHolder
{
    public static TextAsset held;
    public static object[] many;
    public static FieldNested plain;
}

public static class LivenessProbe
{
    public static bool cctorRan;
}

public class LivenessNeverInitialised
{
    public static TextAsset held;
    static LivenessNeverInitialised()
    {
        LivenessProbe.cctorRan = true;
    }
}

public class LivenessNode
{
    public object payload;
    public LivenessNode next;
}

// Reachable only from a static of the core library once it is the console's writer.
public class LivenessWriter : System.IO.TextWriter
{
    public object payload;
    public override System.Text.Encoding Encoding { get { return System.Text.Encoding.UTF8; } }
}

public static class ScriptFieldHelpers
{
    static System.IO.TextWriter savedOut;
    public static void HoldInCoreLibrary(TextAsset a)
    {
        savedOut = Console.Out;
        Console.SetOut(new LivenessWriter { payload = a });
    }
    public static void ReleaseCoreLibrary()
    {
        Console.SetOut(savedOut);
        savedOut = null;
    }
    public static void Hold(TextAsset a) { LivenessHolder.held = a; }
    public static void HoldMany(object[] items) { LivenessHolder.many = items; }
    public static void Clear() { LivenessHolder.held = null; LivenessHolder.many = null; }
    public static List<int> MakeList(int count, int capacity)
    {
        var list = new List<int>(capacity);
        for (int i = 0; i < count; ++i)
            list.Add(i + 1);
        return list;
    }
    public static List<FieldNested> MakeNestedList(int count, int capacity)
    {
        var list = new List<FieldNested>(capacity);
        for (int i = 0; i < count; ++i)
            list.Add(new FieldNested { a = i });
        return list;
    }
    public static int ListCapacity(List<int> list) { return list.Capacity; }
    public static AnimationCurve MakeCurve() { return new AnimationCurve(new Keyframe(1, 2), new Keyframe(0, 0, 3, 4)); }
    public static float CurveKeySum(AnimationCurve curve)
    {
        float sum = 0;
        foreach (Keyframe key in curve.keys)
            sum = sum * 10 + key.time + key.value + key.inTangent + key.outTangent;
        return sum * 100 + curve.length;
    }
    public static void ClearCurve(AnimationCurve curve) { curve.keys = new Keyframe[0]; }
    static List<AnimationCurve> s_HeldCurves = new List<AnimationCurve>();
    public static void HoldCurves()
    {
        for (int i = 0; i < 20; ++i)
            s_HeldCurves.Add(new AnimationCurve(new Keyframe(0, i), new Keyframe(1, i)));
    }
    public static void DropCurves()
    {
        s_HeldCurves.Clear();
        s_HeldCurves.TrimExcess();
        GC.Collect();
        GC.WaitForPendingFinalizers();
    }
    // The script curve's calls; the result lists what each step gave.
    public static string CurveCalls()
    {
        var parts = new List<string>();
        AnimationCurve linear = AnimationCurve.MakeLinear(0, 0, 2, 1);
        foreach (Keyframe k in linear.keys)
            parts.Add(k.time + " " + k.value + " " + k.inTangent + " " + k.outTangent);
        AnimationCurve sorted = new AnimationCurve();
        sorted.keys = new Keyframe[] { new Keyframe(2, 0), new Keyframe(0, 0), new Keyframe(1, 0) };
        parts.Add("sorted " + sorted[0].time + sorted[1].time + sorted[2].time);
        // A key index outside the curve is refused by each call, with no message.
        var refused = new List<string>();
        Action[] badIndex = { () => sorted.RemoveKey(sorted.length), () => sorted.ReplaceKey(-1, new Keyframe(4, 0)),
                              () => sorted.SmoothTangents(3, 0) };
        foreach (Action call in badIndex)
        {
            try { call(); refused.Add("done"); }
            catch (Exception e) { refused.Add(e.GetType().Name + "'" + e.Message + "'"); }
        }
        parts.Add(string.Join(" ", refused.ToArray()));
        parts.Add("add " + sorted.AddKey(1, 5) + " " + sorted.length + " " + sorted.AddKeyframe(Keyframe.FromValues(1.5f, 1, 0, 0)));
        parts.Add("move " + sorted.ReplaceKey(2, new Keyframe(2, 9)) + " " + sorted.length + " " + sorted.KeyAt(2).time);
        parts.Add("eval " + AnimationCurve.MakeEaseInOut(0, 0, 1, 1).Evaluate(0.25f));
        sorted.preWrapMode = WrapMode.Once;
        sorted.postWrapMode = WrapMode.Loop;
        parts.Add("wrap " + (int)sorted.preWrapMode + " " + (int)sorted.postWrapMode);
        return string.Join("|", parts.ToArray());
    }
}
