// The vertex-lit path, the skybox and halos on both ES devices, read back:
// fixed-function lighting against the equation, lightmapped and plain
// passes, batches split by lightmaps, the sky's faces, projection and
// camera independence, and halo discs with their culling and fade.
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/Tests/CameraPixelTestSupport.h"
#include "Runtime/Camera/VertexLitLoop.h"
#include "External/shaderscript/Library/intshader.h"
#include "Runtime/GfxDevice/Tests/GlesCallRecorder.h"
#include "Runtime/Shaders/Tests/BuiltinResourceTestSupport.h"

namespace
{
// A vertex pass that shows _Color, and a lightmapped one that shows the
// lightmap times the texture.
const char* const kLightmappedShader = R"(Shader "Test/VertexLM" {
Properties { _Color ("Color", Color) = (1,0,0,1) _MainTex ("Base", 2D) = "white" {} }
SubShader {
	Pass {
		Tags { "LightMode" = "Vertex" }
		Lighting Off
		SetTexture [_MainTex] { constantColor [_Color] combine constant }
	}
	Pass {
		Tags { "LightMode" = "VertexLM" }
		Lighting Off
		SetTexture [rarod_Lightmap] { combine texture }
		SetTexture [_MainTex] { combine texture * previous }
	}
}
})";

// Six passes, one flat colour per face: +z red, -z green, +x blue, -x
// yellow, +y cyan, -y magenta.
const char* const kSixFaceSky = R"(Shader "Test/SixFaceSky" {
SubShader {
	Pass { ZWrite Off Cull Off Color (1,0,0,1) }
	Pass { ZWrite Off Cull Off Color (0,1,0,1) }
	Pass { ZWrite Off Cull Off Color (0,0,1,1) }
	Pass { ZWrite Off Cull Off Color (1,1,0,1) }
	Pass { ZWrite Off Cull Off Color (0,1,1,1) }
	Pass { ZWrite Off Cull Off Color (1,0,1,1) }
}
})";

// Makes an opaque 4 by 4 texture of one colour, so a sample gives the same value wherever it is
// taken. The caller has to destroy it, which the tests do through their made list.
Texture2D* SolidTexture(uint8_t r, uint8_t g, uint8_t b)
{
    Texture2D* texture = CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->AllocateImage(4, 4, kTexFormatRGBA32, 0, 1);
    uint8_t* pixel = texture->GetImageData();
    for (int i = 0; i < 16; ++i, pixel += 4)
    {
        pixel[0] = r;
        pixel[1] = g;
        pixel[2] = b;
        pixel[3] = 255;
    }
    // The loop above only fills the image in memory; the device sees the pixels after this upload.
    texture->UploadKeepingMips();
    return texture;
}

// A shader that fails to parse is reported as a test failure but still returned and listed, so the
// caller's clean-up covers it too.
Shader* ShaderFrom(const char* source, std::vector<Object*>& made)
{
    Shader* shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
    EXPECT_TRUE(shader->SetScriptText(EngineString(source)));
    made.push_back(shader);
    return shader;
}
// A lightmap set of these textures (null: an entry without one) in the
// level's slot; the slot's previous object is returned for the test to put back.
Object* InstallLightmaps(std::initializer_list<Texture2D*> textures, std::vector<Object*>& made)
{
    LightmapSettings* lightmaps = static_cast<LightmapSettings*>(
        CreateObjectOfClass(CLASS_LightmapSettings, 0, kMemBaseObject, kCreateObjectDefault));
    // The caller's clean-up destroys the settings object, so the caller must first put the
    // returned object back in the slot.
    made.push_back(lightmaps);
    // The order of the list matters: a renderer's lightmap index is the position of its texture
    // here.
    LightmapSettings::Lightmaps entries(textures.size());
    size_t i = 0;
    for (Texture2D* texture : textures)
        entries[i++].m_Lightmap = PPtr<Texture2D>(texture);
    lightmaps->SetLightmaps(entries);
    // Read before the slot is overwritten, as the previous object could not be found afterwards.
    Object* saved = GetManagerSlotOrNull(kLightmapSettings);
    SetManagerSlot(kLightmapSettings, lightmaps);
    return saved;
}
// The six-faced sky as the render settings' skybox material.
Rarod::Material* SixFacedSkyInRenderSettings(LitScene& scene, std::vector<Object*>& made)
{
    Rarod::Material* sky = Rarod::Material::CreateWithShader(ShaderFrom(kSixFaceSky, made), 0);
    made.push_back(sky);
    // The settings go on referring to this material, so the tests clear it there before they
    // destroy the objects in made.
    scene.m_Settings->SetSkyboxMaterial(PPtr<Rarod::Material>(sky));
    return sky;
}
// The lightmap indices of the two cubes, their pixels and a count to expect.
struct LightmapCase
{
    int leftIndex, rightIndex;
    Pixel leftPixel, rightPixel;
    // What is counted depends on the test: draw calls in one, applies of the texture combiners in
    // the other.
    int count;
    const char* what;
};

// Two cubes of the material left and right of the view axis, seen by the
// camera on the vertex-lit path against black.
void SideBySide(LitScene& scene, Rarod::Material* material, Camera& camera, MeshRenderer*& left,
                MeshRenderer*& right)
{
    // Both cubes share one material, so only their lightmap indices can keep them out of a common
    // batch.
    left = scene.MakeCube(Vector3f(-1.2f, 0, 4), material);
    right = scene.MakeCube(Vector3f(1.2f, 0, 4), material);
    camera.SetRenderingPath(Camera::kRenderPathVertexLit);
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
}
} // namespace

// Checks the vertex lighting by computing the expected colour of the cube's front face and reading
// the centre pixel, first with a sun alone and then with a point light added.
TEST_P(CameraPixelTest, VertexLitLightingOfACubeFollowsTheFixedFunctionEquation)
{
    LitScene scene(m_Objects);
    const ColorRGBAf albedo(0.8f, 0.6f, 0.4f, 1);
    const ColorRGBAf ambient(0.2f, 0.3f, 0.4f, 1);
    scene.MakeCube(Vector3f(0, 0, 3), scene.MakeMaterial(albedo));
    Camera* camera = MakeCamera("Main", 0);
    camera->SetRenderingPath(Camera::kRenderPathVertexLit);
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
    // Kept low so that the doubled result stays below 1 and no channel saturates. Red comes to 2 x
    // (0.08 + 0.3 x 0.766 x 0.8) = 0.53, or about 135.
    const float sunIntensity = 0.3f;
    // Turned 40 degrees away from the view axis, so N.L on the face towards the camera is cos 40,
    // about 0.766.
    scene.MakeLight(Light::kDirectional, Vector3f(0, 0, 0), Vector3f(40, 0, 0), sunIntensity);
    RenderLitFrame();
    // Primary = ambient / 2 x albedo + intensity x N.L x albedo, doubled by the
    // texture stage (the texture is white).
    const float sun = std::cos(40.0f * float(M_PI) / 180.0f);
    const Pixel centre = At(kWidth / 2, kHeight / 2);
    const int got[3] = {centre.r, centre.g, centre.b};
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[c], Byte(2 * (0.5f * ambient[c] * albedo[c] + sunIntensity * sun * albedo[c])), 2)
            << "sun, channel " << c;
    ExpectPixel(1, 1, 0, 0, 255, "background");

    // A point light of range 10 one unit in front of the face (z = 2.5): every
    // corner lies at squared distance 2.75 with N.L = 1.5 / sqrt(2.75).
    const float pointIntensity = 0.4f;
    // Light is computed at the vertices and interpolated between them. The point light sits on the
    // axis, so all four corners get the same value and the centre pixel can be compared with a
    // single corner's result.
    Light* point = scene.MakeLight(Light::kPoint, Vector3f(0, 0, 1), Vector3f(0, 0, 0), pointIntensity);
    point->SetRange(10);
    RenderLitFrame();
    // The falloff is 1 / (1 + 25 d² / range²). With d² = 2.75 and range 10 that is 1 / 1.6875,
    // about 0.593.
    const float attenuation = 1.0f / (1.0f + 2.75f * 25.0f / 100.0f);
    const float pointTerm = attenuation * 1.5f / std::sqrt(2.75f);
    const Pixel both = At(kWidth / 2, kHeight / 2);
    const int got2[3] = {both.r, both.g, both.b};
    for (int c = 0; c < 3; ++c)
    {
        // The vertex colour saturates at 1 before the texture stage doubles it, hence the clamp
        // inside the doubling. Red stays below it here: 0.08 + 0.184 + 0.172 = 0.435, doubled to
        // 0.87.
        const float primary = std::min(1.0f, 0.5f * ambient[c] * albedo[c] + sunIntensity * sun * albedo[c] +
                                                 pointIntensity * pointTerm * albedo[c]);
        EXPECT_NEAR(got2[c], Byte(2 * primary), 3) << "sun and point light, channel " << c;
    }
}

// An object takes the lightmap pass only if its index leads to an entry with a texture; otherwise
// it takes the plain vertex pass. The draw call count shows that neither object is drawn by both
// passes, and when the two share a batch.
TEST_P(CameraPixelTest, ALightmappedObjectDrawsItsLightmapPassAndTheOthersTheirVertexPass)
{
    LitScene scene(m_Objects);
    std::vector<Object*> made;
    Shader* shader = ShaderFrom(kLightmappedShader, made);
    Rarod::Material* material = Rarod::Material::CreateWithShader(shader, 0);
    // White leaves the lightmap unchanged in the second stage's product, so the pixel shows the
    // lightmap's own colour.
    material->SetTexture(FastPropertyName::InternName("_MainTex"), scene.m_White);
    made.push_back(material);
    Texture2D* lightmap = SolidTexture(128, 64, 255);
    made.push_back(lightmap);
    Object* savedLightmaps = InstallLightmaps({lightmap, nullptr}, made); // entry 1 has no texture

    MeshRenderer* left = nullptr;
    MeshRenderer* right = nullptr;
    SideBySide(scene, material, *MakeCamera("Main", 0), left, right);
    // One sample column on each cube, nine pixels either side of the centre.
    const int leftX = kWidth / 2 - 9, rightX = kWidth / 2 + 9, y = kHeight / 2;

    // Index 0 has a texture, 1 is an entry without one, and 5 and 255 lie past the list. Two plain
    // cubes with different indices still cost two draws, while equal indices merge into one, with
    // or without a lightmap.
    const LightmapCase cases[] = {
        {0, 255, {128, 64, 255}, {255, 0, 0}, 2, "lightmapped and plain"},
        {1, 5, {255, 0, 0}, {255, 0, 0}, 2, "no texture, past the list: plain, different indices"},
        {0, 0, {128, 64, 255}, {128, 64, 255}, 1, "one lightmap: one batch"},
        {255, 255, {255, 0, 0}, {255, 0, 0}, 1, "neither: one batch"},
    };
    for (const LightmapCase& c : cases)
    {
        left->SetLightmapIndex(c.leftIndex);
        right->SetLightmapIndex(c.rightIndex);
        // The device's count keeps running from frame to frame, so each case compares it with the
        // value just before its own frame.
        const int before = m_Device->GetFrameStats().drawCalls;
        RenderLitFrame();
        // One pass per object: a second would be a draw of its own.
        EXPECT_EQ(m_Device->GetFrameStats().drawCalls - before, c.count) << c.what;
        ExpectPixel(leftX, y, c.leftPixel.r, c.leftPixel.g, c.leftPixel.b, c.what);
        ExpectPixel(rightX, y, c.rightPixel.r, c.rightPixel.g, c.rightPixel.b, c.what);
    }
    // The slot is restored first because the settings object it holds is in made and is destroyed
    // next.
    SetManagerSlot(kLightmapSettings, savedLightmaps);
    for (Object* o : made)
        DestroyObjectNow(o);
}

// Each kind of lightmap pass shows its own colour, so the centre pixel tells which one was chosen.
// Changing the caps between frames is enough to switch, with no need to rebuild the shader or
// material.
TEST_P(CameraPixelTest, TheDevicesRGBMPreferenceChoosesTheLightmappedPassInBothLitLoops)
{
    LitScene scene(m_Objects);
    std::vector<Object*> made;
    // The lightmap pass shows the lightmap, the RGBM one a flat green.
    Shader* shader = ShaderFrom(R"(Shader "Test/VertexLMRGBM" {
SubShader {
	Pass { Tags { "LightMode" = "Vertex" } Lighting Off Color (1,0,0,1) }
	Pass { Tags { "LightMode" = "VertexLM" } Lighting Off SetTexture [rarod_Lightmap] { combine texture } }
	Pass { Tags { "LightMode" = "VertexLMRGBM" } Lighting Off Color (0,1,0,1) }
}
})", made);
    Rarod::Material* material = Rarod::Material::CreateWithShader(shader, 0);
    made.push_back(material);
    Texture2D* lightmap = SolidTexture(128, 64, 255);
    made.push_back(lightmap);
    Object* savedLightmaps = InstallLightmaps({lightmap}, made);
    MeshRenderer* cube = scene.MakeCube(Vector3f(0, 0, 4), material);
    cube->SetLightmapIndex(0);
    Camera* camera = MakeCamera("Main", 0);
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));

    // A reference to the device's own caps: writes through it take effect for the renderer, so the
    // copy below is needed to undo them.
    GfxDeviceCaps& caps = GetGfxDeviceCaps();
    const GfxDeviceCaps saved = caps;
    EXPECT_FALSE(caps.prefersRGBMLightmaps) << "neither ES device prefers RGBM lightmaps";
    struct Case
    {
        bool prefers;
        // The cases with 3 and 2 units sit on either side of the limit: the preference counts only
        // when there are enough texture units for the RGBM pass.
        int textureUnits;
        Pixel colour;
        const char* what;
    } cases[] = {
        {false, 8, {128, 64, 255}, "not preferred: the lightmap pass"},
        {true, 3, {0, 255, 0}, "preferred with 3 units: the RGBM pass"},
        {true, 2, {128, 64, 255}, "preferred with 2 units: the lightmap pass"},
    };
    // The forward path draws the vertex-lit subshader as its fallback.
    const std::vector<int> paths = GetParam() == 2 ? std::vector<int>{Camera::kRenderPathVertexLit,
                                                                       Camera::kRenderPathForward}
                                                   : std::vector<int>{Camera::kRenderPathVertexLit};
    for (int path : paths)
    {
        camera->SetRenderingPath(path);
        // The camera may end up on another path than the one requested, and the cases would then
        // test the wrong loop, so this stops the test.
        ASSERT_EQ(camera->ActualRenderingPath(), path);
        for (const Case& c : cases)
        {
            caps.prefersRGBMLightmaps = c.prefers;
            caps.maxTexUnits = c.textureUnits;
            RenderLitFrame();
            ExpectPixel(kWidth / 2, kHeight / 2, c.colour.r, c.colour.g, c.colour.b,
                        (std::string(c.what) + (path == Camera::kRenderPathForward ? ", forward" : ", vertex-lit"))
                            .c_str());
        }
    }
    // The caps are shared by whatever runs on this device next, so the whole saved copy goes back.
    caps = saved;
    SetManagerSlot(kLightmapSettings, savedLightmaps);
    for (Object* o : made)
        DestroyObjectNow(o);
}

// Turns the camera towards each of the six faces and reads the centre pixel. Each pass has its own
// flat colour, so the pixel names the pass, and with it the face, that was drawn.
TEST_P(CameraPixelTest, ASixPassSkyShowsOneFacePerDirectionWhereverTheCameraIs)
{
    LitScene scene(m_Objects);
    std::vector<Object*> made;
    Rarod::Material* sky = SixFacedSkyInRenderSettings(scene, made);
    Camera* camera = MakeCamera("Main", 0);
    camera->SetClearFlags(Camera::kClearSkybox);
    camera->SetNear(0.3f);
    camera->SetFar(1000);
    // This camera has no Skybox component, so its sky comes from the render settings.
    EXPECT_EQ(camera->GetSkyboxMaterial(), sky);
    Transform* eye = camera->GetGameObject().QueryComponent<Transform>();
    struct Case
    {
        // The Euler angles are in degrees: a turn about y goes round the horizon, while -90 about
        // x looks straight up and +90 straight down. The last case moves the camera far beyond its
        // own far distance of 1000, where a sky fixed in the world would be out of sight.
        Vector3f position, euler;
        Pixel colour;
        const char* what;
    } cases[] = {
        {Vector3f(0, 0, 0), Vector3f(0, 0, 0), {255, 0, 0}, "along +z: pass 0"},
        {Vector3f(0, 0, 0), Vector3f(0, 90, 0), {0, 0, 255}, "along +x: pass 2"},
        {Vector3f(0, 0, 0), Vector3f(0, 180, 0), {0, 255, 0}, "along -z: pass 1"},
        {Vector3f(0, 0, 0), Vector3f(0, -90, 0), {255, 255, 0}, "along -x: pass 3"},
        {Vector3f(0, 0, 0), Vector3f(-90, 0, 0), {0, 255, 255}, "up: pass 4"},
        {Vector3f(0, 0, 0), Vector3f(90, 0, 0), {255, 0, 255}, "down: pass 5"},
        {Vector3f(5000, -300, 70000), Vector3f(0, 0, 0), {255, 0, 0}, "moved far away: the same sky"},
    };
    for (const Case& c : cases)
    {
        eye->SetWorldPosition(c.position);
        eye->SetLocalEulerAngles(c.euler);
        RenderLitFrame();
        ExpectPixel(kWidth / 2, kHeight / 2, c.colour.r, c.colour.g, c.colour.b, c.what);
    }
    // The camera goes back to the origin looking along +z, so the same red face is expected as in
    // the first case and only the projection differs.
    camera->SetOrthographic(true);
    eye->SetWorldPosition(Vector3f(0, 0, 0));
    eye->SetLocalEulerAngles(Vector3f(0, 0, 0));
    RenderLitFrame();
    ExpectPixel(kWidth / 2, kHeight / 2, 255, 0, 0, "an orthographic camera sees the sky");

    // The settings let go of the sky before the loop destroys it.
    scene.m_Settings->SetSkyboxMaterial(PPtr<Rarod::Material>());
    for (Object* o : made)
        DestroyObjectNow(o);
}

// The component's material wins only while the component is enabled and has one; in the other
// cases the camera falls back to the render settings' sky. The two skies differ at the centre,
// grey against red, so the pixel shows which was used.
TEST_P(CameraPixelTest, ACamerasOwnSkyboxIsDrawnInPlaceOfTheRenderSettingsOne)
{
    LitScene scene(m_Objects);
    std::vector<Object*> made;
    Rarod::Material* shared = SixFacedSkyInRenderSettings(scene, made);
    // Subshader 0 (LOD 200) is grey, subshader 1 (LOD 100) blue: with the
    // shader held to LOD 150 the second is active, and the sky still draws
    // the passes of the first.
    Shader* twoLevels = ShaderFrom(R"(Shader "Test/OwnSky" {
SubShader { LOD 200 Pass { ZWrite Off Cull Off Color (0.5,0.5,0.5,1) } }
SubShader { LOD 100 Pass { ZWrite Off Cull Off Color (0,0,1,1) } }
})", made);
    Rarod::Material* own = Rarod::Material::CreateWithShader(twoLevels, 0);
    made.push_back(own);

    Camera* camera = MakeCamera("Main", 0);
    camera->SetClearFlags(Camera::kClearSkybox);
    Skybox* skybox = static_cast<Skybox*>(AddComponentByName(camera->GetGameObject(), "Skybox", nullptr));
    ASSERT_NE(skybox, nullptr);
    skybox->SetMaterial(PPtr<Rarod::Material>(own));
    struct Case
    {
        bool enabled;
        // True holds the shader to LOD 150, which makes subshader 1 the active one.
        bool held;
        Rarod::Material* material;
        Pixel colour;
        const char* what;
    } cases[] = {
        {true, false, own, {128, 128, 128}, "the component's sky"},
        {true, true, own, {128, 128, 128}, "another subshader active: subshader 0's pass"},
        {false, false, own, {255, 0, 0}, "disabled: the render settings' sky"},
        {true, false, nullptr, {255, 0, 0}, "no material: the render settings' sky"},
    };
    for (const Case& c : cases)
    {
        skybox->SetEnabled(c.enabled);
        skybox->SetMaterial(PPtr<Rarod::Material>(c.material));
        ShaderScript::IntShader* compiled = twoLevels->GetCompiledShader();
        // A limit of -1 lifts the hold, so subshader 0 becomes active again. The choice is made
        // anew on the next line, after the limit has changed.
        compiled->SetMaximumLOD(c.held ? 150 : -1);
        compiled->ChooseActiveSubShader();
        // Without this the held case could pass for the wrong reason, with subshader 0 simply
        // still active.
        ASSERT_EQ(compiled->GetActiveSubShaderIndex(), c.held ? 1 : 0) << c.what;
        // Checks the material the camera picks apart from the drawing, so a wrong choice can be
        // told from a wrong pass.
        EXPECT_EQ(camera->GetSkyboxMaterial(), c.material != nullptr && c.enabled ? own : shared) << c.what;
        RenderLitFrame();
        const Pixel centre = At(kWidth / 2, kHeight / 2);
        // A level of 0.5 falls between 127 and 128, so one step of rounding is allowed.
        EXPECT_NEAR(centre.r, c.colour.r, 1) << c.what;
        EXPECT_NEAR(centre.g, c.colour.g, 1) << c.what;
        EXPECT_NEAR(centre.b, c.colour.b, 1) << c.what;
    }
    scene.m_Settings->SetSkyboxMaterial(PPtr<Rarod::Material>());
    for (Object* o : made)
        DestroyObjectNow(o);
}

// Follows one halo through whole frames: at its first place, after its object moves, on a layer
// the camera skips, and with a replacement shader.
TEST_P(CameraPixelTest, HalosAreGreyDiscsAtTheirObjectsThatFadeUpCloseAndFollowTheirObject)
{
    LitScene scene(m_Objects);
    BuiltinResourceInstaller resources;
    // The halo material is made from this built-in shader, so it has to be installed before the
    // material is first asked for.
    ASSERT_NE(resources.InstallShader("Internal-Halo.shader"), nullptr);
    ASSERT_NE(GetHaloMaterial(), nullptr);
    HaloManager* manager =
        static_cast<HaloManager*>(CreateObjectOfClass(CLASS_HaloManager, 0, kMemBaseObject, kCreateObjectDefault));
    Object* savedManager = GetManagerSlotOrNull(kHaloManager);
    // The manager has to be in its slot before the Halo component is added below, since the
    // component gets its handle from it.
    SetManagerSlot(kHaloManager, manager);
    manager->AwakeAfterLoad(kDidLoadFromDisk);

    Camera* camera = MakeCamera("Main", 0);
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera->SetFar(100);
    GameObject* go = CreateGameObjectWithComponents("Glow", "Transform", nullptr);
    m_Objects.push_back(go->GetInstanceID());
    go->QueryComponent<Transform>()->SetWorldPosition(Vector3f(0, 0, 30));
    Halo* halo = static_cast<Halo*>(AddComponentByName(*go, "Halo", nullptr));
    ASSERT_NE(halo, nullptr);
    EXPECT_EQ(halo->GetSize(), 5.0f);
    // Handles start at 1, so a non-zero one shows that the component has an entry in the manager.
    EXPECT_NE(halo->GetHandle(), 0);
    RenderLitFrame();
    // Grey 128 added where the falloff is 1 (the centre), nothing past the radius.
    const Pixel centre = At(kWidth / 2, kHeight / 2);
    // The background is black and the halo is added to it, so the centre shows close to the halo's
    // own grey. The tolerance leaves room for the falloff across a pixel.
    EXPECT_NEAR(centre.r, 128, 8);
    EXPECT_EQ(centre.r, centre.g);
    ExpectPixel(1, kHeight / 2, 0, 0, 0, "outside the disc");

    // The object moves right: the disc follows.
    go->QueryComponent<Transform>()->SetWorldPosition(Vector3f(12, 0, 30));
    RenderLitFrame();
    // Projects the new position by hand. The field of view is vertical, so the sideways offset is
    // also measured in half heights: with 60 degrees it would be 0.4 / tan 30, about 0.69 of half
    // the height, to the right of the centre.
    const int x = int(std::lround(kWidth / 2 + 12.0f / 30.0f / std::tan(camera->GetFov() * float(M_PI) / 360.0f) *
                                                 kHeight / 2));
    EXPECT_GT(At(x, kHeight / 2).r, 100) << "disc at its new place";
    // Ten pixels left of the old centre, on the side away from the move.
    EXPECT_LT(At(kWidth / 2 - 10, kHeight / 2).r, 20) << "gone from the old one";

    // On a layer the camera does not render, or under a replacement shader: none.
    go->SetLayerIndex(5);
    // The manager's entry keeps its own layer mask, so the halo has to pass on the object's new
    // layer before the camera's culling can see it.
    halo->Refresh();
    camera->SetCullingMask(~(1u << 5));
    RenderLitFrame();
    EXPECT_LT(At(x, kHeight / 2).r, 5) << "layer not rendered";
    // Back on a layer the camera renders, so that the missing draw below can only be due to the
    // replacement shader.
    go->SetLayerIndex(0);
    halo->Refresh();
    const int before = m_Device->GetFrameStats().drawCalls;
    // Called directly and not through a frame, so no other draw can change the count.
    manager->RenderRenderable(true);
    EXPECT_EQ(m_Device->GetFrameStats().drawCalls, before) << "replacement shader in use";

    // The previous manager returns to the slot before this one is destroyed, so the slot does not
    // keep a pointer to a dead object.
    SetManagerSlot(kHaloManager, savedManager);
    DestroyObjectChecked(go, true);
    DestroyObjectNow(manager);
}

// Two cubes share a material and differ in lightmap. If the device skipped the combiners because
// the material had not changed, the second cube would show the first one's lightmap, so both the
// number of applies and the two pixels are checked.
TEST_P(CameraPixelTest, ANewLightmapIndexReappliesTheTextureCombinersOnTheFixedPipeline)
{
    if (GetParam() != 1)
        GTEST_SKIP() << "the combiner cache is the ES 1.1 device's";
    LitScene scene(m_Objects);
    std::vector<Object*> made;
    // The constant colour is sent with every full apply of the combiners and
    // never cached by the device: one TexEnvfv per apply.
    Shader* shader = ShaderFrom(R"(Shader "Test/CountedVertexLM" {
SubShader {
	Pass { Tags { "LightMode" = "Vertex" } Lighting Off Color (1,0,0,1) }
	Pass {
		Tags { "LightMode" = "VertexLM" }
		Lighting Off
		SetTexture [rarod_Lightmap] { constantColor (1,1,1,1) combine texture * constant }
	}
}
})",
                                made);
    Rarod::Material* material = Rarod::Material::CreateWithShader(shader, 0);
    made.push_back(material);
    // Pure red and pure green have no channel in common, so a cube drawn with the wrong lightmap
    // cannot pass.
    Texture2D* first = SolidTexture(255, 0, 0);
    Texture2D* second = SolidTexture(0, 255, 0);
    made.push_back(first);
    made.push_back(second);
    Object* savedLightmaps = InstallLightmaps({first, second}, made);

    MeshRenderer* left = nullptr;
    MeshRenderer* right = nullptr;
    SideBySide(scene, material, *MakeCamera("Main", 0), left, right);
    const int leftX = kWidth / 2 - 9, rightX = kWidth / 2 + 9, y = kHeight / 2;

    // Equal indices give one batch and one apply, different ones two. Both orders are tried, so
    // that a lightmap left over from the previous case cannot give the right picture by chance.
    const LightmapCase cases[] = {
        {0, 0, {255, 0, 0}, {255, 0, 0}, 1, "one lightmap: one batch, one apply"},
        {0, 1, {255, 0, 0}, {0, 255, 0}, 2, "two lightmaps: the combiners are applied again"},
        {1, 0, {0, 255, 0}, {255, 0, 0}, 2, "the other way round"},
        {1, 1, {0, 255, 0}, {0, 255, 0}, 1, "the second lightmap alone"},
    };
    for (const LightmapCase& c : cases)
    {
        left->SetLightmapIndex(c.leftIndex);
        right->SetLightmapIndex(c.rightIndex);
        RenderLitFrame(); // settles the device's state caches
        int applies = 0;
        {
            // The recorder lives only for this block, so it counts the calls of a single frame and
            // leaves out the settling frame. The count has to be read before the block ends.
            GlesCallRecorder recorder;
            RenderLitFrame();
            applies = recorder.Count("TexEnvfv");
        }
        // Counts the applies and not the draws: a second draw that reused the old combiners would
        // leave this at 1.
        EXPECT_EQ(applies, c.count) << c.what;
        ExpectPixel(leftX, y, c.leftPixel.r, c.leftPixel.g, c.leftPixel.b, c.what);
        ExpectPixel(rightX, y, c.rightPixel.r, c.rightPixel.g, c.rightPixel.b, c.what);
    }
    // As in the other lightmap tests, the slot is restored before the loop destroys the settings
    // object held in it.
    SetManagerSlot(kLightmapSettings, savedLightmaps);
    for (Object* o : made)
        DestroyObjectNow(o);
}
