#pragma once
// Cameras on game objects over the device without pixels: the engine started
// as the player starts it (so the graphics settings' class has made the camera
// manager), a window of 1024 x 768, and a recorder component that notes the
// render messages its game object receives and may act on them.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Filters/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Misc/EngineStartup.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Camera/Tests/MessageRecorder.h"

// Notes "object.message" for every render message its game object receives,
// then runs the action (when set) with the message name.
class RenderMessageRecorder : public Component
{
public:
    static constexpr int kRecorderClassID = 1098;
    RenderMessageRecorder() : Component(kMemBaseObject, kCreateObjectDefault) {}
    int GetClassIDOfInstance() const override { return kRecorderClassID; }

    std::function<void(const std::string&)> action;

    static std::vector<std::string>& Log()
    {
        static std::vector<std::string> log;
        return log;
    }
    static bool CanHandle(Object*, int messageIndex, MessageData&)
    {
        const std::string name = GetMessageEntry(GetMessageRegistry(), messageIndex).name;
        return name == "OnPreRender" || name == "OnPostRender";
    }
    static void Receive(Object* receiver, int messageIndex, MessageData&)
    {
        RenderMessageRecorder* self = static_cast<RenderMessageRecorder*>(receiver);
        const std::string message = GetMessageEntry(GetMessageRegistry(), messageIndex).name;
        GameObject* go = self->GetGameObjectPtr();
        Log().push_back(std::string(go != nullptr ? go->GetName() : "?") + "." + message);
        if (self->action)
        {
            // The action may destroy the recorder itself.
            std::function<void(const std::string&)> action = self->action;
            action(message);
        }
    }
};

// Once per process: building the message tables again would drop every
// handler registered before (the recorder's and the classes' own), so every
// test of this executable starts the engine through here. Only a registry
// that a scripting fixture took away is made again.
inline void EnsureCameraEngineStarted()
{
    static bool started = false;
    if (!started)
    {
        started = true;
        InitializeEngine();
        if (FindClassRecord(RenderMessageRecorder::kRecorderClassID) == nullptr)
            RegisterObjectClass(RenderMessageRecorder::kRecorderClassID, CLASS_Component, "RenderMessageRecorder",
                                int(sizeof(RenderMessageRecorder)), &ProduceNothing, true);
    }
    else if (MessageRegistryExists())
        return;
    else
    {
        // A scripting fixture's tear-down takes the registry with it: the
        // handlers these tests need go into a new one.
        CreateMessageRegistry();
        Camera::RegisterMessageHandlers();
        Renderer::RegisterMessageHandlers();
        MeshFilter::RegisterMessageHandlers();
        MeshRenderer::RegisterMessageHandlers();
        Light::RegisterMessageHandlers();
        SkinnedMeshRenderer::RegisterMessageHandlers();
        Halo::InitializeClass();
        LODGroup::InitializeClass();
    }
    if (!CameraManagerInstanceUnchecked())
        CameraManager::Create();
    RegisterGenericMessageHandler(RenderMessageRecorder::kRecorderClassID, &RenderMessageRecorder::Receive,
                                  &RenderMessageRecorder::CanHandle);
    RegisterMessageRecorderClass();
    BuildMessageTables();
}

class CameraTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureCameraEngineStarted();
        ASSERT_NE(CameraManagerInstanceUnchecked(), nullptr);
        m_SavedCaps = GetGfxDeviceCaps();
        m_Device = new NullGfxDevice();
        SetCurrentGfxDevice(m_Device);
        CameraManagerInstance().SetWindowRect(Rectf(0, 0, 1024, 768));
        CameraManagerInstance().SetCurrentCamera(nullptr);
        RenderMessageRecorder::Log().clear();
    }

    void TearDown() override
    {
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (GameObject* go = dynamic_cast<GameObject*>(FindObjectByInstanceID(m_Objects[i])))
                DestroyObjectChecked(go, true);
        SetCurrentGfxDevice(nullptr);
        delete m_Device;
        GetGfxDeviceCaps() = m_SavedCaps;
    }

    // An active game object with a Transform and a Camera.
    Camera* MakeCamera(const char* name, float depth = 0, bool active = true)
    {
        GameObject* go = CreateGameObjectWithComponents(name, "Transform", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        if (!active)
            go->SetActiveFromScript(false);
        Camera* camera = static_cast<Camera*>(AddComponentByName(*go, "Camera", nullptr));
        camera->SetDepth(depth);
        // A re-file takes the new depth.
        if (camera->IsAddedToManager())
        {
            CameraManagerInstance().RemoveCamera(*camera);
            CameraManagerInstance().AddCamera(*camera);
        }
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

    static std::vector<std::string> Log() { return RenderMessageRecorder::Log(); }

    NullGfxDevice* m_Device = nullptr;
    GfxDeviceCaps m_SavedCaps;
    std::vector<int> m_Objects;
};
