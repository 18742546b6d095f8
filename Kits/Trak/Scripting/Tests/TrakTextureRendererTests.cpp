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
