// The object model as scripts see it: real twins of real engine objects,
// driven through the engine assembly's classes and the test scripts' probes.
#include <cmath>
#include <initializer_list>
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/ExportGenerated/Tests/ManagedMathTestSupport.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingObjectConversion.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Tests/SerializedFileTestSupport.h"

namespace
{
// The reflection object (System.Type) of a class in the current domain, the form in which a probe
// takes a Type parameter.
MonoObject* TypeObject(MonoClass* klass)
{
    return reinterpret_cast<MonoObject*>(mono_type_get_object(mono_domain_get(), mono_class_get_type(klass)));
}

// The lookup goes through the loaded assemblies rather than the engine image, and its result is
// used unchecked, so the name must be that of an existing script class.
MonoObject* ScriptType(const char* name)
{
    return TypeObject(SharedLoadedManager()->FindClass("", name));
}

MonoObject* EngineType(const char* name)
{
    return TypeObject(EngineClass(name));
}

// A static method of the test scripts' probe; its text, or the exception's
// class and message.
ManagedOutcome Probe(const char* method, std::initializer_list<void*> arguments)
{
    // The probe method is found by its name and the number of arguments, so the list must be as
    // long as the parameter list. A null argument still counts as one.
    return CallStaticProbe("ObjectModelProbe", method, arguments);
}

// For probes that catch what they provoke and report it in their text. An exception that escapes
// the probe fails the test here, but the test goes on. A null result reads as "(null)".
std::string ProbeText(const char* method, std::initializer_list<void*> arguments)
{
    ManagedOutcome outcome = Probe(method, arguments);
    EXPECT_EQ("", outcome.exceptionClass) << method;
    return ManagedText(outcome.value);
}

// An instance method of an engine class on a twin: the exception's class
// and message, or empty ones.
ManagedOutcome OnTwin(const std::string& signature, MonoObject* twin, std::initializer_list<void*> arguments = {})
{
    std::vector<void*> list(arguments);
    // The runtime takes the number of arguments from the method's signature and doesn't read this
    // extra entry. It keeps data() a valid pointer when the call has no arguments.
    list.push_back(nullptr);
    return InvokeEngine(signature, twin, list.data());
}

// Result of an instance call, read as raw bytes. R must have exactly the size of the managed
// value, which UnboxAs checks, so callers read a bool as uint8_t.
template <class R>
R ValueOn(const std::string& signature, MonoObject* twin, std::initializer_list<void*> arguments = {})
{
    ManagedOutcome outcome = OnTwin(signature, twin, arguments);
    EXPECT_EQ("", outcome.exceptionClass) << signature << ": " << outcome.exceptionMessage;
    return UnboxAs<R>(outcome.value);
}

// Double-precision transforms, independent of the engine's float code.
struct Pose
{
    // Three rows of four columns. The fourth row is left out and taken as 0 0 0 1 by the functions
    // below.
    double m[3][4]; // rotation and scale, then translation
};

// Builds translation * rotation * scale from a unit quaternion. With 90 degrees about y, y and w
// are both 0.7071, so r[0][2] is 1 and r[2][0] is -1: the z axis turns onto +x.
Pose PoseOf(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
{
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    const double scale[3] = {s.x, s.y, s.z};
    const double move[3] = {t.x, t.y, t.z};
    Pose p;
    for (int i = 0; i < 3; ++i)
    {
        // Scaling column j, not row j, applies the scale before the rotation, along the object's
        // own axes.
        for (int j = 0; j < 3; ++j)
            p.m[i][j] = r[i][j] * scale[j];
        p.m[i][3] = move[i];
    }
    return p;
}

// The product a * b: the result applies b first and then a, so a parent goes on the left and its
// child on the right.
Pose Compose(const Pose& a, const Pose& b)
{
    Pose p;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
        {
            // Only the last column takes in a's own translation, because b's implied fourth row is
            // 0 0 0 1. If a scales by 2 and moves x by 1, and b moves x by 3, the result moves x
            // by 1 + 2 * 3 = 7.
            double sum = j == 3 ? a.m[i][3] : 0.0;
            for (int k = 0; k < 3; ++k)
                sum += a.m[i][k] * b.m[k][j];
            p.m[i][j] = sum;
        }
    return p;
}

// With point false the translation is left out, as suits a direction. Rotation and scale still
// apply.
Vector3f Apply(const Pose& p, const Vector3f& v, bool point)
{
    double out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = p.m[i][0] * v.x + p.m[i][1] * v.y + p.m[i][2] * v.z + (point ? p.m[i][3] : 0.0);
    return Vector3f(float(out[0]), float(out[1]), float(out[2]));
}

// General inverse by cofactors, so it also holds for scaled poses. The determinant must not be
// zero, which rules out a zero scale on any axis.
Pose Inverse(const Pose& p)
{
    const double(*a)[4] = p.m;
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    Pose inv;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            // Taking the next two indices cyclically gives each cofactor its sign without a sign
            // table, and drawing rows from j and columns from i transposes the result. For i = 0,
            // j = 1 the term is a[2][1] * a[0][2] - a[2][2] * a[0][1], already negated.
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            inv.m[i][j] = (a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0]) / det;
        }
    // The inverse translation is the old one, negated and passed through the inverted 3x3 part, so
    // that part has to be complete before this loop.
    for (int i = 0; i < 3; ++i)
        inv.m[i][3] = -(inv.m[i][0] * a[0][3] + inv.m[i][1] * a[1][3] + inv.m[i][2] * a[2][3]);
    return inv;
}

// Unit quaternion for a turn about an axis of any length but zero.
Quaternionf Axis(float degrees, float x, float y, float z)
{
    // Degrees to radians and halved in one step: 90 * pi / 360 is 0.785, half of a quarter turn.
    const double half = degrees * M_PI / 360.0;
    // Dividing by the length lets callers pass axes such as (1, 0, 1) or (1, 2, 3) as they are.
    const double n = std::sqrt(x * x + y * y + z * z);
    return Quaternionf(float(x / n * std::sin(half)), float(y / n * std::sin(half)), float(z / n * std::sin(half)),
                       float(std::cos(half)));
}

// The tolerance is absolute, per component, and leaves room for the rounding of the engine's
// floats against the double-precision poses.
void ExpectNear(const Vector3f& expected, const Vector3f& actual, const char* what, float tolerance = 2e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

// Fixture for the tests that need live game objects. It adds short forms for making, parenting and
// wrapping them to what the script component fixture offers.
class ObjectModelBindingTest : public ScriptComponentTest
{
protected:
    // MakeGameObject leaves the object inactive. Tests that need it inactive, or that add scripts
    // before activation, call that directly instead.
    GameObject* Active(const char* name)
    {
        GameObject* go = MakeGameObject(name);
        go->MakeActive();
        return go;
    }

    static Transform* TransformOf(GameObject* go) { return go->QueryComponent<Transform>(); }
    // The managed object that stands for a native one. The pointer can still be handed to probes
    // after the native object is destroyed, which the tests of dead twins rely on.
    static MonoObject* Twin(Object* object) { return ManagedWrapperOf(object); }

    // The child keeps its world pose and its local pose is recomputed, so a test that wants a
    // given local pose must set it after this call.
    static void Parent(GameObject* child, GameObject* parent)
    {
        TransformOf(child)->ChangeParent(TransformOf(parent), Transform::kWorldPositionStays);
    }
};
} // namespace

TEST_F(ObjectModelBindingTest, ADestroyedObjectsTwinIsDeadEverywhereButItsHash)
{
    GameObject* go = Active("doomed");
    AddScript(go, Script("LoneMarker"));
    MonoObject* twin = Twin(go);
    // Read while the object still exists, since go must not be touched after its destruction. The
    // probe compares it with the hash of the dead twin.
    int hash = go->GetInstanceID();
    EXPECT_EQ("doomed (RarodEngine.GameObject)", ProbeText("Describe", {twin}));
    // Finding the marker now gives the later "found=none" its meaning: the search works, and the
    // destruction is what emptied it.
    EXPECT_EQ("some", ProbeText("FindMarker", {}));
    DestroyGameObjectForTest(go);
    // Only reading the name throws. The null test, the bool conversion and another destroy all
    // answer normally, and the hash still equals the instance ID.
    EXPECT_EQ("name=NullReferenceException() text=null null=True bool=false destroy=ok hash=True found=none",
              ProbeText("DeadTwin", {twin, &hash}));
}

TEST_F(ObjectModelBindingTest, ATwinWithoutCachedPointerIsResolvedByIDAndClassTested)
{
    const std::string folder = MakeSerializeTestFolder();
    const EngineString path = (folder + "/text.assets").c_str();
    CreatePathNamePersistentManager();
    TextAsset* note = RAROD_NEW(TextAsset, kMemTextAsset, kMemTextAsset, kCreateObjectDefault);
    AssignNewInstanceID(note);
    // The explicit length of 15 counts 4 letters, the zero and the 10 characters after it. Without
    // it the literal would end at the zero.
    note->SetScriptText(EngineString("kept\0after zero", 15));
    PersistentManagerInstance().MakeObjectPersistent(note->GetInstanceID(), path, 1);
    ASSERT_TRUE(PersistentManagerInstance().WriteFile(path));
    // Both the object and the manager that wrote it go away, so the new manager can get the text
    // only from the file.
    DestroyObjectNowLocked(note);
    ReleasePersistentManager();
    CreatePathNamePersistentManager();

    // A bare twin that knows only the ID of an object not loaded yet.
    const int id = PersistentManagerInstance().InstanceIDForPathAndLocalID(path, 1);
    // Turning the path and local ID into an instance ID must not load anything yet, or the lookup
    // through the bare twin would prove nothing.
    ASSERT_EQ(nullptr, FindObjectByInstanceID(id));
    MonoObject* bare = NewManagedObject(EngineClass("TextAsset"));
    SetManagedObjectInstanceID(bare, id);
    // Reading the text loads the object: the ID had none in memory just before, and the next
    // lookup finds one. ManagedText copies a C string, so what it returns ends at the first zero.
    EXPECT_EQ("kept", ProbeText("TextOf", {bare}));
    Object* loaded = FindObjectByInstanceID(id);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(loaded, ScriptingObjectToTextAsset(bare));
    // The ID resolves to a live object, but its class is not a game object, so the conversion
    // gives null instead of a wrongly typed pointer.
    EXPECT_EQ(nullptr, ScriptingObjectToGameObject(bare));

    // A Transform's twin passed where a game object is required.
    GameObject* go = Active("holder");
    MonoObject* transformTwin = Twin(TransformOf(go));
    // Without the cached pointer the call has to resolve the twin by its ID, which is where the
    // class is tested.
    SetManagedObjectCachedPointer(transformTwin, nullptr);
    ManagedOutcome wrong = OnTwin("GameObject:get_activeSelf ()", transformTwin);
    EXPECT_EQ("NullReferenceException", wrong.exceptionClass);
    EXPECT_EQ("", wrong.exceptionMessage);
    // The same twin still converts to its true class, so the failure above came from the class
    // test and not from a dead ID.
    EXPECT_EQ(TransformOf(go), ScriptingObjectToTransformOrThrow(transformTwin));
    // Puts the twin back as it was before the fixture takes the objects down.
    SetManagedObjectCachedPointer(transformTwin, TransformOf(go));

    DestroyObjectNowLocked(loaded);
    ReleasePersistentManager();
}

TEST_F(ObjectModelBindingTest, TagsMessagesComponentArraysAndPrimitives)
{
    // The tag table has to exist before the probe looks up a name that isn't in it.
    RegisterDefaultTagsAndLayers();
    EXPECT_EQ("unused=0 undefined=RarodException(Tag: NoSuchTag is not defined!)", ProbeText("Tags", {}));
    GameObject* odd = Active("odd tag");
    // An index for which no tag is registered. The setter takes it, and the error comes only when
    // the tag is read.
    odd->SetTagIndex(20000);
    EXPECT_EQ("RarodException(GameObject has undefined tag!)", ProbeText("Tag", {Twin(odd)}));

    // An inactive receiver hears nothing, whatever the options; nothing is reported.
    GameObject* sleeper = MakeGameObject("sleeper");
    AddScript(sleeper, Script("Receiver2"));
    MonoString* ping = CreateManagedString("Ping");
    {
        LogCapture capture;
        for (int options : {0, 1})
            EXPECT_EQ("", OnTwin("GameObject:SendMessage (string,object,RarodEngine.SendMessageOptions)",
                                 Twin(sleeper), {ping, nullptr, &options})
                              .exceptionClass);
        EXPECT_EQ(0, capture.Count("Ping"));
    }
    EXPECT_EQ("", TakeLog());

    GameObject* receivers = Active("receivers");
    AddScript(receivers, Script("Receiver1"));
    // The element type of the returned array matters as well as its length: Component[] for the
    // general search, Receiver1[] for the typed one.
    EXPECT_EQ("Component[]:1 Receiver1[]:1", ProbeText("ComponentArrays", {Twin(receivers)}));

    // A script component whose script is missing has no managed instance.
    GameObject* empty = Active("no instance");
    // Created directly and given no script, so no managed object is made for it. The assertion
    // below confirms that before the probe runs.
    MonoBehaviour* orphan = RAROD_NEW(MonoBehaviour, kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
    AssignNewInstanceID(orphan);
    empty->AddComponentInternal(orphan);
    ASSERT_EQ(nullptr, orphan->GetInstance());
    EXPECT_EQ("True 0 True True", ProbeText("WithoutInstance", {Twin(empty)}));

    EXPECT_EQ("True True True True some", ProbeText("Shortcuts", {Twin(receivers)}));
    const std::string nullType = "NullReferenceException((null)) ";
    std::string everyCall;
    // The probe reports seven calls with a null type, each followed by a space, so the expected
    // text ends in a space too.
    for (int i = 0; i < 7; ++i)
        everyCall += nullType;
    EXPECT_EQ(everyCall, ProbeText("NullTypes", {Twin(receivers)}));
    LogCapture quiet;
    EXPECT_EQ("Sphere,Capsule,Cylinder,Cube,Plane,Quad,null", ProbeText("Primitives", {}));
}

TEST_F(ObjectModelBindingTest, ActivityLayersAndFindByPath)
{
    GameObject* root = MakeGameObject("root");
    GameObject* child = MakeGameObject("child");
    Parent(child, root);
    // Clears the child's own flag, so it can become active only if the probe's calls reach the
    // children as well as the root.
    TransformOf(child)->GetGameObjectPtr()->SetSelfActiveInternal(false);
    LogCapture capture;
    EXPECT_EQ("False/False/False True/True layer=0", ProbeText("Activity", {Twin(root)}));
    // The value out of range is reported once and not stored: the probe still reads layer 0.
    EXPECT_EQ(1, capture.Count("The layer needs to be in the range [0...31]"));
    EXPECT_TRUE(child->IsActiveInHierarchy());
    // A leading slash is accepted, and the path walks from the root object down to its child. A
    // name with no match gives null rather than an exception.
    EXPECT_EQ("child", ProbeText("Find", {CreateManagedString("/root/child")}));
    EXPECT_EQ("null", ProbeText("Find", {CreateManagedString("root/nobody")}));
}

TEST_F(ObjectModelBindingTest, BehaviourEnabledAndTheDeprecatedAnimationCalls)
{
    GameObject* go = MakeGameObject("switched");
    MonoBehaviour* behaviour = AddScript(go, Script("LifeA"));
    go->MakeActive();
    MonoObject* twin = behaviour->GetInstance();
    // The checks below watch the behaviour leave and rejoin its manager, so it must be in it to
    // begin with.
    ASSERT_TRUE(behaviour->IsAddedToManager());
    // A managed bool is one byte and is passed by address, hence bytes instead of int.
    uint8_t off = 0, on = 1;
    OnTwin("Behaviour:set_enabled (bool)", twin, {&off});
    EXPECT_FALSE(ValueOn<uint8_t>("Behaviour:get_enabled ()", twin));
    EXPECT_FALSE(behaviour->IsAddedToManager());
    OnTwin("Behaviour:set_enabled (bool)", twin, {&on});
    EXPECT_TRUE(ValueOn<uint8_t>("Behaviour:get_enabled ()", twin));
    EXPECT_TRUE(behaviour->IsAddedToManager());

    LogCapture capture;
    OnTwin("GameObject:PlayAnimation (RarodEngine.AnimationClip)", Twin(go), {nullptr});
    OnTwin("GameObject:StopAnimation ()", Twin(go));
    EXPECT_EQ(1, capture.Count("gameObject.PlayAnimation(); is not supported anymore. Use animation.Stop();"));
    EXPECT_EQ(1, capture.Count("gameObject.StopAnimation(); is not supported anymore. Use animation.Stop();"));
}

TEST_F(ObjectModelBindingTest, InstantiationChecksItsSourceAndComponentSearchesFollowActivity)
{
    GameObject* source = Active("source");
    Vector3f at(4.0f, 0.0f, 0.0f);
    // The x of 4 shows up after the first clone's name, so the position passed in reached the
    // copy.
    EXPECT_EQ("source(Clone)@4 source(Clone)", ProbeText("Clone", {Twin(source), &at}));

    GameObject* gone = Active("gone");
    MonoObject* goneTwin = Twin(gone);
    DestroyGameObjectForTest(gone);
    const std::string text = ProbeText("Instantiate", {goneTwin});
    // Finding the text at position 0 pins only the beginning of the probe's answer. Whatever
    // follows is left open and printed if the check fails.
    EXPECT_EQ(0u, text.find("ArgumentException(The object you want to clone is null.) NullReferenceException() "
                            "ArgumentException(The object you want to instantiate is null.)"))
        << text;

    // The depth-first search takes a game object's own components only while
    // it is active in the hierarchy, so under an inactive parent nothing answers;
    // the array searches differ by their include-inactive flag.
    GameObject* parent = MakeGameObject("inactive parent");
    AddScript(parent, Script("Receiver1"));
    GameObject* child = MakeGameObject("child with receiver");
    AddScript(child, Script("Receiver2"));
    Parent(child, parent);
    // Neither object was made active. The parent's own receiver is found by the direct query,
    // while the search through children finds it only with the include-inactive flag.
    EXPECT_EQ("none own=1 children=0 inactiveToo=1", ProbeText("InChildren", {Twin(parent)}));
}

TEST_F(ObjectModelBindingTest, TransformsFromScriptsMatchDoublePrecisionPosesOverThreeLevels)
{
    GameObject* a = Active("a");
    GameObject* b = Active("b");
    GameObject* c = Active("c");
    // The hierarchy is built first. SetLocalPose then replaces each local pose, so nothing
    // recomputed by the parenting is left over.
    ProbeText("SetParent", {Twin(TransformOf(b)), Twin(TransformOf(a))});
    ProbeText("SetParent", {Twin(TransformOf(c)), Twin(TransformOf(b))});
    // Only the leaf has a non-uniform scale. Uniform scales above it cause no shear, so the lossy
    // scale is the plain product of the three.
    struct Local
    {
        Vector3f t;
        Quaternionf q;
        Vector3f s;
    } locals[3] = {{Vector3f(1, 2, 3), Axis(30, 0, 1, 0), Vector3f(2, 2, 2)},
                   {Vector3f(-1, 0.5f, 4), Axis(45, 1, 0, 1), Vector3f(0.5f, 0.5f, 0.5f)},
                   {Vector3f(0.25f, -3, 1), Axis(-70, 1, 2, 3), Vector3f(1, 2, 3)}};
    GameObject* chain[3] = {a, b, c};
    // Starts from the identity. Each pass multiplies the next local pose on the right, so world
    // ends up as a * b * c.
    Pose world = PoseOf(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    for (int i = 0; i < 3; ++i)
    {
        ProbeText("SetLocalPose", {Twin(TransformOf(chain[i])), &locals[i].t, &locals[i].q, &locals[i].s});
        world = Compose(world, PoseOf(locals[i].t, locals[i].q, locals[i].s));
    }
    MonoObject* leaf = Twin(TransformOf(c));
    ExpectNear(Apply(world, Vector3f(0, 0, 0), true), ValueOn<Vector3f>("Transform:GetPosition ()", leaf), "position");
    // 2 * 0.5 cancels to 1, which leaves the leaf's own scale (1, 2, 3).
    ExpectNear(Vector3f(2 * 0.5f * 1, 2 * 0.5f * 2, 2 * 0.5f * 3), ValueOn<Vector3f>("Transform:GetLossyScale ()", leaf),
               "lossy scale");
    Vector3f p(0.5f, -1, 2);
    ExpectNear(Apply(world, p, true), ValueOn<Vector3f>("Transform:TransformPoint (RarodEngine.Vector3)", leaf, {&p}),
               "TransformPoint");
    ExpectNear(Apply(Inverse(world), p, true),
               ValueOn<Vector3f>("Transform:InverseTransformPoint (RarodEngine.Vector3)", leaf, {&p}),
               "InverseTransformPoint");
    // Directions turn by the world rotation only.
    const Quaternionf rotation = ValueOn<Quaternionf>("Transform:GetRotation ()", leaf);
    // The three rotations alone, with unit scale and no translation. Using world here would let
    // the leaf's scale stretch the direction.
    Pose turn = PoseOf(Vector3f(0, 0, 0), locals[0].q, Vector3f(1, 1, 1));
    turn = Compose(Compose(turn, PoseOf(Vector3f(0, 0, 0), locals[1].q, Vector3f(1, 1, 1))),
                   PoseOf(Vector3f(0, 0, 0), locals[2].q, Vector3f(1, 1, 1)));
    ExpectNear(Apply(turn, p, false), RotateVectorByQuat(rotation, p), "world rotation");
    ExpectNear(Apply(turn, p, false),
               ValueOn<Vector3f>("Transform:TransformDirection (RarodEngine.Vector3)", leaf, {&p}), "TransformDirection");
    ExpectNear(Apply(Inverse(turn), p, false),
               ValueOn<Vector3f>("Transform:InverseTransformDirection (RarodEngine.Vector3)", leaf, {&p}),
               "InverseTransformDirection");
    const Matrix4x4f toWorld = ValueOn<Matrix4x4f>("Transform:GetLocalToWorldMatrix ()", leaf);
    const Matrix4x4f toLocal = ValueOn<Matrix4x4f>("Transform:GetWorldToLocalMatrix ()", leaf);
    const Pose back = Inverse(world);
    // Only the three rows that a Pose stores can be compared.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_NEAR(world.m[i][j], toWorld.Get(i, j), 2e-4) << i << "," << j;
            EXPECT_NEAR(back.m[i][j], toLocal.Get(i, j), 2e-4) << i << "," << j;
        }

    // World setters on the leaf, read back through the local getters.
    Vector3f target(3, -2, 5);
    Quaternionf turnTo = Axis(20, 0, 0, 1);
    ProbeText("SetWorldPose", {leaf, &target, &turnTo});
    ExpectNear(target, ValueOn<Vector3f>("Transform:GetPosition ()", leaf), "world position set");
    // The leaf's local pose is left out: a world position becomes a local one through the inverse
    // of the parent's world pose.
    const Pose parentWorld = Compose(PoseOf(locals[0].t, locals[0].q, locals[0].s), PoseOf(locals[1].t, locals[1].q, locals[1].s));
    ExpectNear(Apply(Inverse(parentWorld), target, true), ValueOn<Vector3f>("Transform:GetLocalPosition ()", leaf),
               "local position after world set");
    const Quaternionf got = ValueOn<Quaternionf>("Transform:GetRotation ()", leaf);
    // The dot product of two unit quaternions is 1 or -1 for the same rotation, because q and -q
    // turn alike, so the absolute value is compared.
    EXPECT_NEAR(1.0, std::fabs(double(got.x) * turnTo.x + double(got.y) * turnTo.y + double(got.z) * turnTo.z +
                               double(got.w) * turnTo.w),
                1e-5);
}

TEST_F(ObjectModelBindingTest, LookingReparentingDetachingAndChildWalks)
{
    GameObject* looker = Active("looker");
    MonoObject* twin = Twin(TransformOf(looker));
    Quaternionf start = Axis(33, 1, 1, 0);
    TransformOf(looker)->SetWorldRotation(start);
    // Looking at its own position gives no direction to turn to, and the rotation must stay as it
    // was.
    Vector3f here = TransformOf(looker)->GetWorldPosition();
    Vector3f up(0, 1, 0);
    EXPECT_EQ("", OnTwin("Transform:LookAtPointUp (RarodEngine.Vector3,RarodEngine.Vector3)", twin, {&here, &up})
                      .exceptionClass);
    const Quaternionf same = TransformOf(looker)->GetWorldRotation();
    EXPECT_FLOAT_EQ(start.x, same.x);
    EXPECT_FLOAT_EQ(start.w, same.w);
    // The target lies straight along the up vector, so forward and up are parallel and up can't
    // settle the roll. The forward axis must still reach the target.
    Vector3f above(0, 5, 0);
    OnTwin("Transform:LookAtPointUp (RarodEngine.Vector3,RarodEngine.Vector3)", twin, {&above, &up});
    ExpectNear(Vector3f(0, 1, 0), ValueOn<Vector3f>("Transform:GetForward ()", twin), "forward onto the target");

    // Leaving a parent keeps the world pose.
    GameObject* parent = Active("parent");
    TransformOf(parent)->SetLocalPosition(Vector3f(1, 2, 3));
    TransformOf(parent)->SetLocalRotation(Axis(90, 0, 1, 0));
    GameObject* kids[2] = {Active("kid0"), Active("kid1")};
    for (GameObject* kid : kids)
    {
        Parent(kid, parent);
        // Set after parenting, which would otherwise recompute it. The parent's turn of 90 degrees
        // about y takes (0, 0, 2) to (2, 0, 0), so both kids stand at (3, 2, 3) and one expected
        // position serves for both.
        TransformOf(kid)->SetLocalPosition(Vector3f(0, 0, 2));
    }
    const Vector3f kidWorld = TransformOf(kids[0])->GetWorldPosition();
    ProbeText("SetParent", {Twin(TransformOf(kids[0])), nullptr});
    EXPECT_EQ(nullptr, TransformOf(kids[0])->GetParent());
    ExpectNear(kidWorld, TransformOf(kids[0])->GetWorldPosition(), "parent = null");
    // Coming back puts kid0 at the end of the child list, which is why the probe names kid1 first.
    Parent(kids[0], parent);
    EXPECT_EQ("kid1 kid0 False False True RarodException(Transform child out of bounds) "
              "RarodException(Transform child out of bounds)",
              ProbeText("Children", {Twin(TransformOf(parent))}));
    ProbeText("Detach", {Twin(TransformOf(parent))});
    EXPECT_EQ(0, TransformOf(parent)->GetChildrenCount());
    for (GameObject* kid : kids)
        ExpectNear(kidWorld, TransformOf(kid)->GetWorldPosition(), "detached");

    // Detaching from OnDisable while the parent deactivates is refused; the walk ends.
    GameObject* busy = Active("busy");
    GameObject* clinging = MakeGameObject("clinging");
    AddScript(clinging, Script("DetachOnDisable"));
    Parent(clinging, busy);
    // It has to be active under its parent, or deactivating the parent would not run its
    // OnDisable.
    clinging->MakeActive();
    LogCapture capture;
    busy->MakeInactive(kNormalDeactivate);
    EXPECT_EQ(1, capture.Count("Cannot change GameObject hierarchy while activating or deactivating the parent."));
    // The refused detach leaves the hierarchy untouched.
    EXPECT_EQ(TransformOf(busy), TransformOf(clinging)->GetParent());
}

TEST_F(ObjectModelBindingTest, SpacesOtherThanWorldAndSelf)
{
    Vector3f move(1, 0, 0);
    Vector3f euler(0, 90, 0);
    const char* probes[] = {"MoveAndTurnInSpace2", "MoveAndTurnInSelf", "MoveAndTurnInWorld"};
    Vector3f positions[3];
    Quaternionf rotations[3];
    for (int i = 0; i < 3; ++i)
    {
        GameObject* go = Active(probes[i]);
        // A turn of 90 degrees about z points the object's own x axis along world y, so a move of
        // (1, 0, 0) ends at (0, 1, 0) in own space and at (1, 0, 0) in world space.
        TransformOf(go)->SetWorldRotation(Axis(90, 0, 0, 1));
        ProbeText(probes[i], {Twin(TransformOf(go)), &move, &euler});
        positions[i] = TransformOf(go)->GetWorldPosition();
        rotations[i] = TransformOf(go)->GetWorldRotation();
    }
    // Space 2 moves like Self and turns like World.
    ExpectNear(positions[1], positions[0], "translation in space 2");
    ExpectNear(Vector3f(0, 1, 0), positions[0], "own x axis");
    EXPECT_NEAR(rotations[2].x, rotations[0].x, 1e-6);
    EXPECT_NEAR(rotations[2].y, rotations[0].y, 1e-6);
    EXPECT_NEAR(rotations[2].z, rotations[0].z, 1e-6);
    EXPECT_NEAR(rotations[2].w, rotations[0].w, 1e-6);
    // Guards against the comparison passing because both spaces turn alike. Turning about the
    // world y axis gives (0.5, 0.5, 0.5, 0.5), about the object's own (-0.5, 0.5, 0.5, 0.5), so
    // the sum is about 1.
    EXPECT_GT(std::fabs(rotations[1].x - rotations[2].x) + std::fabs(rotations[1].y - rotations[2].y), 0.1f);
}

TEST_F(ObjectModelBindingTest, ResourcesLoadByLowerCasePathTypeAndFolder)
{
    ResourceManager* resources = static_cast<ResourceManager*>(
        CreateObjectOfClass(CLASS_ResourceManager, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerSlot(13, resources);
    // The ID is assigned before it is recorded in m_Objects and before a container entry refers to
    // the asset.
    auto text = [&](const char* name) {
        TextAsset* asset = RAROD_NEW(TextAsset, kMemTextAsset, kMemTextAsset, kCreateObjectDefault);
        AssignNewInstanceID(asset);
        asset->SetName(name);
        m_Objects.push_back(asset->GetInstanceID());
        return asset;
    };
    GameObject* prefab = MakeGameObject("prefab");
    AddScript(prefab, Script("Receiver2"));
    ResourceManager::Container& container = resources->GetContainer();
    container.insert({"ui/a", PPtr<Object>(text("a"))});
    // Shares its first letters with the folder "ui" but doesn't lie in it. The folder search must
    // match whole path parts.
    container.insert({"uix", PPtr<Object>(text("x"))});
    container.insert({"ui/b/c", PPtr<Object>(text("c"))});
    container.insert({"thing", PPtr<Object>(prefab)});

    MonoObject* textType = EngineType("TextAsset");
    MonoObject* receiverType = ScriptType("Receiver2");
    EXPECT_EQ("a", ProbeText("Resources", {CreateManagedString("UI/A"), textType}));
    // Asking for a component type finds the prefab that carries it. A text asset asked for as that
    // type gives null.
    EXPECT_EQ("prefab", ProbeText("Resources", {CreateManagedString("thing"), receiverType}));
    EXPECT_EQ("null", ProbeText("Resources", {CreateManagedString("uix"), receiverType}));
    EXPECT_EQ("NullReferenceException((null))", ProbeText("Resources", {CreateManagedString("ui/a"), nullptr}));
    EXPECT_EQ("Object[] a c x", ProbeText("ResourceFolder", {CreateManagedString(""), textType}));
    // Nested entries count, so c from ui/b/c is listed, while x from uix is not.
    EXPECT_EQ("Object[] a c", ProbeText("ResourceFolder", {CreateManagedString("ui"), textType}));
    EXPECT_EQ("NullReferenceException((null))", ProbeText("ResourceFolder", {CreateManagedString("ui"), nullptr}));

    // The slot is emptied before the manager is destroyed, so it never holds a dead pointer.
    SetManagerSlot(13, nullptr);
    DestroyObjectNow(resources);
}

TEST_F(ObjectModelBindingTest, OperationsReleaseTheirNativePartOnlyWhenTheyHaveOne)
{
    EXPECT_EQ("NullReferenceException() NullReferenceException() alive", ProbeText("Requests", {}));

    // A managed operation holds one reference until its release, which the
    // finalizer makes; a second release finds nothing left to drop.
    MonoObject* operation = Probe("UnloadUnused", {}).value;
    ASSERT_NE(nullptr, operation);
    AsyncOperation* native = static_cast<AsyncOperation*>(*ManagedNativeSlot(operation));
    ASSERT_NE(nullptr, native);
    // This extra reference keeps the native part alive once the managed side lets go, so its count
    // can still be read.
    native->AddReference();
    const int held = native->GetReferenceCount();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ("", OnTwin("AsyncOperation:Release ()", operation).exceptionClass);
    // Two releases drop one reference. The first also clears the slot, and that is how the second
    // knows there is nothing left.
    EXPECT_EQ(held - 1, native->GetReferenceCount());
    EXPECT_EQ(nullptr, *ManagedNativeSlot(operation));
    // Gives back the test's own reference. The native part must not be used after this.
    native->DropReference();

    MonoObject* bare = NewManagedObject(EngineClass("AssetBundleRequest"));
    EXPECT_EQ("", OnTwin("AsyncOperation:Release ()", bare).exceptionClass);
    // The call itself refuses an operation without a native part.
    EXPECT_EQ("NullReferenceException", OnTwin("AsyncOperation:InternalDestroy ()", bare).exceptionClass);
}

TEST(EngineInternalCalls, EveryOneOfTheEngineAssemblyIsRegisteredOrWaitsForItsSubsystem)
{
    ASSERT_NE(nullptr, EngineImage());
    const std::vector<std::string> missing = UnregisteredInternalCalls(EngineImage());
    // Those of the player (application services, input, displays,
    // keyboards), the webcam, audio, physics, graphics, animation, legacy
    // particles, web requests, Game Center and the GUI register with the
    // player.
    auto otherLibrary = [](const std::string& name) {
        for (const char* prefix : {"RarodEngine.Application::", "RarodEngine.Input::", "RarodEngine.PlayerPrefs::",
                                   "RarodEngine.Display::", "RarodEngine.TouchScreenKeyboard::",
                                   "RarodEngine.iPhoneKeyboard::", "RarodEngine.iPhone::", "RarodEngine.WebCamTexture::",
                                   "RarodEngine.WWW::",
                                   "RarodEngine.AudioClip::", "RarodEngine.AudioSource::", "RarodEngine.Rigidbody::",
                                   "RarodEngine.Physics::", "RarodEngine.Collider::",
                                   "RarodEngine.ParticleSystem::", "RarodEngine.Camera::", "RarodEngine.Screen::",
                                   "RarodEngine.QualitySettings::", "RarodEngine.Shader::", "RarodEngine.Texture::",
                                   "RarodEngine.Texture2D::", "RarodEngine.RenderTexture::", "RarodEngine.Mesh::",
                                   "RarodEngine.MeshFilter::", "RarodEngine.SkinnedMeshRenderer::",
                                   "RarodEngine.Material::", "RarodEngine.Renderer::", "RarodEngine.GL::",
                                   "RarodEngine.Gradient::", "RarodEngine.Font::", "RarodEngine.Graphics::",
                                   "RarodEngine.GUITexture::", "RarodEngine.GUILayer::",
                                   "RarodEngine.GUIStyle::", "RarodEngine.GUIStyleState::", "RarodEngine.RectOffset::",
                                   "RarodEngine.GUISettings::",
                                   "RarodEngine.Animation::",
                                   "RarodEngine.AnimationState::", "RarodEngine.ParticleEmitter::",
                                   "RarodEngine.TrailRenderer::", "RarodEngine.Animator::", "RarodEngine.GameObject::SampleAnimation",
                                   "RarodEngine.GUI::", "RarodEngine.GUIUtility::",
                                   "RarodEngine.GUILayoutUtility::", "RarodEngine.GUIClip::", "RarodEngine.Event::",
                                   "RarodEngine.iPhone::",
                                   "RarodEngine.SocialPlatforms.GameCenter.GameCenterPlatform::",
                                   "RarodEngine.SocialPlatforms.GameCenter.GcLeaderboard::"})
            if (name.rfind(prefix, 0) == 0)
                return true;
        return false;
    };
    std::vector<std::string> engineOwn;
    for (const std::string& name : missing)
        if (!otherLibrary(name))
            engineOwn.push_back(name);
    // Comparing with an empty list, instead of checking a count, prints the missing names on
    // failure.
    EXPECT_EQ(std::vector<std::string>(), engineOwn);
}

namespace
{
// Only its address is registered. Nothing in the test calls it.
int LateInternalCall()
{
    return 7;
}
} // namespace

// A library whose group comes after the runtime's start (the player's class
// list does) still has its calls registered before any script runs.
TEST(EngineInternalCalls, AGroupAddedAfterTheStartRegistersAtOnce)
{
    // Fetching the image goes through the shared loaded manager, so the runtime is already up when
    // the group is added below.
    ASSERT_NE(nullptr, EngineImage());
    EXPECT_FALSE(IsInternalCallRegistered("RarodEngine.LateProbe::Call"));
    // The group function must run inside this call, because the next line checks its registration
    // with no other step between.
    AddInternalCallGroup([] { RegisterInternalCall("RarodEngine.LateProbe::Call", &LateInternalCall); });
    EXPECT_TRUE(IsInternalCallRegistered("RarodEngine.LateProbe::Call"));
}
