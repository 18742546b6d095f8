// Script behaviours with "OnRenderImage" as image effects of their camera, on
// the real managed runtime and a real ES 2.0 context: the textures they get,
// where "ImageEffectOpaque" puts them, and leaving when disabled.
#include <sstream>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Camera/RenderLoopState.h"
#include "Runtime/Camera/Tests/GlesPixelFixture.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Shaders/ShaderGlobals.h"

namespace
{
// Joins the managed script runtime with a real GL context. The probe scripts write what they
// receive to the log, and the tests take that text and pick instance IDs and the order of events
// out of it.
class ImageEffectScriptTest : public GlesPixelFixture<ScriptComponentTest>
{
protected:
    void SetUp() override
    {
        ScriptComponentTest::SetUp();
        if (CameraManagerInstanceUnchecked() == nullptr)
            CameraManager::Create();
        ShaderScript::InitGlobals();
        // A skip here leaves out the test body, but TearDown still runs, so the clean-up has to
        // cope with a context that did not open.
        if (!OpenGles(2, 32, 32))
            GTEST_SKIP() << "no ES 2.0 context";
        // Drops what setting up has logged, so a test finds nothing but its own lines.
        TakeLog();
    }
    void TearDown() override
    {
        // The cameras and scripts go while the GL context and the script runtime are still up.
        for (GameObject* go : m_Objects)
            DestroyGameObjectForTest(go);
        CloseGles();
        ScriptComponentTest::TearDown();
    }

    // The camera and all scripts are added first and the object is activated last, so each script
    // finds the camera beside it when it wakes and can register its effect there.
    Camera* ScriptedCamera(std::initializer_list<const char*> scripts)
    {
        GameObject* go = MakeGameObject("Camera");
        m_Objects.push_back(go);
        AddComponentByName(*go, "Transform", nullptr);
        Camera* camera = static_cast<Camera*>(AddComponentByName(*go, "Camera", nullptr));
        camera->SetClearFlags(Camera::kClearSolidColor);
        for (const char* name : scripts)
            m_Scripts.push_back(AddScript(go, Script(name)));
        go->MakeActive();
        return camera;
    }

    void Render(Camera& camera) { camera.Render(Camera::kRenderFlagSetTargets, nullptr, ""); }

    std::vector<GameObject*> m_Objects;
    std::vector<MonoBehaviour*> m_Scripts;
};

// The instance ID of a "Final:" or "Opaque:" line's source or destination.
std::string Field(const std::string& log, const char* kind, int index)
{
    // For a line such as "Final:12:null," index 0 gives "12" and index 1 gives "null". The first
    // line of that kind is used, and a kind that was not logged gives an empty string.
    const size_t at = log.find(kind);
    if (at == std::string::npos)
        return "";
    std::string line = log.substr(at + std::strlen(kind));
    line = line.substr(0, line.find(','));
    std::istringstream fields(line);
    std::string field;
    // The body is empty because the condition does the work: each getline replaces the field with
    // the next one.
    for (int i = 0; i <= index && std::getline(fields, field, ':'); ++i)
    {
    }
    return field;
}
} // namespace

TEST_F(ImageEffectScriptTest, OnRenderImageGetsTheCamerasTexturesAndLeavesWhenDisabled)
{
    Camera* camera = ScriptedCamera({"RenderImageProbe"});
    ASSERT_EQ(camera->GetRenderLoopState().GetImageFilters().GetFinalFilters().size(), 1u);
    EXPECT_FALSE(camera->GetRenderLoopState().GetImageFilters().GetFinalFilters()[0].afterOpaque);
    Render(*camera);
    const std::string log = TakeLog();
    const int source = std::atoi(Field(log, "Final:", 0).c_str());
    // The texture is looked up after the render, which works because the pool keeps it alive.
    EXPECT_NE(dynamic_cast<RenderTexture*>(FindObjectByInstanceID(source)), nullptr) << log;
    EXPECT_EQ(Field(log, "Final:", 1), "null") << "the back buffer: " << log;

    RenderTexture* target = static_cast<RenderTexture*>(
        CreateObjectOfClass(CLASS_RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
    target->SetDefaults();
    target->SetWidth(32);
    target->SetHeight(32);
    target->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    camera->SetTargetTexture(target);
    Render(*camera);
    EXPECT_EQ(Field(TakeLog(), "Final:", 1), std::to_string(target->GetInstanceID()));
    camera->SetTargetTexture(nullptr);

    // Disabling the script must take its filter off the camera at once. The render below then logs
    // nothing, although the camera itself still draws.
    m_Scripts[0]->SetEnabled(false);
    EXPECT_TRUE(camera->GetRenderLoopState().GetImageFilters().IsEmpty());
    Render(*camera);
    EXPECT_EQ(TakeLog(), "");
    DestroyObjectNow(target);
}

TEST_F(ImageEffectScriptTest, ImageEffectOpaqueRunsInsideTheLoopTheOthersAfterOnPostRender)
{
    Camera* camera = ScriptedCamera({"CameraMessageProbe", "RenderImageProbe", "OpaqueRenderImageProbe"});
    const ImageFilters& filters = camera->GetRenderLoopState().GetImageFilters();
    ASSERT_EQ(filters.GetOpaqueFilters().size(), 1u);
    ASSERT_EQ(filters.GetFinalFilters().size(), 1u);
    EXPECT_FALSE(filters.GetOpaqueFilters()[0].transformsToLDR) << "no such attribute in the assembly";
    Render(*camera);
    const std::string log = TakeLog();
    // A message that was not logged gives npos, the largest value, so the comparisons for
    // OnPreRender and OnPostRender below fail without an ASSERT of their own.
    const size_t opaque = log.find("Opaque:"), post = log.find("Camera:OnPostRender"), final = log.find("Final:");
    ASSERT_NE(opaque, std::string::npos) << log;
    ASSERT_NE(final, std::string::npos) << log;
    EXPECT_LT(log.find("Camera:OnPreRender"), opaque) << log;
    EXPECT_LT(opaque, post) << log;
    EXPECT_LT(post, final) << log;
    // The opaque effect writes the second texture, which the final one reads.
    EXPECT_EQ(Field(log, "Opaque:", 1), Field(log, "Final:", 0)) << log;
    EXPECT_NE(Field(log, "Opaque:", 0), Field(log, "Opaque:", 1)) << log;
}
