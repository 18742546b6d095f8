// Cameras on the real devices (ES 2.0 and ES 1.1 over Mesa): the rendering
// path each device gives, clears that fill only the camera's pixels, and a
// render-texture camera drawing into its texture before the screen cameras.
#include <array>
#include "Runtime/Camera/Tests/CameraPixelTestSupport.h"
#include "Runtime/Utilities/Ticks.h"


TEST_P(CameraPixelTest, TheDeviceDecidesTheRenderingPath)
{
    Camera* camera = MakeCamera("Main", 0);
    const bool es2 = GetParam() == 2;
    // As the player's device start does: Mesa's ES 2.0 context has the
    // shader level, render textures, depth format and two-sided stencil of
    // the light pre-pass; the fixed pipeline of ES 1.1 has none of it.
    ComputeLightPrePassSupport(GetGfxDeviceCaps());
    EXPECT_EQ(GetGfxDeviceCaps().hasPrePassRenderLoop, es2);
    // Indexed by path + 1, for the settings -1 to 2. ES 2.0 turns -1 into 1 and takes 0, 1 and 2
    // as they are; ES 1.1 answers 0 for all four.
    const int expected[4] = {es2 ? 1 : 0, 0, es2 ? 1 : 0, es2 ? 2 : 0};
    for (int path = -1; path <= 2; ++path)
    {
        camera->SetRenderingPath(path);
        EXPECT_EQ(camera->ActualRenderingPath(), expected[path + 1]) << "path " << path;
    }
    // Never for an orthographic camera.
    camera->SetOrthographic(true);
    // The loop left path 2 set, so on ES 2.0 this shows the fall from 2 to 1 that the projection
    // causes.
    EXPECT_EQ(camera->ActualRenderingPath(), es2 ? 1 : 0);
}

TEST_P(CameraPixelTest, ClearsFillOnlyTheCamerasPixels)
{
    // Black everywhere first, so that a pixel touched outside the camera's half shows up.
    ClearWhole(0, 0, 0);
    Camera* right = MakeCamera("Right", 0);
    right->SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
    right->SetClearFlags(Camera::kClearSolidColor);
    right->SetBackgroundColor(ColorRGBAf(1, 0, 0, 1));
    // The targets and the viewport must be set before Clear, which works on the camera's current
    // pixels.
    right->SetupRenderTargets(Camera::kRenderFlagSetTargets);
    // The clear's time goes to the device's clear-time statistic.
    const int64_t ticksBefore = m_Device->ClearTicks();
    // The outer time brackets the device's own measurement, so the statistic has to be above 0 and
    // no larger than this.
    const uint64_t start = CurrentTicks();
    right->Clear();
    const uint64_t around = CurrentTicks() - start;
    const int64_t spent = m_Device->ClearTicks() - ticksBefore;
    EXPECT_GT(spent, 0);
    EXPECT_LE(uint64_t(spent), around);
    ExpectPixel(kWidth / 4, kHeight / 2, 0, 0, 0, "left half");
    // The half begins at 0.5 x 64 = 32, so columns 31 and 32 are the ones that catch a rectangle
    // off by one pixel.
    ExpectPixel(kWidth / 2 - 1, kHeight / 2, 0, 0, 0, "last pixel left");
    ExpectPixel(kWidth / 2, kHeight / 2, 255, 0, 0, "first pixel right");
    ExpectPixel(kWidth - 1, kHeight - 1, 255, 0, 0, "right half");

    // Depth only keeps the colour an earlier camera left; nothing clears nothing.
    Camera* whole = MakeCamera("Whole", 1);
    // A green that must not appear: neither of the two flags may write colour.
    whole->SetBackgroundColor(ColorRGBAf(0, 1, 0, 1));
    for (int flags : {Camera::kClearDepthOnly, Camera::kClearNothing})
    {
        whole->SetClearFlags(flags);
        whole->SetupRenderTargets(Camera::kRenderFlagSetTargets);
        const int64_t ticks = m_Device->ClearTicks();
        whole->Clear();
        if (flags == Camera::kClearNothing)
        {
            EXPECT_EQ(m_Device->ClearTicks(), ticks) << "nothing cleared, no time taken";
        }
        ExpectPixel(kWidth / 4, kHeight / 2, 0, 0, 0, "kept left");
        ExpectPixel(3 * kWidth / 4, kHeight / 2, 255, 0, 0, "kept right");
    }
    // The scissor does not stay on after the clear.
    ClearWhole(0, 0, 1);
    ExpectPixel(kWidth / 4, kHeight / 2, 0, 0, 255, "whole clear");

    // A 0.5 grey in the linear colour space clears to 0.214.
    SetCurrentColorSpace(kLinearColorSpace);
    whole->SetClearFlags(Camera::kClearSolidColor);
    whole->SetBackgroundColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    whole->SetupRenderTargets(Camera::kRenderFlagSetTargets);
    whole->Clear();
    // The sRGB curve gives ((0.5 + 0.055) / 1.055)^2.4 = 0.214, and 0.214 x 255 rounds to 55. A
    // clear that skipped the conversion would give 128.
    ExpectPixel(kWidth / 2, kHeight / 2, 55, 55, 55, "linear grey");
}

TEST_P(CameraPixelTest, ARenderTextureCameraDrawsIntoItsTextureBeforeTheScreenCameras)
{
    RenderTexture* texture = MakeRenderTexture(16, 8);
    // The depths are set against the expected order: in one common list, Screen at -5 would draw
    // before Offscreen at 10.
    Camera* screen = MakeCamera("Screen", -5);
    Camera* offscreen = MakeCamera("Offscreen", 10);
    CameraManager& manager = CameraManagerInstance();
    ASSERT_EQ(manager.GetOnscreenCameras().size(), 2u);
    // Giving the camera a target texture moves it from the screen list to the off-screen list,
    // without a second registration.
    offscreen->SetTargetTexture(texture);
    EXPECT_EQ(manager.GetOffscreenCameras().size(), 1u);
    EXPECT_EQ(manager.GetOnscreenCameras().size(), 1u);
    EXPECT_EQ(offscreen->ComputePixelRect(), Rectf(0, 0, 16, 8));

    std::vector<std::string> targets;
    // Builds a recorder action for one camera. The inner lambda holds the camera by value, because
    // the parameter is gone by the time a message arrives, and targets by reference, so that both
    // cameras write to one list.
    auto noteTarget = [&](Camera* camera)
    {
        return [&targets, camera](const std::string& message)
        {
            if (message != "OnPreRender")
                return;
            // Read during OnPreRender, when the target must already be switched: null means the
            // screen.
            RenderTexture* active = RenderTexture::CurrentTarget();
            targets.push_back(std::string(camera->GetGameObject().GetName()) + ":" +
                              (active == nullptr ? "screen" : active == camera->GetTargetTexture() ? "own" : "other"));
            // Clearing from inside the message colours whatever target is active, so the pixels
            // below confirm what the names say.
            camera->Clear();
        };
    };
    offscreen->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
    offscreen->SetClearFlags(Camera::kClearSolidColor);
    screen->SetBackgroundColor(ColorRGBAf(0, 1, 0, 1));
    screen->SetClearFlags(Camera::kClearSolidColor);
    AddRecorder(*offscreen)->action = noteTarget(offscreen);
    AddRecorder(*screen)->action = noteTarget(screen);

    ClearWhole(0, 0, 0);
    manager.RenderTextureCameras();
    manager.RenderScreenCameras();
    EXPECT_EQ(targets, (std::vector<std::string>{"Offscreen:own", "Screen:screen"}));
    ExpectPixel(kWidth / 2, kHeight / 2, 0, 255, 0, "screen");
    // The pixel reads take the active target, so the texture is made active for its check and the
    // screen is put back afterwards.
    ASSERT_TRUE(RenderTexture::MakeActive(texture));
    ExpectPixel(8, 4, 0, 0, 255, "render texture");
    RenderTexture::MakeActive(nullptr);
}

TEST_P(CameraPixelTest, AGrabTakenInPostRenderHoldsTheCamerasPixelsAndGoesBackToThePool)
{
    Shader* grab = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
    m_Objects.push_back(grab->GetInstanceID());
    ASSERT_TRUE(grab->SetScriptText("Shader \"Grab\" { SubShader { GrabPass { } } }"));
    Camera* camera = MakeCamera("Screen", 0);
    // The camera must not clear, so that the green drawn before the frame is what the grab finds.
    camera->SetClearFlags(Camera::kClearNothing);
    const int handedOut = TempRenderTexturePool::HandedOutCount();
    const int grabName = FastPropertyName::InternName("_GrabTexture");
    RenderTexture* taken = nullptr;
    AddRecorder(*camera)->action = [&](const std::string& message)
    {
        if (message != "OnPostRender")
            return;
        // Applying the shader's one pass performs the grab: it takes a texture from the pool and
        // makes it the default grab texture.
        grab->ApplyPass(0, 0, nullptr);
        taken = ShaderScript::DefaultGrabTexture();
        // An ASSERT in here leaves the lambda only, not the test; the check on taken after the
        // render notices a grab that gave nothing.
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(TempRenderTexturePool::HandedOutCount(), handedOut + 1);
        EXPECT_EQ(taken->GetWidth(), kWidth);
        EXPECT_EQ(taken->GetHeight(), kHeight);
        const ShaderTexEnv* env = ShaderScript::GlobalPropertySheet().FindTexEnv(grabName);
        ASSERT_NE(env, nullptr);
        EXPECT_EQ(env->GetTexGen(), kTexGenEyeLinear);
        // Reads the grab back while the camera still holds it, as it returns to the pool when the
        // render ends.
        ASSERT_TRUE(RenderTexture::MakeActive(taken));
        ExpectPixel(kWidth / 2, kHeight / 2, 0, 255, 0, "grab texture");
        RenderTexture::MakeActive(nullptr);
    };

    ClearWhole(0, 1, 0);
    CameraManagerInstance().RenderScreenCameras();
    ASSERT_NE(taken, nullptr);
    // The end of the render clears the global pointer and gives the texture back, so the count
    // returns to its start and the pool has at least one free texture.
    EXPECT_EQ(ShaderScript::DefaultGrabTexture(), nullptr);
    EXPECT_EQ(TempRenderTexturePool::HandedOutCount(), handedOut);
    EXPECT_GE(TempRenderTexturePool::FreeCount(), 1);
}


TEST_P(CameraPixelTest, ForwardLightingOfACubeFollowsDiffuse)
{
    if (GetParam() != 2)
        GTEST_SKIP() << "the forward path is ES 2.0's";
    LitScene scene(m_Objects);
    const ColorRGBAf albedo(0.8f, 0.6f, 0.4f, 1);
    scene.MakeCube(Vector3f(0, 0, 3), scene.MakeMaterial(albedo));
    // Repeats the ambient that LitScene sets; the two must be changed together.
    const ColorRGBAf ambient(0.2f, 0.3f, 0.4f, 1);
    Camera* camera = MakeCamera("Main", 0);
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));

    // A sun pitched 40 degrees from +z lights the face the camera sees.
    Light* sun = scene.MakeLight(Light::kDirectional, Vector3f(0, 0, 0), Vector3f(40, 0, 0), 0.6f);
    RenderLitFrame();
    // The face's normal is -z and the light travels 40 degrees off +z, so N.L = cos 40 = 0.766.
    // Red is then 0.8 x (2 x 0.6 x 0.766 + 0.2) = 0.895, or 228.
    const float nDotL = std::cos(40.0f * float(M_PI) / 180.0f);
    // The comparisons with c are 1 for one channel and 0 for the other two, so the sum picks a
    // single channel of the pixel.
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(At(kWidth / 2, kHeight / 2).r * (c == 0) + At(kWidth / 2, kHeight / 2).g * (c == 1) +
                        At(kWidth / 2, kHeight / 2).b * (c == 2),
                    Byte(albedo[c] * (2 * 0.6f * nDotL + ambient[c])), 2)
            << "lit face, channel " << c;
    ExpectPixel(1, 1, 0, 0, 255, "background");

    // Turned away from the light, the face shows the ambient alone.
    sun->GetGameObject().QueryComponent<Transform>()->SetLocalEulerAngles(Vector3f(180, 0, 0));
    RenderLitFrame();
    ExpectPixel(kWidth / 2, kHeight / 2, Byte(albedo.r * ambient.r), Byte(albedo.g * ambient.g),
                Byte(albedo.b * ambient.b), "face turned away");
}

TEST_P(CameraPixelTest, ForwardBatchesEqualCubesButNeverAdditivePasses)
{
    if (GetParam() != 2)
        GTEST_SKIP() << "the forward path is ES 2.0's";
    LitScene scene(m_Objects);
    // The three cubes share this material and the scene's one mesh, without which they could not
    // form a batch.
    Rarod::Material* material = scene.MakeMaterial(ColorRGBAf(1, 1, 1, 1));
    std::vector<MeshRenderer*> cubes;
    // Nearest first: the cubes are drawn in this order.
    for (int i = 0; i < 3; ++i)
        cubes.push_back(scene.MakeCube(Vector3f(-1.5f + 1.5f * i, 0, 5.0f + i), material));
    Camera* camera = MakeCamera("Main", 0);
    camera->SetClearFlags(Camera::kClearSolidColor);
    scene.MakeLight(Light::kDirectional, Vector3f(0, 0, 0), Vector3f(20, 0, 0), 0.5f);
    // The device's counter is read before and after one frame, so the result does not depend on
    // earlier frames.
    auto drawCalls = [&] {
        const int before = m_Device->GetFrameStats().drawCalls;
        RenderLitFrame();
        return m_Device->GetFrameStats().drawCalls - before;
    };
    EXPECT_EQ(drawCalls(), 1) << "three equal cubes, one batch";

    // LOD fades within 0.0625 of each other still merge; the key compares them that way.
    ForwardDrawStateKey a, b;
    ObjectLightBlock block{};
    // Both keys point to one light block, which leaves the fade, and later the lightmap index, as
    // the only difference between them.
    a.lights = b.lights = &block;
    a.lodFade = 0.5f;
    // 0.05 apart is within 0.0625 and merges; the 0.07 below is not and does not.
    b.lodFade = 0.55f;
    EXPECT_TRUE(a.Equals(b));
    b.lodFade = 0.57f;
    EXPECT_FALSE(a.Equals(b));
    b.lodFade = 0.5f;
    b.lightmapIndex = 3;
    EXPECT_FALSE(a.Equals(b)) << "lightmap indices never merge";

    // A custom property block on the first cube: the draws after it start afresh.
    RendererPropertyBlock* custom = new RendererPropertyBlock();
    custom->AddVector(FastPropertyName::InternName("_Color"), Vector4f(1, 0, 0, 1));
    cubes[0]->SetCustomProperties(custom);
    // The first cube is drawn alone and the two behind it still share a batch.
    EXPECT_EQ(drawCalls(), 2);
    // Taken off again, so that the count with point lights is not raised by a leftover property
    // block.
    cubes[0]->SetCustomProperties(nullptr);

    // Each cube near a point light of its own: additive passes are drawn one by one.
    scene.Quality().pixelLightCount = 4;
    // A lamp sits 0.5 in front of its cube's near face. The neighbouring cubes are at least 1 away
    // along x, beyond the range of 0.9, so a lamp reaches one cube only.
    for (int i = 0; i < 3; ++i)
        scene.MakeLight(Light::kPoint, Vector3f(-1.5f + 1.5f * i, 0, 4.0f + i), Vector3f(0, 0, 0), 1)->SetRange(0.9f);
    const int calls = drawCalls();
    EXPECT_EQ(calls, 3 + 3) << "three base passes (different lights) and three additive ones";
}

TEST_P(CameraPixelTest, ForwardPointLightsDrawAdditivePassesOrVertexLights)
{
    if (GetParam() != 2)
        GTEST_SKIP() << "the forward path is ES 2.0's";
    LitScene scene(m_Objects);
    scene.m_Settings->SetAmbientLight(ColorRGBAf(0.1f, 0.1f, 0.1f, 1));
    scene.MakeCube(Vector3f(0, 0, 3), scene.MakeMaterial(ColorRGBAf(1, 1, 1, 1)));
    Camera* camera = MakeCamera("Main", 0);
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    // Two lamps 1 in front of the face (z = 2.5), 0.3 to each side, range 4.
    const Vector3f lamps[2] = {Vector3f(-0.3f, 0, 1.5f), Vector3f(0.3f, 0, 1.5f)};
    for (const Vector3f& at : lamps)
        scene.MakeLight(Light::kPoint, at, Vector3f(0, 0, 0), 0.25f)->SetRange(4);
    // The lit face looks back at the camera.
    const Vector3f normal(0, 0, -1);
    // One light's diffuse term at a point of the face: 2 x intensity x N.L x 1 / (1 + 25 d^2 / r^2).
    auto lit = [&](const Vector3f& point, const Vector3f& lamp) {
        const Vector3f to = lamp - point;
        const float d2 = Dot(to, to);
        // 16 is the lamps' range of 4 squared. From the face's centre d2 = 0.09 + 1 = 1.09, so one
        // lamp gives 0.5 x 0.958 / 2.703 = 0.177.
        return 2 * 0.25f * std::max(0.0f, Dot(to, normal) / std::sqrt(d2)) / (1 + 25 * d2 / 16);
    };

    // Per pixel: one base pass and an additive pass for each lamp, summed at the centre.
    scene.Quality().pixelLightCount = 2;
    int before = m_Device->GetFrameStats().drawCalls;
    RenderLitFrame();
    EXPECT_EQ(m_Device->GetFrameStats().drawCalls - before, 3);
    // Both lamps are equally far from this point: 0.1 + 2 x 0.177 = 0.454, or 116 in all three
    // channels.
    const Vector3f centre(0, 0, 2.5f);
    ExpectPixel(kWidth / 2, kHeight / 2, Byte(0.1f + lit(centre, lamps[0]) + lit(centre, lamps[1])),
                Byte(0.1f + lit(centre, lamps[0]) + lit(centre, lamps[1])),
                Byte(0.1f + lit(centre, lamps[0]) + lit(centre, lamps[1])), "two additive passes");
    ExpectPixel(1, 1, 0, 0, 0, "background");

    // No pixel lights: both lamps light the vertices; the centre, on the diagonal
    // between corners (-0.5, -0.5) and (0.5, 0.5), takes their (equal) colour.
    scene.Quality().pixelLightCount = 0;
    before = m_Device->GetFrameStats().drawCalls;
    RenderLitFrame();
    // The lamps no longer have passes of their own, so the base pass is the one draw left.
    EXPECT_EQ(m_Device->GetFrameStats().drawCalls - before, 1);
    // From this corner the lamps give 0.146 and 0.092, so 0.338 with the ambient, or 86. At the
    // opposite corner the two swap and the sum is the same. The per-pixel result of 116 is far
    // enough off to tell the two ways apart.
    const Vector3f corner(-0.5f, -0.5f, 2.5f);
    const int vertexLit = Byte(0.1f + lit(corner, lamps[0]) + lit(corner, lamps[1]));
    ExpectPixel(kWidth / 2, kHeight / 2, vertexLit, vertexLit, vertexLit, "vertex lights");
}

namespace
{
// Counts its draws, so that a renderable drawn in both ranges or in neither is noticed.
struct CountingRenderable : Renderable
{
    void RenderRenderable(bool) override { ++count; }
    int count = 0;
};
} // namespace

TEST_P(CameraPixelTest, AnEmptyForwardRangeClearsAndDrawsEachRenderableOnce)
{
    if (GetParam() != 2)
        GTEST_SKIP() << "the forward path is ES 2.0's";
    LitScene scene(m_Objects);
    Camera* camera = MakeCamera("Main", 0);
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 1, 0, 1));
    CountingRenderable opaque, transparent, overlay;
    // A transparent cube, so the transparent range has a queue of its own to reach.
    Shader* glass = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
    ASSERT_TRUE(glass->SetScriptText(EngineString(BuiltinShaderSource("Transparent-Diffuse.shader").c_str())));
    scene.m_Assets.push_back(glass);
    Rarod::Material* material = Rarod::Material::CreateWithShader(glass, 0);
    // Put in front of its shader, because LitScene destroys the list from the front and the
    // material refers to the shader.
    scene.m_Assets.insert(scene.m_Assets.begin(), material);
    // Placed to the side, from x = 2.5 to 3.5, so that it stays off the centre pixel that shows
    // the clear.
    scene.MakeCube(Vector3f(3, 0, 6), material);
    CameraManagerInstance().AddRenderable(&opaque, 2000);
    CameraManagerInstance().AddRenderable(&transparent, 3000);
    CameraManagerInstance().AddRenderable(&overlay, 5000);
    // Red beforehand, so that green at the centre can only come from the camera's clear.
    ClearWhole(1, 0, 0);
    RenderLitFrame();
    ExpectPixel(kWidth / 2, kHeight / 2, 0, 255, 0, "the opaque range's clear with nothing in it");
    ASSERT_EQ(camera->GetRenderLoopState().GetTransparentEntries().size(), 1u);
    // Once each in its own range; 5000 lies past the transparent range's end.
    EXPECT_EQ(opaque.count, 1);
    EXPECT_EQ(transparent.count, 1);
    EXPECT_EQ(overlay.count, 0);
    // The counters are locals, so they must leave the manager before the test ends.
    CameraManagerInstance().RemoveRenderable(&opaque);
    CameraManagerInstance().RemoveRenderable(&transparent);
    CameraManagerInstance().RemoveRenderable(&overlay);
}

// The value is the fixture's API level, and the names make the level readable in the test output.
INSTANTIATE_TEST_SUITE_P(ApiLevels, CameraPixelTest, testing::Values(2, 1),
                         [](const testing::TestParamInfo<int>& info)
                         { return info.param == 2 ? std::string("ES20") : std::string("ES11"); });

namespace
{
// The scissor rectangles GL was given, in front of the real call.
std::vector<std::array<int, 4>> g_Scissors;
// GL's entry points are plain function pointers, so the replacement cannot carry state of its own;
// this pointer and the list have to be globals.
void (*g_RealScissor)(GLint, GLint, GLsizei, GLsizei) = nullptr;
void RecordScissor(GLint x, GLint y, GLsizei width, GLsizei height)
{
    // Records first and then forwards, so the frame is drawn just as it would be without the hook.
    g_Scissors.push_back({x, y, width, height});
    g_RealScissor(x, y, width, height);
}
} // namespace

TEST_P(CameraPixelTest, AnAdditiveLightDrawsOnlyInsideItsScissor)
{
    if (GetParam() != 2)
        GTEST_SKIP() << "the forward path is ES 2.0's";
    LitScene scene(m_Objects);
    scene.m_Settings->SetAmbientLight(ColorRGBAf(0.1f, 0.1f, 0.1f, 1));
    scene.Quality().pixelLightCount = 2;
    MeshRenderer* wall = scene.MakeCube(Vector3f(0, 0, 6), scene.MakeMaterial(ColorRGBAf(1, 1, 1, 1)));
    // A wide, thin wall: scaled to 12 x 12 x 0.2 at z = 6, its front face lies at 5.9.
    wall->GetGameObject().QueryComponent<Transform>()->SetLocalScale(Vector3f(12, 12, 0.2f));
    Camera* camera = MakeCamera("Main", 0);
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    // A dim sun as the main light, and a small lamp in front of the wall's left part.
    scene.MakeLight(Light::kDirectional, Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.1f);
    RenderLitFrame();
    // The frame without the lamp, row by row, so pixel (x, y) sits at y * kWidth + x; the
    // comparison below relies on that order.
    std::vector<Pixel> before;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            before.push_back(At(x, y));
    Light* lamp = scene.MakeLight(Light::kPoint, Vector3f(-3, 0, 5.5f), Vector3f(0, 0, 0), 1.0f);
    // The lamp is 0.4 in front of the wall, so a range of 1.5 reaches a disc with a radius of
    // about 1.45 on it.
    lamp->SetRange(1.5f);

    g_Scissors.clear();
    g_RealScissor = Gles().Scissor;
    Gles().Scissor = RecordScissor;
    RenderLitFrame();
    // The real entry point goes back before the first ASSERT, as a failing one returns at once and
    // would leave the hook in for later tests.
    Gles().Scissor = g_RealScissor;
    ASSERT_FALSE(g_Scissors.empty()) << "the additive pass is scissored";
    // The clears scissor to the whole view; the lamp's pass to its rectangle.
    const std::array<int, 4> box = *std::min_element(
        g_Scissors.begin(), g_Scissors.end(),
        [](const std::array<int, 4>& a, const std::array<int, 4>& b) { return a[2] * a[3] < b[2] * b[3]; });
    EXPECT_LT(box[2], kWidth / 2) << "a part of the view only";
    EXPECT_FALSE(m_Device->ScissorEnabled()) << "the scissor state is restored";
    int inside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const Pixel p = At(x, y), q = before[size_t(y) * kWidth + size_t(x)];
            // The rectangle is half open: x = box[0] is inside, x = box[0] + box[2] is not.
            const bool in = x >= box[0] && x < box[0] + box[2] && y >= box[1] && y < box[1] + box[3];
            // Outside, the two frames must match exactly, with no tolerance, as the lamp is their
            // only difference. Inside, a pixel counts once its red has risen by more than 10.
            if (!in)
                ASSERT_EQ(p.r, q.r) << "outside the scissor at " << x << "," << y;
            else if (p.r > q.r + 10)
                ++inside;
        }
    EXPECT_GT(inside, 4) << "the lamp lights the wall inside its scissor";
}

TEST_P(CameraPixelTest, LinearFogBlendsTheLitFaceTowardsTheFogColour)
{
    if (GetParam() != 2)
        GTEST_SKIP() << "the forward path is ES 2.0's";
    LitScene scene(m_Objects);
    const ColorRGBAf albedo(0.8f, 0.6f, 0.4f, 1);
    const ColorRGBAf ambient(0.2f, 0.3f, 0.4f, 1);
    scene.MakeCube(Vector3f(0, 0, 3), scene.MakeMaterial(albedo));
    Camera* camera = MakeCamera("Main", 0);
    camera->SetClearFlags(Camera::kClearSolidColor);
    scene.MakeLight(Light::kDirectional, Vector3f(0, 0, 0), Vector3f(40, 0, 0), 0.6f);
    RenderSettings& settings = *scene.m_Settings;
    settings.SetUseFog(true);
    settings.SetFogMode(1);
    settings.SetLinearFogStart(1);
    settings.SetLinearFogEnd(5);
    settings.SetFogColor(ColorRGBAf(0, 0, 1, 1));
    // The fog setters come first, and the awake then passes their values on, as in LitScene.
    settings.AwakeAfterLoad(kDidLoadFromDisk);
    RenderLitFrame();
    // The face at depth 2.5: clip z = (f + n) / (f - n) x 2.5 - 2 f n / (f - n).
    const float n = camera->GetNear(), f = camera->GetFar();
    // The fog works on clip z and not on the eye depth. The formula sends the near plane to -n and
    // the far plane to f, so a point close to the camera gets a z somewhat below its depth.
    const float z = (f + n) / (f - n) * 2.5f - 2 * f * n / (f - n);
    // The part of the lit colour that stays: 1 up to z = 1 and 0 from z = 5 on; z = 2 would keep
    // 0.75.
    const float fog = std::clamp((5 - z) / (5 - 1), 0.0f, 1.0f);
    const float nDotL = std::cos(40.0f * float(M_PI) / 180.0f);
    const float fogColor[3] = {0, 0, 1};
    const Pixel p = At(kWidth / 2, kHeight / 2);
    const int got[3] = {p.r, p.g, p.b};
    for (int c = 0; c < 3; ++c)
    {
        // The lit colour is limited to 1 before the blend. With these numbers no channel gets
        // there: red, the highest, is 0.895.
        const float lit = std::min(1.0f, albedo[c] * (2 * 0.6f * nDotL + ambient[c]));
        EXPECT_NEAR(got[c], Byte(lit * fog + fogColor[c] * (1 - fog)), 2) << "channel " << c;
    }
    // Fog is switched off through the same awake, so that the following tests do not start with
    // it.
    settings.SetUseFog(false);
    settings.AwakeAfterLoad(kDidLoadFromDisk);
}

TEST_P(CameraPixelTest, TransparentQuadsBlendBackToFrontOverTheOpaqueOnes)
{
    if (GetParam() != 2)
        GTEST_SKIP() << "the forward path is ES 2.0's";
    LitScene scene(m_Objects);
    // Unlit colour, opaque or blended over what is there.
    auto unlit = [&](const char* name, const char* state) {
        Shader* shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
        // Shaders go to the back of the list and the materials below to its front, so that a
        // material is destroyed before the shader it uses.
        scene.m_Assets.push_back(shader);
        const std::string text = std::string("Shader \"") + name +
                                 "\" { Properties { _Color (\"C\", Color) = (1,1,1,1) } SubShader { " + state +
                                 " Pass { Tags { \"LightMode\" = \"Always\" } Program \"vp\" { SubProgram \"gles \" "
                                 "{ \"!!GLES\n#ifdef VERTEX\nattribute vec4 _glesVertex;\nuniform mat4 "
                                 "glstate_matrix_mvp;\nvoid main() { gl_Position = glstate_matrix_mvp * _glesVertex; "
                                 "}\n#endif\n#ifdef FRAGMENT\nuniform vec4 _Color;\nvoid main() { gl_FragColor = "
                                 "_Color; }\n#endif\n\" } } } } }";
        EXPECT_TRUE(shader->SetScriptText(EngineString(text.c_str())));
        return shader;
    };
    Shader* opaque = unlit("Unlit", "");
    // The queue tag puts these cubes into the transparent range, behind the opaque one in draw
    // order. ZWrite Off keeps a blended cube from hiding another by depth.
    Shader* glass = unlit("Glass", "Tags { \"Queue\" = \"Transparent\" } ZWrite Off Blend SrcAlpha OneMinusSrcAlpha");
    auto material = [&](Shader* shader, const ColorRGBAf& color) {
        Rarod::Material* m = Rarod::Material::CreateWithShader(shader, 0);
        m->SetColor(FastPropertyName::InternName("_Color"), color);
        scene.m_Assets.insert(scene.m_Assets.begin(), m);
        return m;
    };
    // Made nearest first, so that only the sort can put them back to front.
    scene.MakeCube(Vector3f(0, 0, 4), material(glass, ColorRGBAf(1, 0, 0, 0.5f)));
    scene.MakeCube(Vector3f(0, 0, 5.5f), material(glass, ColorRGBAf(0, 1, 0, 0.5f)));
    // Scaled to 20 x 20 it fills the view behind both glass cubes, and at pixel (1, 1) it is seen
    // with nothing over it.
    MeshRenderer* back = scene.MakeCube(Vector3f(0, 0, 9), material(opaque, ColorRGBAf(0, 0, 1, 1)));
    back->GetGameObject().QueryComponent<Transform>()->SetLocalScale(Vector3f(20, 20, 1));
    Camera* camera = MakeCamera("Main", 0);
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    // The result depends on the order: blended front to back, the centre would come out as (0.25,
    // 0.5, 0.25), or 64, 128, 64, so the expected pixel can tell the two apart.
    RenderLitFrame();
    // Green over blue, then red over that: (0.5, 0.25, 0.25).
    ExpectPixel(kWidth / 2, kHeight / 2, 128, 64, 64, "both quads over the opaque one");
    ExpectPixel(1, 1, 0, 0, 255, "the opaque quad alone");
}
