#pragma once
// Live particle systems for the tests: the engine started as the player
// starts it, a time manager in its slot whose frame delta the tests set, and
// systems on active game objects.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/EngineStartup.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/TimeManager.h"

inline void EnsureParticleEngineStarted()
{
    static bool started = false;
    if (!started)
    {
        started = true;
        InitializeEngine();
        BuildMessageTables();
    }
    else if (!MessageRegistryExists())
    {
        // A scripting fixture's tear-down takes the registry, and the
        // handlers the engine start put in it, with it; the mesh messages
        // need the system's.
        CreateMessageRegistry();
        ParticleSystem::RegisterMessageHandlers();
        BuildMessageTables();
    }
}

// Keys (time, value) with flat tangents.
inline void SetCurveKeys(AnimationCurve<float>& curve, std::initializer_list<std::pair<float, float>> keys)
{
    std::vector<Keyframe<float>> k;
    for (const auto& p : keys)
    {
        Keyframe<float> key;
        key.time = p.first;
        key.value = p.second;
        key.inSlope = key.outSlope = 0.0f;
        k.push_back(key);
    }
    curve.SetKeys(k.data(), int(k.size()));
}

class ParticleTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        EnsureParticleEngineStarted();
        m_Time =
            static_cast<TimeManager*>(CreateObjectOfClass(CLASS_TimeManager, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerSlot(kTimeManager, m_Time);
        m_Time->SetFixedDeltaTime(0.02f);
    }

    void TearDown() override
    {
        ParticleSystem::CompleteUpdateJobs();
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (GameObject* go = dynamic_cast<GameObject*>(FindObjectByInstanceID(m_Objects[i])))
                DestroyObjectChecked(go, true);
        ParticleSystem::SetJobScheduler(nullptr);
        SetManagerSlot(kTimeManager, nullptr);
        DestroyObjectNow(m_Time);
    }

    GameObject* MakeObject(const char* name, GameObject* parent = nullptr)
    {
        GameObject* go = CreateGameObjectWithComponents(name, "Transform", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        if (parent != nullptr)
            go->QueryComponent<Transform>()->ChangeParent(parent->QueryComponent<Transform>(),
                                                          Transform::kWorldPositionStays);
        return go;
    }

    // A system attached without the renderer that adding by name asks for.
    ParticleSystem* AttachSystem(GameObject& go)
    {
        ParticleSystem* system = static_cast<ParticleSystem*>(
            CreateObjectOfClass(CLASS_ParticleSystem, 0, kMemBaseObject, kCreateObjectDefault));
        go.AddComponentInternal(system);
        system->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return system;
    }

    ParticleSystem* MakeSystem(const char* name = "Effect", GameObject* parent = nullptr)
    {
        return AttachSystem(*MakeObject(name, parent));
    }

    // A frame of delta dt as the player loop runs the particle updates.
    void Frame(float dt)
    {
        m_Clock += double(dt);
        m_Time->ApplyFrameTime(m_Clock);
        ParticleSystem::StartFrameUpdate();
        ParticleSystem::FinishFrameUpdate();
    }

    TimeManager* m_Time = nullptr;
    double m_Clock = 0.0;
    std::vector<int> m_Objects;
};
