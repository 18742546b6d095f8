// Shadow-map sizes, the memory budget, cascade splits, the shadow keywords,
// the screen-space blur and the caster lists, on the ES 2.0 device.
#include "Runtime/Camera/ScreenSpaceShadows.h"
#include "Runtime/Camera/ShadowCasters.h"
#include "Runtime/Camera/ShadowMaps.h"
#include "Runtime/Camera/Tests/CameraPixelTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
// Checks how shadow maps are sized, fitted to memory and split into cascades, and how their
// casters are collected and drawn, by calling the steps one at a time. Device caps, shader
// keywords, manager slots and the temporary texture pool are global, so tests set what they need
// and often compare counters from before and after a call. The caster tests render a frame before
// they take the camera's shadow cull context, then pass it with their own lists through candidate
// check, collection and drawing. The blur tests install their own script mapper and read the
// result back as pixels.
class ShadowMapTest : public CameraPixelTest
{
};

// Asks the global keyword set, so the answer reflects whatever the last keyword call left there,
// not a state kept by the test.
bool On(const char* keyword)
{
    return g_ShaderKeywords.IsEnabled(ShaderKeywordIndex(keyword));
}
// A script mapper of the test's own in the manager slot while it lives.
struct OwnScriptMapper
{
    // The initialisers run in member order: the new mapper is created, then the slot's present
    // occupant, which may be null, is noted. Only after that does the body overwrite the slot.
    OwnScriptMapper()
        : mapper(static_cast<ScriptMapper*>(
              CreateObjectOfClass(CLASS_ScriptMapper, 0, kMemBaseObject, kCreateObjectDefault))),
          saved(GetManagerSlotOrNull(kScriptMapper))
    {
        SetManagerSlot(kScriptMapper, mapper);
    }
    // The slot gets its old occupant back before the mapper is destroyed, so the slot never points
    // at a dead object. The saved object is not owned and is left alone.
    ~OwnScriptMapper()
    {
        SetManagerSlot(kScriptMapper, saved);
        DestroyObjectNow(mapper);
    }
    ScriptMapper* mapper;
    Object* saved;
};
} // namespace

// Each row gives a light type (0 spot, 1 directional, 2 point), the light's share of the view, the
// view size and the video memory, then the size expected from them. The second half tests the
// separate step that shrinks a finished size to the memory budget.
TEST_P(ShadowMapTest, SizesFollowTheLightsShareOfTheViewAndTheVideoMemory)
{
    GfxDeviceCaps& caps = GetGfxDeviceCaps();
    // Both limits are set well above the results that should not be clamped, so the caps below
    // come from the video memory: the same directional light gets 2048 at 256 MB and 4096 at 512
    // MB.
    caps.maxRenderTextureSize = 4096;
    caps.maxCubeMapSize = 1024;
    struct Case
    {
        int type;
        float rect, viewWidth, viewHeight, videoMemory;
        int shift, cascades, width, height;
    };
    // The shift halves the side once per step, so going from 1 to 3 takes 1024 to 256. With
    // cascades the width and height describe the whole atlas: 3.8 x 256 is 973, rounded up to
    // 1024, and two cells of 512 side by side make it 1024 x 512.
    const Case cases[] = {
        {1, 1, 960, 640, 256, 0, 1, 2048, 2048}, // next power of two of 3.8 x 960 is 4096, capped
        {1, 1, 960, 640, 512, 0, 1, 4096, 4096},
        {0, 0.001f, 960, 640, 512, 0, 1, 16, 16}, // a tiny spot still gets the minimum
        {0, 1, 960, 640, 512, 1, 1, 1024, 1024},
        {0, 1, 960, 640, 512, 3, 1, 256, 256}, // a quarter of shift 1
        {1, 1, 256, 200, 256, 0, 2, 1024, 512}, // two cascades side by side: 512 x 512 cells
        {1, 1, 512, 400, 256, 0, 4, 2048, 2048}, // a 2 x 2 grid of 1024 cells
        {2, 1, 960, 640, 256, 0, 1, 512, 512},
    };
    for (const Case& c : cases)
    {
        caps.videoMemoryMB = c.videoMemory;
        const ShadowMapSize size =
            CalculateShadowMapSize(c.type, c.rect, c.rect, c.viewWidth, c.viewHeight, c.shift, c.cascades);
        EXPECT_EQ(size.width, c.width) << "type " << c.type << " view " << c.viewWidth << " shift " << c.shift;
        EXPECT_EQ(size.height, c.height) << "type " << c.type << " cascades " << c.cascades;
        EXPECT_EQ(size.cube, c.type == 2);
        EXPECT_EQ(size.colorFormat, c.type == 2 ? 0 : kRTFormatDepth) << "no shadow samplers here";
    }

    // 16 MB with nothing in use leaves 30% for the map; a map that reaches
    // the budget is halved, and one that cannot fit in 5 texels is refused.
    caps.videoMemoryMB = 16;
    // The budget depends on what is already in use, so both counters are zeroed to make it exact:
    // 30% of 16 x 1024 KB is 4915.2, cut to 4915.
    m_Device->TextureBytes() = 0;
    m_Device->RenderTextureBytes() = 0;
    EXPECT_EQ(ShadowMapMemoryBudgetKB(), 4915);
    ShadowMapSize big = CalculateShadowMapSize(1, 1, 1, 960, 640, 0, 1);
    ASSERT_TRUE(FitShadowMapToMemoryBudget(big));
    EXPECT_LT(EstimateRenderTextureBytes(big.width, big.height, 1, big.colorFormat, 1, 2, false) / 1024, 4915);
    // Together with the line above this pins the number of halvings: the chosen size fits, and one
    // step larger would already reach the budget. Stopping too late fails here, stopping too early
    // fails above.
    EXPECT_GE(EstimateRenderTextureBytes(big.width * 2, big.height * 2, 1, big.colorFormat, 1, 2, false) / 1024,
              4915);
    // With no video memory no size can fit. The minimum side of 16 is halved to 8 and then to 4
    // before the function gives up, and the size passed in keeps that last value even though the
    // result is false.
    caps.videoMemoryMB = 0;
    ShadowMapSize small = CalculateShadowMapSize(0, 0.001f, 0.001f, 960, 640, 0, 1);
    EXPECT_FALSE(FitShadowMapToMemoryBudget(small));
    EXPECT_EQ(small.width, 4) << "halving stops after a side below 10";
}

// The return value is the cascade count really used, which can differ from the count asked for.
// The arrays hold count + 1 borders: distances between near and far, and the same borders as
// fractions from 0 to 1.
TEST_P(ShadowMapTest, CascadeSplitsTakeOnlyOneTwoOrFourCascades)
{
    float d[5], f[5];
    EXPECT_EQ(CalculateShadowSplitDistances(1, 31, 4, d, f), 4);
    // Each cascade is twice as deep as the one before: 1, 2, 4 and 8 parts of 15. From near 1 to
    // far 31 the borders therefore lie at 1, 3, 7, 15 and 31.
    const float four[5] = {0, 1 / 15.0f, 3 / 15.0f, 7 / 15.0f, 1};
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_FLOAT_EQ(f[k], four[k]);
        EXPECT_FLOAT_EQ(d[k], 1 + 30 * four[k]);
    }
    EXPECT_EQ(CalculateShadowSplitDistances(1, 31, 2, d, f), 2);
    // Two cascades follow the same doubling with 1 and 2 parts of 3, so the inner border is at 1 +
    // 30 / 3 = 11.
    EXPECT_FLOAT_EQ(f[1], 1 / 3.0f);
    EXPECT_FLOAT_EQ(f[2], 1);
    // The quality file is read unchecked: 3 and 8 draw one cascade and write
    // nothing past the array.
    for (int count : {3, 8, 0, -1})
    {
        // The value -7 cannot come out of the calculation, so finding it still in element 2 shows
        // that just the two borders of a single cascade were written.
        float dd[5] = {-7, -7, -7, -7, -7}, ff[5] = {-7, -7, -7, -7, -7};
        EXPECT_EQ(CalculateShadowSplitDistances(1, 31, count, dd, ff), 1) << count;
        EXPECT_EQ(ff[1], 1);
        EXPECT_EQ(dd[1], 31);
        EXPECT_EQ(dd[2], -7);
    }
    // The renderer can override the quality setting: ES 2.0 gets one cascade even when four are
    // asked for, while the null renderer passes 4 and 2 through unchanged.
    EXPECT_EQ(ShadowCascadeCount(kGfxRendererGLES20, 4), 1);
    EXPECT_EQ(ShadowCascadeCount(kGfxRendererNull, 4), 4);
    EXPECT_EQ(ShadowCascadeCount(kGfxRendererNull, 2), 2);
}

// A null result means there is no map to use, and then nothing may stay handed out by the pool. A
// map that is returned belongs to the caller until it is released.
TEST_P(ShadowMapTest, DrawShadowCastersRefusesWhatItCannotDraw)
{
    LitScene scene(m_Objects);
    scene.Quality().shadows = 1;
    scene.Quality().shadowDistance = 20;
    MeshRenderer* cube = scene.MakeCube(Vector3f(0, 0, 4), scene.MakeMaterial(ColorRGBAf(1, 1, 1, 1)));
    Camera* camera = MakeCamera("Main", 0);
    Light* sun = scene.MakeLight(Light::kDirectional, Vector3f(0, 0, 0), Vector3f(0, 45, 0), 0.5f);
    Light* lamp = scene.MakeLight(Light::kPoint, Vector3f(0, 2, 4), Vector3f(0, 0, 0), 0.5f);
    lamp->SetRange(10);
    RenderLitFrame();
    // A local context, because the call writes the cascade count and the splits it used into it;
    // those are checked further down.
    ShadowCullContext context = camera->GetRenderLoopState().GetShadowCullContext();
    Matrix4x4f matrices[4];
    // Both counts are needed. A texture acquired and released again would leave the handed-out
    // count as it was but could still enlarge the free list.
    const int free = TempRenderTexturePool::FreeCount(), out = TempRenderTexturePool::HandedOutCount();

    // A default box has no extent, so nothing could receive a shadow and the call gives up before
    // it asks for a texture.
    EXPECT_EQ(DrawShadowCasters(context, MinMaxAABB(), false, *sun, matrices), nullptr);
    EXPECT_EQ(TempRenderTexturePool::FreeCount(), free) << "empty receivers never touch the pool";
    EXPECT_EQ(TempRenderTexturePool::HandedOutCount(), out);

    const MinMaxAABB receivers(Vector3f(-3, -3, 3), Vector3f(3, 3, 6));
    RenderTexture* map = DrawShadowCasters(context, receivers, false, *sun, matrices);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(context.cascadeCount, 1) << "one cascade on ES 2.0";
    EXPECT_FLOAT_EQ(context.splitDistances[1], 20);
    // Borders past the last real cascade are still filled, each 1.1 times the one before. With the
    // shadow distance 20 as border 1, border 2 is 22, and the fractions run 1, 1.1, 1.21, 1.331.
    EXPECT_FLOAT_EQ(context.splitDistances[2], 22);
    EXPECT_FLOAT_EQ(context.splitFractions[2], 1.1f);
    EXPECT_FLOAT_EQ(context.splitFractions[4], 1.1f * 1.1f * 1.1f);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(matrices[i][0], 0) << "matrices past the count are zeroed";
    // The map was the render target while its casters were drawn, so the target is switched back
    // before the map returns to the pool for reuse.
    RenderTexture::MakeActive(nullptr);
    TempRenderTexturePool::Release(map);

    // A point light's map is a cube, so without render-to-cubemap support the lamp is refused. The
    // cap is restored straight away because the caps are global.
    GetGfxDeviceCaps().hasRenderToCubemap = false;
    const int handed = TempRenderTexturePool::HandedOutCount();
    EXPECT_EQ(DrawShadowCasters(context, receivers, false, *lamp, matrices), nullptr);
    EXPECT_EQ(TempRenderTexturePool::HandedOutCount(), handed);
    GetGfxDeviceCaps().hasRenderToCubemap = true;

    // No casters: the texture goes back to the pool.
    cube->SetCastShadows(false);
    const int freeBefore = TempRenderTexturePool::FreeCount();
    EXPECT_EQ(DrawShadowCasters(context, receivers, false, *sun, matrices), nullptr);
    EXPECT_EQ(TempRenderTexturePool::HandedOutCount(), handed);
    // The free list may grow by one here: if no free texture matched, a new one was created for
    // the call and then released into the list.
    EXPECT_GE(TempRenderTexturePool::FreeCount(), freeBefore);
}

// The arguments are the light type, the softness (1 hard, 2 soft), whether soft shadows are
// allowed, and whether the map is read through a screen-space texture. Each call must also clear
// the shadow keywords left by the one before.
TEST_P(ShadowMapTest, KeywordsSwitchOnlyTheShadowBits)
{
    LitScene scene(m_Objects);
    // Projection 1 is what brings in SHADOWS_SPLIT_SPHERES for the directional light below.
    scene.Quality().shadowProjection = 1;
    const int other = ShaderKeywordIndex("LIGHTMAP_ON");
    g_ShaderKeywords.Enable(other);
    SetShadowKeywords(1, 2, true, true);
    for (const char* on : {"SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_SCREEN"})
        EXPECT_TRUE(On(on)) << on;
    for (const char* off : {"SHADOWS_OFF", "SHADOWS_DEPTH", "SHADOWS_CUBE", "SHADOWS_NATIVE"})
        EXPECT_FALSE(On(off)) << off;
    // A hard point light: only the cube keyword, native shadow maps or not.
    GetGfxDeviceCaps().hasNativeShadowMap = true;
    // The last argument is still true, yet SHADOWS_SCREEN must be off: a point light's cube map is
    // read directly. The loop compares every shadow keyword, so one left over from the directional
    // call would show.
    SetShadowKeywords(2, 1, false, true);
    for (const char* k : {"SHADOWS_OFF", "SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT",
                          "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE"})
        EXPECT_EQ(On(k), std::string(k) == "SHADOWS_CUBE") << k;
    // The native cap set above is still on, so a spot light gets SHADOWS_NATIVE beside
    // SHADOWS_DEPTH.
    SetShadowKeywords(0, 2, false, false);
    EXPECT_FALSE(On("SHADOWS_SOFT")) << "soft shadows not allowed";
    EXPECT_TRUE(On("SHADOWS_DEPTH"));
    EXPECT_TRUE(On("SHADOWS_NATIVE"));
    SetNoShadowKeywords();
    EXPECT_TRUE(On("SHADOWS_OFF"));
    EXPECT_FALSE(On("SHADOWS_DEPTH"));
    EXPECT_TRUE(g_ShaderKeywords.IsEnabled(other)) << "other keywords untouched";
    // The keyword set outlives the test, so the bit enabled by hand is taken out again.
    g_ShaderKeywords.Disable(other);

    EXPECT_TRUE(AreShadowsSupported());
    // Soft shadows need three things at once: the quality level asking for them, a device that
    // does not rule them out, and a shadow distance above 0. The checks below change these one at
    // a time.
    scene.Quality().shadows = 2;
    EXPECT_FALSE(AreSoftShadowsEnabled()) << "the ES 2.0 device rules soft shadows out";
    GetGfxDeviceCaps().rulesOutSoftShadows = false;
    EXPECT_TRUE(AreSoftShadowsEnabled());
    scene.Quality().shadowDistance = 0;
    EXPECT_FALSE(AreSoftShadowsEnabled());
}

TEST_P(ShadowMapTest, TheBlurSpreadsEightTapsAndNeverDrawsWithoutATarget)
{
    EXPECT_EQ(ShadowBlurScale(480, 320), 1.0f);
    EXPECT_EQ(ShadowBlurScale(960, 640), 2.0f);
    // The scale is relative to 480 x 320. 1136 is 2.37 times 480, but 640 is twice 320 and the
    // result is 2, so the extra width of a longer screen does not widen the blur.
    EXPECT_EQ(ShadowBlurScale(1136, 640), 2.0f);

    LitScene scene(m_Objects);
    // Declared after the scene, so it is destroyed first: the old mapper is back in its slot
    // before the scene goes.
    OwnScriptMapper own;
    ScriptMapper* mapper = own.mapper;
    Shader* blur = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
    ASSERT_TRUE(blur->SetScriptText(EngineString(BuiltinShaderSource("Shadow-ScreenBlur.shader").c_str())));
    mapper->AddShader(blur, "Hidden/Shadow-ScreenBlur");
    scene.m_Assets.push_back(blur);

    // An input with a hard edge down its middle, in a 64 x 32 texture.
    RenderTexture* input = TempRenderTexturePool::Acquire(kWidth, kHeight, 0, 0, 0, 1, 1);
    ASSERT_NE(input, nullptr);
    RenderTexture::MakeActive(input);
    // Clears obey the scissor rectangle, which gives a black left half and a white right half
    // without any shader. The test is switched off afterwards so that later clears cover the whole
    // target.
    Gles().Enable(GL_SCISSOR_TEST);
    Gles().Scissor(0, 0, kWidth / 2, kHeight);
    ClearWhole(0, 0, 0);
    Gles().Scissor(kWidth / 2, 0, kWidth / 2, kHeight);
    ClearWhole(1, 1, 1);
    Gles().Disable(GL_SCISSOR_TEST);
    RenderTexture::MakeActive(nullptr);

    // No camera: the pool has no target of the camera's size; the input
    // comes back and the frame keeps its pixels.
    ClearWhole(0, 1, 0);
    EXPECT_EQ(BlurScreenShadows(input, 2, 1000, 4, 0.5f), input);
    ExpectPixel(kWidth / 2, kHeight / 2, 0, 255, 0, "the frame");
    // The blur parameters are global shader properties and are set even by a call that draws
    // nothing. The last argument scales the second one: 0.004 x 0.5 is 0.002.
    const float* params =
        ShaderScript::GlobalPropertySheet().GetVectorPointer(FastPropertyName::InternName("rarod_ShadowBlurParams"),
                                                             nullptr);
    ASSERT_NE(params, nullptr);
    EXPECT_FLOAT_EQ(params[0], 0.0002f);
    EXPECT_FLOAT_EQ(params[1], 0.004f * 0.5f);

    Camera* camera = MakeCamera("Main", 0);
    // The current camera and its pixel rectangle give the pool a size for the blur target, which
    // was missing in the call above.
    CameraManagerInstance().SetCurrentCamera(camera);
    CameraManagerInstance().SetCurrentPixelRect(RectInt{0, 0, kWidth, kHeight});
    RenderTexture* blurred = BlurScreenShadows(input, 2, 1000, 4, 1);
    ASSERT_NE(blurred, nullptr);
    ASSERT_NE(blurred, input);
    RenderTexture::MakeActive(blurred);
    // The edge lies at x = 32, so an unblurred pixel there would be exactly 0 or 255. Pixels 2 and
    // 61 are about 30 away, beyond the reach of the taps, and must keep their exact values.
    const int edge = At(kWidth / 2, kHeight / 2).r;
    EXPECT_GT(edge, 20) << "the edge is smoothed";
    EXPECT_LT(edge, 235) << "the edge is smoothed";
    EXPECT_EQ(At(2, kHeight / 2).r, 0) << "far from the edge";
    EXPECT_EQ(At(kWidth - 3, kHeight / 2).r, 255) << "far from the edge";
    RenderTexture::MakeActive(nullptr);
    // The caller releases whichever texture the blur handed back; here that is the blurred one.
    TempRenderTexturePool::Release(blurred);
    CameraManagerInstance().SetCurrentCamera(nullptr);
}

// Without the plain blur and with a rotated one that cannot run, nothing
// draws: the input comes back and the frame keeps its pixels.
TEST_P(ShadowMapTest, TheBlurWithNoShaderThatRunsDrawsNothing)
{
    LitScene scene(m_Objects);
    OwnScriptMapper own;
    ScriptMapper* mapper = own.mapper;
    Shader* rotated = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
    {
        // Takes in the error reports that the broken script is meant to cause, for the length of
        // this block.
        ReportCapture unsupported;
        EXPECT_FALSE(rotated->SetScriptText("Shader \"Hidden/Shadow-ScreenBlurRotated\" { SubShader { Pass { Nonsense } } }"));
    }
    // The shader exists and can be found by name, but cannot run. Finding it is therefore not
    // enough for the blur; it has to check for support too.
    ASSERT_FALSE(rotated->IsSupported());
    mapper->AddShader(rotated, "Hidden/Shadow-ScreenBlurRotated");
    scene.m_Assets.push_back(rotated);

    RenderTexture* input = TempRenderTexturePool::Acquire(kWidth, kHeight, 0, 0, 0, 1, 1);
    ASSERT_NE(input, nullptr);
    Camera* camera = MakeCamera("Main", 0);
    // With a camera and a rectangle in place a target would be available, so the missing shader is
    // the one reason left for not drawing.
    CameraManagerInstance().SetCurrentCamera(camera);
    CameraManagerInstance().SetCurrentPixelRect(RectInt{0, 0, kWidth, kHeight});
    ClearWhole(0, 1, 0);
    EXPECT_EQ(BlurScreenShadows(input, 2, 1000, 4, 1), input);
    ExpectPixel(kWidth / 2, kHeight / 2, 0, 255, 0, "the frame");
    TempRenderTexturePool::Release(input);
    CameraManagerInstance().SetCurrentCamera(nullptr);
}

// Three steps are tested in turn: the candidate check by renderer and layer, the adding of a
// caster with its parts by shader pass, and the depth key used for ordering.
TEST_P(ShadowMapTest, CastersAreCollectedByTheirFlagsLayersAndPasses)
{
    LitScene scene(m_Objects);
    Rarod::Material* diffuse = scene.MakeMaterial(ColorRGBAf(1, 1, 1, 1));
    MeshRenderer* cube = scene.MakeCube(Vector3f(0, 0, 4), diffuse);
    Camera* camera = MakeCamera("Main", 0);
    RenderLitFrame();
    ShadowCullContext context = camera->GetRenderLoopState().GetShadowCullContext();
    ShadowCasters casters(kMemShadowTemp);
    ShadowCasterParts parts(kMemShadowTemp);
    ShadowCasterCullContext cull;
    // The cull context holds pointers, so later changes to the local context or to the lists take
    // effect without setting it up again.
    cull.shadowContext = &context;
    cull.casters = &casters;
    cull.parts = &parts;
    cull.layerMask = ~0u;
    SceneNode node;
    node.renderer = cube;
    AABB bounds(Vector3f(0, 0, 10), Vector3f(0.5f, 0.5f, 0.5f));

    EXPECT_TRUE(IsShadowCasterCandidate(cull, node, bounds));
    cube->SetCastShadows(false);
    EXPECT_FALSE(IsShadowCasterCandidate(cull, node, bounds)) << "cast shadows off";
    cube->SetCastShadows(true);
    cull.excludeLightmapped = true;
    cube->SetLightmapIndex(0);
    EXPECT_FALSE(IsShadowCasterCandidate(cull, node, bounds)) << "lightmap index 0";
    // Index -1 is kept in a byte as 255 and means no lightmap. Index 0 is a real lightmap, so a
    // test for a non-zero index would get both cases wrong.
    cube->SetLightmapIndex(-1);
    EXPECT_TRUE(IsShadowCasterCandidate(cull, node, bounds)) << "index byte 255";
    cull.layerMask = ~1u;
    EXPECT_FALSE(IsShadowCasterCandidate(cull, node, bounds)) << "layer 0 masked out";
    cull.layerMask = ~0u;
    context.layerCullSpherical = true;
    // The distance is measured to the centre of the box. At 10.01 the box still reaches in to
    // 9.51, closer than the limit of 10, and is dropped all the same.
    context.layerCullDistances[0] = 10;
    context.cameraPosition = Vector3f(0, 0, 0);
    EXPECT_TRUE(IsShadowCasterCandidate(cull, node, bounds)) << "10.0 away";
    bounds.SetCenterAndExtent(Vector3f(0, 0, 10.01f), Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_FALSE(IsShadowCasterCandidate(cull, node, bounds)) << "10.01 away";
    context.layerCullDistances[0] = 0;

    // Diffuse has a caster pass: one caster with one part, its box grown.
    AddShadowCaster(node, bounds, cull, true);
    ASSERT_EQ(casters.size(), 1u);
    EXPECT_EQ(parts.size(), 1u);
    EXPECT_EQ(casters[0].visibleMask, 1u);
    EXPECT_EQ(cull.casterBounds.GetMax(), bounds.GetMax());
    // A material without one adds nothing, neither a caster nor its box.
    Shader* plain = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
    scene.m_Assets.push_back(plain);
    ASSERT_TRUE(plain->SetScriptText("Shader \"Plain\" { SubShader { Pass { Color (1,1,1,1) } } }"));
    Rarod::Material* plainMaterial = Rarod::Material::CreateWithShader(plain, 0);
    scene.m_Assets.insert(scene.m_Assets.begin(), plainMaterial);
    cube->SetMaterialAt(MaterialReference(plainMaterial), 0);
    // The copy shares the caster and part lists through its pointers but has a box of its own, so
    // a wrongly added caster would show in the list size and in the empty box.
    ShadowCasterCullContext empty = cull;
    empty.casterBounds.Init();
    AddShadowCaster(node, bounds, empty, true);
    EXPECT_EQ(casters.size(), 1u);
    EXPECT_TRUE(empty.casterBounds.IsEmpty());
    // With a replacement shader and a tag the material's shader lacks, skipped.
    context.replacementShader = scene.m_Shader;
    context.replacementTag = "RenderType";
    AddShadowCaster(node, bounds, empty, true);
    EXPECT_EQ(casters.size(), 1u);
    cube->SetMaterialAt(MaterialReference(diffuse), 0);
    // The list is not checked for duplicates: the cube is already in it and is added a second
    // time.
    AddShadowCaster(node, bounds, empty, true);
    EXPECT_EQ(casters.size(), 2u) << "Diffuse's RenderType is in the replacement too";
    context.replacementShader = nullptr;

    // Depth keys: in front of the near plane 0, past the far plane 16383.
    EXPECT_EQ(ShadowDepthKey(context.worldToClip, Vector3f(0, 0, 0.1f)), 0u);
    EXPECT_EQ(ShadowDepthKey(context.worldToClip, Vector3f(0, 0, 5000)), 16383u);
}

// Casters with the same mesh shape and material can be drawn together. The test also shows how
// each caster's mask chooses the splits it is drawn into.
TEST_P(ShadowMapTest, EqualCastersShareOnePassAndOneBatch)
{
    LitScene scene(m_Objects);
    Rarod::Material* material = scene.MakeMaterial(ColorRGBAf(1, 1, 1, 1));
    MeshRenderer* near = scene.MakeCube(Vector3f(-1, 0, 4), material);
    MeshRenderer* far = scene.MakeCube(Vector3f(1, 0, 8), material);
    Camera* camera = MakeCamera("Main", 0);
    RenderLitFrame();
    ShadowCullContext context = camera->GetRenderLoopState().GetShadowCullContext();
    ShadowCasters casters(kMemShadowTemp);
    ShadowCasterParts parts(kMemShadowTemp);
    ShadowCasterCullContext cull;
    cull.shadowContext = &context;
    cull.casters = &casters;
    cull.parts = &parts;
    cull.layerMask = ~0u;
    SceneNode nodes[3];
    nodes[0].renderer = near;
    nodes[1].renderer = far;
    // The directional callback grows the box only with what the camera sees.
    nodes[2].renderer = scene.MakeCube(Vector3f(0, 0, -20), material);
    for (SceneNode& node : nodes)
    {
        AABB bounds;
        node.renderer->GetWorldAABB(bounds);
        // The cube behind the camera is accepted as well, because it can still throw a shadow into
        // the view. It is only kept out of the box, which would otherwise reach back to about z
        // -20.
        EXPECT_TRUE(CullShadowCasterDirectional(&cull, node, bounds));
    }
    ASSERT_EQ(casters.size(), 3u);
    EXPECT_LT(cull.casterBounds.GetMin().z, 4) << "the visible casters";
    EXPECT_GT(cull.casterBounds.GetMin().z, 0) << "not the one behind the camera";
    // A mask of 0 belongs to no split, so the third caster stays in the list without being drawn.
    casters[2].visibleMask = 0;

    GfxFrameStats& stats = m_Device->GetFrameStats();
    // The counters already hold the draws of the frame rendered above, so just the differences
    // count.
    const int draws = stats.drawCalls, counted = stats.furtherCounters[kStatShadowCasters];
    DrawShadowCasterList(0, casters, parts, context);
    EXPECT_EQ(stats.drawCalls - draws, 1) << "one batch for both";
    EXPECT_EQ(stats.furtherCounters[kStatShadowCasters] - counted, 2);
    // Bit k of the mask stands for split k. The value 2 is split 1 alone, so a draw of split 0
    // must find nothing.
    casters[0].visibleMask = casters[1].visibleMask = 2;
    DrawShadowCasterList(0, casters, parts, context);
    EXPECT_EQ(stats.furtherCounters[kStatShadowCasters] - counted, 2) << "nothing in split 0 any more";
}

// The generator replaces the parameter's index in the test names, so they end in ES20 instead of
// 0.
INSTANTIATE_TEST_SUITE_P(ES20, ShadowMapTest, testing::Values(2),
                         [](const testing::TestParamInfo<int>&) { return std::string("ES20"); });
