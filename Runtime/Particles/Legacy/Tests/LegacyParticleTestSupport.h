#pragma once
// Legacy particle families for the tests: the engine started as the player
// starts it, a time manager whose frames the tests advance, a delayed-call
// manager for the self-destruction, and game objects with the family's
// components.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/CameraManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Math/ModuleRandom.h"
#include "Runtime/Misc/EngineStartup.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/ParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Trails/TrailRenderer.h"

inline void EnsureLegacyEngineStarted()
{
    static bool started = false;
    if (!started)
    {
        started = true;
        InitializeEngine();
        RunClassPostInitializers();
    }
    else if (MessageRegistryExists())
        return;
    else
    {
        // A scripting fixture's tear-down takes the registry with it.
        CreateMessageRegistry();
        Renderer::RegisterMessageHandlers();
        TrailRenderer::RegisterMessageHandlers();
    }
    if (!CameraManagerInstanceUnchecked())
        CameraManager::Create();
    BuildMessageTables();
}

// A red particle at full life.
inline LegacyParticle TestParticle(const Vector3f& position, float size = 1.0f,
                                   const Vector3f& velocity = Vector3f(0, 0, 0))
{
    LegacyParticle p{};
    p.position = position;
    p.velocity = velocity;
    p.size = size;
    p.energy = p.startEnergy = 1;
    p.color = ColorRGBA32(255, 0, 0, 255);
    return p;
}

class LegacyParticleTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        EnsureLegacyEngineStarted();
        m_Time =
            static_cast<TimeManager*>(CreateObjectOfClass(CLASS_TimeManager, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerSlot(kTimeManager, m_Time);
        m_Calls = static_cast<DelayedCallManager*>(
            CreateObjectOfClass(CLASS_DelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerSlot(kDelayedCallManager, m_Calls);
        m_Time->ApplyFrameTime(m_Now);
        ReseedModuleRandoms();
        SetIsGameRunning(true);
    }

    void TearDown() override
    {
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (GameObject* go = dynamic_cast<GameObject*>(FindObjectByInstanceID(m_Objects[i])))
                DestroyObjectChecked(go, true);
        m_Calls->ClearAll();
        SetManagerSlot(kDelayedCallManager, nullptr);
        DestroyObjectNow(m_Calls);
        SetManagerSlot(kTimeManager, nullptr);
        DestroyObjectNow(m_Time);
        SetIsGameRunning(true);
    }

    // An active game object with a Transform and the named components.
    template <class... Names> GameObject* Make(const char* name, Names... components)
    {
        GameObject* go = CreateGameObjectWithComponents(name, "Transform", components..., nullptr);
        m_Objects.push_back(go->GetInstanceID());
        return go;
    }

    EllipsoidParticleEmitter* Emitter(GameObject* go) { return go->QueryComponent<EllipsoidParticleEmitter>(); }
    ParticleAnimator* Animator(GameObject* go) { return go->QueryComponent<ParticleAnimator>(); }

    // One frame of dt: the time moves on, the emitters update, the delayed calls run.
    void Step(double dt)
    {
        m_Now += dt;
        m_Time->ApplyFrameTime(m_Now);
        ParticleEmitter::UpdateAll();
        m_Calls->Update(kRunDynamicFrameRate);
    }

    static bool Alive(int instanceID) { return FindObjectByInstanceID(instanceID) != nullptr; }

    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    double m_Now = 1.0;
    std::vector<int> m_Objects;
};
