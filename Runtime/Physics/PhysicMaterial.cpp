/*
 * Turns the stored surface settings into a kit material in the physics scene. Setters and loading
 * change only the fields; AwakeAfterLoad pushes them to the kit, creating the kit material the
 * first time and updating it in place later. ApplyAnisotropy then sets the second friction
 * direction, and if this is the manager's default material the result is copied into the scene's
 * material 0.
 */
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"

RAROD_IMPLEMENT_CLASS(PhysicMaterial, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(PhysicMaterial)

void PhysicMaterial::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, &RenameFields, nullptr, nullptr);
}

void PhysicMaterial::RenameFields()
{
    // Data stored under the older spelling still loads into the bounciness field.
    GetTransferNameConversions().AddFieldRename("PhysicMaterial", "bouncyness", "bounciness");
}

PhysicMaterial::PhysicMaterial(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_FrictionDirection2(0, 0, 0), m_FrictionCombine(0), m_BounceCombine(0),
      m_DynamicFriction(0.4f), m_StaticFriction(0.4f), m_Bounciness(0), m_DynamicFriction2(0), m_StaticFriction2(0),
      m_MaterialIndex(-1), m_Material(nullptr)
{
}

PhysicMaterial::~PhysicMaterial()
{
    FreeRuntimeResources();
}

template <class TransferFunction> void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // None of the fields below is an object reference, so remapping has nothing to visit.
    if constexpr (TransferFunction::IsRemapping())
        return;
    transfer.Transfer(m_DynamicFriction, "dynamicFriction", 0x800);
    transfer.Transfer(m_StaticFriction, "staticFriction", 0x800);
    transfer.Transfer(m_Bounciness, "bounciness", 0x800);
    transfer.Transfer(m_FrictionCombine, "frictionCombine");
    transfer.Transfer(m_BounceCombine, "bounceCombine");
    transfer.TransferWithTypeString(m_FrictionDirection2, "frictionDirection2", "Vector3f", 0x200000);
    transfer.Transfer(m_DynamicFriction2, "dynamicFriction2");
    transfer.Transfer(m_StaticFriction2, "staticFriction2");
}

bool PhysicMaterial::FreeRuntimeResources()
{
    if (m_Material != nullptr)
    {
        // Released through the scene that made it; clearing the pointer makes a second call
        // harmless.
        m_Material->getScene().releaseMaterial(*m_Material);
        m_Material = nullptr;
    }
    return true;
}

void PhysicMaterial::SetKitMaterial(NxMaterial* material)
{
    m_Material = material;
    // Pointer and index change together, so a material without a kit material reports -1.
    m_MaterialIndex = material != nullptr ? int(material->getMaterialIndex()) : -1;
}

void PhysicMaterial::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    NxMaterialDesc desc;
    desc.dynamicFriction = m_DynamicFriction;
    desc.staticFriction = m_StaticFriction;
    // Only the kit sees the bounciness clamped; the field keeps its value.
    desc.restitution = m_Bounciness < 0 ? 0 : (m_Bounciness > 1 ? 1 : m_Bounciness);
    desc.dynamicFrictionV = m_DynamicFriction2;
    desc.staticFrictionV = m_StaticFriction2;
    // Direction and flags are only starting values here; ApplyAnisotropy replaces them further
    // down.
    desc.dirOfAnisotropy = NxVec3(1, 0, 0);
    desc.flags = 0;
    desc.frictionCombineMode = m_FrictionCombine;
    desc.restitutionCombineMode = m_BounceCombine;
    // An existing kit material is updated in place, so the index that colliders gave their shapes
    // stays valid.
    if (m_Material != nullptr)
        m_Material->loadFromDesc(desc);
    else if (NxScene* scene = GetPhysicsScene())
        SetKitMaterial(scene->createMaterial(desc));
    if (m_Material == nullptr)
        return;
    // Must come before the copy to the default material, which would otherwise miss the
    // anisotropy.
    ApplyAnisotropy();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && manager->GetDefaultMaterial() == this)
        CopyToDefaultMaterial();
}

void PhysicMaterial::ApplyAnisotropy()
{
    if (m_Material == nullptr)
        return;
    const float length = Magnitude(m_FrictionDirection2);
    // A direction shorter than 0.1 counts as none: (0.05, 0, 0) turns anisotropy off, while (0, 0,
    // 2) is scaled to (0, 0, 1) and turns it on.
    if (length < 0.1f)
    {
        m_Material->setDirOfAnisotropy(NxVec3(0, 0, 0));
        // Only the anisotropy bit is cleared; other flags stay as they are.
        m_Material->setFlags(m_Material->getFlags() & ~NxU32(NX_MF_ANISOTROPIC));
    }
    else
    {
        const Vector3f d = m_FrictionDirection2 / length;
        m_Material->setDirOfAnisotropy(NxVec3(d.x, d.y, d.z));
        m_Material->setFlags(m_Material->getFlags() | NX_MF_ANISOTROPIC);
    }
}

void PhysicMaterial::CopyToDefaultMaterial()
{
    NxScene* scene = GetPhysicsScene();
    if (m_Material == nullptr || scene == nullptr)
        return;
    NxMaterialDesc desc;
    m_Material->saveToDesc(desc);
    // Material 0 is overwritten rather than replaced, so shapes that use index 0 pick up the new
    // values.
    scene->getMaterialFromIndex(0)->loadFromDesc(desc);
}

// Resets the fields only; the kit material follows at the next AwakeAfterLoad.
void PhysicMaterial::SetDefaults()
{
    Super::SetDefaults();
    m_FrictionCombine = 0;
    m_BounceCombine = 0;
    m_DynamicFriction = 0.4f;
    m_StaticFriction = 0.4f;
    m_Bounciness = 0;
    m_DynamicFriction2 = 0;
    m_StaticFriction2 = 0;
    m_FrictionDirection2 = Vector3f(0, 0, 0);
}
