// The Renderer component: materials and subset indices, lightmap indices,
// the lazy transform info (also under non-uniform scale), scene
// registration through the update queue, its own material, the light-probe
// position and its file form.
#include "Runtime/Camera/Tests/RendererTestSupport.h"
#include "Runtime/Misc/EngineServiceHooks.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceGLES20TestSupport.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"

namespace
{
using RendererComponentTest = RendererSceneTest;

Renderer::SubsetIndices Subsets(std::initializer_list<uint32_t> values)
{
    Renderer::SubsetIndices out;
    for (uint32_t v : values)
        out.push_back(v);
    return out;
}

// Copied into a std::vector so that a whole list can be compared with a literal in one EXPECT_EQ.
std::vector<uint32_t> ToVector(const Renderer::SubsetIndices& indices)
{
    return std::vector<uint32_t>(indices.begin(), indices.end());
}
} // namespace

TEST_F(RendererComponentTest, SubsetIndicesFollowTheMaterialCount)
{
    TestRenderer* renderer = MakeRenderer("Combined", Vector3f(0, 0, 0));
    // The count is set before the list, so that two indices meet two materials and both agree from
    // the start.
    renderer->SetMaterialCount(2);
    renderer->SetSubsetIndices(Subsets({3, 4}));
    AABB bounds;
    // Reading the bounds brings them up to date, so the check after the repeated count shows only
    // what that one call did.
    renderer->GetWorldAABB(bounds);
    renderer->SetMaterialCount(2);
    EXPECT_FALSE(renderer->IsBoundsDirty()) << "the same count changes nothing";
    // Growing from 2 to 4 keeps the indices already there and gives each new slot its own
    // position: 3 and 4 stay, slot 2 gets 2 and slot 3 gets 3. The subset list thus stays as long
    // as the material list.
    renderer->SetMaterialCount(4);
    EXPECT_EQ(ToVector(renderer->GetSubsetIndices()), (std::vector<uint32_t>{3, 4, 2, 3}));
    EXPECT_TRUE(renderer->IsBoundsDirty());
    EXPECT_EQ(renderer->SubsetIndex(1), 4);
    renderer->ClearSubsetIndices();
    EXPECT_EQ(renderer->SubsetIndex(3), 3);
}

TEST_F(RendererComponentTest, ACombinedMeshWithoutRootIsPlacedAtTheIdentity)
{
    TestRenderer* renderer = MakeRenderer("Combined", Vector3f(5, 6, 7));
    AABB bounds;
    renderer->GetWorldAABB(bounds);
    EXPECT_EQ(bounds.GetCenter(), Vector3f(5, 6, 7));
    renderer->SetMaterialCount(1);
    // A renderer with subset indices counts as part of a combined mesh. No static batch root is
    // set here, so it is placed at the identity and its centre goes from (5, 6, 7) to the origin,
    // although its Transform has not moved.
    renderer->SetSubsetIndices(Subsets({0}));
    renderer->GetWorldAABB(bounds);
    EXPECT_EQ(bounds.GetCenter(), Vector3f(0, 0, 0));
    ASSERT_NE(Renderer::GetIdentityTransform(), nullptr);
    // The identity Transform sits on a game object of its own, which is flagged so that it is
    // neither listed nor saved with the scene.
    EXPECT_EQ(Renderer::GetIdentityTransform()->GetGameObject().GetHideFlags(), uint32_t(kHideAndDontSave));
}

TEST_F(RendererComponentTest, LightmapIndicesOutsideTheByteAreRefused)
{
    TestRenderer* renderer = MakeRenderer("Lit", Vector3f(0, 0, 0));
    // Each row gives the index to set, the index read back, whether an error is logged and whether
    // the renderer then counts as lightmapped. The byte value 255 stands for no index, so 255 and
    // -1 both read back as -1 without an error, while 300 and -2 give the same result with one.
    // 254 is stored and read back as it is, yet does not count as lightmapped; 3 does.
    struct Case
    {
        int set;
        int read;
        bool error;
        bool lightmapped;
    } cases[] = {{300, -1, true, false}, {255, -1, false, false}, {-1, -1, false, false},
                 {254, 254, false, false}, {3, 3, false, true}, {-2, -1, true, false}};
    for (const Case& c : cases)
    {
        // Starting from 7 shows that a refused value resets the index instead of leaving the old
        // one: after 300 the index reads -1, not 7.
        renderer->SetLightmapIndex(7);
        // Made anew for each row and only after the 7 is set, so the count covers just the call
        // under test.
        LogCapture log;
        renderer->SetLightmapIndex(c.set);
        EXPECT_EQ(renderer->GetLightmapIndex(), c.read) << c.set;
        EXPECT_EQ(log.Count("Lightmap index must be less than 256"), c.error ? 1 : 0) << c.set;
        EXPECT_EQ(renderer->IsLightmapped(), c.lightmapped) << c.set;
        // This is the wider of the two questions: for 254 there is an index, though the line above
        // expects the renderer not to be lightmapped.
        EXPECT_EQ(renderer->HasLightmapIndex(), c.read != -1) << c.set;
    }
}

TEST_F(RendererComponentTest, BoundsAreRecomputedOnceAfterAMove)
{
    TestRenderer* renderer = MakeRenderer("Moved", Vector3f(0, 0, 0));
    AABB bounds;
    renderer->GetWorldAABB(bounds);
    // Taken after the first read, so that the initial computation is not counted below.
    const int before = renderer->transformUpdates;
    renderer->GetGameObject().QueryComponent<Transform>()->SetWorldPosition(Vector3f(1, 2, 3));
    renderer->GetWorldAABB(bounds);
    // The second read follows no change and must reuse the stored result; two reads after one move
    // make a difference of 1.
    renderer->GetWorldAABB(bounds);
    EXPECT_EQ(renderer->transformUpdates - before, 1);
    EXPECT_EQ(bounds.GetCenter(), Vector3f(1, 2, 3));
}

TEST_F(RendererComponentTest, ABoundsOnlyRefreshKeepsANonUniformScale)
{
    TestRenderer* renderer = MakeRenderer("Stretched", Vector3f(1, 0, 0));
    Transform* transform = renderer->GetGameObject().QueryComponent<Transform>();
    transform->SetLocalScale(Vector3f(4, 1, 2));
    AABB byTransform;
    renderer->GetWorldAABB(byTransform);
    // With no rotation the extent is the local half size times the scale on each axis. The scale
    // (4, 1, 2) and the half size 0.5 give (2, 0.5, 1).
    EXPECT_EQ(byTransform.GetExtent(), Vector3f(2, 0.5f, 1));
    // A new material count refreshes the bounds only.
    renderer->SetMaterialCount(3);
    // These two checks make sure that the next read takes the path that refreshes the bounds
    // alone. Were the transform dirty as well, a full update would run and the test would prove
    // nothing about the shorter path.
    ASSERT_TRUE(renderer->IsBoundsDirty());
    ASSERT_FALSE(renderer->IsTransformDirty());
    AABB byBounds;
    renderer->GetWorldAABB(byBounds);
    EXPECT_EQ(byBounds.GetCenter(), byTransform.GetCenter());
    EXPECT_EQ(byBounds.GetExtent(), byTransform.GetExtent());
    // The local box in the transform info already has the non-uniform scale in it, so here its
    // extent equals that of the world box. A refresh that took the unscaled box would give 0.5 on
    // each axis.
    EXPECT_EQ(renderer->GetTransformInfo().localAABB.GetExtent(), Vector3f(2, 0.5f, 1));
}

TEST_F(RendererComponentTest, RegistrationGoesThroughTheQueueAndLeavingIsImmediate)
{
    // The last argument leaves the new renderer waiting in the queue, so the state before its
    // registration can be checked.
    TestRenderer* renderer = MakeRenderer("Queued", Vector3f(0, 0, 0), false);
    EXPECT_TRUE(renderer->IsQueuedForUpdate());
    EXPECT_EQ(renderer->GetSceneHandle(), kInvalidSceneHandle);
    Renderer::UpdateAllQueuedRenderers();
    EXPECT_FALSE(renderer->IsQueuedForUpdate());
    ASSERT_NE(renderer->GetSceneHandle(), kInvalidSceneHandle);
    RendererScene& scene = GetRendererScene();
    // The handle leads to the node and the node points back to the renderer; both directions have
    // to agree.
    EXPECT_EQ(scene.GetNode(renderer->GetSceneHandle()).renderer, renderer);

    // A layer change reaches the node; a move marks it dirty once.
    renderer->GetGameObject().SetLayerIndex(5);
    EXPECT_EQ(scene.GetNode(renderer->GetSceneHandle()).layer, 5);
    renderer->GetGameObject().QueryComponent<Transform>()->SetWorldPosition(Vector3f(0, 9, 0));
    renderer->GetGameObject().QueryComponent<Transform>()->SetWorldPosition(Vector3f(0, 8, 0));
    EXPECT_EQ(scene.GetDirtyList().size(), 1u);
    // Bounds are computed here and not at each move, so the node gets the last position, (0, 8,
    // 0), and the one before it is not seen.
    scene.UpdateDirtyBounds();
    EXPECT_EQ(scene.GetBounds(renderer->GetSceneHandle()).GetCenter(), Vector3f(0, 8, 0));

    // Leaving does not wait for the queue: the handle is invalid and the node is gone as soon as
    // the call returns. Enabling again only queues the renderer.
    renderer->SetEnabled(false);
    EXPECT_EQ(renderer->GetSceneHandle(), kInvalidSceneHandle);
    EXPECT_EQ(scene.GetNodeCount(), 0);
    renderer->SetEnabled(true);
    EXPECT_TRUE(renderer->IsQueuedForUpdate());
    // Hidden while it is still queued, so the decision to keep it out falls when the queue is run,
    // not when it was queued.
    renderer->SetVisibleFlag(false);
    Renderer::UpdateAllQueuedRenderers();
    EXPECT_EQ(renderer->GetSceneHandle(), kInvalidSceneHandle) << "a hidden renderer stays out";
    // Showing the renderer is enough for the next run of the queue to add it; the test does not
    // queue it by hand.
    renderer->SetVisibleFlag(true);
    Renderer::UpdateAllQueuedRenderers();
    EXPECT_NE(renderer->GetSceneHandle(), kInvalidSceneHandle);
    // Deactivating the game object takes the renderer out at once, as disabling the component
    // does.
    renderer->GetGameObject().MakeInactive(kNormalDeactivate);
    EXPECT_EQ(renderer->GetSceneHandle(), kInvalidSceneHandle);
}

TEST_F(RendererComponentTest, TheLightProbePositionFollowsTheAnchorThenTheBounds)
{
    TestRenderer* renderer = MakeRenderer("Probed", Vector3f(3, 0, 0));
    TransformInfo info;
    info.worldAABB = AABB(Vector3f(7, 7, 7), Vector3f(1, 1, 1));
    // Without an anchor the centre of the box passed in wins over the renderer's own place at (3,
    // 0, 0). With null the renderer's own world bounds are used instead.
    EXPECT_EQ(renderer->GetLightProbePosition(&info), Vector3f(7, 7, 7));
    EXPECT_EQ(renderer->GetLightProbePosition(nullptr), Vector3f(3, 0, 0));
    TestRenderer* anchor = MakeRenderer("Anchor", Vector3f(0, 4, 0));
    renderer->SetLightProbeAnchor(anchor->GetGameObject().QueryComponent<Transform>());
    // The anchor comes before the bounds, even when a transform info is given.
    EXPECT_EQ(renderer->GetLightProbePosition(&info), Vector3f(0, 4, 0));
    renderer->SetLightProbeAnchor(PPtr<Transform>());
    // An infinite extent leaves no usable centre, so the position falls back to the origin and not
    // to the object's place at x = 3.
    renderer->local = AABB(Vector3f(0, 0, 0), Vector3f(INFINITY, 1, 1));
    // The local box was written straight into the field, past any setter. Without this call the
    // read below could still use the bounds stored for the old box.
    renderer->MarkBoundsDirty();
    EXPECT_EQ(renderer->GetLightProbePosition(nullptr), Vector3f(0, 0, 0));
}

TEST_F(RendererComponentTest, TheFileFormRoundTripsWithItsTypeTree)
{
    TestRenderer* renderer = MakeRenderer("Saved", Vector3f(0, 0, 0));
    renderer->SetMaterialCount(2);
    // The renderer's own instance ID stands in for a material's. Only the reference is written and
    // compared, so it need not lead to a real material.
    renderer->SetMaterialAt(MaterialReference::FromInstanceID(renderer->GetInstanceID()), 1);
    renderer->SetSubsetIndices(Subsets({5, 6}));
    renderer->SetLightmapIndex(12);
    renderer->SetLightmapTilingOffset(Vector4f(0.5f, 0.25f, 0.125f, 2));
    renderer->SetCastShadows(false);
    renderer->SetUseLightProbes(true);
    renderer->SetStaticBatchRoot(renderer->GetGameObject().QueryComponent<Transform>());
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToMemory(*renderer, bytes, 0));

    // The copy only receives the bytes. It is not added to a game object or woken, and the test
    // deletes it directly.
    TestRenderer* copy = RAROD_NEW(TestRenderer, kMemBaseObject);
    ASSERT_TRUE(ReadObjectFromMemory(*copy, bytes, 0));
    EXPECT_EQ(copy->GetMaterialCount(), 2);
    EXPECT_EQ(copy->MaterialAt(1).GetInstanceID(), renderer->GetInstanceID());
    EXPECT_EQ(ToVector(copy->GetSubsetIndices()), (std::vector<uint32_t>{5, 6}));
    EXPECT_EQ(copy->GetLightmapIndex(), 12);
    EXPECT_EQ(copy->GetLightmapTilingOffset().y, 0.25f);
    EXPECT_FALSE(copy->GetCastShadows());
    // Receiving shadows was left untouched above, so this checks that a default of true survives
    // next to the changed cast flag.
    EXPECT_TRUE(copy->GetReceiveShadows());
    EXPECT_TRUE(copy->GetUseLightProbes());
    EXPECT_EQ(copy->GetStaticBatchRoot(), renderer->GetStaticBatchRoot());
    // The link to the game object is part of the file form too: the copy was attached to nothing,
    // yet names the same object after the read.
    EXPECT_EQ(copy->GetGameObjectInstanceID(), renderer->GetGameObjectInstanceID());
    RAROD_DELETE(copy, kMemBaseObject);

    TypeTree tree;
    BuildObjectTypeTree(*renderer, tree, 0);
    // Each row names a node by its path, the type it must have and the lowest bit of its meta
    // flag. The elements of a vector lie two levels down, under Array.data. The lightmap index is
    // written as a UInt8, which matches the byte range it is held to.
    struct Node
    {
        const char* path;
        const char* type;
        uint32_t hidden;
    } nodes[] = {{"m_Enabled", "bool", 1},
                 {"m_CastShadows", "bool", 0},
                 {"m_LightmapIndex", "UInt8", 1},
                 {"m_LightmapTilingOffset", "Vector4f", 1},
                 {"m_Materials", "vector", 0},
                 {"m_Materials.Array.data", "PPtr<Material>", 0},
                 {"m_SubsetIndices", "vector", 1},
                 {"m_SubsetIndices.Array.data", "unsigned int", 1},
                 {"m_StaticBatchRoot", "PPtr<Transform>", 1},
                 {"m_UseLightProbes", "bool", 0},
                 {"m_LightProbeAnchor", "PPtr<Transform>", 0}};
    for (const Node& n : nodes)
    {
        const TypeTree* node = TypeTree::FindNodeByPath(tree, n.path);
        ASSERT_NE(node, nullptr) << n.path;
        EXPECT_EQ(std::string(node->m_Type.c_str()), n.type) << n.path;
        EXPECT_EQ(node->m_MetaFlag & 1, n.hidden) << n.path;
    }
}

namespace
{
// The pass reads _Color and _Cutoff but not _Shininess, which gives the property test one declared
// name that the subshader does not use.
const char kCustom[] = "Shader \"Custom\" { Properties { _Color (\"C\", Color) = (1,1,1,1) "
                       "_Cutoff (\"A\", Float) = 0.5 _Shininess (\"S\", Float) = 0.25 } "
                       "SubShader { Pass { Color [_Color] AlphaTest Greater [_Cutoff] } } }";

// Property names are passed to materials and blocks as interned numbers, so the tests convert each
// string here.
int ID(const char* name)
{
    return FastPropertyName::InternName(name);
}

// Renderers over real materials and a shader compiled on an ES 2.0 device.
class RendererMaterialTest : public ShaderAssetFixture<DeviceGLES20Test>
{
protected:
    void SetUp() override
    {
        ShaderAssetFixture<DeviceGLES20Test>::SetUp();
        // The skip returns before the renderer engine is started. TearDown still runs after it,
        // and its loop then finds an empty list.
        if (m_Context == nullptr)
            GTEST_SKIP() << "no ES 2.0 context";
        EnsureRendererEngineStarted();
    }
    void TearDown() override
    {
        // Objects are kept by instance ID and looked up again, so one that a test has already
        // destroyed is passed over instead of being destroyed twice.
        for (int id : m_GameObjects)
            if (GameObject* go = dynamic_cast<GameObject*>(FindObjectByInstanceID(id)))
                DestroyObjectChecked(go, true);
        Renderer::UpdateAllQueuedRenderers();
        ShaderAssetFixture<DeviceGLES20Test>::TearDown();
    }
    // The renderer gets its instance ID before it joins the game object, and is woken last, when
    // its Transform can be found. The update queue is not run here, so a test must not count on a
    // scene handle.
    TestRenderer* MakeRenderer(const char* name)
    {
        GameObject* go = CreateGameObjectWithComponents(name, "Transform", nullptr);
        m_GameObjects.push_back(go->GetInstanceID());
        TestRenderer* renderer = RAROD_NEW(TestRenderer, kMemBaseObject);
        AssignNewInstanceID(renderer);
        go->AddComponentInternal(renderer);
        renderer->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return renderer;
    }
    // Destroyed with the fixture's objects.
    Rarod::Material* Owned(Rarod::Material* material)
    {
        // A null is passed through unrecorded, so a call can be wrapped directly and its result
        // still checked by the test.
        if (material != nullptr)
            m_Objects.push_back(material->GetInstanceID());
        return material;
    }

    std::vector<int> m_GameObjects;
};
} // namespace

TEST_F(RendererMaterialTest, ItsOwnMaterialIsCopiedOnce)
{
    TestRenderer* renderer = MakeRenderer("Owner");
    Rarod::Material* shared = MakeMaterial(Compile("Custom", kCustom));
    shared->SetName("Shared");
    shared->SetColor(ID("_Color"), ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(shared, 0);

    // The first request copies the shared material, puts the copy in slot 0 and marks it with this
    // renderer's instance ID as owner.
    Rarod::Material* copy = Owned(renderer->InstantiateMaterial(0, true).Resolve());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, shared);
    EXPECT_EQ(std::string(copy->GetName()), "Shared (Instance)");
    EXPECT_EQ(copy->GetOwnerInstanceID(), renderer->GetInstanceID());
    EXPECT_EQ(copy->GetColor(ID("_Color")).g, 0.5f);
    EXPECT_EQ(renderer->InstantiateMaterial(0, true).Resolve(), copy) << "the second call keeps the one copy";
    EXPECT_EQ(renderer->MaterialAt(0).Resolve(), copy);
    // The source must stay without an owner, since other renderers may use it too.
    EXPECT_EQ(shared->GetOwnerInstanceID(), 0);

    // Past the count the list grows to hold the copy of the default material.
    Rarod::Material* grown = Owned(renderer->InstantiateMaterial(2, true).Resolve());
    ASSERT_NE(grown, nullptr);
    // Index 2 with a count of 1 makes the list three long, which also adds slot 1 in between.
    EXPECT_EQ(renderer->MaterialCount(), 3);
    EXPECT_EQ(renderer->MaterialAt(2).Resolve(), grown);
    EXPECT_EQ(grown->GetOwnerInstanceID(), renderer->GetInstanceID());
    Owned(Rarod::Material::DefaultMaterial());
}

TEST_F(RendererMaterialTest, CustomPropertiesReachOnlyTheNamesTheSubshaderUses)
{
    TestRenderer* renderer = MakeRenderer("Custom");
    Shader* shader = Compile("Custom", kCustom);
    Rarod::Material* material = MakeMaterial(shader);
    EXPECT_FALSE(renderer->ApplyCustomProperties(*material, shader, 0)) << "no block: the material is used unchanged";

    RendererPropertyBlock* block = RAROD_NEW(RendererPropertyBlock, kMemRenderer);
    block->AddFloat(ID("_Cutoff"), 0.75f);
    block->AddFloat(ID("_Shininess"), 0.9f); // declared but read by no pass
    const float odd[2] = {1, 2};
    // This refused record comes before the valid vector for the same name, so the green value of
    // 0.25 checked below also shows that the walk goes on after it.
    block->AddRecord(ID("_Color"), 2, 2, odd, 2); // a kind no material takes
    block->AddVector(ID("_Color"), Vector4f(0.5f, 0.25f, 0.125f, 1));
    // This record follows the valid _Cutoff value. Were it applied, it would overwrite the 0.75
    // that is expected below.
    block->AddRecord(ID("_Cutoff"), 1, 4, odd, 2); // values past the end
    renderer->SetCustomProperties(block);

    EXPECT_TRUE(renderer->ApplyCustomProperties(*material, shader, 0));
    ShaderScript::PropertySheet* sheet = material->GetPropertySheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(*sheet->GetFloatPointer(ID("_Cutoff"), nullptr), 0.75f);
    // The block asked for 0.9, but no pass reads this name, so the shader's default of 0.25 stays.
    EXPECT_EQ(*sheet->GetFloatPointer(ID("_Shininess"), nullptr), 0.25f);
    EXPECT_EQ(material->GetColor(ID("_Color")).g, 0.25f);

    // Set back to 0.5 so that a write by either call below would show as 0.75. The shader has one
    // subshader, so index 1 is out of range. Both calls return true and yet write no value.
    material->SetFloat(ID("_Cutoff"), 0.5f);
    EXPECT_TRUE(renderer->ApplyCustomProperties(*material, shader, 1)) << "a subshader out of range still changes state";
    EXPECT_TRUE(renderer->ApplyCustomProperties(*material, nullptr, 0));
    EXPECT_EQ(*sheet->GetFloatPointer(ID("_Cutoff"), nullptr), 0.5f);
}
