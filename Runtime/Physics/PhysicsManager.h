#pragma once
// The physics manager (manager slot 10): the physics kit's SDK and its two
// scenes (the main scene, stepped once per fixed step, and the auxiliary
// scene that parks the bodies of inactive game objects), the physics
// settings, the event queues, the depth-ordered rigid bodies and the
// interpolated ones.
#include <vector>
#include "Kits/PhysicsKit/NxPhysics.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Physics/CollisionMessages.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class PhysicMaterial;
class Rigidbody;
struct Ray;
struct RaycastHit;

// The kit's allocations go to the engine's physics memory.
class NovodexAllocator : public NxUserAllocator
{
  public:
    void* mallocDEBUG(size_t size, const char* fileName, int line) override;
    void* mallocDEBUG(size_t size, const char* fileName, int line, const char* className, int type) override;
    void* malloc(size_t size) override;
    void* malloc(size_t size, int type) override;
    void* realloc(void* memory, size_t size) override;
    void free(void* memory) override;
};

// The kit's reports reach the engine's reporter.
class ErrorStream : public NxUserOutputStream
{
  public:
    void reportError(int code, const char* message, const char* file, int line) override;
    NxAssertResponse reportAssertViolation(const char* message, const char* file, int line) override;
    void print(const char* message) override;
};

// One per interpolated body, owned by the body, linked by the manager.
struct RigidbodyInterpolationInfo
{
    ListNode<RigidbodyInterpolationInfo> node;
    Vector3f position;
    Quaternionf rotation;
    Rigidbody* body;
    int disabled; // 1: not interpolated until the next step
    RigidbodyInterpolationInfo() : node(this), position(0, 0, 0), rotation(0, 0, 0, 1), body(nullptr), disabled(1) {}
};

class PhysicsManager : public GlobalGameManager
{
    RAROD_DECLARE_CLASS(PhysicsManager, GlobalGameManager)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    enum
    {
        kDepthBuckets = 64
    };
    typedef List<Rigidbody> BodyList;
    typedef List<RigidbodyInterpolationInfo> InterpolationList;

    PhysicsManager(MemLabelId label, ObjectCreationMode mode);
    ~PhysicsManager() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void SetDefaults() override;

    // The player loop's hooks.
    void BeforeFixedStepsHook() override { RestoreBodyTransforms(); }
    void AfterLateUpdateHook() override { SimulateClothScenes(); }
    void FixedStepHook() override { Simulate(); }
    void AfterFixedStepsHook() override { InterpolateBodies(); }
    void AfterSceneDestroyedHook() override { RecreateScene(); }
    void ZeroTimeScaleHook() override { SimulateZeroStep(); }
    bool LineOfSightRaycastHook(const Ray& ray, float maxDistance, int layerMask) override
    {
        return RaycastAny(ray, maxDistance, layerMask);
    }

    void RestoreBodyTransforms();
    void SimulateClothScenes();
    void Simulate();
    void InterpolateBodies();
    void RecreateScene();
    void SimulateZeroStep();

    const Vector3f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector3f& gravity);
    void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;
    void AddBodyAtDepth(int depth, ListNode<Rigidbody>& node);
    void SetTransformMessagesEnabled(bool enabled);
    bool IsTransformMessageEnabled() const { return m_TransformMessagesEnabled; }
    // The queued trigger, collision and joint-break events go to their game
    // objects as messages; the queues are empty afterwards.
    void DispatchQueuedMessages();

    // The nearest collider of the main scene on the ray within the distance
    // (infinity reaches any distance) among the layers of the mask.
    bool RaycastClosest(const Ray& ray, float maxDistance, RaycastHit& hit, int layerMask);
    bool RaycastAny(const Ray& ray, float maxDistance, int layerMask);

    int GetSolverIterationCount() const { return m_SolverIterationCount; }
    bool GetRaycastsHitTriggers() const { return m_RaycastsHitTriggers; }
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }
    PhysicMaterial* GetDefaultMaterial() const { return m_CachedDefaultMaterial; }
    void SetDefaultMaterial(PhysicMaterial* material);
    InterpolationList& GetInterpolationList() { return m_InterpolationList; }
    float GetSmoothedClothDelta() const { return m_SmoothedClothDelta; }
    std::vector<ContactRecord>& GetContactQueue() { return m_ContactQueue; }
    dynamic_array<TriggerEvent>& GetTriggerQueue() { return m_TriggerQueue; }
    dynamic_array<JointBreakEvent>& GetJointBreakQueue() { return m_JointBreakQueue; }

    void ApplyDefaultMaterial();
    void ApplyLayerCollisionMatrix();

    // The kit's start-up and shutdown (class initialisation and clean-up).
    static void InitPhysicsKit();
    static void ShutdownPhysicsKit();
    // The start-up with an SDK version of the caller's choosing.
    static void InitPhysicsKitWithVersion(NxU32 version);

  private:
    static void CreateScenes();
    void InstallSceneReports();
    void RemoveSceneReports();
    void CollectColliderClasses();

    Vector3f m_Gravity;
    PPtr<PhysicMaterial> m_DefaultMaterial;
    int m_SolverIterationCount;
    bool m_RaycastsHitTriggers;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
    PhysicMaterial* m_CachedDefaultMaterial;
    bool m_TransformMessagesEnabled;
    dynamic_array<TriggerEvent> m_TriggerQueue;
    std::vector<ContactRecord> m_ContactQueue;
    dynamic_array<JointBreakEvent> m_JointBreakQueue;
    dynamic_array<int> m_ColliderClasses;
    InterpolationList m_InterpolationList;
    float m_SmoothedClothDelta;
    BodyList m_DepthBuckets[kDepthBuckets];
    int m_ClothJobGroup;
    dynamic_array<void*> m_ClothSkinningRequests;
};

// The skinned-mesh passes of the cloth step: pass 0 skins the meshes that
// feed cloths into the requests, upload copies them into the renderers.
// Left empty while no skinned mesh exists.
struct PhysicsClothHooks
{
    void (*skinAllRegistered)(int pass, dynamic_array<void*>& requests) = nullptr;
    void (*uploadSkinnedVertices)(dynamic_array<void*>& requests) = nullptr;
};
void SetPhysicsClothHooks(const PhysicsClothHooks& hooks);

NxPhysicsSDK* GetPhysicsSDK();
NxScene* GetPhysicsScene();
NxScene* GetPhysicsAuxiliaryScene();
// The manager in slot 10, or null.
PhysicsManager* GetPhysicsManagerPtr();
PhysicsManager& GetPhysicsManager();
