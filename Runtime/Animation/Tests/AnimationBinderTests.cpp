// The animation binder on a real hierarchy: transforms, a renderer with two
// materials and a script whose fields live in its managed instance.
#include "Runtime/Animation/AnimationBinder.h"
#include <cstring>
#include <vector>
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Animation/Tests/BlendShapeMeshSupport.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
// Each test gets a root object with a two-material renderer and a script, and three more
// transforms: A and C under the root, B under A. Binding paths start below the root, so B is "A/B"
// and the root itself is the empty path.
class AnimationBinderTest : public ScriptComponentTest
{
protected:
    void SetUp() override
    {
        ScriptComponentTest::SetUp();
        m_Root = MakeGameObject("Root");
        m_Renderer = static_cast<Renderer*>(AddComponentByName(*m_Root, "MeshRenderer", nullptr));
        ASSERT_NE(m_Renderer, nullptr);
        m_Renderer->SetMaterialCount(2);
        for (int i = 0; i < 2; ++i)
        {
            m_Materials[i] = Rarod::Material::CreateMaterial(kCreateObjectDefault, kMemShader);
            m_Renderer->SetMaterialAt(m_Materials[i], i);
        }
        m_FieldsScript = Script("AnimatedFieldsProbe");
        m_Fields = AddScript(m_Root, m_FieldsScript);
        m_Root->MakeActive();
        m_RootTransform = m_Root->QueryComponent<Transform>();
        m_A = Child(m_RootTransform, "A");
        m_B = Child(m_A, "B");
        m_C = Child(m_RootTransform, "C");
    }
    Transform* Child(Transform* parent, const char* name)
    {
        Transform* child = MakeGameObject(name)->QueryComponent<Transform>();
        child->ChangeParent(parent, 0);
        return child;
    }

    // A child of the root with a skinned renderer, on the mesh when one is given.
    SkinnedMeshRenderer* SkinnedChild(const char* name, Mesh* mesh)
    {
        GameObject* go = MakeGameObject(name);
        auto* renderer = static_cast<SkinnedMeshRenderer*>(AddComponentByName(*go, "SkinnedMeshRenderer", nullptr));
        EXPECT_NE(renderer, nullptr);
        go->QueryComponent<Transform>()->ChangeParent(m_RootTransform, 0);
        if (mesh != nullptr)
            renderer->SetSharedMesh(mesh);
        return renderer;
    }

    // Asks the binder about one attribute of a given object, with no path lookup. The outputs are
    // cleared first, so a refused attribute leaves kind word 0 unless the binder itself wrote to
    // it.
    bool Bind(int classID, Object& target, const char* attribute, uint32_t& kindWord, void*& location)
    {
        kindWord = 0;
        location = nullptr;
        return AnimationBinder::GetInstance().GetBinding(classID, target, attribute, location, kindWord);
    }

    GameObject* m_Root = nullptr;
    Renderer* m_Renderer = nullptr;
    Rarod::Material* m_Materials[2] = {};
    MonoScript* m_FieldsScript = nullptr;
    MonoBehaviour* m_Fields = nullptr;
    Transform *m_RootTransform = nullptr, *m_A = nullptr, *m_B = nullptr, *m_C = nullptr;
};
} // namespace

// The string hash shifts left by four bits and adds the next byte: for "abc" 97, then 97 * 16 + 98
// = 1650, then 1650 * 16 + 99 = 26499. A byte of 0xff adds -1 and gives 0xFFFFFFFF; its top four
// bits are folded back in 24 bits lower and then cleared, which leaves 0x0FFFFF0F.
TEST(AnimationBindingKey, HashesPathClassAndAttribute)
{
    EXPECT_EQ(ComputeElfHash("abc"), 26499u);
    EXPECT_EQ(ComputeElfHash(""), 0u);
    EXPECT_EQ(ComputeBindingKeyHash("", 4, "m_LocalRotation"), 99729034u);
    // Bytes above 127 count as negative.
    EXPECT_EQ(ComputeElfHash("\xff"), 0x0FFFFF0Fu);
    // 0 and 1 are kept for "not computed".
    EXPECT_EQ(ComputeBindingKeyHash("", 1, ""), 2u);
    EXPECT_EQ(ComputeBindingKeyHash("", 0, ""), 2u);
    // The two keys differ only in their index, 0 against 5, and still compare equal: the index
    // says which record a key belongs to and is no part of its identity.
    const BindingKey a("A", 4, "m_LocalPosition", PPtr<MonoScript>(), 0);
    BindingKey b("A", 4, "m_LocalPosition", PPtr<MonoScript>(), 5);
    EXPECT_TRUE(a == b);
    b.classID = 21;
    EXPECT_FALSE(a == b);
}

// An attribute reads as an optional slot "[n].", a property name and an optional component.
// "[1]._Color.g" becomes slot 1, property _Color, component 1; without the prefix the slot is 0.
// Scale and offset share four places, so offset.x is 2 and offset.y is 3. With no component the
// curve is a plain float.
TEST_F(AnimationBinderTest, MaterialAttributes)
{
    // Refused are a component longer than one letter, a letter that names no component, and a slot
    // without its dot. Slot -1 does bind: parsing does not compare the number with the renderer's
    // materials, which is left to GetBoundMaterial.
    struct Case
    {
        const char* attribute;
        bool binds;
        int kind, component, materialIndex;
        const char* property;
    } cases[] = {
        {"_Color.a", true, kBindMaterialColor, 3, 0, "_Color"},
        {"[1]._Color.g", true, kBindMaterialColor, 1, 1, "_Color"},
        {"_Color.r", true, kBindMaterialColor, 0, 0, "_Color"},
        {"_Color.z", true, kBindMaterialColor, 2, 0, "_Color"},
        {"_MainTex.offset.y", true, kBindMaterialScaleAndOffset, 3, 0, "_MainTex"},
        {"_MainTex.scale.x", true, kBindMaterialScaleAndOffset, 0, 0, "_MainTex"},
        {"_MainTex.offset.x", true, kBindMaterialScaleAndOffset, 2, 0, "_MainTex"},
        {"_Shininess", true, kBindMaterialFloat, 0, 0, "_Shininess"},
        {"[-1]._Color", true, kBindMaterialFloat, 0, -1, "_Color"},
        {"_Color.red", false, 0, 0, 0, ""},
        {"[1]_Color", false, 0, 0, 0, ""},
        {"_Color.q", false, 0, 0, 0, ""},
    };
    for (const Case& c : cases)
    {
        uint32_t kindWord;
        void* location;
        ASSERT_EQ(Bind(CLASS_Material, *m_Renderer, c.attribute, kindWord, location), c.binds) << c.attribute;
        if (!c.binds)
            continue;
        BoundCurve record;
        record.kindWord = kindWord;
        record.location = location;
        EXPECT_EQ(record.GetKind(), c.kind) << c.attribute;
        EXPECT_EQ(record.GetMaterialComponent(), c.component) << c.attribute;
        EXPECT_EQ(record.GetLocationIndex(), c.materialIndex) << c.attribute;
        EXPECT_EQ(record.GetMaterialPropertyID(), FastPropertyName::InternName(c.property)) << c.attribute;
    }
}

// Asking for slot 1 gives a material other than the one assigned and puts it into the renderer's
// slot, so animating it leaves the assigned material alone. The second request finds it in place
// and returns the same pointer.
TEST_F(AnimationBinderTest, TheBoundMaterialIsTheRenderersOwnAndAnIndexOutsideIsRefused)
{
    MaterialTarget target;
    target.renderer = m_Renderer;
    target.materialIndex = 1;
    Rarod::Material* own = AnimationBinder::GetBoundMaterial(target);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, m_Materials[1]);
    EXPECT_EQ(m_Renderer->GetMaterials()[1].Resolve(), own);
    EXPECT_EQ(AnimationBinder::GetBoundMaterial(target), own) << "made once";
    for (int index : {2, -1})
    {
        target.materialIndex = index;
        EXPECT_EQ(AnimationBinder::GetBoundMaterial(target), nullptr) << index;
    }
    EXPECT_EQ(m_Renderer->GetMaterialCount(), 2);
    EXPECT_EQ(m_Renderer->GetMaterials()[0].Resolve(), m_Materials[0]);
}

// For a transform property the kind word equals the bare kind, with no slot or component packed
// in. The rotation's location is the address of the transform's own quaternion, so a write through
// it goes past the setters.
TEST_F(AnimationBinderTest, TransformsAndFields)
{
    uint32_t kindWord;
    void* location;
    ASSERT_TRUE(Bind(CLASS_Transform, *m_A, "m_LocalRotation", kindWord, location));
    EXPECT_EQ(kindWord, uint32_t(kBindTransformRotation));
    EXPECT_EQ(location, &m_A->GetLocalRotation());
    ASSERT_TRUE(Bind(CLASS_Transform, *m_A, "m_LocalPosition", kindWord, location));
    EXPECT_EQ(kindWord, uint32_t(kBindTransformPosition));
    ASSERT_TRUE(Bind(CLASS_Transform, *m_A, "m_LocalScale", kindWord, location));
    EXPECT_EQ(kindWord, uint32_t(kBindTransformScale));
    EXPECT_FALSE(Bind(CLASS_Transform, *m_A, "m_Nothing", kindWord, location));

    // A behaviour's enabled flag is a flagged byte.
    ASSERT_TRUE(Bind(CLASS_MonoBehaviour, *m_Fields, "m_Enabled", kindWord, location));
    EXPECT_EQ(kindWord, uint32_t(kBindFloatToBool));
    *static_cast<uint8_t*>(location) = 0;
    EXPECT_FALSE(m_Fields->GetEnabled());
    *static_cast<uint8_t*>(location) = 1;
    EXPECT_TRUE(m_Fields->GetEnabled());
    // The renderer's flag through the cached tree of its class.
    ASSERT_TRUE(Bind(CLASS_MeshRenderer, *m_Renderer, "m_Enabled", kindWord, location));
    EXPECT_EQ(kindWord, uint32_t(kBindFloatToBool));
    // A lower bound, because the binder is one shared instance and may already hold trees from
    // earlier tests.
    EXPECT_GE(AnimationBinder::GetInstance().GetCachedTypeTreeCount(), 1u);
}

TEST_F(AnimationBinderTest, AScriptsFloatFieldBindsInItsInstanceAndAnIntFieldDoesNot)
{
    const size_t cachedBefore = AnimationBinder::GetInstance().GetCachedTypeTreeCount();
    BoundCurve record;
    const BindingKey speed("", CLASS_MonoBehaviour, "speed", PPtr<MonoScript>(m_FieldsScript), 0);
    ASSERT_TRUE(AnimationBinder::GetInstance().BindCurve(speed, record, *m_RootTransform));
    EXPECT_EQ(record.GetKind(), kBindFloat);
    EXPECT_EQ(record.targetObject, m_Fields);
    EXPECT_EQ(record.targetInstanceID, m_Fields->GetInstanceID());
    const uintptr_t instance = reinterpret_cast<uintptr_t>(m_Fields->GetInstance());
    const uintptr_t address = reinterpret_cast<uintptr_t>(record.location);
    // The field must lie past the start of the managed object and before its end; a pointer to a
    // copy of the value elsewhere would fail one of the two checks.
    EXPECT_GT(address, instance);
    EXPECT_LT(address - instance, uintptr_t(mono_class_instance_size(m_Fields->ScriptClass())));
    *static_cast<float*>(record.location) = 4.25f;

    const BindingKey flag("", CLASS_MonoBehaviour, "flag", PPtr<MonoScript>(m_FieldsScript), 0);
    ASSERT_TRUE(AnimationBinder::GetInstance().BindCurve(flag, record, *m_RootTransform));
    EXPECT_EQ(record.GetKind(), kBindFloatToBool);
    *static_cast<uint8_t*>(record.location) = 1;
    // The script itself prints its fields, which proves that the raw writes of 4.25 and 1 reached
    // the live managed object.
    Call(m_Fields, "Report");
    EXPECT_EQ(TakeLog(), "speed 4.25 flag True");

    const BindingKey count("", CLASS_MonoBehaviour, "count", PPtr<MonoScript>(m_FieldsScript), 0);
    EXPECT_FALSE(AnimationBinder::GetInstance().BindCurve(count, record, *m_RootTransform));
    // Script trees are never kept.
    EXPECT_EQ(AnimationBinder::GetInstance().GetCachedTypeTreeCount(), cachedBefore);
}

// Seven keys go in, and the one at path "Nope" finds no transform, so six are left. Records are
// addressed by key index, so the indices must close the gap: old 3 becomes 2, old 6 becomes 5. The
// key set is changed in place, and old indices held elsewhere no longer fit.
TEST_F(AnimationBinderTest, ABoundSetDropsWhatItCannotBindAndRenumbersTheRest)
{
    BindingKeySet keys;
    const char* const paths[] = {"", "Nope", "A", "A/B", "", "", ""};
    const int classes[] = {4, 4, 4, 4, 21, 21, 21};
    const char* const attributes[] = {"m_LocalRotation", "m_LocalPosition", "m_LocalPosition", "m_LocalScale",
                                      "_Color.r", "_Color.g", "[1]._Color.a"};
    for (int i = 0; i < 7; ++i)
        keys.insert(BindingKey(paths[i], classes[i], attributes[i], PPtr<MonoScript>(), i));
    BoundCurves records;
    MaterialTargets materials;
    BoundTransforms transforms;
    // With -1 each bit is set going in. The result 11 shows that the call sets the mask afresh
    // instead of or-ing into the caller's value.
    int mask = -1;
    AnimationBinder::GetInstance().BindCurveSet(keys, *m_RootTransform, records, materials, transforms, mask);

    ASSERT_EQ(keys.size(), 6u);
    ASSERT_EQ(records.size(), 6u);
    // Old indices 0, 2..6 become 0..5 in their order.
    for (const BindingKey& key : keys)
    {
        int old = 0;
        // Path and attribute together are unique in the tables. The search has no end check, so it
        // relies on the set holding nothing but keys made from them.
        while (!(key.path == paths[old] && key.attribute == attributes[old]))
            ++old;
        EXPECT_EQ(key.index, old == 0 ? 0 : old - 1) << key.attribute.c_str();
    }
    EXPECT_EQ(records[0].targetObject, m_RootTransform);
    EXPECT_EQ(records[1].targetObject, m_A);
    EXPECT_EQ(records[2].targetObject, m_B);
    EXPECT_EQ(records[2].GetKind(), kBindTransformScale);
    // Two keys on one material slot share a target.
    ASSERT_EQ(materials.size(), 2u);
    // Here the location index selects an entry of the material targets: old rows 4 and 5, red and
    // green of slot 0, share target 0, and row 6 gets target 1.
    EXPECT_EQ(records[3].GetLocationIndex(), 0);
    EXPECT_EQ(records[4].GetLocationIndex(), 0);
    EXPECT_EQ(records[5].GetLocationIndex(), 1);
    EXPECT_EQ(materials[0].materialIndex, 0);
    EXPECT_EQ(materials[1].materialIndex, 1);
    EXPECT_EQ(materials[1].renderer, m_Renderer);
    EXPECT_EQ(mask, 1 | 2 | 8);
    // The animated root stands for everything below it.
    ASSERT_EQ(transforms.size(), 1u);
    EXPECT_EQ(transforms[0], m_RootTransform);
}

// A is animated and so is its child B; the list keeps A and leaves out B, which its ancestor
// covers. C hangs beside A, so it gets an entry of its own.
TEST_F(AnimationBinderTest, BoundTransformsAreTheTopMostAnimatedOnes)
{
    BindingKeySet keys;
    keys.insert(BindingKey("A", 4, "m_LocalPosition", PPtr<MonoScript>(), 0));
    keys.insert(BindingKey("A/B", 4, "m_LocalRotation", PPtr<MonoScript>(), 1));
    keys.insert(BindingKey("C", 4, "m_LocalScale", PPtr<MonoScript>(), 2));
    BoundCurves records;
    MaterialTargets materials;
    BoundTransforms transforms;
    int mask = 0;
    AnimationBinder::GetInstance().BindCurveSet(keys, *m_RootTransform, records, materials, transforms, mask);
    ASSERT_EQ(transforms.size(), 2u);
    EXPECT_EQ(transforms[0], m_A);
    EXPECT_EQ(transforms[1], m_C);

    // Nothing bindable: no records, no transforms.
    BindingKeySet none;
    none.insert(BindingKey("Nope", 4, "m_LocalPosition", PPtr<MonoScript>(), 0));
    // The records, the transforms and the mask still hold the results of the first call, so
    // finding them empty and 0 also shows that the call clears what it is given.
    AnimationBinder::GetInstance().BindCurveSet(none, *m_RootTransform, records, materials, transforms, mask);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(transforms.empty());
    EXPECT_EQ(mask, 0);
}

// For a blend shape the location is the renderer, not the address of a weight, and the shape
// number is kept in the record. Reads and writes go through the renderer with that number, so the
// record holds no pointer into a weight array that changes with the mesh.
TEST_F(AnimationBinderTest, ABlendShapeCurveWritesTheRenderersWeight)
{
    SkinnedMeshRenderer* body = SkinnedChild("Body", MeshWithThreeBlendShapes());
    ASSERT_EQ(body->GetShapeWeights().size(), 3u);
    BoundCurve record;
    ReportCapture quiet;
    const BindingKey key("Body", CLASS_SkinnedMeshRenderer, "blendShapeWeights[2]", PPtr<MonoScript>(), 0);
    ASSERT_TRUE(AnimationBinder::GetInstance().BindCurve(key, record, *m_RootTransform));
    EXPECT_EQ(record.GetKind(), kBindBlendShape);
    EXPECT_EQ(record.GetBlendShapeIndex(), 2);
    EXPECT_EQ(record.location, body);
    EXPECT_EQ(record.targetObject, body);
    EXPECT_EQ(record.targetInstanceID, body->GetInstanceID());

    SetBoundBlendShapeWeight(record, 0.75f);
    EXPECT_EQ(body->GetShapeWeights()[2], 0.75f);
    EXPECT_EQ(body->GetShapeWeights()[1], 0.0f);
    EXPECT_EQ(GetBoundBlendShapeWeight(record), 0.75f);
    EXPECT_EQ(quiet.Stop(), "");

    // Without its mesh the renderer has no weights: reading gives 0 and
    // writing is refused by the renderer.
    body->SetSharedMesh(nullptr);
    EXPECT_EQ(GetBoundBlendShapeWeight(record), 0.0f);
    ReportCapture capture;
    SetBoundBlendShapeWeight(record, 1.0f);
    // Index 2 is compared with the present size 0 at the write, not just once when the curve was
    // bound.
    EXPECT_EQ(capture.Count("Array index (2) is out of bounds (size=0)"), 1);
}

// The messages show the order of the two limits. 3 equals the number of shapes and is the first
// index too high. 99999999999 is clamped to 2147483647, which also exceeds the supported
// 268435456, yet it is reported against the count 3, so that comparison comes first. -1 is not
// above 3, gets past it and is stopped by the supported limit.
TEST_F(AnimationBinderTest, ABlendShapeIndexOutOfRangeIsReportedAndBindsNothing)
{
    SkinnedMeshRenderer* body = SkinnedChild("Body", MeshWithThreeBlendShapes());
    SkinnedMeshRenderer* bare = SkinnedChild("Bare", nullptr);
    struct Case
    {
        Object* target;
        const char* attribute;
        const char* message; // null: fails without a word
    } cases[] = {
        {body, "blendShapeWeights[3]",
         "BlendShape curve index (3) on AnimationClip is higher than total BlendShape count (3) on renderer 'Body'"},
        {body, "blendShapeWeights[-1]", "BlendShape curve index (-1) on AnimationClip is higher than total supported "
                                        "BlendShape count (268435456) on renderer 'Body'"},
        {body, "blendShapeWeights[99999999999]", "BlendShape curve index (2147483647) on AnimationClip is higher "
                                                 "than total BlendShape count (3) on renderer 'Body'"},
        {bare, "blendShapeWeights[0]",
         "BlendShape curve index (0) on AnimationClip is higher than total BlendShape count (0) on renderer 'Bare'"},
        {body, "blendShapeWeights[1", nullptr},
    };
    for (const Case& c : cases)
    {
        ReportCapture capture;
        uint32_t kindWord;
        void* location;
        EXPECT_FALSE(Bind(CLASS_SkinnedMeshRenderer, *c.target, c.attribute, kindWord, location)) << c.attribute;
        EXPECT_EQ(kindWord, 0u) << c.attribute;
        if (c.message != nullptr)
        {
            EXPECT_EQ(capture.Count(c.message), 1) << c.attribute << ": " << capture.Stop();
        }
        // Counting the common start of the messages shows that a bad index is reported once, not
        // by both checks. The attribute without its closing bracket fails with no such message.
        EXPECT_EQ(capture.Count("BlendShape curve index"), c.message != nullptr ? 1 : 0) << c.attribute;
    }

    // In a set the bad key is dropped and the good one renumbered.
    BindingKeySet keys;
    keys.insert(BindingKey("Body", CLASS_SkinnedMeshRenderer, "blendShapeWeights[3]", PPtr<MonoScript>(), 0));
    keys.insert(BindingKey("Body", CLASS_SkinnedMeshRenderer, "blendShapeWeights[1]", PPtr<MonoScript>(), 1));
    BoundCurves records;
    MaterialTargets materials;
    BoundTransforms transforms;
    int mask = 0;
    ReportCapture capture;
    AnimationBinder::GetInstance().BindCurveSet(keys, *m_RootTransform, records, materials, transforms, mask);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys.begin()->index, 0);
    ASSERT_EQ(records.size(), 1u);
    // The key moved from index 1 to 0, while its record still carries shape 1: key index and shape
    // index are separate numbers.
    EXPECT_EQ(records[0].GetBlendShapeIndex(), 1);
    EXPECT_TRUE(materials.empty());
    EXPECT_EQ(capture.Count("BlendShape curve index (3)"), 1);
}
