#pragma once
// The surface of a collider: frictions, bounciness and how they combine.
// Each material owns one kit material in the main scene; the physics
// manager's default material is copied into the scene's material 0.
#include "Kits/PhysicsKit/NxPhysics.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Vector3.h"

class PhysicMaterial : public NamedObject
{
    RAROD_DECLARE_CLASS(PhysicMaterial, NamedObject)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    PhysicMaterial(MemLabelId label, ObjectCreationMode mode);
    ~PhysicMaterial() override;

    bool FreeRuntimeResources() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void SetDefaults() override;

    void CopyToDefaultMaterial();
    void ApplyAnisotropy();
    static void RenameFields();

    // The index colliders give their shapes; -1 before the first awake.
    int GetMaterialIndex() const { return m_MaterialIndex; }
    NxMaterial* GetKitMaterial() const { return m_Material; }
    // Scene re-creation hands in the material made again in the new scene.
    void SetKitMaterial(NxMaterial* material);

    float GetDynamicFriction() const { return m_DynamicFriction; }
    void SetDynamicFriction(float value) { m_DynamicFriction = value; }
    float GetStaticFriction() const { return m_StaticFriction; }
    void SetStaticFriction(float value) { m_StaticFriction = value; }
    float GetBounciness() const { return m_Bounciness; }
    void SetBounciness(float value) { m_Bounciness = value; }
    int GetFrictionCombine() const { return m_FrictionCombine; }
    void SetFrictionCombine(int mode) { m_FrictionCombine = mode; }
    int GetBounceCombine() const { return m_BounceCombine; }
    void SetBounceCombine(int mode) { m_BounceCombine = mode; }
    const Vector3f& GetFrictionDirection2() const { return m_FrictionDirection2; }
    void SetFrictionDirection2(const Vector3f& direction) { m_FrictionDirection2 = direction; }
    void SetFrictions2(float dynamicFriction2, float staticFriction2)
    {
        m_DynamicFriction2 = dynamicFriction2;
        m_StaticFriction2 = staticFriction2;
    }

  private:
    Vector3f m_FrictionDirection2;
    int m_FrictionCombine;
    int m_BounceCombine;
    float m_DynamicFriction;
    float m_StaticFriction;
    float m_Bounciness;
    float m_DynamicFriction2;
    float m_StaticFriction2;
    int m_MaterialIndex;
    NxMaterial* m_Material;
};
