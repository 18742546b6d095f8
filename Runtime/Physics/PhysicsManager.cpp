/*
 * Owns the physics kit's lifetime and drives its main scene. Class callbacks start the kit and
 * shut it down, with the SDK and scenes kept in file globals that outlive any one manager object.
 * The manager holds gravity, layer and material settings and pushes them to the scene when it
 * awakes. Simulate steps the scene, writes body poses to Transforms from shallow to deep and then
 * dispatches queued messages; InterpolateBodies and RestoreBodyTransforms switch Transforms
 * between smoothed and simulated poses. Much of the code accepts a missing SDK or scene, so
 * settings survive without the kit.
 */
#include "Runtime/Physics/PhysicsManager.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Math/ModuleSlots.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Physics/CharacterControllerGlue.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/PhysXRaycast.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Threads/ProcessorCount.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
NxPhysicsSDK* g_SDK = nullptr;
NxScene* g_Scene = nullptr;
NxScene* g_AuxiliaryScene = nullptr;
NovodexAllocator g_Allocator;
ErrorStream g_ErrorStream;
// A fixed number of slots, chosen in CreateScenes; a null slot has no scene.
std::vector<NxScene*> g_ClothScenes;

const uint32_t kAllLayers = 0xFFFFFFFFu;
const int kLayerCount = 32;
const float kMinPenetration = 0.01f;
const int kDefaultSolverIterations = 6;
const Vector3f kDefaultGravity(0.0f, -9.81f, 0.0f);

NxVec3 ToNx(const Vector3f& v)
{
    return NxVec3(v.x, v.y, v.z);
}

// One row of 32 bits for each layer, where a set bit j in row i means that layers i and j collide.
// Every bit starts set.
void ResetLayerMatrix(dynamic_array<uint32_t>& matrix)
{
    matrix.clear();
    for (int i = 0; i < kLayerCount; ++i)
        matrix.push_back(kAllLayers);
}

// Carries a material's kit settings across the release of its scene. The pointer is not owned, so
// the material has to stay alive until its entry is used.
struct SavedMaterial
{
    PhysicMaterial* material;
    NxMaterialDesc desc;
};

// Each live material's kit material is saved and released.
std::vector<SavedMaterial> SaveAndReleaseMaterials()
{
    std::vector<SavedMaterial> saved;
    dynamic_array<Object*> materials;
    FindObjectsOfClass(CLASS_PhysicMaterial, &materials, false);
    for (Object* object : materials)
    {
        PhysicMaterial* material = static_cast<PhysicMaterial*>(object);
        NxMaterial* kit = material->GetKitMaterial();
        // A material that has not been awakened has nothing in the scene to save.
        if (kit == nullptr)
            continue;
        SavedMaterial entry{material, NxMaterialDesc()};
        kit->saveToDesc(entry.desc);
        saved.push_back(entry);
        kit->getScene().releaseMaterial(*kit);
        // Clears the pointer and sets the index to -1, so the material's destructor does not
        // release the kit material a second time.
        material->SetKitMaterial(nullptr);
    }
    return saved;
}

// The scene does not delete its report objects, so this does. Each pointer is cleared after its
// delete, which lets the manager's destructor and the kit shutdown both call this.
void RemoveReportsOf(NxScene* scene)
{
    if (scene == nullptr)
        return;
    delete scene->getUserTriggerReport();
    scene->setUserTriggerReport(nullptr);
    delete scene->getUserContactReport();
    scene->setUserContactReport(nullptr);
    delete scene->getUserNotify();
    scene->setUserNotify(nullptr);
}

void ReleaseClothScenes()
{
    for (NxScene*& slot : g_ClothScenes)
        if (slot != nullptr)
        {
            g_SDK->releaseScene(*slot);
            // The slot is emptied but kept, because the number of slots also sets the size of the
            // cloth job group.
            slot = nullptr;
        }
}

PhysicsClothHooks g_ClothHooks;
} // namespace

// ---------------------------------------------------------------------------
// Kit adapters

void* NovodexAllocator::mallocDEBUG(size_t size, const char*, int)
{
    // The debug forms drop the file and line and end up in the same aligned allocation as the
    // others.
    return malloc(size);
}

void* NovodexAllocator::mallocDEBUG(size_t size, const char*, int, const char*, int)
{
    return malloc(size);
}

void* NovodexAllocator::malloc(size_t size)
{
    // Every allocation form comes through here, so realloc and free can rely on one label and one
    // alignment of 16 bytes.
    return RAROD_MALLOC_ALIGNED(kMemPhysics, size, 16);
}

void* NovodexAllocator::malloc(size_t size, int)
{
    return malloc(size);
}

void* NovodexAllocator::realloc(void* memory, size_t size)
{
    return RAROD_REALLOC_ALIGNED(kMemPhysics, memory, size, 16);
}

void NovodexAllocator::free(void* memory)
{
    RAROD_FREE(kMemPhysics, memory);
}

void ErrorStream::reportError(int code, const char* message, const char* file, int line)
{
    // The kit's code 206 is chatter, not an error.
    if (code == 206)
        return;
    EmitLogMessage(message, 0, file, line, kLogModeError, 0, 0);
}

NxAssertResponse ErrorStream::reportAssertViolation(const char* message, const char* file, int line)
{
    EmitLogMessage(message, 0, file, line, kLogModeAssert, 0, 0);
    // The assertion is logged and the kit carries on instead of halting the program.
    return NX_AR_CONTINUE;
}

void ErrorStream::print(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeLog, 0, 0);
}

void SetPhysicsClothHooks(const PhysicsClothHooks& hooks)
{
    g_ClothHooks = hooks;
}

// ---------------------------------------------------------------------------
// Kit start-up and shutdown

NxPhysicsSDK* GetPhysicsSDK()
{
    return g_SDK;
}

NxScene* GetPhysicsScene()
{
    return g_Scene;
}

NxScene* GetPhysicsAuxiliaryScene()
{
    return g_AuxiliaryScene;
}

// Gives null when the manager slot is empty or holds an object of another class, so the cast is
// made only after the class ID matches.
PhysicsManager* GetPhysicsManagerPtr()
{
    Object* manager = GetManagerSlotOrNull(kPhysicsManager);
    return manager != nullptr && manager->GetClassIDOfInstance() == CLASS_PhysicsManager
               ? static_cast<PhysicsManager*>(manager)
               : nullptr;
}

// For callers that know a manager exists; others use GetPhysicsManagerPtr and check for null.
PhysicsManager& GetPhysicsManager()
{
    return *GetPhysicsManagerPtr();
}

RAROD_IMPLEMENT_CLASS(PhysicsManager, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(PhysicsManager)

void PhysicsManager::DeclareClass()
{
    // The kit starts and stops with the class system through these callbacks, not with a manager
    // object.
    SetClassCallbacks(kClassID, &RegisterClass, &InitPhysicsKit, nullptr, &ShutdownPhysicsKit);
}

namespace
{
// The manager's gravity for the libraries below physics; the default stays without a manager.
void ReadManagerGravity(float out[3])
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
    {
        const Vector3f& g = manager->GetGravity();
        out[0] = g.x;
        out[1] = g.y;
        out[2] = g.z;
    }
}
} // namespace

void PhysicsManager::InitPhysicsKit()
{
    // Installed before the kit starts, so gravity can be read from a manager even if the SDK fails
    // to load.
    SetGravityReader(&ReadManagerGravity);
    InitPhysicsKitWithVersion(NX_PHYSICS_SDK_VERSION);
}

void PhysicsManager::InitPhysicsKitWithVersion(NxU32 version)
{
    // Registered ahead of the early return, so settings stored under the older spelling load
    // whether or not the kit comes up.
    GetTransferNameConversions().AddFieldRename("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    if (g_SDK != nullptr)
        return;
    // Exists even if the SDK then fails to load; without a scene its batches report no hits.
    PhysXRaycast::Create();
    NxPhysicsSDKDesc desc;
    g_SDK = NxCreatePhysicsSDK(version, &g_Allocator, &g_ErrorStream, desc, nullptr);
    if (g_SDK == nullptr)
    {
        EmitLogMessage("Couldn't load physics", 0, __FILE__, __LINE__, 0x8011, 0, 0);
        return;
    }
    // A cooking failure is logged but does not stop the start-up: scenes are still created.
    if (!NxInitCooking(nullptr, &g_ErrorStream))
        EmitLogMessage("Couldn't load physics ", 0, __FILE__, __LINE__, 0x8011, 0, 0);
    InstallCollisionMeshCooking();
    g_SDK->setParameter(NxParameter(98), 0);
    // Scenes need the SDK, and the controller manager is created once they have been set up.
    CreateScenes();
    ControllerManagerHolder::Create();
}

void PhysicsManager::CreateScenes()
{
    NxSceneDesc desc;
    desc.flags = 64; // no simulation thread of the kit's own
    // Made the first time only. RecreateScene replaces the main scene and leaves this one alone.
    if (g_AuxiliaryScene == nullptr)
        g_AuxiliaryScene = g_SDK->createScene(desc);
    g_Scene = g_SDK->createScene(desc);
    if (g_Scene == nullptr)
        return;
    g_Scene->setGravity(ToNx(kDefaultGravity));
    // With a variable timestep the kit takes the time passed to simulate as one step instead of
    // cutting it into fixed substeps.
    g_Scene->setTiming(1.0f, 8, NX_TIMESTEP_VARIABLE);

    const int processors = ProcessorCount();
    // Four slots per processor up to 32, but just one on a single processor: 4 processors give 16,
    // and 12 would give 48 and are held to 32.
    g_ClothScenes.assign(processors <= 1 ? 1 : size_t(std::min(4 * processors, 32)), nullptr);

    // Group 0 reports nothing, group 1 starts and ends of touching, group 2
    // also persisting touches.
    const NxU32 notify[3] = {0, 6, 14};
    // A pair reports what either group asks for: groups 0 and 2 give 0 | 14 = 14, while 0 and 0
    // stay silent. Both orders of each pair are set.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            g_Scene->setActorGroupPairFlags(NxActorGroup(i), NxActorGroup(j), notify[i] | notify[j]);
    // Holds until ApplyLayerCollisionMatrix runs, which sets every pair again from the manager's
    // matrix, this one included.
    g_Scene->setGroupCollisionFlag(3, 3, false);

    NxMaterialDesc material;
    material.dirOfAnisotropy = NxVec3(1, 0, 0);
    // Both are made before any PhysicMaterial gets a kit material in this scene, at start-up and
    // in RecreateScene alike.
    g_Scene->createMaterial(material);
    material.flags = 16;
    g_Scene->createMaterial(material);
}

void PhysicsManager::ShutdownPhysicsKit()
{
    // Comes before the SDK check because the raycaster is created even when the SDK fails to load.
    PhysXRaycast::Destroy();
    if (g_SDK == nullptr)
        return;
    // Released while the scenes still exist.
    ControllerManagerHolder::Release();
    // The saved settings are dropped here; the call is made to release the kit materials and clear
    // the pointers while the scene is still there.
    SaveAndReleaseMaterials();
    // Bodies still alive lose their actors with the scenes.
    dynamic_array<Object*> bodies;
    FindObjectsOfClass(CLASS_Rigidbody, &bodies, false);
    for (Object* body : bodies)
        static_cast<Rigidbody*>(body)->ForgetActor();
    dynamic_array<Object*> colliders;
    // The Collider class may not be registered, in which case there are no shapes to forget.
    if (FindClassRecord(CLASS_Collider) != nullptr)
        FindObjectsOfClass(CLASS_Collider, &colliders, false);
    // Colliders that outlive the kit must not keep pointers to shapes that go away with the scene.
    for (Object* collider : colliders)
        static_cast<Collider*>(collider)->ForgetShape();
    // The reports are fetched from the scene, so they have to go before it does.
    RemoveReportsOf(g_Scene);
    if (g_Scene != nullptr)
        g_SDK->releaseScene(*g_Scene);
    g_Scene = nullptr;
    if (g_AuxiliaryScene != nullptr)
        g_SDK->releaseScene(*g_AuxiliaryScene);
    g_AuxiliaryScene = nullptr;
    // Needs g_SDK, so it must run before the SDK is released below.
    ReleaseClothScenes();
    g_ClothScenes.clear();
    UninstallCollisionMeshCooking();
    NxCloseCooking();
    g_SDK->release();
    g_SDK = nullptr;
    // The foundation goes last, after the SDK built on it, and only if one is still there.
    if (NxFoundationSDK* foundation = NxGetFoundationSDK())
        foundation->release();
}

// ---------------------------------------------------------------------------
// The manager object

PhysicsManager::PhysicsManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Gravity(kDefaultGravity), m_SolverIterationCount(kDefaultSolverIterations),
      m_RaycastsHitTriggers(true), m_LayerCollisionMatrix(kMemPhysics), m_CachedDefaultMaterial(nullptr),
      m_TransformMessagesEnabled(true), m_TriggerQueue(kMemPhysics),
      m_JointBreakQueue(kMemPhysics), m_ColliderClasses(kMemPhysics), m_SmoothedClothDelta(0.0f), m_ClothJobGroup(-1),
      m_ClothSkinningRequests(kMemPhysics)
{
    // Done ahead of the SDK check, so the matrix has its 32 rows even without the kit.
    ResetLayerMatrix(m_LayerCollisionMatrix);
    if (g_SDK == nullptr)
        return;
    g_SDK->setParameter(NX_SKIN_WIDTH, kMinPenetration);
    g_SDK->setParameter(NX_CONTINUOUS_CD, 1);
    g_SDK->setParameter(NxParameter(73), 0.01f);
    ApplyDefaultMaterial();
    InstallSceneReports();
    CollectColliderClasses();
}

PhysicsManager::~PhysicsManager()
{
    RemoveSceneReports();
    // The list nodes belong to the bodies, which may outlive the manager, so the lists are emptied
    // and no body is deleted.
    for (BodyList& bucket : m_DepthBuckets)
        bucket.clear();
    m_InterpolationList.clear();
}

// Caches the IDs of the collider classes, so SetTransformMessagesEnabled need not search the class
// tree twice in each step.
void PhysicsManager::CollectColliderClasses()
{
    m_ColliderClasses.clear();
    if (FindClassRecord(CLASS_Collider) != nullptr)
        CollectDerivedClassIDs(CLASS_Collider, m_ColliderClasses, true);
}

void PhysicsManager::RemoveSceneReports()
{
    RemoveReportsOf(g_Scene);
}

template <class TransferFunction> void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.TransferWithTypeString(m_Gravity, "m_Gravity", "Vector3f", 0x800 | 0x200000);
    transfer.TransferWithTypeString(m_DefaultMaterial, "m_DefaultMaterial", "PPtr<PhysicMaterial>", 0x800);

    // The kit holds these; without the kit its defaults are written.
    float bounce = 2.0f, sleepVelocity = 0.15f, sleepAngular = 0.14f, maxAngular = 7.0f, minPenetration = 1.0f;
    if (g_SDK != nullptr)
    {
        // The kit keeps the bounce threshold negative and the sleep speeds squared; the stored
        // fields are plain positive values. A kit value of -2 is written as 2, and 0.0225 as 0.15.
        bounce = -g_SDK->getParameter(NX_BOUNCE_THRESHOLD);
        sleepVelocity = std::sqrt(g_SDK->getParameter(NX_DEFAULT_SLEEP_LIN_VEL_SQUARED));
        sleepAngular = std::sqrt(g_SDK->getParameter(NX_DEFAULT_SLEEP_ANG_VEL_SQUARED));
        maxAngular = g_SDK->getParameter(NX_MAX_ANGULAR_VELOCITY);
        minPenetration = g_SDK->getParameter(NX_SKIN_WIDTH);
    }
    // Passed through a local, so a loaded count can be clamped before it reaches the member.
    int solver = m_SolverIterationCount;
    transfer.Transfer(bounce, "m_BounceThreshold");
    transfer.Transfer(sleepVelocity, "m_SleepVelocity");
    transfer.Transfer(sleepAngular, "m_SleepAngularVelocity");
    transfer.Transfer(maxAngular, "m_MaxAngularVelocity");
    transfer.Transfer(minPenetration, "m_MinPenetrationForPenalty");
    transfer.Transfer(solver, "m_SolverIterationCount");
    transfer.Transfer(m_RaycastsHitTriggers, "m_RaycastsHitTriggers");
    transfer.AlignField();
    if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        // The rows are "UInt32" in the stored layout.
        transfer.AddNode("m_LayerCollisionMatrix", "vector", &m_LayerCollisionMatrix, 0);
        transfer.AddArrayNode("Array", "Array", nullptr, 0);
        transfer.AddLeaf("data", "UInt32", nullptr, 4, 0);
        transfer.EndNodeVariableSize();
        transfer.EndNodeVariableSize();
    }
    else
        transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");

    if constexpr (TransferFunction::IsReading())
    {
        if (g_SDK != nullptr)
        {
            // The reverse of the conversions above: 2 goes to the kit as -2, and a sleep speed of
            // 0.15 as 0.0225.
            g_SDK->setParameter(NX_BOUNCE_THRESHOLD, -bounce);
            g_SDK->setParameter(NX_DEFAULT_SLEEP_LIN_VEL_SQUARED, sleepVelocity * sleepVelocity);
            g_SDK->setParameter(NX_DEFAULT_SLEEP_ANG_VEL_SQUARED, sleepAngular * sleepAngular);
            g_SDK->setParameter(NX_MAX_ANGULAR_VELOCITY, maxAngular);
            g_SDK->setParameter(NX_SKIN_WIDTH, minPenetration);
            // A stored 0 becomes 1 and 250 becomes 100.
            m_SolverIterationCount = std::clamp(solver, 1, 100);
        }
        // A short matrix would be read and written past its end: the
        // missing rows let every layer collide.
        while (m_LayerCollisionMatrix.size() < size_t(kLayerCount))
            m_LayerCollisionMatrix.push_back(kAllLayers);
    }
}

void PhysicsManager::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    if (g_SDK == nullptr || g_Scene == nullptr)
        return;
    // Loading fills the fields only; the scene learns of the gravity and the layers here.
    // RecreateScene relies on this to set up its new scene.
    g_Scene->setGravity(ToNx(m_Gravity));
    ApplyLayerCollisionMatrix();
    if (GetManagerSlotOrNull(kPhysicsManager) != nullptr)
        ApplyDefaultMaterial();
}

void PhysicsManager::SetDefaults()
{
    Super::SetDefaults();
    if (g_SDK == nullptr)
        return;
    m_Gravity = kDefaultGravity;
    ResetLayerMatrix(m_LayerCollisionMatrix);
    m_SolverIterationCount = kDefaultSolverIterations;
    // Goes to the kit at once, unlike the gravity and the layers, which reach the scene when the
    // manager awakes.
    g_SDK->setParameter(NX_SKIN_WIDTH, kMinPenetration);
}

void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    // Kept in the field even without a scene, so AwakeAfterLoad can apply it later.
    m_Gravity = gravity;
    if (g_Scene != nullptr)
        g_Scene->setGravity(ToNx(gravity));
}

void PhysicsManager::SetDefaultMaterial(PhysicMaterial* material)
{
    m_DefaultMaterial = material;
    ApplyDefaultMaterial();
}

void PhysicsManager::ApplyDefaultMaterial()
{
    m_CachedDefaultMaterial = m_DefaultMaterial.Resolve();
    if (g_Scene == nullptr)
        return;
    // A default material that has no kit material yet falls through to the built-in frictions of
    // 0.6; it copies itself over them when it awakes.
    if (m_CachedDefaultMaterial != nullptr && m_CachedDefaultMaterial->GetKitMaterial() != nullptr)
    {
        m_CachedDefaultMaterial->CopyToDefaultMaterial();
        return;
    }
    NxMaterialDesc desc;
    desc.dynamicFriction = 0.6f;
    desc.staticFriction = 0.6f;
    desc.dirOfAnisotropy = NxVec3(1, 0, 0);
    g_Scene->getMaterialFromIndex(0)->loadFromDesc(desc);
}

void PhysicsManager::ApplyLayerCollisionMatrix()
{
    if (g_Scene == nullptr)
        return;
    // A pair's flag holds both ways, so only the diagonal and the half above it are visited.
    // Layers 2 and 5 are decided by bit 5 of row 2; bit 2 of row 5 is not read. The matrix must
    // have its 32 rows.
    for (int i = 0; i < kLayerCount; ++i)
        for (int j = i; j < kLayerCount; ++j)
            g_Scene->setGroupCollisionFlag(NxCollisionGroup(i), NxCollisionGroup(j),
                                           (m_LayerCollisionMatrix[size_t(i)] & (1u << j)) != 0);
}

void PhysicsManager::IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    if (layer1 < 0 || layer1 >= kLayerCount || layer2 < 0 || layer2 >= kLayerCount)
    {
        ErrorString(FormatToString("layer numbers must be between 0 and %d", kLayerCount).c_str());
        return;
    }
    // Without a scene the matrix alone records the change, and AwakeAfterLoad applies it.
    if (g_Scene != nullptr)
        g_Scene->setGroupCollisionFlag(NxCollisionGroup(layer1), NxCollisionGroup(layer2), !ignore);
    // Both rows change so that the matrix stays symmetric: ignoring layers 2 and 5 clears bit 5 in
    // row 2 and bit 2 in row 5.
    if (ignore)
    {
        m_LayerCollisionMatrix[size_t(layer1)] &= ~(1u << layer2);
        m_LayerCollisionMatrix[size_t(layer2)] &= ~(1u << layer1);
    }
    else
    {
        m_LayerCollisionMatrix[size_t(layer1)] |= 1u << layer2;
        m_LayerCollisionMatrix[size_t(layer2)] |= 1u << layer1;
    }
}

bool PhysicsManager::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    // Layers out of range count as not ignored, and no error is logged.
    if (layer1 < 0 || layer1 >= kLayerCount || layer2 < 0 || layer2 >= kLayerCount)
        return false;
    // One row is enough because IgnoreLayerCollision keeps the two halves equal.
    return (m_LayerCollisionMatrix[size_t(layer1)] & (1u << layer2)) == 0;
}

// Files a body under its depth in the hierarchy, so that Simulate, which walks the buckets
// upwards, writes parents before their children. Depths from the last bucket on share that bucket
// and log an error; negative depths go to bucket 0.
void PhysicsManager::AddBodyAtDepth(int depth, ListNode<Rigidbody>& node)
{
    if (depth >= kDepthBuckets - 1)
    {
        ErrorString("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
        depth = kDepthBuckets - 1;
    }
    // A node can be in one list only, so it leaves its former bucket first.
    node.RemoveFromList();
    m_DepthBuckets[std::max(depth, 0)].push_back(node);
}

// Switches the transform-changed callback for every collider class at once. It is turned off while
// physics itself moves Transforms, so those moves are not sent back to the colliders as outside
// changes.
void PhysicsManager::SetTransformMessagesEnabled(bool enabled)
{
    if (MessageRegistryExists())
    {
        MessageRegistry& registry = GetMessageRegistry();
        for (int classID : m_ColliderClasses)
            registry.SetMessageCallbackBit(classID, kTransformChanged.messageIndex, enabled);
    }
    m_TransformMessagesEnabled = enabled;
}

// ---------------------------------------------------------------------------
// Steps

void PhysicsManager::Simulate()
{
    if (g_SDK == nullptr || g_Scene == nullptr)
        return;
    for (ListNode<RigidbodyInterpolationInfo>* n = m_InterpolationList.first(); n != m_InterpolationList.end();
         n = n->GetNext())
    {
        RigidbodyInterpolationInfo& info = *n->GetOwner();
        // A new step makes the body eligible for interpolation again.
        info.disabled = 0;
        // Mode 1 blends between two steps, so the pose from before this step is kept; it has to be
        // read ahead of simulate.
        if (info.body->GetInterpolation() == 1)
        {
            info.position = info.body->GetPosition();
            info.rotation = info.body->GetRotation();
        }
    }
    if (g_AuxiliaryScene != nullptr)
        g_AuxiliaryScene->flushCaches();
    TimeManager* time = TimeManagerInstanceIfAny();
    // Falls back to a step of 0.02 seconds when there is no time manager.
    g_Scene->simulate(time != nullptr ? time->GetDeltaTime() : 0.02f);
    g_Scene->flushStream();
    // Waits for the step to finish, so the poses read below are the new ones.
    g_Scene->fetchResults(1, true);

    SetTransformMessagesEnabled(false);
    for (BodyList& bucket : m_DepthBuckets)
        for (ListNode<Rigidbody>* n = bucket.first(); n != bucket.end();)
        {
            // Taken before the body is handled, so the walk can go on if the node leaves its
            // bucket meanwhile.
            ListNode<Rigidbody>* next = n->GetNext();
            Rigidbody& body = *n->GetOwner();
            // A sleeping body has not moved, and one moved by its Transform already has its pose
            // there.
            if (!body.IsSleeping() && !body.IsMovedByTransform())
                body.WritePoseToTransform();
            n = next;
        }
    SetTransformMessagesEnabled(true);
    // Runs after the walk and with messages on again, so handlers see the finished poses and their
    // own Transform changes reach the colliders.
    DispatchQueuedMessages();
}

// Puts the simulated pose back into each awake body's Transform, replacing the smoothed one that
// InterpolateBodies wrote.
void PhysicsManager::RestoreBodyTransforms()
{
    for (ListNode<RigidbodyInterpolationInfo>* n = m_InterpolationList.first(); n != m_InterpolationList.end();
         n = n->GetNext())
    {
        Rigidbody& body = *n->GetOwner()->body;
        if (body.IsSleeping())
            continue;
        if (Transform* transform = body.GetTransformPtr())
            transform->SetWorldPoseForInterpolation(body.GetPosition(), body.GetRotation());
    }
}

void PhysicsManager::InterpolateBodies()
{
    SetTransformMessagesEnabled(false);
    const bool registry = MessageRegistryExists();
    // SetTransformMessagesEnabled covers the collider classes only, so the callback of Rigidbody
    // is switched off separately. Otherwise a smoothed pose would be taken for a move of the body.
    if (registry)
        GetMessageRegistry().SetMessageCallbackBit(CLASS_Rigidbody, kTransformChanged.messageIndex, false);

    TimeManager* time = TimeManagerInstanceIfAny();
    const float frameTime = time != nullptr ? float(time->GetCurrentTime()) : 0.0f;
    const float fixedTime = time != nullptr ? float(time->GetFixedTime()) : 0.0f;
    const float step = time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
    // How far the frame is past the last fixed step. With a frame time of 1.015, a fixed time of
    // 1.0 and a step of 0.02, d is 0.015 and t is 0.75.
    const float d = frameTime - fixedTime;
    const float t = std::clamp(d / step, 0.0f, 1.0f);

    for (ListNode<RigidbodyInterpolationInfo>* n = m_InterpolationList.first(); n != m_InterpolationList.end();
         n = n->GetNext())
    {
        RigidbodyInterpolationInfo& info = *n->GetOwner();
        Rigidbody& body = *info.body;
        // Disabled entries stay out until Simulate clears the mark, and sleeping bodies have
        // nothing to smooth.
        if (info.disabled != 0 || body.IsSleeping())
            continue;
        Vector3f position;
        Quaternionf rotation;
        const Vector3f current = body.GetPosition();
        const Quaternionf currentRotation = body.GetRotation();
        if (body.GetInterpolation() == 1)
        {
            // Mode 1 blends from the pose before the last step to the current one, so it shows the
            // body slightly late. From x = 0 to x = 4 with t at 0.75 gives 3.
            position = info.position * (1.0f - t) + current * t;
            SlerpQuaternion(rotation, info.rotation, currentRotation, t);
        }
        else if (body.GetInterpolation() == 2)
        {
            // Mode 2 runs ahead of the current pose by the unclamped time d: at a speed of 2 and d
            // of 0.015 the body is shown 0.03 further on.
            position = current + body.GetVelocity() * d;
            const Vector3f w = body.GetAngularVelocity();
            const float speed = Magnitude(w);
            // Below this speed there is no usable axis, and the division by speed has to be
            // avoided.
            if (speed > 1e-5f)
            {
                // A quaternion holds half the turning angle. Dividing the sine by speed also makes
                // the axis w unit length: at speed 2 and d of 0.015 the turn is 0.03 and half is
                // 0.015.
                const float half = speed * d * 0.5f;
                const float s = std::sin(half) / speed;
                const Quaternionf delta(w.x * s, w.y * s, w.z * s, std::cos(half));
                rotation = NormalizeOrIdentity(delta) * currentRotation;
            }
            else
                rotation = currentRotation;
        }
        else
            continue;
        if (Transform* transform = body.GetTransformPtr())
            transform->SetWorldPositionAndRotationFromPhysics(position, rotation);
    }

    SetTransformMessagesEnabled(true);
    if (registry)
        GetMessageRegistry().SetMessageCallbackBit(CLASS_Rigidbody, kTransformChanged.messageIndex, true);
}

// Steps by zero time, so nothing moves forward, yet the kit handles pending changes and the
// messages this queues are dispatched. Poses are not written to Transforms here.
void PhysicsManager::SimulateZeroStep()
{
    if (g_Scene == nullptr)
        return;
    g_Scene->simulate(0);
    g_Scene->flushCaches();
    g_Scene->flushStream();
    g_Scene->fetchResults(1, true);
    DispatchQueuedMessages();
}

void PhysicsManager::SimulateClothScenes()
{
    TimeManager* time = TimeManagerInstanceIfAny();
    const float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // A running average that takes in 1% of each new delta: 0.02 followed by 0.03 gives 0.0201.
    // Zero means no sample yet, so the first delta is taken whole.
    m_SmoothedClothDelta = m_SmoothedClothDelta == 0.0f ? delta : 0.99f * m_SmoothedClothDelta + 0.01f * delta;
    if (g_ClothScenes.empty())
        return;
    if (g_ClothHooks.skinAllRegistered != nullptr)
        g_ClothHooks.skinAllRegistered(0, m_ClothSkinningRequests);
    JobScheduler* scheduler = GetJobSchedulerInstance();
    // A group of -1 stands for none, which is what the completion check below tests for.
    m_ClothJobGroup = scheduler != nullptr ? scheduler->OpenJobGroup(int(g_ClothScenes.size())) : -1;
    // No component makes cloth scenes: a slot that holds one without cloths
    // is released.
    ReleaseClothScenes();
    if (scheduler != nullptr && m_ClothJobGroup >= 0)
        scheduler->CompleteJobGroup(m_ClothJobGroup);
    // Runs after the job group has completed, using the same requests that the skinning hook was
    // given.
    if (g_ClothHooks.uploadSkinnedVertices != nullptr)
        g_ClothHooks.uploadSkinnedVertices(m_ClothSkinningRequests);
    // Emptied so that the next call does not repeat this one's requests.
    m_ClothSkinningRequests.clear();
}

void PhysicsManager::RecreateScene()
{
    if (g_SDK == nullptr || g_Scene == nullptr)
        return;
    // Only an empty scene is replaced, since actors, static shapes and joints would be lost with
    // the old one.
    if (g_Scene->getNbActors() != 0 || g_Scene->getNbStaticShapes() != 0 || g_Scene->getNbJoints() != 0)
        return;
    // The settings have to be saved while the old scene still holds the kit materials.
    std::vector<SavedMaterial> saved = SaveAndReleaseMaterials();
    RemoveSceneReports();
    ReleaseClothScenes();
    g_SDK->releaseScene(*g_Scene);
    g_Scene = nullptr;
    CreateScenes();
    // The old reports were deleted with RemoveSceneReports, so the new scene needs its own.
    InstallSceneReports();
    for (SavedMaterial& entry : saved)
    {
        NxMaterial* kit = g_Scene != nullptr ? g_Scene->createMaterial(entry.desc) : nullptr;
        // Set before the awake, which then updates this kit material instead of creating another,
        // and the index is renewed with it. Without a scene the material is left with null and -1.
        entry.material->SetKitMaterial(kit);
        entry.material->AwakeAfterLoad(kDefaultAwakeFromLoad);
    }
    // CreateScenes set up default gravity and layers; this puts the manager's own settings and
    // default material back.
    AwakeAfterLoad(kDefaultAwakeFromLoad);
}

// ---------------------------------------------------------------------------
// Raycasts

namespace
{
NxRay ToNxRay(const Ray& ray)
{
    NxRay out;
    out.orig = ToNx(ray.origin);
    // The direction is passed on as it is, and the kit expects it to have unit length.
    out.dir = ToNx(ray.direction);
    return out;
}

// The kit refuses an infinite distance: the largest float reaches as far.
float KitDistance(float distance)
{
    return distance == INFINITY ? FLT_MAX : distance;
}
} // namespace

bool PhysicsManager::RaycastClosest(const Ray& ray, float maxDistance, RaycastHit& hit, int layerMask)
{
    if (g_Scene == nullptr)
        return false;
    NxRaycastHit kitHit;
    // On a miss the caller's hit is left untouched.
    if (g_Scene->raycastClosestShape(ToNxRay(ray), NX_ALL_SHAPES, kitHit, NxU32(layerMask), KitDistance(maxDistance),
                                     0xFFFFFFFF, nullptr, nullptr) == nullptr)
        return false;
    ConvertRaycastHit(kitHit, hit);
    return true;
}

// Answers only whether something is hit, so the kit can stop at the first shape it finds instead
// of looking for the closest.
bool PhysicsManager::RaycastAny(const Ray& ray, float maxDistance, int layerMask)
{
    if (g_Scene == nullptr)
        return false;
    return g_Scene->raycastAnyShape(ToNxRay(ray), NX_ALL_SHAPES, NxU32(layerMask), KitDistance(maxDistance), nullptr,
                                    nullptr);
}
