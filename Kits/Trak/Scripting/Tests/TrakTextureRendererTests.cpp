// The AR layer's texture renderer on the real ES 2.0 device over Mesa: a
// texture of four colours drawn through its own camera into a temporary
// render texture, read back in place.
#include <fstream>
#include <sstream>
#include "Kits/Trak/Scripting/Tests/TrakScriptingTestSupport.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/Camera/RenderLoopDispatch.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/GlesPixelFixture.h"
#include "Runtime/Scripting/ScriptingServices.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobals.h"

namespace
{
class TrakTextureRenderer : public GlesPixelFixture<>
{
protected:
    void SetUp() override
    {
        EnsureCameraEngineStarted();
        SharedLoadedManager();
        RegisterGraphicsBindings();
        probes = TrakProbeClass("TrakTextureRendererProbes");
        ASSERT_NE(probes, nullptr);
        ShaderScript::InitGlobals();
        if (!OpenGles(2, 64, 32))
            GTEST_SKIP() << "no ES 2.0 context";
        ASSERT_NE(m_Device, nullptr);
        // The renderer's camera goes at the end of the frame.
        m_Calls = static_cast<DelayedCallManager*>(
            CreateObjectOfClass(CLASS_DelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerSlot(kDelayedCallManager, m_Calls);
        m_Mapper = static_cast<ScriptMapper*>(CreateObjectOfClass(CLASS_ScriptMapper, 0, kMemBaseObject, kCreateObjectDefault));
        m_SavedMapper = GetManagerSlotOrNull(kScriptMapper);
        SetManagerSlot(kScriptMapper, m_Mapper);
        // The engine's own unlit textured shader, from its source.
        std::ifstream in(RAROD_BUILTIN_SHADERS_DIR "/Unlit-Texture.shader");
        std::stringstream text;
        text << in.rdbuf();
        m_Shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
        ASSERT_TRUE(m_Shader->SetScriptText(text.str().c_str()));
        m_Mapper->AddShader(m_Shader, m_Shader->GetShaderName());
    }

    void TearDown() override
    {
        if (m_Context == nullptr)
            return;
        if (m_Calls != nullptr)
        {
            m_Calls->ClearAll();
            SetManagerSlot(kDelayedCallManager, nullptr);
            DestroyObjectNow(m_Calls);
        }
        if (m_Mapper != nullptr)
        {
            SetManagerSlot(kScriptMapper, m_SavedMapper);
            DestroyObjectNow(m_Mapper);
        }
        if (m_Shader != nullptr)
            DestroyObjectNow(m_Shader);
        CloseGles();
    }

    MonoClass* probes = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_SavedMapper = nullptr;
    Shader* m_Shader = nullptr;
    DelayedCallManager* m_Calls = nullptr;
};
} // namespace

TEST_F(TrakTextureRenderer, DrawsTheWholeTextureIntoItsRenderTexture)
{
    ReportCapture capture;
    MonoObject* texture = CallTrakProbe(probes, "FourColours", 0);
    ASSERT_NE(texture, nullptr);
    void* args[1] = {texture};
    MonoObject* target = CallTrakProbe(probes, "Draw", 1, args);
    RenderTexture* rt = dynamic_cast<RenderTexture*>(ManagedObjectToNative(target));
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->GetWidth(), 64);
    EXPECT_EQ(rt->GetHeight(), 32);
    // The texture's first row is at the quad's top; the read-back's first row is the target's bottom.
    const Pixel red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};
    EXPECT_EQ(At(16, 24), red);
    EXPECT_EQ(At(48, 24), green);
    EXPECT_EQ(At(16, 8), blue);
    EXPECT_EQ(At(48, 8), white);
    EXPECT_EQ(At(4, 28), red);
    EXPECT_EQ(At(52, 6), white);
    args[0] = target;
    CallTrakProbe(probes, "Finish", 1, args);
    // Nothing reported but the runtime's note on loading the layer's assembly.
    const std::string log = capture.Stop();
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
    EXPECT_EQ(log.find("arning"), std::string::npos) << log;
}

// The webcam reader on frames 5, 6 and 7, each painted in its own colour:
// applying 6 gives frame 5 back to the pool and shows 6 while 7 waits; 6
// again does nothing, not even show it on a cleared plane; 7 then gives 6
// back and shows 7; a frame never read empties the queue.
TEST_F(TrakTextureRenderer, TheWebCamReaderShowsTheAppliedFrameAndGivesTheOlderOnesBack)
{
    ReportCapture capture;
    MonoClass* webcam = TrakProbeClass("TrakWebCamReaderProbes");
    ASSERT_NE(webcam, nullptr);
    CallTrakProbe(webcam, "Make", 0);
    const int handedOut = TempRenderTexturePool::HandedOutCount(), free = TempRenderTexturePool::FreeCount();
    struct Read
    {
        int frame;
        float r, g, b;
        const char* first;
    };
    const Read reads[] = {{5, 1, 0, 0, "2048 255,0,0"}, {6, 0, 1, 0, "2048 0,255,0"}, {7, 0, 0, 1, "2048 0,0,255"}};
    for (const Read& read : reads)
    {
        int frame = read.frame;
        float r = read.r, g = read.g, b = read.b;
        void* args[4] = {&frame, &r, &g, &b};
        EXPECT_EQ(TrakProbeText(CallTrakProbe(webcam, "Read", 4, args)), read.first) << read.frame;
    }
    EXPECT_EQ(TempRenderTexturePool::HandedOutCount(), handedOut + 3);
    struct Step
    {
        int frame;
        const char* buffered;
        int givenBack;
        const Pixel* shown; // null: the cleared plane stays cleared
    };
    const Pixel green{0, 255, 0}, blue{0, 0, 255};
    const Step steps[] = {{6, "6,7", 1, &green}, {6, "6,7", 1, nullptr}, {7, "7", 2, &blue}};
    for (const Step& step : steps)
    {
        if (step.shown == nullptr)
            CallTrakProbe(webcam, "ClearPlane", 0);
        int frame = step.frame;
        void* args[1] = {&frame};
        EXPECT_EQ(TrakProbeText(CallTrakProbe(webcam, "Apply", 1, args)), step.buffered) << step.frame;
        EXPECT_EQ(TempRenderTexturePool::FreeCount(), free + step.givenBack) << step.frame;
        Rarod::Material* material = dynamic_cast<Rarod::Material*>(ManagedObjectToNative(CallTrakProbe(webcam, "PlaneMaterial", 0)));
        ASSERT_NE(material, nullptr);
        RenderTexture* shown = dynamic_cast<RenderTexture*>(material->GetTexture(FastPropertyName::InternName("_MainTex")));
        if (step.shown == nullptr)
        {
            EXPECT_EQ(shown, nullptr) << step.frame;
            continue;
        }
        ASSERT_NE(shown, nullptr) << step.frame;
        RenderTexture::MakeActive(shown, -1, 0);
        EXPECT_EQ(At(32, 16), *step.shown) << step.frame;
        RenderTexture::MakeActive(nullptr, -1, 0);
    }
    int never = 9;
    void* args[1] = {&never};
    EXPECT_EQ(TrakProbeText(CallTrakProbe(webcam, "Apply", 1, args)), "");
    EXPECT_EQ(TempRenderTexturePool::FreeCount(), free + 3);
    EXPECT_EQ(TempRenderTexturePool::HandedOutCount(), handedOut);
    CallTrakProbe(webcam, "Finish", 0);
    const std::string log = capture.Stop();
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
    EXPECT_EQ(log.find("arning"), std::string::npos) << log;
}
