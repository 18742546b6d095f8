// Script behaviours that receive "OnRenderObject" through the camera
// manager, on the real managed runtime.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"

namespace
{
class RenderObjectReceiverTest : public ScriptComponentTest
{
protected:
    void SetUp() override
    {
        ScriptComponentTest::SetUp();
        if (CameraManagerInstanceUnchecked() == nullptr)
            CameraManager::Create();
        SetCurrentGfxDevice(&m_Device);
        CameraManagerInstance().SetWindowRect(Rectf(0, 0, 64, 64));
        TakeLog();
    }
    void TearDown() override
    {
        ScriptComponentTest::TearDown();
        SetCurrentGfxDevice(nullptr);
    }

    MonoBehaviour* ActiveScript(const char* objectName, const char* className)
    {
        GameObject* go = MakeGameObject(objectName);
        MonoBehaviour* behaviour = AddScript(go, Script(className));
        go->MakeActive();
        return behaviour;
    }

    NullGfxDevice m_Device;
};
} // namespace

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

TEST_F(RenderObjectReceiverTest, APassedReplacementShaderSkipsTheReceivers)
{
    ActiveScript("P", "RenderObjectProbe");
    GameObject* go = MakeGameObject("Camera");
    go->MakeActive();
    Camera* camera = static_cast<Camera*>(AddComponentByName(*go, "Camera", nullptr));
    ASSERT_NE(camera, nullptr);
    // The loop does not read the replacement yet; any non-null pointer stands for one.
    camera->Render(Camera::kRenderFlagSetTargets, reinterpret_cast<Shader*>(camera), "RenderType");
    EXPECT_EQ(TakeLog(), "");
    camera->Render(Camera::kRenderFlagSetTargets, nullptr, "");
    EXPECT_EQ(TakeLog(), "Probe:OnRenderObject");
}
