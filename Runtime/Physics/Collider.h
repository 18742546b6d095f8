#pragma once
// A collision shape of the physics kit for its game object: inside the actor
// of the nearest active Rigidbody up the hierarchy, posed relative to it, or
// alone in a static actor of its own at the Transform's world pose. The kit
// shape's user data is the collider; its actor's user data is the body, or
// null for the collider's own static actor.
#include "Kits/PhysicsKit/NxPhysics.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Math/Vector3.h"

class PhysicMaterial;
class Rigidbody;
class Transform;

// The layout of the managed RaycastHit value.
struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    uint32_t faceID;
    float distance;
    float u, v;
    class Collider* collider;
};

void ConvertRaycastHit(const NxRaycastHit& hit, RaycastHit& out);

class Collider : public Component
{
    RAROD_DECLARE_CLASS(Collider, Component)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    // The flag the colliders add to their own transform-change calls.
    static constexpr int kColliderChanged = int(0x80000000u);

    Collider(MemLabelId label, ObjectCreationMode mode);
    ~Collider() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void SetSupportedMessages(uint32_t flags) override;
    void HandleDeactivation(DeactivateOperation operation) override;
    static void RegisterMessageHandlers();

    virtual void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_Enabled; }
    virtual AABB GetBounds();
    virtual void Create(Rigidbody* ignore) = 0;
    virtual void ScaleChanged() = 0;
    virtual void Cleanup();
    virtual void ReCreate();
    virtual bool CalculateRelativePose(Transform& collider, Transform& body, Matrix4x4f& out);
    virtual void TransformChanged(int flags);
    virtual void UpdateStaticPose();
    // The coarse mesh the kit sweeps for continuous collision detection, at
    // the scale of the shape's dimensions; null for none.
    virtual NxCCDSkeleton* CreateCCDSkeleton(float scale);

    void CreateShapeIfNeeded();
    void CreateShapeIgnoring(Rigidbody* ignore);
    void SetMaterial(PPtr<PhysicMaterial> material);
    PPtr<PhysicMaterial> GetMaterialRef() const { return m_Material; }
    void SetIsTrigger(bool trigger);
    bool GetIsTrigger() const { return m_IsTrigger; }
    void RefreshBodyMass();
    Rigidbody* FindRigidbodyInParents(Rigidbody* ignore);
    Rigidbody* FindAttachedRigidbody() const;
    bool RaycastShape(const Ray& ray, float maxDistance, RaycastHit& hit);
    void OnLayersChanged();
    void OnForceRecreateCollider();
    NxShape* GetShape() const { return m_Shape; }
    // The scenes went away under the collider (kit shutdown).
    void ForgetShape() { m_Shape = nullptr; }

  protected:
    void CreateShapeInActor(NxShapeDesc& desc, bool applyMaterial, Rigidbody* ignore);
    // The pose of a shape at the centre with the turn, relative to the body
    // (no scale on either side), or in the world.
    bool RelativePoseAt(Transform& collider, Transform& body, const Vector3f& center, const Quaternionf& turn,
                        Matrix4x4f& out) const;
    static NxMat34 WorldPoseAt(Transform& transform, const Vector3f& center, const Quaternionf& turn);
    // Moves the live shape after the common step of TransformChanged.
    void FollowTransform(int flags);
    Transform* GetTransformPtr() const;
    // A skeleton of the kit SDK from points and index triples.
    static NxCCDSkeleton* MakeCCDSkeleton(const Vector3f* points, int pointCount, const uint32_t* triangles,
                                          int triangleCount);

    PPtr<PhysicMaterial> m_Material;
    NxShape* m_Shape;
    bool m_IsTrigger;
    bool m_Enabled;
};

NxMat34 ToNxPose(const Matrix4x4f& matrix);
