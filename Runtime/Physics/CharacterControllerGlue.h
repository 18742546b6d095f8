#pragma once
// The kit's character-controller manager, made and released with the kit.
// No component of this system moves a controller, so the manager holds none
// and the hit report records only what a moving controller would report.
#include "Kits/PhysicsKit/NxPhysics.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class Collider;

// The controller manager's memory comes from the C library, not the engine's
// labelled allocator.
class ControllerManagerAllocator : public NxUserAllocator
{
  public:
    void* mallocDEBUG(size_t size, const char* fileName, int line) override;
    void* mallocDEBUG(size_t size, const char* fileName, int line, const char* className, int type) override;
    void* malloc(size_t size) override;
    void* malloc(size_t size, int type) override;
    void* realloc(void* memory, size_t size) override;
    void free(void* memory) override;
};

class ControllerManagerHolder
{
  public:
    static void Create();
    static void Release();
    // Null before the kit starts and after it shuts down.
    static NxControllerManager* GetManager();
    static const dynamic_array<NxController*>& GetControllers();
};

struct ControllerHit
{
    Collider* collider;
    Vector3f point;
    Vector3f normal;
    Vector3f motionDirection;
    float motionLength;
};

class ControllerHitReport : public NxUserControllerHitReport
{
  public:
    // Records the hit when a component of the controller owner's game object
    // handles "OnControllerColliderHit"; no action either way.
    NxControllerAction onShapeHit(const NxControllerShapeHit& hit) override;
    NxControllerAction onControllerHit(const NxControllersHit& hit) override;

    const dynamic_array<ControllerHit>& GetHits() const { return m_Hits; }
    void ClearHits() { m_Hits.clear(); }
    static ControllerHitReport& Get();

  private:
    dynamic_array<ControllerHit> m_Hits;
};
