#pragma once
// Box, sphere and capsule colliders: dimensions in local units scaled by the
// Transform's lossy scale into the kit's, and a centre in the Transform's
// local space where the shape sits.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Physics/Collider.h"

// The bounds of the game object's drawn or filtered mesh in its Transform's
// local space: an enabled renderer's, else its mesh filter's mesh's; false
// (a zero box) with neither.
bool ColliderFitBounds(GameObject& gameObject, AABB& out);

class BoxCollider : public Collider
{
    RAROD_DECLARE_CLASS(BoxCollider, Collider)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    BoxCollider(MemLabelId label, ObjectCreationMode mode);

    void SetDefaults() override;
    void FitDefaultsToContext() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Create(Rigidbody* ignore) override;
    void ScaleChanged() override;
    bool CalculateRelativePose(Transform& collider, Transform& body, Matrix4x4f& out) override;
    void TransformChanged(int flags) override;
    void UpdateStaticPose() override;
    NxCCDSkeleton* CreateCCDSkeleton(float scale) override;

    void SetSize(const Vector3f& size);
    const Vector3f& GetSize() const { return m_Size; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }
    // The kit's half extents under the current scale.
    Vector3f GetScaledHalfExtents() const;

  private:
    Vector3f m_Center;
    Vector3f m_Size;
};

class SphereCollider : public Collider
{
    RAROD_DECLARE_CLASS(SphereCollider, Collider)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    SphereCollider(MemLabelId label, ObjectCreationMode mode);

    void SetDefaults() override;
    void FitDefaultsToContext() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    AABB GetBounds() override;
    void Create(Rigidbody* ignore) override;
    void ScaleChanged() override;
    bool CalculateRelativePose(Transform& collider, Transform& body, Matrix4x4f& out) override;
    void TransformChanged(int flags) override;
    void UpdateStaticPose() override;
    NxCCDSkeleton* CreateCCDSkeleton(float scale) override;

    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }
    float GetScaledRadius() const;

  private:
    float m_Radius;
    Vector3f m_Center;
};

class CapsuleCollider : public Collider
{
    RAROD_DECLARE_CLASS(CapsuleCollider, Collider)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    CapsuleCollider(MemLabelId label, ObjectCreationMode mode);

    void SetDefaults() override;
    void FitDefaultsToContext() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    AABB GetBounds() override;
    void Create(Rigidbody* ignore) override;
    void ScaleChanged() override;
    bool CalculateRelativePose(Transform& collider, Transform& body, Matrix4x4f& out) override;
    void TransformChanged(int flags) override;
    void UpdateStaticPose() override;
    NxCCDSkeleton* CreateCCDSkeleton(float scale) override;

    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    void SetHeight(float height);
    float GetHeight() const { return m_Height; }
    void SetDirection(int direction);
    int GetDirection() const { return m_Direction; }
    void SetCenter(const Vector3f& center);
    const Vector3f& GetCenter() const { return m_Center; }
    float GetScaledRadius() const;
    float GetScaledHeight() const;

  private:
    Quaternionf DirectionTurn() const;

    float m_Radius;
    float m_Height;
    int m_Direction;
    Vector3f m_Center;
};
