#pragma once
// A small live physics world for the tests: the engine started as the player
// starts it (classes, message registry, class initialisers, so the kit is up),
// a physics manager and a time manager in their slots, bodies on game objects,
// static floors made through the kit, and fixed steps driven as the player
// loop drives them.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/EngineStartup.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/TimeManager.h"

// What a MessageRecorder on a game object received: "message:parameter"
// lines, the parameter the other collider's game object name, the contact
// record's side, or the float.
inline std::vector<std::string>& RecordedMessages()
{
    static std::vector<std::string> messages;
    return messages;
}

// A component that records every engine message it is sent; it takes an
// otherwise unused class ID so the message tables have a class for it.
class MessageRecorder : public Component
{
  public:
    static constexpr int kRecorderClassID = 1099;
    MessageRecorder() : Component(kMemBaseObject, kCreateObjectDefault) {}
    int GetClassIDOfInstance() const override { return kRecorderClassID; }
    uint32_t GetSupportedMessages() override { return m_Bits; }
    uint32_t m_Bits = 0;

    static bool CanHandle(Object*, int, MessageData&) { return true; }
    static void Receive(Object* receiver, int messageIndex, MessageData& data);
};

inline void EnsurePhysicsEngineStarted()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    InitializeEngine();
    if (FindClassRecord(MessageRecorder::kRecorderClassID) == nullptr)
        RegisterObjectClass(MessageRecorder::kRecorderClassID, CLASS_Component, "MessageRecorder",
                            int(sizeof(MessageRecorder)), &ProduceNothing, true);
    RegisterGenericMessageHandler(MessageRecorder::kRecorderClassID, &MessageRecorder::Receive,
                                  &MessageRecorder::CanHandle);
    BuildMessageTables();
}

inline NxMat34 PoseAt(float x, float y, float z)
{
    NxMat34 pose;
    pose.t = NxVec3(x, y, z);
    return pose;
}

inline NxShapeDesc BoxShape(float hx, float hy, float hz, int layer = 0, int material = 0)
{
    NxShapeDesc shape;
    shape.type = NX_SHAPE_BOX;
    shape.dimensions = NxVec3(hx, hy, hz);
    shape.group = NxCollisionGroup(layer);
    shape.materialIndex = NxMaterialIndex(material);
    return shape;
}

inline NxShapeDesc SphereShape(float radius, int layer = 0, int material = 0)
{
    NxShapeDesc shape;
    shape.type = NX_SHAPE_SPHERE;
    shape.radius = radius;
    shape.group = NxCollisionGroup(layer);
    shape.materialIndex = NxMaterialIndex(material);
    return shape;
}

class PhysicsTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        EnsurePhysicsEngineStarted();
        ASSERT_NE(GetPhysicsScene(), nullptr);
        m_Time =
            static_cast<TimeManager*>(CreateObjectOfClass(CLASS_TimeManager, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerSlot(kTimeManager, m_Time);
        m_Manager = static_cast<PhysicsManager*>(
            CreateObjectOfClass(CLASS_PhysicsManager, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerSlot(kPhysicsManager, m_Manager);
        m_Manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    }

    void TearDown() override
    {
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (GameObject* go = dynamic_cast<GameObject*>(FindObjectByInstanceID(m_Objects[i])))
                DestroyObjectChecked(go, true);
        for (NxActor* actor : m_Statics)
            GetPhysicsScene()->releaseActor(*actor);
        for (PhysicMaterial* material : m_Materials)
            DestroyObjectNow(material);
        SetManagerSlot(kPhysicsManager, nullptr);
        DestroyObjectNow(m_Manager);
        SetManagerSlot(kTimeManager, nullptr);
        DestroyObjectNow(m_Time);
    }

    // An active game object at the position with a Transform and a Rigidbody.
    Rigidbody* MakeBody(const char* name, float x = 0, float y = 0, float z = 0, GameObject* parent = nullptr)
    {
        GameObject* go = CreateGameObjectWithComponents(name, "Transform", nullptr);
        m_Objects.push_back(go->GetInstanceID());
        Transform* transform = go->QueryComponent<Transform>();
        if (parent != nullptr)
            transform->ChangeParent(parent->QueryComponent<Transform>(), Transform::kWorldPositionStays);
        transform->SetWorldPosition(Vector3f(x, y, z));
        return static_cast<Rigidbody*>(AddComponentByName(*go, "Rigidbody", nullptr));
    }

    // A shape in the body's actor, then the mass from the shapes.
    NxShape* AddShape(Rigidbody* body, const NxShapeDesc& shape)
    {
        NxShape* made = body->GetActor()->createShape(shape);
        body->UpdateMassDistribution();
        return made;
    }

    NxActor* MakeStatic(const NxShapeDesc& shape, const NxMat34& pose)
    {
        NxActorDesc desc;
        desc.globalPose = pose;
        desc.shapes.push_back(&shape);
        NxActor* actor = GetPhysicsScene()->createActor(desc);
        m_Statics.push_back(actor);
        return actor;
    }

    PhysicMaterial* MakeMaterial(float dynamicFriction, float bounciness, int frictionCombine, int bounceCombine)
    {
        PhysicMaterial* material = static_cast<PhysicMaterial*>(
            CreateObjectOfClass(CLASS_PhysicMaterial, 0, kMemBaseObject, kCreateObjectDefault));
        material->SetDefaults();
        material->SetDynamicFriction(dynamicFriction);
        material->SetStaticFriction(dynamicFriction);
        material->SetBounciness(bounciness);
        material->SetFrictionCombine(frictionCombine);
        material->SetBounceCombine(bounceCombine);
        material->AwakeAfterLoad(kDefaultAwakeFromLoad);
        m_Materials.push_back(material);
        return material;
    }

    // One frame at the frame time: the fixed steps that are due (the first
    // restores the interpolated poses), then the interpolation.
    int Frame(double frameTime)
    {
        m_Time->ApplyFrameTime(frameTime);
        int steps = 0;
        while (m_Time->NextFixedStep())
        {
            if (steps == 0)
                m_Manager->RestoreBodyTransforms();
            m_Manager->Simulate();
            ++steps;
        }
        m_Manager->InterpolateBodies();
        return steps;
    }

    // n frames that land on the fixed clock: one step each.
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ(1, Frame(m_Clock));
            m_Clock += double(kStep);
        }
    }
    static constexpr float kStep = 0.02f;
    double m_Clock = 0.0;

    static Vector3f WorldPosition(Rigidbody* body) { return body->GetTransformPtr()->GetWorldPosition(); }

    TimeManager* m_Time = nullptr;
    PhysicsManager* m_Manager = nullptr;
    std::vector<int> m_Objects;
    std::vector<NxActor*> m_Statics;
    std::vector<PhysicMaterial*> m_Materials;
};

inline void MessageRecorder::Receive(Object* receiver, int messageIndex, MessageData& data)
{
    GameObject* self = static_cast<Component*>(receiver)->GetGameObjectPtr();
    std::string line = std::string(self != nullptr ? self->GetName() : "?") + "." +
                       GetMessageEntry(GetMessageRegistry(), messageIndex).name + ":";
    if (data.type == CLASS_Collider)
    {
        Collider* collider = reinterpret_cast<Collider*>(data.data);
        line += collider != nullptr && collider->GetGameObjectPtr() ? collider->GetGameObject().GetName() : "null";
    }
    else if (data.type == kMessageParameterCollision)
        line += reinterpret_cast<ContactRecord*>(data.data)->side ? "side1" : "side0";
    else if (data.type == kMessageParameterFloat)
    {
        float value;
        const uint32_t bits = uint32_t(data.data);
        std::memcpy(&value, &bits, sizeof(value));
        line += std::to_string(int(value));
    }
    RecordedMessages().push_back(line);
}
