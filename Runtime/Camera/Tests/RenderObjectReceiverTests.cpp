// Script behaviours that receive "OnRenderObject" through the camera
// manager, on the real managed runtime.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Runs real script components against a null device. The scripts write their messages to a log,
// and TakeLog returns and empties it, so each check sees only what happened since the one before.
class RenderObjectReceiverTest : public ScriptComponentTest
{
protected:
    void SetUp() override
    {
        ScriptComponentTest::SetUp();
        // The manager is created only if none exists yet. TearDown does not destroy it, so a later
        // test may find it already there.
        if (CameraManagerInstanceUnchecked() == nullptr)
            CameraManager::Create();
        SetCurrentGfxDevice(&m_Device);
        CameraManagerInstance().SetWindowRect(Rectf(0, 0, 64, 64));
        // Drops whatever the set-up logged, so that the tests start from an empty log.
        TakeLog();
    }
    void TearDown() override
    {
        // The base fixture is torn down while m_Device is still current; only then is the device
        // pointer cleared, before the member itself goes away.
        ScriptComponentTest::TearDown();
        SetCurrentGfxDevice(nullptr);
    }

    MonoBehaviour* ActiveScript(const char* objectName, const char* className)
    {
        GameObject* go = MakeGameObject(objectName);
        // The script is attached before the object is activated, so both become active together.
        MonoBehaviour* behaviour = AddScript(go, Script(className));
        go->MakeActive();
        return behaviour;
    }

    NullGfxDevice m_Device;
};
} // namespace

// The first script disables itself inside its callback and so leaves the receiver list while it is
// being walked. The walk must still reach the second script.
TEST_F(RenderObjectReceiverTest, ReceiversMayLeaveDuringTheWalk)
{
    MonoBehaviour* quitter = ActiveScript("Q", "RenderObjectQuitter");
    ActiveScript("P", "RenderObjectProbe");
    CameraManager& manager = CameraManagerInstance();
    EXPECT_EQ(manager.GetRenderObjectReceivers().size_slow(), 2u);
    manager.InvokeOnRenderObject();
    EXPECT_EQ(TakeLog(), "Quitter:OnRenderObject,Probe:OnRenderObject");
    EXPECT_FALSE(quitter->GetEnabled());
    manager.InvokeOnRenderObject();
    EXPECT_EQ(TakeLog(), "Probe:OnRenderObject");
    EXPECT_EQ(manager.GetRenderObjectReceivers().size_slow(), 1u);
}

// A replacement set on the camera silences only OnRenderObject. One passed to Render also silences
// OnPreRender and OnPostRender.
TEST_F(RenderObjectReceiverTest, TheCamerasOwnReplacementSkipsOnlyTheReceiversAPassedOneAllThree)
{
    GameObject* go = MakeGameObject("Camera");
    AddScript(go, Script("CameraMessageProbe"));
    go->MakeActive();
    Camera* camera = static_cast<Camera*>(AddComponentByName(*go, "Camera", nullptr));
    ASSERT_NE(camera, nullptr);
    Shader* replacement = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
    ASSERT_NE(replacement, nullptr);

    camera->Render(Camera::kRenderFlagSetTargets, nullptr, "");
    // OnRenderObject is logged after OnPostRender.
    EXPECT_EQ(TakeLog(), "Camera:OnPreRender,Camera:OnPostRender,Camera:OnRenderObject");
    camera->SetReplacementShader(replacement, "RenderType");
    camera->Render(Camera::kRenderFlagSetTargets, nullptr, "");
    EXPECT_EQ(TakeLog(), "Camera:OnPreRender,Camera:OnPostRender");
    // The camera's own replacement is removed first, so the silence below is due to the passed
    // shader alone.
    camera->SetReplacementShader(nullptr, "");
    camera->Render(Camera::kRenderFlagSetTargets, replacement, "RenderType");
    EXPECT_EQ(TakeLog(), "");
    // A destroyed replacement is no replacement.
    camera->SetReplacementShader(replacement, "RenderType");
    // The camera is not told about this: its setting still names the shader, but the object is
    // gone, and all three messages return.
    DestroyObjectNow(replacement);
    camera->Render(Camera::kRenderFlagSetTargets, nullptr, "");
    EXPECT_EQ(TakeLog(), "Camera:OnPreRender,Camera:OnPostRender,Camera:OnRenderObject");
}

TEST_F(RenderObjectReceiverTest, APassedReplacementShaderSkipsTheReceivers)
{
    // The probe sits on a different object from the camera, so it is reached as a receiver and not
    // as a neighbour of the camera.
    ActiveScript("P", "RenderObjectProbe");
    GameObject* go = MakeGameObject("Camera");
    go->MakeActive();
    Camera* camera = static_cast<Camera*>(AddComponentByName(*go, "Camera", nullptr));
    ASSERT_NE(camera, nullptr);
    Shader* replacement = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
    camera->Render(Camera::kRenderFlagSetTargets, replacement, "RenderType");
    DestroyObjectNow(replacement);
    EXPECT_EQ(TakeLog(), "");
    // The same camera without a replacement calls the probe, which shows that the empty log above
    // came from the passed shader.
    camera->Render(Camera::kRenderFlagSetTargets, nullptr, "");
    EXPECT_EQ(TakeLog(), "Probe:OnRenderObject");
}
