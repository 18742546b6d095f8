// Sampling one clip onto a game object, natively and from scripts, and the
// managed Animator's hash and state structs on the real runtime.
#include <gtest/gtest.h>
#include <zlib.h>
#include <string>
#include "Runtime/Animation/Tests/BlendShapeMeshSupport.h"
#include "Runtime/Animator/AnimatorBindings.h"
#include "Runtime/Animator/ClipSampling.h"
#include "Runtime/Animator/Tests/AnimatorTestSupport.h"
#include "Runtime/Filters/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// Adds the managed side to the animator fixture: script behaviour is checked by running a method
// of AnimatorScriptProbe and comparing the text it logged with the expected string.
class ClipSamplingTest : public AnimatorTest
{
  protected:
    void SetUp() override
    {
        AnimatorTest::SetUp();
        // GoogleTest builds a new fixture object for each test, so a member flag would start over;
        // the static one keeps the bindings registered once per process.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            RegisterAnimatorBindings();
        }
    }
    // Finds the method by name, pushes the objects first and the text last, and returns what the
    // script logged. nullText counts only when text is null: it pushes a null reference where the
    // string would go. With neither, no text argument is pushed.
    static std::string Probe(const char* method, std::initializer_list<MonoObject*> objects = {},
                             const char* text = nullptr, bool nullText = false)
    {
        ScriptingInvocation invocation = ScriptingInvocation::ByName("", "AnimatorScriptProbe", method);
        EXPECT_NE(invocation.method, nullptr) << method;
        // EXPECT_NE records the failure but carries on, and ASSERT_NE cannot be used in a function
        // that returns a value, so a missing method has to be turned away here.
        if (invocation.method == nullptr)
            return "";
        for (MonoObject* object : objects)
            invocation.arguments.PushObject(object);
        if (text != nullptr)
            invocation.arguments.PushString(text);
        else if (nullText)
            invocation.arguments.PushObject(nullptr);
        MonoException* exception = nullptr;
        invocation.CallCatching(&exception);
        // An exception that escapes the script fails the test, so a probe that expects one catches
        // it and logs its name, as SampleNull does.
        EXPECT_EQ(exception, nullptr) << method;
        return TakeLog();
    }
};
} // namespace

TEST_F(ClipSamplingTest, TransformCurvesAreWrittenAtTheWrappedTime)
{
    AnimationClip* clip = Clip("Pose", 2);
    Position(*clip, "Child", Vector3f(0, 0, 0), Vector3f(1, 2, 0), 1.0f);
    Rotation(*clip, "", Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0), 1.0f);
    // A scale curve with a single key. Its value of 9 would show at once in the scale check below
    // if sampling applied it.
    AnimationCurveVec3 one;
    Keyframe<Vector3f> key(0.0f, Vector3f(9, 9, 9));
    one.SetKeys(&key, 1);
    Vector3Curve single;
    single.path = "";
    single.curve = one;
    clip->GetScaleCurves().push_back(single);
    clip->ClipWasModified();
    // Turns the root away from the identity first, so the rotation checks prove that sampling
    // wrote the identity and did not just leave the old value.
    m_RootTransform->SetLocalRotation(YRotation(40));
    SampleClipOntoGameObject(*m_Root, *clip, 2.25f, clip->GetWrapMode());
    EXPECT_NEAR(m_Child->GetLocalPosition().x, 0.25f, 1e-6) << "repeat: 2.25 samples 0.25";
    EXPECT_NEAR(m_Child->GetLocalPosition().y, 0.5f, 1e-6);
    EXPECT_EQ(m_RootTransform->GetLocalRotation().w, 1.0f) << "a zero quaternion writes the identity";
    EXPECT_EQ(m_RootTransform->GetLocalRotation().y, 0.0f);
    EXPECT_EQ(m_RootTransform->GetLocalScale().x, 1.0f) << "one key changes nothing";
    Matrix4x4f world;
    m_Child->GetLocalToWorldMatrix(world);
    EXPECT_NEAR(world.GetPosition().x, 0.25f, 1e-6) << "the Transform took the value";
    // A clamped clip holds its end.
    SampleClipOntoGameObject(*m_Root, *clip, 2.25f, 8);
    // The wrap mode passed in decides, not the clip's own: the same time of 2.25 now gives the end
    // key's 1 where repeating gave 0.25.
    EXPECT_NEAR(m_Child->GetLocalPosition().x, 1.0f, 1e-6);
}

TEST_F(ClipSamplingTest, FloatBoolBlendShapeAndMaterialTargets)
{
    MonoScript* script = Script("AnimatedFieldsProbe");
    MonoBehaviour* fields = AddScript(m_Root, script);
    fields->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    GameObject* body = MakeGameObject("Body");
    body->MakeActive();
    auto* skin = static_cast<SkinnedMeshRenderer*>(AddComponentByName(*body, "SkinnedMeshRenderer", nullptr));
    skin->SetSharedMesh(MeshWithThreeBlendShapes());
    // The curves below name their target by its path from the sampled object, so "Body" must hang
    // directly under the root.
    body->QueryComponent<Transform>()->ChangeParent(m_RootTransform, 0);
    auto* renderer = static_cast<Renderer*>(AddComponentByName(*m_Root, "MeshRenderer", nullptr));
    Rarod::Material* shared = Rarod::Material::CreateMaterial(kCreateObjectDefault, kMemShader);
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(shared, 0);
    const int color = FastPropertyName::InternName("_Color");

    // A float curve drives a bool by its size, not its sign: 0.0005 is near enough to zero to read
    // as false, while -0.002 reads as true.
    const struct
    {
        float flag;
        const char* expected;
    } cases[] = {{0.0005f, "flag False"}, {-0.002f, "flag True"}};
    for (const auto& c : cases)
    {
        AnimationClip* clip = Clip("Fields");
        Float(*clip, "", CLASS_MonoBehaviour, "flag", c.flag, c.flag, 1.0f);
        // The index follows the order of the Float calls, so the flag curve is 0 and the speed
        // curve is 1. Each names the script whose field it drives.
        clip->GetFloatCurves()[0].script = PPtr<MonoScript>(script);
        Float(*clip, "", CLASS_MonoBehaviour, "speed", 2.0f, 4.0f, 1.0f);
        clip->GetFloatCurves()[1].script = PPtr<MonoScript>(script);
        Float(*clip, "Body", CLASS_SkinnedMeshRenderer, "blendShapeWeights[1]", 40.0f, 40.0f, 1.0f);
        Float(*clip, "", CLASS_Material, "_Color.g", 0.5f, 0.5f, 1.0f);
        SampleClipOntoGameObject(*m_Root, *clip, 0.5f, 0);
        Call(fields, "Report");
        // Halfway between the speed keys 2 and 4 the field reads 3.
        EXPECT_EQ(TakeLog(), std::string("speed 3 ") + c.expected) << c.flag;
    }
    EXPECT_NEAR(skin->GetShapeWeights()[1], 40.0f, 1e-4);
    // Animating a material colour must change a copy that belongs to the renderer; writing to the
    // shared material would change every object that uses it.
    Rarod::Material* own = renderer->GetMaterials()[0].Resolve();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared) << "the renderer's own instance";
    EXPECT_NEAR(own->GetColor(color).g, 0.5f, 1e-6);
}

TEST_F(ClipSamplingTest, ScriptsSampleClipsAndANullClipRaises)
{
    AnimationClip* clip = Clip("Pose", 2);
    Position(*clip, "Child", Vector3f(0, 0, 0), Vector3f(1, 0, 0), 1.0f);
    // Built by hand because Probe pushes only objects and text, and this method also takes a float
    // time.
    ScriptingInvocation sample = ScriptingInvocation::ByName("", "AnimatorScriptProbe", "Sample");
    ASSERT_NE(sample.method, nullptr);
    sample.arguments.PushObject(ManagedWrapperOf(m_Root));
    sample.arguments.PushObject(ManagedWrapperOf(clip));
    sample.arguments.PushFloat(3.75f);
    MonoException* exception = nullptr;
    sample.CallCatching(&exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_NEAR(m_Child->GetLocalPosition().x, 0.75f, 1e-6) << "with the clip's own wrap mode";
    EXPECT_EQ(Probe("SampleNull", {ManagedWrapperOf(m_Root)}), "NullReferenceException");
}

TEST_F(ClipSamplingTest, StringToHashIsZlibsCrc32AsASignedInt)
{
    for (const char* name : {"Base.Idle", "Run", "a", "Grüße", "状態"})
    {
        const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(name), uInt(strlen(name)));
        // The unsigned checksum is read as a signed 32-bit number: "a" has the CRC 3904355907, so
        // the script must log -390611389. The names outside ASCII show that the script side hashes
        // the same bytes as the literal holds.
        EXPECT_EQ(Probe("Hash", {}, name), std::to_string(int32_t(uint32_t(crc)))) << name;
    }
    EXPECT_EQ(Probe("Hash", {}, ""), "0");
    // The last argument makes Probe push a null reference, which must hash to 0 without raising.
    EXPECT_EQ(Probe("Hash", {}, nullptr, true), "0");
    EXPECT_EQ(Probe("Structs"), "state True False True True 0.25 2 True True,loop False,"
                                "transition True True False 0.5 True True,info -7 0.75");
}
