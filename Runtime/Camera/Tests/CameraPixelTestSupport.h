/*
 * Drives cameras on a real GL context and gives tests the pixels to compare. The fixture opens the
 * context at the level given by the test parameter, collects the instance IDs of what it makes and
 * destroys those objects before the context closes. LitScene borrows that same ID list and puts
 * its own quality and render settings into the manager slots for as long as it lives. A test
 * therefore makes the scene as a local, adds cubes, lights and a camera, calls RenderLitFrame and
 * reads pixels back, so that the scene is gone again before the fixture's TearDown.
 */
#pragma once
// What the camera and shadow pixel tests share: the ES fixture at the test's
// API level over a 64 x 32 framebuffer, and a forward-lit scene of Diffuse
// cubes, lights, render settings and a quality level of its own.
#include <cmath>
#include <cstring>
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/GlesPixelFixture.h"
#include "External/shaderscript/Library/shaderpass.h"
#include "Runtime/GfxDevice/ShaderSheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/ForwardLitLoop.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshPrimitives.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Textures/Texture2D.h"

inline const int kWidth = 64;
inline const int kHeight = 32;

// The parameter is the ES API level. A level that the machine cannot open skips the test instead
// of failing it.
class CameraPixelTest : public GlesPixelFixture<testing::TestWithParam<int>>
{
protected:
    void SetUp() override
    {
        EnsureCameraEngineStarted();
        ShaderScript::InitGlobals();
        if (!OpenGles(GetParam(), kWidth, kHeight))
            GTEST_SKIP() << "no ES context of API level " << GetParam();
        ASSERT_NE(m_Device, nullptr);
        RenderMessageRecorder::Log().clear();
    }

    void TearDown() override
    {
        // The context is null when SetUp skipped, and then there is nothing to undo.
        if (m_Context == nullptr)
            return;
        // Walks backwards, so later objects go before the earlier ones they may refer to. The
        // lookup by ID passes over objects that the test has destroyed itself; a stored pointer
        // could not tell.
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (Object* object = FindObjectByInstanceID(m_Objects[i]))
                DestroyObjectChecked(object, true);
        // Comes last, since the objects destroyed above may still have to free their GL resources
        // in this context.
        CloseGles();
    }

    Camera* MakeCamera(const char* name, float depth)
    {
        GameObject* go = CreateGameObjectWithComponents(name, "Transform", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        Camera* camera = static_cast<Camera*>(AddComponentByName(*go, "Camera", nullptr));
        camera->SetDepth(depth);
        // The component joined the manager's list before its depth was set. Taking it out and
        // adding it again gives it the place that the new depth asks for.
        CameraManagerInstance().RemoveCamera(*camera);
        CameraManagerInstance().AddCamera(*camera);
        return camera;
    }

    RenderMessageRecorder* AddRecorder(Camera& camera)
    {
        // Built by hand, so the steps of a normal component creation are repeated here: an
        // instance ID first, then the attachment, then the refresh that tells the game object
        // which messages its components now take.
        RenderMessageRecorder* recorder = RAROD_NEW(RenderMessageRecorder, kMemBaseObject);
        AssignNewInstanceID(recorder);
        camera.GetGameObject().AddComponentInternal(recorder);
        camera.GetGameObject().RefreshSupportedMessages();
        return recorder;
    }

    RenderTexture* MakeRenderTexture(int width, int height)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            CreateObjectOfClass(CLASS_RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
        // The defaults come first, or they would overwrite the size and depth format; the awake
        // comes last, so that it sees the final values.
        texture->SetDefaults();
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetDepthFormat(1);
        texture->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        m_Objects.push_back(texture->GetInstanceID());
        return texture;
    }

    // Calls GL directly, past the device and its cameras. A scissor that was left on would limit
    // it, which the clear test uses as a check.
    static void ClearWhole(float r, float g, float b)
    {
        Gles().ClearColor(r, g, b, 1);
        Gles().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    static void ExpectPixel(int x, int y, int r, int g, int b, const char* what)
    {
        // A difference of 1 in 255 is allowed per channel, for the rounding of the framebuffer.
        const Pixel p = At(x, y);
        EXPECT_NEAR(p.r, r, 1) << what << " at " << x << "," << y;
        EXPECT_NEAR(p.g, g, 1) << what << " at " << x << "," << y;
        EXPECT_NEAR(p.b, b, 1) << what << " at " << x << "," << y;
    }

    std::vector<int> m_Objects;
};

// A forward-lit scene on the camera at the origin looking along +z: Diffuse
// cubes, lights, the render settings' ambient and a quality level of its own.
struct LitScene
{
    // objects is the fixture's own list and must outlive the scene.
    explicit LitScene(std::vector<int>& objects) : m_Objects(objects)
    {
        BuiltinTextures::Create();
        // The built-in textures are made once a process, on an earlier
        // test's context maybe: into this one with them.
        Texture::ReloadAll(false, true, false);
        // The previous managers, possibly null, are remembered here and put back by the
        // destructor.
        m_SavedQuality = GetManagerSlotOrNull(kQualitySettings);
        m_SavedSettings = GetManagerSlotOrNull(kRenderSettings);
        m_Quality = static_cast<QualitySettings*>(
            CreateObjectOfClass(CLASS_QualitySettings, 0, kMemBaseObject, kCreateObjectDefault));
        m_Quality->m_QualitySettings = QualitySettings::DefaultLevels();
        // Level 0 is made the current one, and Quality() returns that same level, so a test's
        // change to it counts from the next frame on.
        m_Quality->m_CurrentQuality = 0;
        // Shadows are off unless a test turns them on, so that a frame's draw calls and colours
        // come from the lit passes alone.
        m_Quality->m_QualitySettings[0].shadows = 0;
        SetManagerSlot(kQualitySettings, m_Quality);
        m_Settings = static_cast<RenderSettings*>(
            CreateObjectOfClass(CLASS_RenderSettings, 0, kMemBaseObject, kCreateObjectDefault));
        m_Settings->SetDefaults();
        m_Settings->SetAmbientLight(ColorRGBAf(0.2f, 0.3f, 0.4f, 1));
        SetManagerSlot(kRenderSettings, m_Settings);
        // The awake follows the setters, so that it works on the ambient chosen here; tests that
        // change the fog call it again for the same reason.
        m_Settings->AwakeAfterLoad(kDidLoadFromDisk);
        m_Shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
        EXPECT_TRUE(m_Shader->SetScriptText(EngineString(BuiltinShaderSource("Diffuse.shader").c_str())));
        m_Mesh = static_cast<Mesh*>(CreateObjectOfClass(CLASS_Mesh, 0, kMemGeometry, kCreateObjectDefault));
        // The cube has edges of 1: one placed at z = 3 shows the camera a face at z = 2.5.
        FillCubeMesh(*m_Mesh, 1.0f);
        // A white texture of this context's own, so that albedo is the colour.
        m_White = CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
        m_White->AllocateImage(4, 4, kTexFormatRGBA32, 0, 1);
        // 4 x 4 pixels of 4 bytes, all 255: sampling gives 1 and leaves the material's colour
        // unchanged.
        std::memset(m_White->GetImageData(), 255, 4 * 4 * 4);
        m_White->UploadKeepingMips();
    }
    ~LitScene()
    {
        // The game objects, the test's cameras among them, go first, because their renderers refer
        // to the mesh and the materials destroyed below.
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (GameObject* go = dynamic_cast<GameObject*>(FindObjectByInstanceID(m_Objects[i])))
                DestroyObjectChecked(go, true);
        m_Objects.clear();
        // Runs from front to back, so a material must stand before a shader that is in the same
        // list; tests with their own shaders insert materials at the front.
        for (Object* o : m_Assets)
            DestroyObjectNow(o);
        DestroyObjectNow(m_Mesh);
        DestroyObjectNow(m_Shader);
        DestroyObjectNow(m_White);
        // The slots are switched back before the scene's managers are destroyed, so that no slot
        // is left naming a deleted object.
        SetManagerSlot(kQualitySettings, m_SavedQuality);
        SetManagerSlot(kRenderSettings, m_SavedSettings);
        DestroyObjectNow(m_Quality);
        DestroyObjectNow(m_Settings);
    }
    QualitySetting& Quality() { return m_Quality->m_QualitySettings[0]; }

    Rarod::Material* MakeMaterial(const ColorRGBAf& color)
    {
        Rarod::Material* material = Rarod::Material::CreateWithShader(m_Shader, 0);
        material->SetColor(FastPropertyName::InternName("_Color"), color);
        material->SetTexture(FastPropertyName::InternName("_MainTex"), m_White);
        // Appending is enough here, since m_Shader is not in the list and is destroyed after it.
        m_Assets.push_back(material);
        return material;
    }
    MeshRenderer* MakeCube(const Vector3f& position, Rarod::Material* material)
    {
        GameObject* go = CreateGameObjectWithComponents("Cube", "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        go->QueryComponent<Transform>()->SetWorldPosition(position);
        go->QueryComponent<MeshFilter>()->SetMesh(m_Mesh);
        MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
        // The slot has to exist before a material can be put into it.
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(MaterialReference(material), 0);
        return renderer;
    }
    // The light is returned so that a caller can go on with it, as with SetRange for point lights.
    // The angles are in degrees, and a light with none shines along +z.
    Light* MakeLight(int type, const Vector3f& position, const Vector3f& eulerDegrees, float intensity)
    {
        GameObject* go = CreateGameObjectWithComponents("Light", "Transform", "Light", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        Transform* t = go->QueryComponent<Transform>();
        t->SetWorldPosition(position);
        t->SetLocalEulerAngles(eulerDegrees);
        Light* light = go->QueryComponent<Light>();
        light->SetType(type);
        light->SetIntensity(intensity);
        return light;
    }

    std::vector<int>& m_Objects;
    std::vector<Object*> m_Assets;
    QualitySettings* m_Quality = nullptr;
    RenderSettings* m_Settings = nullptr;
    Object* m_SavedQuality = nullptr;
    Object* m_SavedSettings = nullptr;
    Shader* m_Shader = nullptr;
    Mesh* m_Mesh = nullptr;
    Texture2D* m_White = nullptr;
};

// The player loop's order: queued renderers join the scene, then the cameras render.
inline void RenderLitFrame()
{
    FlushRendererUpdates();
    CameraManagerInstance().RenderScreenCameras();
}

// Clamps first and then rounds to the nearest: 0.5 gives 127.5 and so 128, while 1.7 gives 255
// instead of wrapping.
inline int Byte(float v)
{
    return int(std::lround(std::fmin(1.0f, std::fmax(0.0f, v)) * 255.0f));
}
