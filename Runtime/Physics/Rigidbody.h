#pragma once
// A dynamic body of the physics kit for its game object: mass, damping,
// gravity, kinematic control and frozen axes. The colliders of the game
// object and of its descendants put their shapes into its actor; after each
// step the physics manager writes the actor's pose into the Transform.
#include "Kits/PhysicsKit/NxPhysics.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class Transform;
struct RigidbodyInterpolationInfo;
struct RootMotionData;

class Rigidbody : public Component
{
    RAROD_DECLARE_CLASS(Rigidbody, Component)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    Rigidbody(MemLabelId label, ObjectCreationMode mode);
    ~Rigidbody() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void SetDefaults() override;
    void SetSupportedMessages(uint32_t flags) override;
    void HandleDeactivation(DeactivateOperation operation) override;
    static void RegisterMessageHandlers();

    void CreateActor(bool mainScene);
    void ReleaseActor(bool handCollidersOn);
    // The scenes went away under the body (kit shutdown): the actor pointer is dropped.
    void ForgetActor();
    NxActor* GetActor() const { return m_Actor; }
    bool IsInMainScene() const { return m_InMainScene; }

    void SetMass(float mass);
    // The actor's mass (0 without an actor); the stored value.
    float GetMass() const;
    float GetMassField() const { return m_Mass; }
    void UpdateMassDistribution();
    void SetDrag(float drag);
    float GetDrag() const { return m_Drag; }
    void SetAngularDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetKinematic(bool kinematic);
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetUseGravity(bool useGravity);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetCollisionDetectionMode(int mode);
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetConstraints(int constraints);
    int GetConstraints() const { return m_Constraints; }
    void SetInterpolation(int interpolation);
    int GetInterpolation() const { return m_Interpolate; }

    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    bool IsSleeping() const;
    void AddForce(const Vector3f& force, int mode);
    void AddRelativeTorque(const Vector3f& torque, int mode);

    bool IsMovedByTransform() const { return m_MovedByTransform; }
    RigidbodyInterpolationInfo* GetInterpolationInfo() const { return m_Interpolation; }
    Transform* GetTransformPtr() const;
    // The physics step's write-back: pose into the Transform, then the
    // velocity to components that ask for it.
    void WritePoseToTransform();

    void TransformChanged(int flags);
    void ApplyRootMotion(RootMotionData& motion);

  private:
    void ApplyTransformPose();
    void UpdateDepthBucket();
    void UpdateInterpolationRecord();
    NxMat34 TransformPose() const;

    ListNode<Rigidbody> m_DepthNode;
    NxActor* m_Actor;
    float m_Mass;
    float m_Drag;
    float m_AngularDrag;
    bool m_InMainScene;
    bool m_MassFromShapes;
    bool m_UseGravity;
    bool m_IsKinematic;
    int m_Constraints;
    int m_CollisionDetection;
    int m_AppliedCollisionDetection;
    uint8_t m_Interpolate;
    bool m_MovedByTransform;
    RigidbodyInterpolationInfo* m_Interpolation;
};
