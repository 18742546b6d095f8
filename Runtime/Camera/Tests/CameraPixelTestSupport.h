#pragma once
// What the camera and shadow pixel tests share: a current ES context of the
// test's API level with the device its factory makes, an offscreen RGBA8
// framebuffer with depth to draw into and read back, and a forward-lit scene
// of Diffuse cubes, lights, render settings and a quality level of its own.
#include <GLES2/gl2.h>
#include <cmath>
#include <cstring>
#include "Classes/Platform/GlContext.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/GfxDevice/GlesExtensions.h"
#include "Runtime/GfxDevice/opengles11/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles11/RenderTexturesGLES.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GlesProgramState.h"
#include "Runtime/GfxDevice/opengles20/RenderSurfaceGLES20.h"
#include "Runtime/Math/ModuleSlots.h"
#include "External/shaderscript/Library/shaderpass.h"
#include "Runtime/GfxDevice/ShaderSheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Testing/ReportCapture.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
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

struct Pixel
{
    int r, g, b;
};

class CameraPixelTest : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        EnsureCameraEngineStarted();
        ShaderScript::InitGlobals();
        m_Context = GlContext::Create(GetParam());
        if (m_Context == nullptr)
            GTEST_SKIP() << "no ES context of API level " << GetParam();
        GlContext::SetCurrent(m_Context);
        LoadGlesCalls();
        m_SavedCaps = GetGfxDeviceCaps();
        m_SavedColorSpace = GetCurrentColorSpace();
        GetGfxDeviceCaps().InitializeDefaults();
        ResetDeviceState();
        GlesCalls& gl = Gles();
        gl.GenFramebuffers(1, &m_Framebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        gl.GenRenderbuffers(2, m_Renderbuffers);
        gl.BindRenderbuffer(GL_RENDERBUFFER, m_Renderbuffers[0]);
        gl.RenderbufferStorage(GL_RENDERBUFFER, 0x8058 /* RGBA8 */, kWidth, kHeight);
        gl.BindRenderbuffer(GL_RENDERBUFFER, m_Renderbuffers[1]);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, kWidth, kHeight);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Renderbuffers[0]);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_Renderbuffers[1]);
        gl.Viewport(0, 0, kWidth, kHeight);
        {
            ReportCapture quiet; // the driver strings are logged
            m_Device = GetParam() == 2 ? MakeGfxDeviceGLES20() : MakeGfxDeviceGLES();
        }
        ASSERT_NE(m_Device, nullptr);
        SetCurrentGfxDevice(m_Device);
        CameraManagerInstance().SetWindowRect(Rectf(0, 0, kWidth, kHeight));
        CameraManagerInstance().SetCurrentCamera(nullptr);
        RenderMessageRecorder::Log().clear();
    }

    void TearDown() override
    {
        if (m_Context == nullptr)
            return;
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (Object* object = FindObjectByInstanceID(m_Objects[i]))
                DestroyObjectChecked(object, true);
        TempRenderTexturePool::DestroyAll();
        RenderTexture::ReleaseAll();
        delete m_Device; // its GL objects go while the context is current
        SetCurrentGfxDevice(nullptr);
        ResetDeviceState();
        GlesCalls& gl = Gles();
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DeleteRenderbuffers(2, m_Renderbuffers);
        gl.DeleteFramebuffers(1, &m_Framebuffer);
        GetGfxDeviceCaps() = m_SavedCaps;
        SetCurrentColorSpace(m_SavedColorSpace);
        Gles() = DefaultGlesCalls();
        GlContext::SetCurrent(nullptr);
        GlContext::Destroy(m_Context);
        ForgetGLExtensions();
    }

    static void ResetDeviceState()
    {
        GetRenderTargetStateGLES20() = RenderTargetStateGLES20();
        ClearFramebufferCacheGLES20();
        ForgetCurrentProgram();
        ForgetRenderTargetsGLES();
    }

    Camera* MakeCamera(const char* name, float depth)
    {
        GameObject* go = CreateGameObjectWithComponents(name, "Transform", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        Camera* camera = static_cast<Camera*>(AddComponentByName(*go, "Camera", nullptr));
        camera->SetDepth(depth);
        CameraManagerInstance().RemoveCamera(*camera);
        CameraManagerInstance().AddCamera(*camera);
        return camera;
    }

    RenderMessageRecorder* AddRecorder(Camera& camera)
    {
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
        texture->SetDefaults();
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetDepthFormat(1);
        texture->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        m_Objects.push_back(texture->GetInstanceID());
        return texture;
    }

    static void ClearWhole(float r, float g, float b)
    {
        Gles().ClearColor(r, g, b, 1);
        Gles().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // The pixel at (x, y) of what is bound.
    static Pixel At(int x, int y)
    {
        uint8_t rgba[4] = {0, 0, 0, 0};
        Gles().ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }

    static void ExpectPixel(int x, int y, int r, int g, int b, const char* what)
    {
        const Pixel p = At(x, y);
        EXPECT_NEAR(p.r, r, 1) << what << " at " << x << "," << y;
        EXPECT_NEAR(p.g, g, 1) << what << " at " << x << "," << y;
        EXPECT_NEAR(p.b, b, 1) << what << " at " << x << "," << y;
    }

    GlContext* m_Context = nullptr;
    GfxDevice* m_Device = nullptr;
    GfxDeviceCaps m_SavedCaps;
    int m_SavedColorSpace = -1;
    GLuint m_Framebuffer = 0;
    GLuint m_Renderbuffers[2] = {0, 0};
    std::vector<int> m_Objects;
};

// A forward-lit scene on the camera at the origin looking along +z: Diffuse
// cubes, lights, the render settings' ambient and a quality level of its own.
struct LitScene
{
    explicit LitScene(std::vector<int>& objects) : m_Objects(objects)
    {
        BuiltinTextures::Create();
        // The built-in textures are made once a process, on an earlier
        // test's context maybe: into this one with them.
        Texture::ReloadAll(false, true, false);
        m_SavedQuality = GetManagerSlotOrNull(kQualitySettings);
        m_SavedSettings = GetManagerSlotOrNull(kRenderSettings);
        m_Quality = static_cast<QualitySettings*>(
            CreateObjectOfClass(CLASS_QualitySettings, 0, kMemBaseObject, kCreateObjectDefault));
        m_Quality->m_QualitySettings = QualitySettings::DefaultLevels();
        m_Quality->m_CurrentQuality = 0;
        m_Quality->m_QualitySettings[0].shadows = 0;
        SetManagerSlot(kQualitySettings, m_Quality);
        m_Settings = static_cast<RenderSettings*>(
            CreateObjectOfClass(CLASS_RenderSettings, 0, kMemBaseObject, kCreateObjectDefault));
        m_Settings->SetDefaults();
        m_Settings->SetAmbientLight(ColorRGBAf(0.2f, 0.3f, 0.4f, 1));
        SetManagerSlot(kRenderSettings, m_Settings);
        m_Settings->AwakeAfterLoad(kDidLoadFromDisk);
        m_Shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
        EXPECT_TRUE(m_Shader->SetScriptText(EngineString(BuiltinShaderSource("Diffuse.shader").c_str())));
        m_Mesh = static_cast<Mesh*>(CreateObjectOfClass(CLASS_Mesh, 0, kMemGeometry, kCreateObjectDefault));
        FillCubeMesh(*m_Mesh, 1.0f);
        // A white texture of this context's own, so that albedo is the colour.
        m_White = CreateTexture2DObject(kInstantiateOrCreateFromCodeAwakeFromLoad);
        m_White->AllocateImage(4, 4, kTexFormatRGBA32, 0, 1);
        std::memset(m_White->GetImageData(), 255, 4 * 4 * 4);
        m_White->UploadKeepingMips();
    }
    ~LitScene()
    {
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (GameObject* go = dynamic_cast<GameObject*>(FindObjectByInstanceID(m_Objects[i])))
                DestroyObjectChecked(go, true);
        m_Objects.clear();
        for (Object* o : m_Assets)
            DestroyObjectNow(o);
        DestroyObjectNow(m_Mesh);
        DestroyObjectNow(m_Shader);
        DestroyObjectNow(m_White);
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
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(MaterialReference(material), 0);
        return renderer;
    }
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

inline int Byte(float v)
{
    return int(std::lround(std::fmin(1.0f, std::fmax(0.0f, v)) * 255.0f));
}
