// Sampling an Animation component's states into transforms, script fields,
// blend shapes and materials, on both blend paths.
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Animation/Tests/AnimationComponentTestSupport.h"
#include "Runtime/Animation/Tests/BlendShapeMeshSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// Compares component by component with an absolute tolerance of 1e-5, so a failure names the axis
// that is off. The message in where tells which pass of a loop it came from.
void ExpectNear(const Vector3f& actual, double x, double y, double z, const std::string& where)
{
    EXPECT_NEAR(actual.x, x, 1e-5) << where;
    EXPECT_NEAR(actual.y, y, 1e-5) << where;
    EXPECT_NEAR(actual.z, z, 1e-5) << where;
}

// Adds the two steps the weighting tests share: Hold makes a clip whose value doesn't depend on
// the time, and Weigh switches a state on without playing it. A test can then call SampleNow with
// no time advanced and check the blending by itself.
class AnimationSamplingTest : public AnimationComponentTest
{
protected:
    // A clip that holds the child at one place.
    AnimationClip* Hold(const char* name, const Vector3f& at)
    {
        // Both ends of the curve have the same value, so whatever time the state stands at, the
        // sample is the given position.
        AnimationClip* clip = Clip(name);
        Position(*clip, "Child", at, at, 1.0f);
        return clip;
    }

    // Returns void because ASSERT_NE needs that. A failed assertion leaves this helper but not the
    // calling test, which goes on with the state unweighted.
    static void Weigh(Animation& animation, const char* name, float weight)
    {
        AnimationState* state = animation.FindStateByName(name);
        ASSERT_NE(state, nullptr) << name;
        state->SetEnabled(true);
        state->SetWeight(weight);
    }
};
} // namespace

TEST_F(AnimationSamplingTest, EachFrameTheTransformsAreTheCurvesAtTheWrappedTime)
{
    struct Case
    {
        int wrapMode;
        const char* name;
    };
    for (Case c : {Case{kWrapModeLoop, "loop"}, Case{kWrapModePingPong, "ping-pong"}, Case{kWrapModeOnce, "once"}})
    {
        AnimationClip* clip = Clip(c.name, c.wrapMode);
        Position(*clip, "Child", Vector3f(0, 0, 0), Vector3f(4, 2, 0), 2.0f);
        Rotation(*clip, "", YRotation(0), YRotation(90), 2.0f);
        Animation* animation = Animate(m_Root, {clip});
        animation->PlayStateByName(c.name, 0);
        // Fifty steps of 0.1 reach 5.0, more than twice the clip's 2 seconds, so looping crosses
        // its seam twice, ping-pong turns at both ends and once runs long past its stop.
        for (int frame = 1; frame <= 50; ++frame)
        {
            // The time is absolute and is multiplied out afresh for each frame. UpdateAnimation
            // receives this running clock, not the length of the frame.
            const double t = frame * 0.1;
            animation->UpdateAnimation(t);
            // The expected clip time is worked out here independently of the component. At t = 3.3
            // the loop gives 1.3, ping-pong gives 2 - |3.3 - 2| = 0.7, and once stays at 2.
            double u = t;
            if (c.wrapMode == kWrapModeLoop)
                u = std::fmod(t, 2.0);
            else if (c.wrapMode == kWrapModePingPong)
                u = 2.0 - std::fabs(std::fmod(t, 4.0) - 2.0);
            else
                u = std::min(t, 2.0);
            const std::string where = std::string(c.name) + " at " + std::to_string(t);
            // The curve covers (4, 2, 0) in 2 seconds, so x is twice the clip time and y equals
            // it. For the once clip this also holds in the frames after it has ended: the child
            // must stay at (4, 2, 0).
            ExpectNear(m_Child->GetLocalPosition(), 2.0 * u, u, 0.0, where);
            // The blend of one curve: its value normalised.
            const Quaternionf a = YRotation(0), b = YRotation(90);
            // The components are interpolated linearly and then scaled to unit length, which isn't
            // the same as a spherical interpolation. At u = 0.5 this gives y of about 0.1874,
            // where turning at a constant rate would give 0.1951, far outside the tolerance.
            double q[4] = {a.x + (b.x - a.x) * u / 2, a.y + (b.y - a.y) * u / 2, a.z + (b.z - a.z) * u / 2,
                           a.w + (b.w - a.w) * u / 2};
            const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
            const Quaternionf r = m_RootTransform->GetLocalRotation();
            EXPECT_NEAR(r.y, q[1] / length, 1e-5) << where;
            EXPECT_NEAR(r.w, q[3] / length, 1e-5) << where;
        }
        if (c.wrapMode == kWrapModeOnce)
        {
            EXPECT_FALSE(animation->FindStateByName(c.name)->GetEnabled()) << "a once clip ends disabled";
        }
        // The next pass adds another Animation to the same root, so this one has to go first.
        DestroyObjectChecked(animation, true);
    }
}

TEST_F(AnimationSamplingTest, WeightsAreNormalisedAndRotationsKeepTheirHemisphere)
{
    AnimationClip* x = Hold("X", Vector3f(1, 0, 0));
    AnimationClip* y = Hold("Y", Vector3f(0, 1, 0));
    AnimationClip* q = Clip("Q");
    AnimationClip* minusQ = Clip("MinusQ");
    const Quaternionf turn = YRotation(60);
    Rotation(*q, "", turn, turn, 1.0f);
    // The negated quaternion describes the same rotation as turn. Added up as they stand, equal
    // shares of the two would cancel to zero.
    Rotation(*minusQ, "", Quaternionf(-turn.x, -turn.y, -turn.z, -turn.w),
             Quaternionf(-turn.x, -turn.y, -turn.z, -turn.w), 1.0f);
    Animation* animation = Animate(m_Root, {x, y, q, minusQ});

    // The weight is divided by the sum of the weights, here 0.3 / 0.3 = 1, so one state on its own
    // gives its full pose however small its weight.
    Weigh(*animation, "X", 0.3f);
    animation->SampleNow();
    ExpectNear(m_Child->GetLocalPosition(), 1, 0, 0, "0.3 alone applies fully");

    // X drops from 0.3 to 0.25 so that the two weights add up to 1 and can be read straight off
    // the expected position.
    Weigh(*animation, "X", 0.25f);
    Weigh(*animation, "Y", 0.75f);
    animation->SampleNow();
    ExpectNear(m_Child->GetLocalPosition(), 0.25, 0.75, 0, "0.25 and 0.75 mix 1:3");

    // X and Y keep their weights, but they have no rotation curve and so take no share of the
    // root's rotation. One of the two new states must be flipped to the other's side before
    // adding, or 0.5 q - 0.5 q would leave nothing.
    Weigh(*animation, "Q", 0.5f);
    Weigh(*animation, "MinusQ", 0.5f);
    animation->SampleNow();
    const Quaternionf r = m_RootTransform->GetLocalRotation();
    EXPECT_NEAR(std::fabs(r.y), turn.y, 1e-5);
    EXPECT_NEAR(std::fabs(r.w), turn.w, 1e-5);
    // The two checks above ignore the sign, and this dot product settles it: it is about 1 for q,
    // about -1 for -q and 0 for a vanished sum.
    EXPECT_GT(r.y * turn.y + r.w * turn.w, 0.0f) << "q, not -q nor zero";
}

TEST_F(AnimationSamplingTest, ThirtyTwoWeightedStatesTakeTheFastPathAndMoreTheGeneral)
{
    // Every state holds the child at its own x; the result is their mean.
    struct Case
    {
        int weighted;
        bool extraUnweighted;
        bool fast;
    };
    // The third case has no more weighted states than the first, yet its one idle state makes 33
    // in total, and that is enough to leave the fast path.
    for (Case c : {Case{32, false, true}, Case{33, false, false}, Case{32, true, false}})
    {
        std::vector<AnimationClip*> clips;
        for (int i = 0; i < c.weighted; ++i)
        {
            // The two-digit number makes the order of the names the order of the numbers, which
            // the weighting by index below builds on.
            char name[16];
            std::snprintf(name, sizeof(name), "S%02d", i);
            clips.push_back(Hold(name, Vector3f(float(i), 0, 0)));
        }
        // Sorted last (names compare greatest first), so after the 32.
        if (c.extraUnweighted)
            clips.push_back(Hold("A", Vector3f(100, 0, 0)));
        Animation* animation = static_cast<Animation*>(AddComponentByName(*m_Root, "Animation", nullptr));
        Animation::Clips list;
        for (AnimationClip* clip : clips)
            list.push_back(PPtr<AnimationClip>(clip));
        animation->SetClips(list);
        // Goes by state index, not by clip. The states are sorted by name with the greatest first,
        // so \"A\" stands at index 32 and stays disabled and unweighted.
        for (int i = 0; i < c.weighted; ++i)
            Weigh(*animation, animation->GetStateAt(i)->GetName().c_str(), 1.0f);
        animation->SampleNow();
        EXPECT_EQ(animation->CollectActiveStates(), c.fast) << c.weighted;
        // The mean of 0 to 31 is 15.5, and of 0 to 32 it is 16. If the idle state at x = 100 took
        // part, the third case would give about 18.06 instead of 15.5.
        ExpectNear(m_Child->GetLocalPosition(), (c.weighted - 1) / 2.0, 0, 0, std::to_string(c.weighted));
        DestroyObjectChecked(animation, true);
    }
}

TEST_F(AnimationSamplingTest, BoolFieldsOneKeyCurvesAndMixingSets)
{
    MonoScript* script = Script("AnimatedFieldsProbe");
    MonoBehaviour* fields = AddScript(m_Root, script);
    fields->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // The values lie around the threshold of the bool conversion: 0.001 itself still counts as
    // false, 0.0011 is true, and -0.5 is true because the size decides and not the sign.
    for (float value : {0.001f, 0.0011f, -0.5f})
    {
        AnimationClip* clip = Clip("Flag");
        Float(*clip, "", CLASS_MonoBehaviour, "flag", value, value, 1.0f);
        // CLASS_MonoBehaviour is the same for every script, so the curve also has to say which
        // script's field it means.
        clip->GetFloatCurves()[0].script = PPtr<MonoScript>(script);
        Float(*clip, "", CLASS_MonoBehaviour, "speed", 7.0f, 7.0f, 1.0f, 1); // one key: drives nothing
        clip->GetFloatCurves()[1].script = PPtr<MonoScript>(script);
        Position(*clip, "Child", Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f);
        Rotation(*clip, "", YRotation(30), YRotation(30), 1.0f);
        Animation* animation = Animate(m_Root, {clip});
        // Both transforms start away from what the clip holds, so a write shows. The child must
        // move from (5, 5, 5) to zero, while the root must not take the clip's 30 degrees, which
        // would bring w down to about 0.966.
        m_Child->SetLocalPosition(Vector3f(5, 5, 5));
        m_RootTransform->SetLocalRotation(Quaternionf::identity());
        AnimationState* state = animation->FindStateByName("Flag");
        // Only the child among the Transforms; the field still follows.
        state->AddMixingTransform(*m_Child, false);
        Weigh(*animation, "Flag", 1.0f);
        animation->SampleNow();
        Call(fields, "Report");
        // The speed stays at 1.5 although its curve holds 7, because a curve with one key isn't
        // applied. The bool is expected to follow the absolute value.
        const std::string expected = std::string("speed 1.5 flag ") + (std::fabs(value) > 0.001f ? "True" : "False");
        EXPECT_NE(TakeLog().find(expected), std::string::npos) << value;
        ExpectNear(m_Child->GetLocalPosition(), 0, 0, 0, "the mixing set's own Transform");
        // Exact equality is right here: the rotation was set to identity and must not have been
        // written at all, not even with a nearly equal value.
        EXPECT_EQ(m_RootTransform->GetLocalRotation().w, 1.0f) << "a Transform outside the set";
        DestroyObjectChecked(animation, true);
    }
}

TEST_F(AnimationSamplingTest, BlendShapesOnBothPathsAndTheRenderersOwnMaterial)
{
    GameObject* body = MakeGameObject("Body");
    body->MakeActive();
    auto* skin = static_cast<SkinnedMeshRenderer*>(AddComponentByName(*body, "SkinnedMeshRenderer", nullptr));
    skin->SetSharedMesh(MeshWithThreeBlendShapes());
    body->QueryComponent<Transform>()->ChangeParent(m_RootTransform, 0);
    auto* renderer = static_cast<Renderer*>(AddComponentByName(*m_Root, "MeshRenderer", nullptr));
    Rarod::Material* shared = Rarod::Material::CreateMaterial(kCreateObjectDefault, kMemShader);
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(shared, 0);
    const int color = FastPropertyName::InternName("_Color");
    // Green starts at 0 in the shared material, so the 0.5 from the clip can be told apart in
    // whichever material receives it.
    shared->SetColor(color, ColorRGBAf(0, 0, 0, 1));

    for (bool general : {false, true})
    {
        AnimationClip* clip = Clip("Face");
        Float(*clip, "Body", CLASS_SkinnedMeshRenderer, "blendShapeWeights[1]", 40.0f, 40.0f, 1.0f);
        // The path names one channel of the colour, so this curve drives green alone.
        Float(*clip, "", CLASS_Material, "_Color.g", 0.5f, 0.5f, 1.0f);
        std::vector<AnimationClip*> clips{clip};
        // The condition on general keeps the loop empty in the first pass. In the second, 32 more
        // states join \"Face\" and the 33 take the general path.
        for (int i = 0; general && i < 32; ++i)
            clips.push_back(Hold(("Other" + std::to_string(i)).c_str(), Vector3f(0, 0, 0)));
        Animation* animation = static_cast<Animation*>(AddComponentByName(*m_Root, "Animation", nullptr));
        Animation::Clips list;
        for (AnimationClip* each : clips)
            list.push_back(PPtr<AnimationClip>(each));
        animation->SetClips(list);
        for (int i = 0; i < animation->GetStateCount(); ++i)
            Weigh(*animation, animation->GetStateAt(i)->GetName().c_str(), 1.0f);
        // Clears what the pass before wrote, so the general path can't pass on the fast path's
        // result.
        skin->SetShapeWeight(1, 0.0f);
        animation->SampleNow();
        EXPECT_EQ(animation->CollectActiveStates(), !general);
        // Normalised over the states that have the curve: the value itself.
        EXPECT_NEAR(skin->GetShapeWeights()[1], 40.0f, 1e-4) << general;
        // Fetched after the sample, because the material in the slot is then no longer the one put
        // there by SetMaterialAt.
        Rarod::Material* own = renderer->GetMaterials()[0].Resolve();
        ASSERT_NE(own, nullptr);
        EXPECT_NE(own, shared) << "the renderer's own instance";
        EXPECT_NEAR(own->GetColor(color).g, 0.5f, 1e-6);
        // The shared material keeps its green of 0: animating one renderer must not recolour
        // others that use the same material.
        EXPECT_EQ(shared->GetColor(color).g, 0.0f);
        DestroyObjectChecked(animation, true);
    }
}

TEST_F(AnimationSamplingTest, DestroyingAnAnimatedChildRebindsBeforeWriting)
{
    AnimationClip* clip = Clip("Both", kWrapModeLoop);
    Position(*clip, "Child", Vector3f(0, 0, 0), Vector3f(1, 0, 0), 1.0f);
    Position(*clip, "", Vector3f(0, 0, 0), Vector3f(0, 2, 0), 1.0f);
    Animation* animation = Animate(m_Root, {clip});
    animation->PlayStateByName("Both", 0);
    animation->UpdateAnimation(0.5);
    // One binding for the child and one for the root. This proves that the child was bound before
    // it is destroyed below.
    EXPECT_EQ(animation->GetBoundCurves().size(), 2u);
    // The binding made by the last update still refers to this child's Transform. The next update
    // has to drop it before it writes any value, or it would write into a destroyed object.
    DestroyObjectChecked(m_Child->GetGameObjectPtr(), true);
    m_Child = nullptr;
    animation->UpdateAnimation(0.75);
    EXPECT_EQ(animation->GetBoundCurves().size(), 1u);
    // The clip lasts 1 second and rises by 2, so at 0.75 the root stands at 1.5.
    ExpectNear(m_RootTransform->GetLocalPosition(), 0, 1.5, 0, "the root still moves");
}

TEST_F(AnimationSamplingTest, ACurveNamingABaseClassBindsEachComponentByItsOwnLayout)
{
    // A clip may name a base class (Behaviour) with a field of one derived
    // class (the light's m_Intensity); the camera under that class has no such field.
    Transform* lamp = Child(m_RootTransform, "Lamp");
    Transform* eye = Child(m_RootTransform, "Eye");
    Light* light = static_cast<Light*>(AddComponentByName(lamp->GetGameObject(), "Light", nullptr));
    Camera* camera = static_cast<Camera*>(AddComponentByName(eye->GetGameObject(), "Camera", nullptr));
    ASSERT_NE(light, nullptr);
    ASSERT_NE(camera, nullptr);
    // Both orders: whichever component is bound first must not lend its layout to the other.
    for (const char* first : {"Lamp", "Eye"})
    {
        AnimationClip* clip = Clip(first);
        // Comparing with a std::string compares the text; two plain character pointers would
        // compare addresses.
        const char* second = first == std::string("Lamp") ? "Eye" : "Lamp";
        Float(*clip, first, CLASS_Behaviour, "m_Intensity", 0.25f, 0.25f, 1.0f);
        Float(*clip, second, CLASS_Behaviour, "m_Intensity", 0.25f, 0.25f, 1.0f);
        // A copy of the camera's bytes from before the sample. A value written at the light's
        // field offset would land somewhere in the camera without any accessor showing it, so the
        // whole object is compared afterwards. Nothing else may change the camera between the copy
        // and the comparison.
        std::vector<uint8_t> before(sizeof(Camera));
        std::memcpy(before.data(), static_cast<void*>(camera), sizeof(Camera));
        Animation* animation = Animate(m_Root, {clip});
        Weigh(*animation, first, 1.0f);
        animation->SampleNow();
        EXPECT_EQ(light->GetIntensity(), 0.25f) << first;
        // The clip has two curves but one binding: the camera's curve finds no such field and is
        // left out, whichever of the two comes first.
        ASSERT_EQ(animation->GetBoundCurves().size(), 1u) << first;
        EXPECT_EQ(animation->GetBoundCurves()[0].targetObject, light) << first;
        EXPECT_EQ(std::memcmp(before.data(), static_cast<void*>(camera), sizeof(Camera)), 0)
            << "nothing written into the camera, " << first << " first";
        DestroyObjectChecked(animation, true);
        // Moves the intensity away from 0.25, so the second order has to write it again to pass.
        light->SetIntensity(1.0f);
    }
}

// A binding hashes each curve's key once and keeps it in the record; a
// record whose hash is already cached is bound by it without hashing again.
TEST_F(AnimationSamplingTest, BindingFillsAndThenReadsTheRecordsCachedHash)
{
    AnimationClip* fresh = Hold("fresh", Vector3f(1, 2, 3));
    Animation* animation = Animate(m_Root, {fresh});
    animation->PlayStateByName("fresh", 0);
    animation->UpdateAnimation(0.1);
    ExpectNear(m_Child->GetLocalPosition(), 1, 2, 3, "fresh");
    // The hash covers path, class and property together. It stands in the clip's own curve record
    // after the first update, where later bindings find it.
    EXPECT_EQ(int(ComputeBindingKeyHash("Child", CLASS_Transform, "m_LocalPosition")),
              fresh->GetPositionCurves()[0].keyHash);

    // A clip of the child's own, whose record carries a cached hash.
    AnimationClip* cached = Clip("cached");
    Position(*cached, "", Vector3f(4, 5, 6), Vector3f(4, 5, 6), 1.0f);
    // Set by hand and not computed from this curve's key. If binding hashed again, it would
    // replace the value, and the last check would see that.
    cached->GetPositionCurves()[0].keyHash = 12345;
    // This component sits on the child itself, so the empty path in its clip means the child. The
    // root's Animation isn't updated again and can't overwrite the result.
    Animation* own = Animate(&m_Child->GetGameObject(), {cached});
    own->PlayStateByName("cached", 0);
    own->UpdateAnimation(0.2);
    ExpectNear(m_Child->GetLocalPosition(), 4, 5, 6, "cached");
    EXPECT_EQ(12345, cached->GetPositionCurves()[0].keyHash);
}
