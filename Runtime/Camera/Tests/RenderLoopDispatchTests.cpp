// The render-loop dispatch: entries of both ranges (queues, sort keys,
// materials, replacement subshaders), the order of a run's steps by
// rendering path, and the per-draw operations (lightmaps, LOD fade, quality
// passes).
#include <string>
#include <vector>
#include "External/shaderscript/Library/intshader.h"
#include "Runtime/Camera/RenderLoopDispatch.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Testing/ReportCapture.h"

namespace
{
// A drawable outside any game object: its materials, sub-mesh numbers and
// sort bias set by the test.
class FakeRenderer : public BaseRenderer
{
public:
    // Not a mesh renderer: the forward loop draws it one by one, never merged.
    FakeRenderer() : BaseRenderer(kRendererTrail) {}
    // Nothing is drawn: the tests look at the entries a run collects and the steps it reports, so
    // an empty body is enough.
    void Render(int, const ChannelBindings&) override {}
    void UpdateTransformInfo() override {}
    int GetLayer() const override { return 0; }
    float SortDepthBias() const override { return bias; }
    int GetMaterialCount() const override { return int(materials.size()); }
    // The index is not range-checked, so a caller must stay below GetMaterialCount. A slot may
    // hold an empty reference, which the queue test uses.
    PPtr<Object> GetMaterial(int index) const override { return materials[size_t(index)]; }
    // The sub-mesh number is kept apart from the material index: material 2 gives sub-mesh 12. A
    // mix-up of the two would fail the checks on entries.
    int GetSubsetIndex(int materialIndex) const override { return materialIndex + 10; }
    std::vector<PPtr<Object>> materials;
    float bias = 0;
};

// A null device that keeps its wireframe state.
class WireframeDevice : public NullGfxDevice
{
public:
    // The state sits in a public field so that a test can also change it directly, behind the
    // render loop's back.
    void SetWireframeFill(bool on) override { wireframe = on; }
    bool WireframeFill() const override { return wireframe; }
    bool wireframe = false;
};

// The steps in the order they were reported. A global, because the observer is a plain function
// that cannot carry a pointer to the fixture.
std::vector<std::string> g_Steps;
void RecordStep(const char* step)
{
    g_Steps.push_back(step);
}

// Shared ground of the dispatch tests. AddNode builds the visible nodes, Run sends them through
// the camera's render loop, and the test then reads the entries from the returned state or the
// step names from g_Steps.
class RenderLoopDispatchTest : public LightTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the quality settings and the camera used below come
        // from it.
        LightTest::SetUp();
        Quality().shadowDistance = 50;
        m_Camera = MakeCamera("Eye");
        g_Steps.clear();
    }
    void TearDown() override
    {
        // The observer outlives a single run, so it is taken off here. Otherwise one test's
        // observer would go on recording in the next.
        SetRenderLoopStepObserver(nullptr);
        // The nodes in m_Nodes still point at these renderers, so no loop may run after this line.
        m_Renderers.clear();
        LightTest::TearDown();
    }

    Shader* MakeShader(const std::string& source)
    {
        // The shader joins m_Assets before its text is compiled, so it is on that list even when
        // the text is refused. A refused text fails the test but does not stop it, and the message
        // shows the source.
        Shader* shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
        m_Assets.push_back(shader);
        EXPECT_TRUE(shader->SetScriptText(EngineString(source.c_str()))) << source;
        return shader;
    }
    Rarod::Material* MakeMaterial(Shader* shader)
    {
        Rarod::Material* material = Rarod::Material::CreateWithShader(shader, 0);
        m_Assets.push_back(material);
        return material;
    }
    Rarod::Material* QueueMaterial(int queue)
    {
        // The queue is written as an offset from Geometry, which is 2000: queue 2501 becomes
        // "Geometry+501". The argument must be at least 2000, as a smaller one would put a minus
        // sign after the plus.
        const std::string offset = std::to_string(queue - 2000);
        return MakeMaterial(MakeShader("Shader \"Q" + std::to_string(queue) + "\" { SubShader { Tags { \"Queue\"=\"Geometry+" +
                                       offset + "\" } Pass { } } }"));
    }

    // A visible node at the centre with one renderer of the given materials.
    void AddNode(const Vector3f& centre, std::vector<Rarod::Material*> materials, float invScale = 1)
    {
        // Each renderer has its own allocation, so the pointer stored in its node stays valid when
        // the vector grows.
        m_Renderers.push_back(std::make_unique<FakeRenderer>());
        FakeRenderer& r = *m_Renderers.back();
        // A null material is passed on as an empty reference and still takes up a slot, so the
        // later materials keep their index.
        for (Rarod::Material* m : materials)
            r.materials.push_back(PPtr<Object>(m));
        VisibleNode node;
        node.renderer = &r;
        node.transformInfo.worldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
        // The default of 1 is an ordinary scale. The queue test passes NaN and infinity here to
        // get nodes that the loop must drop.
        node.transformInfo.invScale = invScale;
        // Entries point at the nodes in this vector, so all nodes are added before Run. Adding one
        // afterwards could move the nodes and leave the entries of the last run pointing at old
        // storage.
        m_Nodes.push_back(node);
    }

    RenderLoopState& Run(int path, Shader* replacement = nullptr, const char* tag = "")
    {
        // The state belongs to the camera and is the same object on each call. References to its
        // entry lists taken after one run therefore show the results of the next.
        RenderLoopState& state = m_Camera->GetRenderLoopState();
        RunCameraRenderLoop(state, path, m_Nodes, false, replacement, tag);
        return state;
    }

    Camera* m_Camera = nullptr;
    // Owns the renderers; m_Nodes only points at them.
    std::vector<std::unique_ptr<FakeRenderer>> m_Renderers;
    std::vector<VisibleNode> m_Nodes;
};
} // namespace

// Queue 2500 is the last of the opaque range and 2501 the first of the transparent one. Of the
// seven material slots on five nodes, three end up opaque, two transparent, and the two on nodes
// with a broken scale vanish.
TEST_F(RenderLoopDispatchTest, QueuesSplitAtTwentyFiveHundredAndMaterialsExpand)
{
    Rarod::Material* q2500 = QueueMaterial(2500);
    Rarod::Material* q2501 = QueueMaterial(2501);
    // The split is only tested if the tags really gave these two queues, so that is settled first.
    ASSERT_EQ(q2500->RenderQueue(), 2500);
    ASSERT_EQ(q2501->RenderQueue(), 2501);
    m_Nodes.reserve(8);
    AddNode(Vector3f(0, 0, 5), {q2500});
    AddNode(Vector3f(0, 0, 6), {q2501});
    AddNode(Vector3f(0, 0, 7), {q2500, nullptr, q2501});
    // This node and the next use the opaque material. If they were kept, the opaque list would
    // have five entries instead of three.
    AddNode(Vector3f(0, 0, 8), {q2500}, std::numeric_limits<float>::quiet_NaN());
    AddNode(Vector3f(0, 0, 9), {q2500}, std::numeric_limits<float>::infinity());

    RenderLoopState& state = Run(Camera::kRenderPathForward);
    const RenderQueueEntries& opaque = state.GetOpaqueEntries();
    const RenderQueueEntries& transparent = state.GetTransparentEntries();
    // The sizes are asserted rather than expected, because the checks below index into the lists.
    ASSERT_EQ(opaque.size(), 3u) << "the degenerate scales are dropped";
    ASSERT_EQ(transparent.size(), 2u);
    EXPECT_EQ(opaque[0].material, q2500);
    EXPECT_EQ(opaque[0].queue, 2500);
    EXPECT_EQ(opaque[0].node, &m_Nodes[0]);
    // Without a replacement shader no subshader is picked in advance, and the entry says so with
    // -1. The replacement test sees 0 and 1 here.
    EXPECT_EQ(opaque[0].subShaderIndex, -1);
    // AddNode gives the renderer no lightmap, and this is the index the entry then carries.
    EXPECT_EQ(opaque[0].lightmapIndex, 255);
    EXPECT_EQ(transparent[0].queue, 2501);

    // The three-material renderer: entries in material order with their sub-meshes.
    EXPECT_EQ(opaque[1].materialIndex, 0);
    EXPECT_EQ(opaque[1].subsetIndex, 10);
    EXPECT_EQ(opaque[2].materialIndex, 1);
    EXPECT_EQ(opaque[2].subsetIndex, 11);
    // An empty slot is not skipped: it is drawn with the hidden default material and the default
    // shader, and lands in the opaque range.
    EXPECT_EQ(opaque[2].material, Rarod::Material::HiddenDefaultMaterial()) << "an empty slot";
    EXPECT_EQ(opaque[2].shader, Shader::DefaultShader());
    EXPECT_EQ(transparent[1].materialIndex, 2);
    EXPECT_EQ(transparent[1].subsetIndex, 12);
    EXPECT_EQ(transparent[1].shader, q2501->ShaderOrDefault());
    // The transparent range runs last, so its limits are the ones left in the state after the run.
    EXPECT_EQ(state.GetQueueStart(), 2501);
    EXPECT_EQ(state.GetQueueEnd(), 5000);

    // The next render starts empty and keeps the storage.
    const RenderQueueEntry* storage = opaque.begin();
    // Only the first node stays, with its single opaque material. Shrinking a vector does not move
    // its elements.
    m_Nodes.resize(1);
    Run(Camera::kRenderPathForward);
    EXPECT_EQ(opaque.size(), 1u);
    EXPECT_EQ(transparent.size(), 0u);
    // The same address shows that the list was emptied without giving up its memory, so a steady
    // scene need not allocate on each render.
    EXPECT_EQ(opaque.begin(), storage);
}

// The sort key is a negated distance less the renderer's bias. A perspective camera uses the
// squared distance to the node's centre, an orthographic one the depth along the view.
TEST_F(RenderLoopDispatchTest, SortKeysByViewDepthOrSquaredDistance)
{
    // Queue 3000 puts both entries into the transparent list, so one list serves all the checks.
    Rarod::Material* material = QueueMaterial(3000);
    m_Nodes.reserve(2);
    AddNode(Vector3f(5, 0, 1), {material}); // aside and one ahead
    AddNode(Vector3f(0, 0, 3), {material}); // three straight ahead
    m_Renderers[1]->bias = 2;

    RenderLoopState& perspective = Run(Camera::kRenderPathForward);
    const RenderQueueEntries& entries = perspective.GetTransparentEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_FALSE(perspective.SortsByViewDepth());
    // The centre is at (5, 0, 1), so the squared distance is 25 + 0 + 1 = 26.
    EXPECT_NEAR(entries[0].distance, -26, 1e-4f);
    EXPECT_NEAR(entries[1].distance, -9 - 2, 1e-4f) << "minus the sort bias";
    // Depth alone would give the opposite order, as this object is one unit ahead and the other
    // three.
    EXPECT_LT(entries[0].distance, entries[1].distance) << "the side object counts as farther";
    // The plain view depth is stored beside the key, without sign or bias.
    EXPECT_NEAR(entries[0].depth, 1, 1e-5f);
    EXPECT_NEAR(entries[1].depth, 3, 1e-5f);

    m_Camera->SetOrthographic(true);
    // This run refills the list that "entries" already refers to, so the checks below read the new
    // keys.
    RenderLoopState& orthographic = Run(Camera::kRenderPathForward);
    EXPECT_TRUE(orthographic.SortsByViewDepth());
    EXPECT_NEAR(entries[0].distance, -1, 1e-5f) << "view depth, negative in front";
    // Depth 3 plus bias 2 gives -5, now the smaller key, yet this entry is still second: the list
    // read here is in node order, not in key order.
    EXPECT_NEAR(entries[1].distance, -3 - 2, 1e-5f);
    m_Camera->SetOrthographic(false);
    // The camera is back to perspective, so the sort mode alone must bring about sorting by view
    // depth.
    m_Camera->SetTransparencySortMode(2);
    EXPECT_TRUE(Run(Camera::kRenderPathForward).SortsByViewDepth());
}

// A replacement shader supplies the subshader and the queue, while the entry keeps the object's
// own material. With a tag name, a material is drawn only if its value for that tag matches one of
// the replacement's subshaders.
TEST_F(RenderLoopDispatchTest, ReplacementShadersPickSubshadersByTag)
{
    Shader* replacement = MakeShader("Shader \"Rep\" {"
                                     " SubShader { Tags { \"RenderType\"=\"Opaque\" \"Queue\"=\"Transparent\" } Pass { } }"
                                     " SubShader { Tags { \"RenderType\"=\"Cutout\" \"Queue\"=\"AlphaTest\" } Pass { } } }");
    // The indices 0 and 1 checked below mean something only if both subshaders got through
    // compilation.
    ASSERT_EQ(replacement->GetCompiledShader()->GetSubShaderCount(), 2);
    Rarod::Material* opaque = MakeMaterial(MakeShader("Shader \"O\" { SubShader { Tags { \"RenderType\"=\"Opaque\" } Pass { } } }"));
    Rarod::Material* cutout = MakeMaterial(MakeShader("Shader \"C\" { SubShader { Tags { \"RenderType\"=\"Cutout\" } Pass { } } }"));
    Rarod::Material* other = MakeMaterial(MakeShader("Shader \"X\" { SubShader { Tags { \"RenderType\"=\"Sky\" } Pass { } } }"));
    Rarod::Material* untagged = MakeMaterial(MakeShader("Shader \"U\" { SubShader { Pass { } } }"));
    m_Nodes.reserve(1);
    // Four materials on one renderer give four candidates: two with a matching value, one with a
    // value the replacement lacks and one with no tag at all.
    AddNode(Vector3f(0, 0, 5), {opaque, cutout, other, untagged});

    // An empty tag: the first subshader and its queue for everyone.
    RenderLoopState& all = Run(Camera::kRenderPathVertexLit, replacement, "");
    // The queue comes from the replacement's first subshader, "Transparent", so nothing is left in
    // the opaque range whatever the materials say.
    EXPECT_EQ(all.GetOpaqueEntries().size(), 0u);
    ASSERT_EQ(all.GetTransparentEntries().size(), 4u);
    for (const RenderQueueEntry& e : all.GetTransparentEntries())
    {
        EXPECT_EQ(e.subShaderIndex, 0);
        EXPECT_EQ(e.queue, 3000);
        EXPECT_EQ(e.shader, replacement);
    }
    EXPECT_TRUE(all.ReplacementInUse());
    // Shadow culling is handed the same replacement as the camera's own loops.
    EXPECT_EQ(all.GetShadowCullContext().replacementShader, replacement);

    // By tag: matching values only.
    RenderLoopState& tagged = Run(Camera::kRenderPathVertexLit, replacement, "RenderType");
    // "Sky" matches no subshader and the untagged material has no value to match, so two of the
    // four candidates are dropped.
    ASSERT_EQ(tagged.GetOpaqueEntries().size(), 1u);
    ASSERT_EQ(tagged.GetTransparentEntries().size(), 1u);
    EXPECT_EQ(tagged.GetTransparentEntries()[0].material, opaque);
    EXPECT_EQ(tagged.GetTransparentEntries()[0].subShaderIndex, 0);
    EXPECT_EQ(tagged.GetOpaqueEntries()[0].material, cutout);
    EXPECT_EQ(tagged.GetOpaqueEntries()[0].subShaderIndex, 1);
    // "AlphaTest" is queue 2450, which is below the split at 2500. That is why the cutout material
    // is in the opaque list and the opaque one in the transparent list.
    EXPECT_EQ(tagged.GetOpaqueEntries()[0].queue, 2450);
    EXPECT_EQ(tagged.GetReplacementTag(), "RenderType");
}

// The sequence is the same for the three paths apart from the loops that draw the two ranges.
// Light culling encloses everything, and the skybox and opaque image effects come between the
// ranges.
TEST_F(RenderLoopDispatchTest, StepsRunInTheOrderOfEachPath)
{
    SetRenderLoopStepObserver(&RecordStep);
    const std::vector<std::string> forward = {"light culling begins", "forward loop opaque", "skybox",
                                              "opaque image effects", "forward loop transparent",
                                              "pre-pass depth textures transparent", "light culling ends"};
    Run(Camera::kRenderPathForward);
    EXPECT_EQ(g_Steps, forward);

    g_Steps.clear();
    Run(Camera::kRenderPathVertexLit);
    EXPECT_EQ(g_Steps, (std::vector<std::string>{"light culling begins", "vertex-lit loop opaque", "skybox",
                                                 "opaque image effects", "vertex-lit loop transparent",
                                                 "pre-pass depth textures transparent", "light culling ends"}));

    // The light pre-pass culls its lights as a job, which the end waits for
    // although no loop read the list.
    const bool started = GetJobSchedulerInstance() == nullptr;
    // A scheduler is started only when none is running, and only that one is stopped at the end.
    // One that was already there is left alone.
    if (started)
        StartJobScheduler();
    // The rectangle is a marker that culling must overwrite. If it is still there after the run,
    // the job never wrote its result.
    MakeLight("Lamp", Light::kPoint, Vector3f(0, 0, 5))->SetScreenRect(Rectf(9, 9, 9, 9));
    // Static, because the observer below is a lambda turned into a plain function pointer and so
    // cannot capture. It is reset by hand, as a static keeps its value when the test is repeated.
    static bool s_SawJob;
    s_SawJob = false;
    SetRenderLoopStepObserver([](const char* step) {
        g_Steps.push_back(step);
        // The question is asked in the middle of the run, while culling is still open; after the
        // run there is no job left to see.
        if (std::string(step) == "light pre-pass loop opaque")
            s_SawJob = SceneLightRegistryInstance()->IsCullingAsJob();
    });
    g_Steps.clear();
    Run(Camera::kRenderPathPrePass);
    // Only the opaque range uses the pre-pass loop. Transparent entries go through the forward
    // loop on this path too.
    EXPECT_EQ(g_Steps, (std::vector<std::string>{"light culling begins", "light pre-pass loop opaque", "skybox",
                                                 "opaque image effects", "forward loop transparent",
                                                 "pre-pass depth textures transparent", "light culling ends"}));
    EXPECT_TRUE(s_SawJob);
    // The run has closed light culling again, so the registry is ready for the next camera.
    EXPECT_FALSE(SceneLightRegistryInstance()->IsCullingBegun());
    Light* lamp = SceneLightRegistryInstance()->GetLights().first()->GetOwner();
    EXPECT_NE(lamp->GetScreenRect(), Rectf(9, 9, 9, 9)) << "the job finished before its list went";
    if (started)
        StopJobScheduler();
}

// A run must leave the device's wireframe state as it found it, even if something changes the
// state on the way.
TEST_F(RenderLoopDispatchTest, WireframeIsRestoredAfterTheRun)
{
    WireframeDevice device;
    SetCurrentGfxDevice(&device);
    device.wireframe = true;
    // Gives the observer, which cannot capture, a way to reach the local device.
    static WireframeDevice* s_Device;
    s_Device = &device;
    SetRenderLoopStepObserver([](const char* step) {
        // The state is switched off halfway through. Without a restore at the end, the check after
        // the run would find it false.
        if (std::string(step) == "skybox")
            s_Device->wireframe = false;
    });
    Run(Camera::kRenderPathForward);
    EXPECT_TRUE(device.wireframe);
    // The device is a local variable, so the fixture's device must be current again before it goes
    // out of scope.
    SetCurrentGfxDevice(m_Device);
}

TEST_F(RenderLoopDispatchTest, LightmapsKeywordsAndTextures)
{
    LightmapSettings* settings = static_cast<LightmapSettings*>(
        CreateObjectOfClass(CLASS_LightmapSettings, 0, kMemBaseObject, kCreateObjectDefault));
    m_Assets.push_back(settings);
    Texture2D* near = MakeTexture(4, 4);
    Texture2D* far = MakeTexture(4, 4);
    // Map 0 has only a first texture and map 1 has both, so the two calls below cover a missing
    // second texture and a present one.
    LightmapSettings::Lightmaps maps(2);
    maps[0].m_Lightmap = PPtr<Texture2D>(near);
    maps[1].m_Lightmap = PPtr<Texture2D>(near);
    maps[1].m_IndirectLightmap = PPtr<Texture2D>(far);
    settings->SetLightmaps(maps);
    auto on = [](const char* keyword) { return g_ShaderKeywords.IsEnabled(ShaderKeywordIndex(keyword)); };
    // Looks up the built-in texture slot by its shader name and returns what the current device
    // has bound there.
    auto bound = [](const char* name) {
        int index = -1;
        EXPECT_TRUE(FindBuiltinTextureParam(name, index));
        return CurrentGfxDevice().GetBuiltinParams().TexEnv(index).GetTexture();
    };
    // Four different values, so that a swapped component would show: scale 2 and 3, offset 0.25
    // and 0.5.
    const Vector4f st(2, 3, 0.25f, 0.5f);

    settings->SetLightmapsMode(LightmapSettings::kDualLightmapsMode);
    // True means that the index has a lightmap. The keywords come in ON and OFF pairs, and both
    // halves are checked because switching one must also switch the other.
    EXPECT_TRUE(SetupLightmaps(settings, 0, st, true));
    EXPECT_TRUE(on("LIGHTMAP_ON"));
    EXPECT_FALSE(on("LIGHTMAP_OFF"));
    EXPECT_TRUE(on("DIRLIGHTMAP_OFF"));
    EXPECT_FALSE(on("DIRLIGHTMAP_ON"));
    EXPECT_EQ(bound("rarod_Lightmap"), static_cast<PropertySheetTexture*>(near));
    EXPECT_EQ(bound("rarod_LightmapInd"), static_cast<PropertySheetTexture*>(BuiltinTextures::Black()))
        << "a missing second texture is black";
    EXPECT_EQ(bound("rarod_LightmapThird"), static_cast<PropertySheetTexture*>(BuiltinTextures::Black()));
    int stIndex = -1, matrixIndex = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("rarod_LightmapST", stIndex));
    ASSERT_TRUE(FindBuiltinMatrixParam("rarod_LightmapMatrix", matrixIndex));
    const BuiltinShaderParams& params = CurrentGfxDevice().GetBuiltinParams();
    EXPECT_EQ(params.Vector(stIndex).z, 0.25f);
    const Matrix4x4f& m = params.Matrix(matrixIndex);
    // The scale fills the diagonal and the offset the last column. A coordinate of (1, 1) becomes
    // (2 * 1 + 0.25, 3 * 1 + 0.5) = (2.25, 3.5).
    EXPECT_EQ(m.Get(0, 0), 2.0f);
    EXPECT_EQ(m.Get(1, 1), 3.0f);
    EXPECT_EQ(m.Get(2, 2), 1.0f);
    EXPECT_EQ(m.Get(0, 3), 0.25f);
    EXPECT_EQ(m.Get(1, 3), 0.5f);

    settings->SetLightmapsMode(LightmapSettings::kDirectionalLightmapsMode);
    EXPECT_TRUE(SetupLightmaps(settings, 1, st, false));
    // The directional keyword follows the mode of the settings; the dual mode above left it off.
    EXPECT_TRUE(on("DIRLIGHTMAP_ON"));
    EXPECT_FALSE(on("DIRLIGHTMAP_OFF"));
    EXPECT_EQ(bound("rarod_LightmapInd"), static_cast<PropertySheetTexture*>(far));

    // With two maps, index 2 is one past the end. The call before this loop left both ON keywords
    // set, so the first pass shows that a refused index switches them off instead of leaving the
    // last object's state.
    for (int index : {2, 254, -1})
    {
        EXPECT_FALSE(SetupLightmaps(settings, index, st, true)) << index;
        EXPECT_TRUE(on("LIGHTMAP_OFF"));
        EXPECT_FALSE(on("LIGHTMAP_ON"));
        EXPECT_TRUE(on("DIRLIGHTMAP_OFF"));
        EXPECT_FALSE(on("DIRLIGHTMAP_ON"));
    }
    // Missing settings are treated like an index without a map.
    EXPECT_FALSE(SetupLightmaps(nullptr, 0, st, true));
}

TEST_F(RenderLoopDispatchTest, LodFadeScaleAndCombinerCache)
{
    const int lodFade = ShaderKeywordIndex("ENABLE_LOD_FADE");
    EXPECT_LT(lodFade, int(kMaxShaderKeywords));
    // The fade limit lies between the two values tried: 0.998 still counts as fading and turns the
    // keyword on, 0.999 counts as fully shown and turns it off.
    SetLODFadeAndScale(*m_Device, 0.998f, 0.5f);
    EXPECT_TRUE(g_ShaderKeywords.IsEnabled(lodFade));
    const Vector4f& scale = m_Device->GetBuiltinParams().ObjectScale();
    // The fade value travels in z and the scale in w of the same built-in vector.
    EXPECT_EQ(scale.z, 0.998f);
    EXPECT_EQ(scale.w, 0.5f);
    EXPECT_EQ(scale.x, 0.0f);
    SetLODFadeAndScale(*m_Device, 0.999f, 1);
    EXPECT_FALSE(g_ShaderKeywords.IsEnabled(lodFade));

    EnableTextureCombinerCache();
    EXPECT_TRUE(TextureCombinerCacheEnabled());
    DisableTextureCombinerCache();
    EXPECT_FALSE(TextureCombinerCacheEnabled());

    Matrix4x4f world;
    world.SetTranslation(Vector3f(1, 2, 3));
    SetModelMatrixForDraw(world, 0);
    // Elements are read as row and column, so row 1 of column 3 is the y part of the translation
    // (1, 2, 3).
    EXPECT_EQ(m_Device->ModelMatrix().Get(1, 3), 2.0f);
}

TEST_F(RenderLoopDispatchTest, PassesAllowedAtTheQualityLevel)
{
    // Pass 0 has no requirement and pass 1 needs soft vegetation, so only pass 1 should depend on
    // the setting.
    Rarod::Material* material = MakeMaterial(MakeShader(
        "Shader \"P\" { SubShader { Pass { } Pass { Tags { \"RequireOptions\"=\"SoftVegetation\" } } } }"));
    struct Case
    {
        int pass;
        bool softVegetation;
        // The last three rows are pass numbers the material does not have: one past the end,
        // negative and far too large. They are refused even with soft vegetation on.
        bool allowed;
    } cases[] = {{0, false, true}, {0, true, true},   {1, false, false},
                 {1, true, true},  {2, true, false},  {-1, true, false}, {1000, true, false}};
    for (const Case& c : cases)
    {
        Quality().softVegetation = c.softVegetation;
        EXPECT_EQ(SoftVegetationEnabled(), c.softVegetation);
        EXPECT_EQ(PassAllowedAtQualityLevel(c.pass, *material), c.allowed) << c.pass << " " << c.softVegetation;
    }
}
