/*
 * Steps particle systems and keeps the list of those that need a frame update. StartFrameUpdate
 * prepares the listed systems on the calling thread and gives each one's step loop to a job, and
 * CompleteUpdateJobs waits for the jobs and runs PostUpdate, which touches other systems.
 * FinishFrameUpdate then delivers collision messages and retires systems that have run dry.
 * Simulate and Prewarm go through the same pre-update, step and post-update path at once, without
 * jobs. Systems whose modules allow it can be rebuilt from emission batches in closed form, which
 * is what lets a culled system drop its particles and be sought back to the right moment.
 */
#include "Runtime/Particles/ParticleSystem.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Math/ModuleSlots.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Particles/ParticleModuleTransfers.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Utilities/FiniteNumbers.h"
#include "Runtime/Utilities/FrameTally.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
// Freed by the shutdown callbacks, while the allocators still take frees
// back (a static destructor runs after the player has released them).
dynamic_array<ParticleSystem*>* g_ActiveSystems = nullptr;

// The list is created on first use, so callers get a valid reference even when no system has been
// active yet.
dynamic_array<ParticleSystem*>& ActiveSystems()
{
    if (g_ActiveSystems == nullptr)
        g_ActiveSystems = RAROD_NEW(dynamic_array<ParticleSystem*>, kMemParticles, kMemParticles);
    return *g_ActiveSystems;
}

// The pointer is reset after the delete because ActiveSystems tests it: a later call then makes a
// new list instead of returning freed memory.
void FreeActiveSystems()
{
    if (g_ActiveSystems != nullptr)
        RAROD_DELETE(g_ActiveSystems, kMemParticles);
    g_ActiveSystems = nullptr;
}
RegisterRuntimeInitializeAndCleanup s_ActiveSystemsCallbacks(nullptr, &FreeActiveSystems);
// Job group of the systems that may cast rays, finished inside StartFrameUpdate. A value of -1
// means that no group is open.
int s_GroupA = -1;
// Job group of the remaining systems, left running until CompleteUpdateJobs.
int s_GroupB = -1;
// True from the moment StartFrameUpdate has prepared the systems until CompleteUpdateJobs has
// waited for them. It turns repeated calls of the latter into an early return.
bool s_JobsStarted = false;
// Set through SetJobScheduler. While it is null, the instance from GetJobSchedulerInstance is
// used.
JobScheduler* s_Scheduler = nullptr;
// Each entry is tested for null before it is called, so the systems also update when no renderer
// code has registered itself.
ParticleRendererHooks s_RendererHooks;
// Marked from the update jobs and the main thread, closed after the jobs.
FrameTally s_EmissionFrames;

// Without a time manager the frame time is zero, which StartFrameUpdate and CompleteUpdateJobs
// both take as a frame with nothing to do.
float FrameDeltaTime()
{
    const TimeManager* t = TimeManagerInstanceIfAny();
    return t != nullptr ? t->GetDeltaTime() : 0.0f;
}

// Falls back to 0.02, that is 50 steps a second, so that stepping still advances without a time
// manager.
float FixedDeltaTime()
{
    const TimeManager* t = TimeManagerInstanceIfAny();
    return t != nullptr ? t->GetFixedDeltaTime() : 0.02f;
}

double CurrentTime()
{
    const TimeManager* t = TimeManagerInstanceIfAny();
    return t != nullptr ? t->GetCurrentTime() : 0.0;
}

// Zero without quality settings: the systems that share the budget then get no rays.
int CurrentRaycastBudget()
{
    Object* settings = GetManagerSlotOrNull(kQualitySettings);
    return settings != nullptr ? static_cast<QualitySettings*>(settings)->GetCurrent().particleRaycastBudget : 0;
}

bool IsActiveSystem(const ParticleSystem& system)
{
    GameObject* go = system.GetGameObjectPtr();
    return go != nullptr && go->IsActiveInHierarchy();
}

// A rotation that looks along direction with up as its up vector.
Matrix4x4f LookRotationMatrix(const Vector3f& direction, const Vector3f& up)
{
    // Builds the three axes as columns. For direction (1,0,0) and up (0,0,1), z is (1,0,0), x = up
    // × z is (0,1,0) and y = z × x is (0,0,1).
    Matrix4x4f m = Matrix4x4f::Identity();
    const Vector3f z = NormalizeSafe(direction, Vector3f(0, 0, 0));
    Vector3f x = Cross(up, z);
    const float lx = Magnitude(x);
    // A direction of no length, or one parallel to up, leaves the cross product near zero. The
    // identity is returned before x is divided by that length.
    if (Magnitude(z) < 1e-5f || lx < 1e-5f)
        return m;
    x = x / lx;
    // z and x are unit vectors at right angles here, so y needs no normalizing.
    const Vector3f y = Cross(z, x);
    for (int k = 0; k < 3; ++k)
    {
        m.Get(k, 0) = x[k];
        m.Get(k, 1) = y[k];
        m.Get(k, 2) = z[k];
    }
    return m;
}

void HandleDidModifyMesh(Object* receiver, int, MessageData&)
{
    static_cast<ParticleSystem*>(receiver)->DidModifyMesh();
}

void HandleDidDeleteMesh(Object* receiver, int, MessageData&)
{
    static_cast<ParticleSystem*>(receiver)->DidDeleteMesh();
}
} // namespace

void SetParticleRendererHooks(const ParticleRendererHooks& hooks)
{
    s_RendererHooks = hooks;
}

Vector3f GetParticleGravity()
{
    float g[3];
    GetPhysicsGravity(g);
    return Vector3f(g[0], g[1], g[2]);
}

RAROD_IMPLEMENT_CLASS(ParticleSystem, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(ParticleSystem)

void ParticleSystem::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, &RegisterMessageHandlers, nullptr, nullptr);
}

void ParticleSystem::RegisterMessageHandlers()
{
    RegisterMessageHandler(kClassID, kDidDeleteMesh, &HandleDidDeleteMesh, 0);
    RegisterMessageHandler(kClassID, kDidModifyMesh, &HandleDidModifyMesh, 0);
}

// An m_ActiveIndex of -1 marks a system that is not in the active list. The modules made with new
// here are owned by the system and deleted in the destructor.
ParticleSystem::ParticleSystem(MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode), m_Settings(new ParticleSystemSettings()), m_State(new ParticleSystemState()),
      m_SizeModule(new SizeModule()), m_RotationModule(new RotationModule()), m_ColorModule(new ColorModule()),
      m_UVModule(new UVModule()), m_VelocityModule(new VelocityModule()), m_ForceModule(new ForceModule()),
      m_ExternalForcesModule(new ExternalForcesModule()), m_ClampVelocityModule(new ClampVelocityModule()),
      m_SizeBySpeedModule(new SizeBySpeedModule()), m_RotationBySpeedModule(new RotationBySpeedModule()),
      m_ColorBySpeedModule(new ColorBySpeedModule()), m_CollisionModule(new CollisionModule()),
      m_SubModule(new SubModule()), m_JobDeltaTime(1.0f), m_CollisionQuality(0), m_CollisionSkipInterval(0),
      m_CollisionSkipCountdown(0), m_RaycastBudget(0), m_ActiveIndex(-1),
      m_UpdateWork(0), m_ReportedCapacity(false)
{
    m_ShapeModule.owner = this;
}

// The list entry goes first, so that no update can reach a half-destroyed system. The sub-emitter
// buffer and the wind zones hang off m_State and must be released before it is deleted.
ParticleSystem::~ParticleSystem()
{
    RemoveFromActiveList();
    ReleaseSubEmitterData();
    ExternalForcesModule::ReleaseWindZones(*m_State);
    delete m_SubModule;
    delete m_CollisionModule;
    delete m_ColorBySpeedModule;
    delete m_RotationBySpeedModule;
    delete m_SizeBySpeedModule;
    delete m_ClampVelocityModule;
    delete m_ExternalForcesModule;
    delete m_ForceModule;
    delete m_VelocityModule;
    delete m_UVModule;
    delete m_ColorModule;
    delete m_RotationModule;
    delete m_SizeModule;
    delete m_State;
    delete m_Settings;
}

template <class TransferFunction> void ParticleSystem::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    m_Settings->Transfer(transfer);
    transfer.Transfer(m_InitialModule, "InitialModule");
    transfer.Transfer(m_ShapeModule, "ShapeModule");
    transfer.Transfer(m_EmissionModule, "EmissionModule");
    transfer.Transfer(*m_SizeModule, "SizeModule");
    transfer.Transfer(*m_RotationModule, "RotationModule");
    transfer.Transfer(*m_ColorModule, "ColorModule");
    transfer.Transfer(*m_UVModule, "UVModule");
    transfer.Transfer(*m_VelocityModule, "VelocityModule");
    transfer.Transfer(*m_ForceModule, "ForceModule");
    transfer.Transfer(*m_ExternalForcesModule, "ExternalForcesModule");
    transfer.Transfer(*m_ClampVelocityModule, "ClampVelocityModule");
    transfer.Transfer(*m_SizeBySpeedModule, "SizeBySpeedModule");
    transfer.Transfer(*m_RotationBySpeedModule, "RotationBySpeedModule");
    transfer.Transfer(*m_ColorBySpeedModule, "ColorBySpeedModule");
    transfer.Transfer(*m_CollisionModule, "CollisionModule");
    transfer.Transfer(*m_SubModule, "SubModule");
    // Loaded values are brought into range before the block below decides from them whether the
    // closed form applies.
    if constexpr (!TransferFunction::IsWriting())
    {
        m_InitialModule.CheckConsistency();
        m_ShapeModule.CheckConsistency();
        m_EmissionModule.CheckConsistency();
        m_UVModule->CheckConsistency();
        m_ClampVelocityModule->CheckConsistency();
        m_SizeBySpeedModule->CheckConsistency();
        m_RotationBySpeedModule->CheckConsistency();
        m_ColorBySpeedModule->CheckConsistency();
        m_CollisionModule->CheckConsistency();
    }
    // Whether the closed form applies depends on the settings just read. It stays suspended until
    // AwakeAfterLoad, or a restart in Play, lifts the suspension.
    if constexpr (TransferFunction::IsReading())
    {
        m_State->analyticAllowed = CanSimulateAnalytically();
        m_State->analyticSuspended = true;
    }
}

void ParticleSystem::CheckConsistency()
{
    Super::CheckConsistency();
    m_Settings->CheckConsistency();
    m_InitialModule.CheckConsistency();
    m_ShapeModule.CheckConsistency();
    m_EmissionModule.CheckConsistency();
    m_UVModule->CheckConsistency();
    m_ClampVelocityModule->CheckConsistency();
    m_SizeBySpeedModule->CheckConsistency();
    m_RotationBySpeedModule->CheckConsistency();
    m_ColorBySpeedModule->CheckConsistency();
    m_CollisionModule->CheckConsistency();
}

// The closed form works a particle out from its age alone, so a module that builds on the result
// of earlier steps rules it out, as do curves the procedural updates cannot integrate. Emission of
// type 1 is excluded because UpdateSteps queues batches only for type 0. The size, colour and UV
// modules are not asked: they run in ApplyRenderModules and do not move particles.
bool ParticleSystem::CanSimulateAnalytically() const
{
    if (!m_Settings->moveWithTransform || m_InitialModule.startLifetime.GetState() > kMMCCurve ||
        m_EmissionModule.m_Type != 0)
        return false;
    if (m_ExternalForcesModule->GetEnabled() || m_ClampVelocityModule->GetEnabled() ||
        m_RotationBySpeedModule->GetEnabled() || m_CollisionModule->GetEnabled() || m_SubModule->GetEnabled())
        return false;
    if (m_RotationModule->GetEnabled() && !m_RotationModule->curve.FitsPolynomialN())
        return false;
    const VelocityModule& v = *m_VelocityModule;
    if (v.GetEnabled() && !(v.x.FitsPolynomialN() && v.y.FitsPolynomialN() && v.z.FitsPolynomialN()))
        return false;
    // A force drawn anew each frame cannot be worked out from a particle's age, even when its
    // curves fit.
    if (m_ForceModule->GetEnabled() && (!m_ForceModule->FitsAnalytic() || m_ForceModule->randomizePerFrame))
        return false;
    return true;
}

// ---------------------------------------------------------------------------
// The active-system list

void ParticleSystem::AddToActiveList()
{
    if (m_ActiveIndex >= 0)
        return;
    dynamic_array<ParticleSystem*>& list = ActiveSystems();
    if (list.capacity() == 0)
        list.reserve(32);
    // The rule for the whole list is that list[m_ActiveIndex] is this system. It makes removal
    // possible without a search.
    m_ActiveIndex = int(list.size());
    list.push_back(this);
}

void ParticleSystem::RemoveFromActiveList()
{
    if (m_ActiveIndex < 0)
        return;
    dynamic_array<ParticleSystem*>& list = ActiveSystems();
    // Removal moves the last entry into the freed slot: taking A out of [A, B, C] leaves [C, B],
    // with C's index now 0. Order is not kept, and a loop that removes must visit the same slot
    // again.
    ParticleSystem* last = list.back();
    list[size_t(m_ActiveIndex)] = last;
    last->m_ActiveIndex = m_ActiveIndex;
    list.resize_uninitialized(list.size() - 1);
    // Set last, because the moved entry may be this system itself, whose index was written two
    // lines above.
    m_ActiveIndex = -1;
}

int ParticleSystem::GetActiveSystemCount()
{
    return int(ActiveSystems().size());
}

// The index is not checked here; it must lie from 0 to GetActiveSystemCount() - 1 and holds only
// until the list next changes.
ParticleSystem* ParticleSystem::GetActiveSystem(int index)
{
    return ActiveSystems()[size_t(index)];
}

void ParticleSystem::SetJobScheduler(JobScheduler* scheduler)
{
    s_Scheduler = scheduler;
}

// ---------------------------------------------------------------------------
// Lifecycle

void ParticleSystem::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    m_InitialModule.ResetSeed(*m_Settings);
    m_ShapeModule.AwakeFromLoad(this, *m_Settings);
    // Seeds and the shape module are set up for inactive systems too; playback and listing need an
    // active object and a mode other than 0.
    if (mode == 0 || !IsActiveSystem(*this))
        return;
    Transform* t = GetGameObject().QueryComponent<Transform>();
    if (t != nullptr)
    {
        // PreUpdate takes the emitter's velocity from the change of this matrix. Without the
        // current one here, the first update of a world-space system would measure a jump from an
        // old position.
        t->GetLocalToWorldMatrixNoScale(m_State->localToWorld);
        InvertAffineMatrix(m_State->localToWorld, m_State->worldToLocal);
    }
    m_State->boundsMargin = 0.0f;
    m_State->analyticSuspended = false;
    if (IsGameRunning() && m_Settings->playOnAwake)
        Play(true);
    // With no particles and no playback there is nothing to update, so the system stays off the
    // list until Play or a sub-emitter event adds it.
    if (m_Particles.Count() == 0 && !m_State->playing)
        return;
    AddToActiveList();
}

void ParticleSystem::FitDefaultsToContext()
{
    GameObject* go = GetGameObjectPtr();
    // An object that already has a particle renderer is left as it is, so a repeated call adds no
    // second one.
    if (go == nullptr || go->FindComponentDerivedFrom(CLASS_ParticleSystemRenderer) != nullptr)
        return;
    EngineString error;
    // The default particle material is null, so the new renderer keeps no material.
    if (AddComponentChecked(*go, CLASS_ParticleSystemRenderer, nullptr, &error) == nullptr)
        ErrorStringMsg("%s", error.c_str());
}

void ParticleSystem::HandleDeactivation(DeactivateOperation operation)
{
    // The jobs must be done before the list changes: one of them may still be stepping this
    // system, and CompleteUpdateJobs goes through the list to run PostUpdate.
    CompleteUpdateJobs();
    RemoveFromActiveList();
    Super::HandleDeactivation(operation);
}

void ParticleSystem::DidModifyMesh()
{
    // Jobs start particles through the shape module, so they are finished before its mesh data is
    // rebuilt.
    CompleteUpdateJobs();
    m_ShapeModule.RebuildMeshCache();
}

void ParticleSystem::DidDeleteMesh()
{
    // As with a modified mesh, no job may be using the shape module while it lets go of the mesh.
    CompleteUpdateJobs();
    m_ShapeModule.DidDeleteMesh();
}

Component* ParticleSystem::FindRenderer() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->FindComponentDerivedFrom(CLASS_ParticleSystemRenderer) : nullptr;
}

void ParticleSystem::GetUVTiles(int& x, int& y) const
{
    // One tile each way stands for the whole texture when the UV module is off.
    x = y = 1;
    if (m_UVModule->GetEnabled())
        m_UVModule->GetNumTiles(x, y);
}

// ---------------------------------------------------------------------------
// Playback

void ParticleSystem::Play(bool prewarm)
{
    // A sub-emitter starts particles only from its parent's events, so playing it directly does
    // nothing.
    if (!IsActiveSystem(*this) || m_State->isSubEmitter)
        return;
    ParticleSystemState& s = *m_State;
    s.stopEmitting = false;
    s.playing = true;
    // needRestart selects a start from time zero. Without it, the clock, the loop count and the
    // emission phase go on from where they were, as after Simulate.
    if (s.needRestart)
    {
        if (!m_Settings->prewarm)
            s.delayRemaining = m_Settings->startDelay;
        else if (prewarm)
            Prewarm();
        // Prewarm runs Simulate, which leaves playing false and the clock at the end of its
        // window, so both are set again here. Simulate itself calls Play(false), which keeps the
        // two from calling each other without end.
        s.playing = true;
        s.time = 0.0f;
        s.loopCount = 0;
        s.analyticSuspended = false;
        s.accumulatedDt = 0.0f;
        s.emissionAccumulator[0] = s.emissionAccumulator[1] = 0.0f;
    }
    // A system that is out of view is not stepped. Cull notes the time instead, and BecameVisible
    // seeks to the right moment later.
    if (s.culled && CanUseAnalyticBounds())
    {
        Cull();
        return;
    }
    AddToActiveList();
}

void ParticleSystem::Prewarm()
{
    // Seeking to time 0 still runs a full window: with a longest lifetime of 5 seconds, 5 seconds
    // before zero are simulated, and the loop starts out filled.
    if (m_Settings->prewarm && m_Settings->looping)
        Simulate(0.0f, true);
}

void ParticleSystem::Clear(bool refresh)
{
    m_Particles.Clear();
    m_PendingParticles.Clear();
    // The batches must go with the particles, or the next closed-form run would bring them back.
    m_State->emissionBatches.resize_uninitialized(0);
    // Once emission has stopped and the particles are gone, nothing can follow, so playback ends.
    // Simulate sets stopEmitting before it calls Clear to get this effect.
    if (m_State->stopEmitting)
    {
        m_State->playing = false;
        RemoveFromActiveList();
    }
    if (refresh)
    {
        UpdateBounds();
        PostUpdate();
    }
}

void ParticleSystem::Simulate(float t, bool restart)
{
    ParticleSystemState& s = *m_State;
    // Without a restart, the system moves on by t from its present state and is then left halted
    // and off the list. Clearing needRestart lets a later Play continue from there.
    if (!restart)
    {
        s.playing = true;
        UpdateImmediate(t, true, false);
        s.playing = false;
        s.needRestart = false;
        RemoveFromActiveList();
        return;
    }
    m_InitialModule.ResetSeed(*m_Settings);
    m_ShapeModule.ResetSeed(*m_Settings);
    // Both flags are set ahead of Clear and Play: stopEmitting makes Clear end the old playback,
    // and needRestart makes Play reset the clock and the emission phase.
    s.needRestart = true;
    s.stopEmitting = true;
    Clear(true);
    Play(false);
    // The start delay is paid out of the time sought. With a delay of 2, t = 5 leaves 3 seconds to
    // simulate, and t = 1 leaves none and a delay of 1.
    if (s.delayRemaining > 0.0f)
    {
        const float old = s.delayRemaining;
        s.delayRemaining = std::max(0.0f, old - t);
        t = std::max(0.0f, t - old);
    }
    float window = 0.0f;
    // A false result means that all particles would be dead by t, so the system is left empty and
    // ready to restart.
    if (!ComputeSeekWindow(t, window))
    {
        s.needRestart = true;
        s.stopEmitting = true;
        Clear(true);
        RemoveFromActiveList();
        return;
    }
    UpdateImmediate(window, true, CanUseAnalyticBounds());
    s.playing = false;
    s.needRestart = false;
    RemoveFromActiveList();
}

// Walks the sub-emitters depth first and returns the longest time from a particle's birth to the
// end of its last descendant. A child can be born as its parent dies, so lifetimes add up: a
// parent of 5 and a child of 2 give 7. The path holds the systems from the root down to this one.
float ParticleSystem::MaxSubEmitterLifetimeOnPath(float parentLifetime, const ParticleSystem** path, int depth) const
{
    float best = parentLifetime;
    // The depth limit keeps the writes to path inside the 65 entries of the caller's array.
    if (!m_SubModule->GetEnabled() || depth >= 64)
        return best;
    path[depth] = this;
    for (int type = 0; type < 3; ++type)
    {
        ParticleSystem* subs[kMaxSubEmittersPerType];
        const int n = m_SubModule->GetSubEmittersOfType(type, subs);
        for (int k = 0; k < n; ++k)
        {
            // A system already on the path would recurse without end.
            if (std::find(path, path + depth + 1, subs[k]) != path + depth + 1)
                continue;
            const float own = subs[k]->m_InitialModule.startLifetime.GetRange().y + parentLifetime;
            best = std::max(best, subs[k]->MaxSubEmitterLifetimeOnPath(own, path, depth + 1));
        }
    }
    return best;
}

float ParticleSystem::MaxSubEmitterLifetime(float parentLifetime) const
{
    const ParticleSystem* path[65];
    return MaxSubEmitterLifetimeOnPath(parentLifetime, path, 0);
}

// Finds the shortest stretch before t that yields the right particles: whatever was emitted more
// than the longest lifetime S earlier is dead by then. It sets the clock to the start of that
// stretch and its length in window. For a loop of 5, S = 2 and t = 12, the clock starts near 0 and
// about 2 seconds are run.
bool ParticleSystem::ComputeSeekWindow(float t, float& window)
{
    const float L = m_InitialModule.startLifetime.GetRange().y;
    const float F = FixedDeltaTime();
    const float length = m_Settings->lengthInSec;
    if (!m_Settings->looping && t > L + length)
        return false;
    const float S = m_SubModule->GetEnabled() ? std::max(L, MaxSubEmitterLifetime(L)) : L;
    // The remainder of t by the fixed step is added so that the window's start, t - w, falls on a
    // multiple of that step.
    float w = S + std::fmod(t, F);
    float h = t - w;
    float m, sign;
    if (m_Settings->looping)
    {
        // A negative h means that the window opens before time zero. With length 5, S = 4 and t =
        // 1, h is about -3, which wraps to 2, while m keeps the distance of 3 and sign its
        // direction.
        m = std::fabs(h);
        sign = h >= 0.0f ? 1.0f : -1.0f;
        // Far back (a lifetime of years), adding the length would take too
        // long or stop moving: the same phase in one step.
        if (h < -length * float(kMaxParticleStepsPerUpdate))
            h = std::fmod(h, length);
        while (h < 0.0f)
            h += length;
    }
    else
    {
        // A system that does not loop has nothing before time zero, so the window is cut to t and
        // starts at 0 at the earliest.
        w = std::min(w, t);
        h = std::max(0.0f, h);
        m = h;
        sign = 1.0f;
    }
    m_State->time = std::fmod(h, length);
    // The emission is replayed only for its phase. The counts are thrown away, and the system's
    // own accumulator is not touched until the end.
    float scratch[2] = {0.0f, 0.0f};
    bool stepped = false;
    if (F > 0.0f)
    {
        const float end = h + m;
        // As many steps as one update runs: beyond them the emission's phase
        // is what it was, and a start too large to move by F still ends.
        int steps = 0;
        for (float start = h; start + 0.0001f < end && steps < kMaxParticleStepsPerUpdate; start += F, ++steps)
        {
            int count, spread;
            m_EmissionModule.ComputeEmission(scratch, Vector3f(0, 0, 0), std::fmod(start, length),
                                             std::fmod(start + F, length), F, length, count, spread);
            stepped = true;
        }
    }
    float a = stepped ? scratch[1] : 0.0f;
    // For a start before zero, the replay ran forward over the same distance, so the phase is
    // mirrored: 0.3 after the distance means 0.7 before it.
    if (sign < 0.0f)
        a = 1.0f - a;
    m_State->emissionAccumulator[1] = a + 0.0001f;
    window = w;
    return true;
}

void ParticleSystem::UpdateImmediate(float dt, bool fixedStep, bool analytic)
{
    // With frameUpdate off, sub-emitter events start their particles at once instead of being
    // queued for PostUpdate, and the budget passed below allows no rays.
    m_State->frameUpdate = false;
    PreUpdate(dt, fixedStep);
    UpdateSystem(dt, fixedStep, analytic, 0);
    PostUpdate();
}

// ---------------------------------------------------------------------------
// Culling

bool ParticleSystem::CanUseAnalyticBounds() const
{
    // In render mode 1 the bounds depend on each particle's velocity, as UpdateBounds shows, so
    // the closed-form box does not cover what is drawn.
    Component* renderer = FindRenderer();
    if (renderer != nullptr && s_RendererHooks.renderMode != nullptr && s_RendererHooks.renderMode(*renderer) == 1)
        return false;
    return m_State->analyticAllowed && !m_State->analyticSuspended;
}

void ParticleSystem::Cull()
{
    if (!IsGameRunning())
        return;
    m_State->culled = true;
    // Only particles and batches are dropped. The clock and the loop count stay, since
    // BecameVisible adds the time out of view to them.
    Clear(false);
    m_State->cullTime = CurrentTime();
    RemoveFromActiveList();
}

void ParticleSystem::BecameInvisible()
{
    if (!m_State->culled && CanUseAnalyticBounds())
        Cull();
}

void ParticleSystem::BecameVisible()
{
    ParticleSystemState& s = *m_State;
    if (!s.culled)
        return;
    // Cleared before Simulate and Play, because Play would cull the system again while it is set.
    s.culled = false;
    if (!s.stopEmitting && s.playing && IsGameRunning() && CanUseAnalyticBounds())
    {
        // Total play time at this moment. With a length of 5, a clock of 2, 3 finished loops and
        // 10 seconds out of view, it is 2 + 15 + 10 = 27.
        const float t = s.time + float(s.loopCount) * m_Settings->lengthInSec + float(CurrentTime() - s.cullTime);
        Simulate(t, true);
        // Simulate halts the system but clears needRestart, so Play resumes from the time just
        // sought.
        Play(true);
    }
}

// ---------------------------------------------------------------------------
// The frame update

void ParticleSystem::StartFrameUpdate()
{
    // CompleteUpdateJobs applies the same limit to the same frame time, so a skipped frame gets
    // neither a pre-update nor a post-update.
    const float dt = FrameDeltaTime();
    if (dt < 0.0001f)
        return;
    dynamic_array<ParticleSystem*>& list = ActiveSystems();
    for (size_t i = 0; i < list.size();)
    {
        ParticleSystem& system = *list[i];
        if (!IsActiveSystem(system))
        {
            system.RemoveFromActiveList(); // the last entry moved here is visited next
            continue;
        }
        system.m_State->frameUpdate = true;
        system.PreUpdate(dt, false);
        ++i;
    }
    s_JobsStarted = true;
    // Must come before the systems are grouped, since castsRays reads the budget dealt out here.
    DistributeRaycastBudget();

    // Systems that can cast rays from their job finish before the physics moves bodies.
    auto castsRays = [](const ParticleSystem& s) {
        const CollisionModule& c = *s.m_CollisionModule;
        // The second test takes in systems of quality 0 that held no particles when the budget was
        // dealt out, and so have a budget of 0, but may start some during the job.
        return s.m_RaycastBudget > 0 || (c.GetEnabled() && c.type != 0 && c.quality == 0);
    };
    int groupA = 0;
    for (ParticleSystem* s : list)
        groupA += castsRays(*s) ? 1 : 0;
    JobScheduler* scheduler = s_Scheduler != nullptr ? s_Scheduler : GetJobSchedulerInstance();
    const int groupB = int(list.size()) - groupA;
    if (scheduler != nullptr)
    {
        // The groups are opened for the numbers counted above, so the loop below must sort the
        // systems by the very same test.
        s_GroupA = scheduler->OpenJobGroup(groupA);
        s_GroupB = scheduler->OpenJobGroup(groupB);
    }
    for (ParticleSystem* s : list)
    {
        s->m_JobDeltaTime = dt;
        const int group = castsRays(*s) ? s_GroupA : s_GroupB;
        // A system that cannot be queued is updated here at once, so that each listed system gets
        // its steps before PostUpdate.
        if (scheduler == nullptr || group < 0 || !scheduler->AddJob(group, &UpdateJob, s, nullptr))
            UpdateJob(s);
    }
    // Only the ray casters are waited for. The other group may run on until CompleteUpdateJobs is
    // called.
    if (scheduler != nullptr && s_GroupA >= 0)
        scheduler->CompleteJobGroup(s_GroupA);
    s_GroupA = -1;
}

// Works on the one system passed in. The pointer is held by the job, so that system must not be
// destroyed or reshaped before CompleteUpdateJobs returns.
int ParticleSystem::UpdateJob(void* data)
{
    ParticleSystem& s = *static_cast<ParticleSystem*>(data);
    s.UpdateSystem(s.m_JobDeltaTime, false, false, s.m_RaycastBudget);
    return 0;
}

// Call this before changing anything the jobs may read. It returns at once when no update is under
// way, so extra calls cost little.
void ParticleSystem::CompleteUpdateJobs()
{
    if (!s_JobsStarted)
        return;
    JobScheduler* scheduler = s_Scheduler != nullptr ? s_Scheduler : GetJobSchedulerInstance();
    if (scheduler != nullptr && s_GroupB >= 0)
        scheduler->CompleteJobGroup(s_GroupB);
    s_GroupB = -1;
    s_JobsStarted = false;
    if (FrameDeltaTime() < 0.0001f)
        return;
    dynamic_array<ParticleSystem*>& list = ActiveSystems();
    // Runs only after the last job, because PostUpdate starts particles in other systems. That may
    // also add systems to the list, so the loop goes by index and reads the size each time; the
    // entries added get their PostUpdate too.
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->PostUpdate();
    s_EmissionFrames.CloseFrame();
}

int ParticleSystem::GetFramesWithEmission()
{
    return s_EmissionFrames.Frames();
}

// Deals out the frame's ray casts. Quality 0 gets one ray per particle outside the budget, and the
// other qualities share the budget in two passes. With a budget of 100 and systems of 10, 80 and
// 40 particles, the share is 33: the first pass gives 10, 33 and 33, and the second hands the
// remaining 24 to the middle system, which ends with 57.
void ParticleSystem::DistributeRaycastBudget()
{
    dynamic_array<ParticleSystem*>& list = ActiveSystems();
    int sharers = 0;
    for (ParticleSystem* s : list)
    {
        const CollisionModule& c = *s->m_CollisionModule;
        // A change of quality restarts the skipping. Quality 2 starts at 4 and counts down once
        // per frame, so it casts in the fifth frame and in each fifth one after that.
        if (c.quality != s->m_CollisionQuality)
        {
            s->m_CollisionSkipInterval = s->m_CollisionSkipCountdown = c.quality == 2 ? 4 : 0;
            s->m_CollisionQuality = c.quality;
        }
        s->m_RaycastBudget = 0;
        const bool rays = IsActiveSystem(*s) && c.GetEnabled() && c.type == 1 && s->m_CollisionSkipCountdown == 0;
        if (!rays)
            continue;
        if (c.quality == 0)
            s->m_RaycastBudget = int(std::min<size_t>(s->m_Particles.Count(), INT32_MAX));
        else
            ++sharers;
    }
    // Must match the conditions under which sharers was counted, since the share was worked out
    // for that number of systems.
    auto isSharer = [](const ParticleSystem& s) {
        const CollisionModule& c = *s.m_CollisionModule;
        return IsActiveSystem(s) && c.GetEnabled() && c.type == 1 && s.m_CollisionSkipCountdown == 0 && c.quality >= 1;
    };
    if (sharers > 0)
    {
        int B = CurrentRaycastBudget();
        // Cannot divide by zero, as the branch is entered only with at least one sharer. A
        // negative budget gives a share of 0.
        const int share = std::max(0, B / sharers);
        for (ParticleSystem* s : list)
            if (isSharer(*s))
            {
                const int count = int(std::min<size_t>(s->m_Particles.Count(), INT32_MAX));
                s->m_RaycastBudget = std::min(share, count);
                B = std::max(0, B - s->m_RaycastBudget);
            }
        for (ParticleSystem* s : list)
            if (isSharer(*s))
            {
                const int count = int(std::min<size_t>(s->m_Particles.Count(), INT32_MAX));
                const int more = std::min(count - s->m_RaycastBudget, B);
                s->m_RaycastBudget += more;
                B -= more;
            }
    }
    // The countdown moves only after the passes above, which all read it to find the systems whose
    // turn it is.
    for (ParticleSystem* s : list)
    {
        if (s->m_CollisionSkipCountdown == 0)
            s->m_CollisionSkipCountdown = s->m_CollisionSkipInterval;
        else
            --s->m_CollisionSkipCountdown;
    }
}

void ParticleSystem::FinishFrameUpdate()
{
    CompleteUpdateJobs();
    // Events are taken out before delivery: a receiver may destroy or stop any system.
    struct Delivery
    {
        // Instance IDs are kept instead of pointers, because an earlier message may destroy an
        // object that a later delivery names.
        int systemID;
        int colliderID;
    };
    dynamic_array<Delivery> deliveries(kMemParticlesTemp);
    dynamic_array<ParticleSystem*>& list = ActiveSystems();
    for (ParticleSystem* s : list)
    {
        if (!IsActiveSystem(*s) || !s->m_CollisionModule->collisionMessages)
            continue;
        ParticleArrays& p = s->m_Particles;
        // The events gathered by the steps move to the delivered list, which is read here and then
        // emptied, so an event is reported once.
        p.SwapCollisionEventLists();
        dynamic_array<ParticleCollisionEvent>& events = p.DeliveredEvents();
        // Grouped by the body hit (the rigid body, or the collider without one).
        std::stable_sort(events.begin(), events.end(), [](const ParticleCollisionEvent& a, const ParticleCollisionEvent& b) {
            return a.bodyInstanceID < b.bodyInstanceID;
        });
        int previous = 0;
        for (size_t e = 0; e < events.size(); ++e)
        {
            // The sorting puts equal bodies side by side, so a body hit by 50 particles of one
            // system gets one message. The test for e > 0 keeps the initial value of previous from
            // hiding a first body whose ID is 0.
            if (e > 0 && events[e].bodyInstanceID == previous)
                continue;
            previous = events[e].bodyInstanceID;
            deliveries.push_back(Delivery{s->GetInstanceID(), previous});
        }
        events.resize_uninitialized(0);
    }
    for (const Delivery& d : deliveries)
    {
        Object* system = FindObjectByInstanceID(d.systemID);
        Object* collider = FindObjectByInstanceID(d.colliderID);
        Component* hit = dynamic_cast<Component*>(collider);
        // Either side may be gone by now, or the ID may belong to something that is not a
        // component. Such a delivery is dropped.
        if (system == nullptr || hit == nullptr || hit->GetGameObjectPtr() == nullptr)
            continue;
        GameObject* own = static_cast<ParticleSystem*>(system)->GetGameObjectPtr();
        if (own == nullptr)
            continue;
        // Read before the message is sent, since own must not be used afterwards until it has been
        // looked up again.
        const int ownID = own->GetInstanceID();
        MessageData toCollider(CLASS_GameObject, intptr_t(own));
        hit->GetGameObjectPtr()->SendMessage(kParticleCollision, toCollider);
        // The receiver may have destroyed either side.
        own = dynamic_cast<GameObject*>(FindObjectByInstanceID(ownID));
        hit = dynamic_cast<Component*>(FindObjectByInstanceID(d.colliderID));
        if (own == nullptr || hit == nullptr || hit->GetGameObjectPtr() == nullptr)
            continue;
        MessageData toSystem(CLASS_GameObject, intptr_t(hit->GetGameObjectPtr()));
        own->SendMessage(kParticleCollision, toSystem);
    }
    for (size_t i = 0; i < list.size();)
    {
        ParticleSystem& s = *list[i];
        // Retires systems that stopped emitting and whose last particle has died. This is also how
        // sub-emitters started by an event leave the list. Removal puts another system into slot
        // i, so i stays as it is.
        if (s.m_Particles.Count() == 0 && s.m_State->playing && s.m_State->stopEmitting)
        {
            s.m_State->playing = false;
            s.RemoveFromActiveList();
            continue;
        }
        ++i;
    }
}

// ---------------------------------------------------------------------------
// Pre-update, system update, post-update

void ParticleSystem::SetPlaybackSpeed(float value)
{
    // Negative speeds lie inside the range given here. UpdateSystem raises them to zero, so such a
    // system advances no time.
    m_Settings->speed = CheckNumber(value, "ParticleSystem.playbackSpeed", "speed", m_Settings->speed,
                                    -std::numeric_limits<float>::max(), kMaxParticlePlaybackSpeed);
}

// Splits a long update into equal steps of at most 0.03. For d = 0.1, the division gives 3.33,
// rounded up to 4 steps of 0.025; a d of 0.02 is one step.
float ParticleSystem::StepSize(bool fixedStep, float d)
{
    if (fixedStep)
        return FixedDeltaTime();
    if (d <= 0.03f)
        return d;
    return d / std::ceil(d / 0.03f);
}

// Does the work that reads other objects or allocates shared buffers, before the system's steps
// run, possibly in a job. PostUpdate releases what is set up here.
void ParticleSystem::PreUpdate(float dt, bool fixedStep)
{
    ParticleSystemState& s = *m_State;
    // Taken before the matrix is refreshed, since the emitter's velocity comes from the difference
    // of the two positions.
    const Vector3f previous = s.localToWorld.GetPosition();
    if (Transform* t = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr)
    {
        t->GetLocalToWorldMatrixNoScale(s.localToWorld);
        InvertAffineMatrix(s.localToWorld, s.worldToLocal);
        s.emitterScale = t->GetLossyScale();
    }
    // A move of 1 unit in 0.02 seconds gives a velocity of 50. In local space the particles travel
    // with the transform, so the emitter counts as standing still.
    if (s.playing && dt > 0.0001f)
        s.emitterVelocity =
            m_Settings->moveWithTransform ? Vector3f(0, 0, 0) : (s.localToWorld.GetPosition() - previous) / dt;
    MergePendingParticles();
    Component* renderer = FindRenderer();
    // Mesh particles need their axes, and so do the children drawn with them.
    if (renderer != nullptr && s_RendererHooks.renderMode != nullptr && s_RendererHooks.renderMode(*renderer) == 4)
        EnableRotationAxisWithChildren(*this);
    if (m_RotationModule->GetEnabled() || m_RotationBySpeedModule->GetEnabled())
    {
        // Both sets get the column, because particles started in the pending set are later
        // appended to the main one.
        m_Particles.EnableRotationSpeed();
        m_PendingParticles.EnableRotationSpeed();
    }
    int n = 0;
    if (m_SubModule->GetEnabled())
    {
        ParticleSystem* births[kMaxSubEmittersPerType];
        const int columns = m_SubModule->GetBirthSubEmitters(births);
        m_Particles.SetSubEmitterColumnCount(columns);
        m_PendingParticles.SetSubEmitterColumnCount(columns);
        n = PrepareSubEmitters();
    }
    // Events are queued only in a frame update, where the job must not write into other systems.
    // The buffer holds one estimate per sub-emitter up to 1024 in total: 2 sub-emitters at 300
    // need 600 entries, while 4 would be cut from 1200 to 1024.
    if (s.frameUpdate && n > 0)
    {
        const int m = EstimateSubEmissionCapacity(dt, fixedStep);
        const int capacity = int(std::min<int64_t>(int64_t(n) * m, 1024));
        s.subEmissionEvents = static_cast<SubEmissionEvent*>(LabelledAllocateAligned(
            sizeof(SubEmissionEvent) * size_t(capacity), 16, kMemParticlesTemp, 0, __FILE__, __LINE__));
        // If the allocation fails, the capacity is 0, and EmitSubEmitterEvent then drops the
        // events instead of writing them.
        s.subEmissionEventCapacity = s.subEmissionEvents != nullptr ? capacity : 0;
        s.subEmissionEventCount = 0;
    }
    if (m_CollisionModule->GetEnabled())
        m_CollisionModule->PreparePlanes(*m_Settings, s);
    if (m_ExternalForcesModule->GetEnabled())
        m_ExternalForcesModule->PrepareWindZones(*m_Settings, s);
}

// Advances the system by dt scaled with the playback speed. In the frame update it runs inside a
// job, so it writes only this system's data and queues what is meant for sub-emitters.
void ParticleSystem::UpdateSystem(float dt, bool fixedStep, bool analytic, int budget)
{
    ParticleSystemState& s = *m_State;
    s.raycastBudget = budget;
    m_UpdateWork = 0;
    const float d = std::max(0.0f, m_Settings->speed) * dt;
    const float step = StepSize(fixedStep, d);
    // Written as a negated comparison so that a step that is not a number ends the update as well.
    if (!(step >= 0.00001f))
        return;
    if (s.playing)
    {
        s.accumulatedDt += d;
        // Emission of type 1 is worked out once for the whole update, not step by step, and is
        // handed the emitter velocity that PreUpdate measured over that same frame.
        if (m_EmissionModule.m_Type == 1 && m_EmissionModule.GetEnabled() && !s.stopEmitting)
        {
            float t = s.time + s.accumulatedDt;
            t = m_Settings->looping ? std::fmod(t, m_Settings->lengthInSec) : std::min(t, m_Settings->lengthInSec);
            int count = 0, spread = 0;
            m_EmissionModule.ComputeEmission(s.emissionAccumulator, s.emitterVelocity, s.time, t, d,
                                             m_Settings->lengthInSec, count, spread);
            count = StartsWithinWork(count);
            Emit(t, d, spread, count, 0);
        }
        UpdateSteps(step, analytic);
        // With the closed form, the steps only move the clock and age the batches; the particles
        // themselves are made here, once.
        if (analytic)
            SimulateAnalytically();
    }
    UpdateBounds();
}

// The order matters: events are dispatched while the records and the buffer still exist, then both
// are released, and the pending particles are merged before the bounds go to the renderer.
void ParticleSystem::PostUpdate()
{
    if (m_State->subEmissionEventCount > 0)
        DispatchSubEmissions();
    ReleaseSubEmitterData();
    CollisionModule::ReleasePlanes(*m_State);
    ExternalForcesModule::ReleaseWindZones(*m_State);
    MergePendingParticles();
    if (Component* renderer = FindRenderer())
        if (s_RendererHooks.setBounds != nullptr)
            s_RendererHooks.setBounds(*renderer, *m_State, m_Settings->moveWithTransform);
}

// ---------------------------------------------------------------------------
// Steps

void ParticleSystem::UpdateSteps(float step, bool analytic)
{
    ParticleSystemState& s = *m_State;
    // The delay uses up time before any step runs. With a delay of 0.05 and 0.08 accumulated, 0.03
    // is left to step; with only 0.02 accumulated, the delay shrinks to 0.03 and nothing runs.
    if (s.delayRemaining > 0.0f)
    {
        const float oldDelay = s.delayRemaining, oldDt = s.accumulatedDt;
        s.accumulatedDt = std::max(0.0f, oldDt - oldDelay);
        s.delayRemaining = std::max(0.0f, oldDelay - oldDt);
    }
    if (!(s.accumulatedDt >= step))
        return;
    // However long the window (a long simulate, a huge lifetime in a file), one
    // update runs a bounded number of steps and particle-steps; what is left
    // beyond them is dropped.
    const int n = int(std::min(s.accumulatedDt / step, float(kMaxParticleStepsPerUpdate)));
    size_t held = 0; // the closed form's particles, which its steps age as batches
    if (analytic)
        for (const EmissionBatch& b : s.emissionBatches)
            held += size_t(std::max(0, b.count));
    for (int i = 0; i < n && s.accumulatedDt >= step; ++i)
    {
        // The first step always runs, so that the system's time moves.
        const size_t cost = analytic ? held : m_Particles.Count();
        if (i > 0 && m_UpdateWork + cost > kMaxParticleWorkPerUpdate)
            break;
        m_UpdateWork += cost;
        // Number of steps still to come after this one: 2 for the second of 4. StartParticles uses
        // it to place particles where the emitter was at that step.
        const int remaining = std::max(0, n - 1 - i);
        const float t0 = s.time;
        AdvanceTime(step);
        const float t1 = s.time;
        // The flag is set before the emission test below, so the step that reaches the end starts
        // no more particles. Those alive go on to the end of their lives.
        if (!m_Settings->looping && s.time >= m_Settings->lengthInSec)
        {
            s.needRestart = true;
            s.stopEmitting = true;
        }
        // Existing particles are stepped before new ones are started. StartParticles gives the new
        // ones their own part of the step, so none is aged twice.
        if (analytic)
            for (EmissionBatch& b : s.emissionBatches)
                b.age += step;
        else
            UpdateStep(m_Particles, 0, step);
        if (m_EmissionModule.m_Type == 0 && m_EmissionModule.GetEnabled() && !s.stopEmitting)
        {
            int count = 0, spread = 0;
            m_EmissionModule.ComputeEmission(s.emissionAccumulator, s.emitterVelocity, t0, t1, step,
                                             m_Settings->lengthInSec, count, spread);
            count = StartsWithinWork(count);
            if (analytic)
            {
                const size_t batches = s.emissionBatches.size();
                QueueEmissionBatch(t1, step, spread, count);
                if (s.emissionBatches.size() > batches)
                    held += size_t(s.emissionBatches.back().count);
            }
            else
                Emit(t1, step, spread, count, remaining);
        }
        s.accumulatedDt -= step;
        MergePendingParticles();
        if (!analytic && s.accumulatedDt >= step && m_ExternalForcesModule->GetEnabled())
            UpdateBounds();
    }
    // Happens when the step or work limit cut the loop short. Whole steps are dropped and the
    // fraction is kept: 0.05 left at a step of 0.02 becomes 0.01.
    if (s.accumulatedDt >= step)
        s.accumulatedDt = std::fmod(s.accumulatedDt, step);
}

int ParticleSystem::StartsWithinWork(int count)
{
    // Starting a particle runs its first part-step: a step starts no more than
    // the update's work leaves room for, as the cap drops what it cannot hold.
    const size_t room = kMaxParticleWorkPerUpdate - std::min(m_UpdateWork, kMaxParticleWorkPerUpdate);
    const int n = int(std::min<size_t>(size_t(std::max(0, count)), room));
    m_UpdateWork += size_t(n);
    return n;
}

void ParticleSystem::AdvanceTime(float step)
{
    ParticleSystemState& s = *m_State;
    s.time += step;
    // Queued events are dispatched only after all the steps. Their age records how far the
    // particles they start have to catch up.
    for (int i = 0; i < s.subEmissionEventCount; ++i)
        s.subEmissionEvents[i].age += step;
    if (m_Settings->looping)
    {
        // Wraps only when the clock has passed the length, so a clock exactly at the length stays
        // there until the next step.
        if (m_Settings->lengthInSec < s.time)
        {
            s.time -= m_Settings->lengthInSec;
            s.loopCount += 1;
        }
    }
    else
        s.time = std::min(s.time, m_Settings->lengthInSec);
}

// Works on the half-open range [from, end), which lets StartParticles run it for a single
// particle. The velocity limit follows the velocity and force modules so that it acts on their
// result, and the rotation by speed follows the limit so that it reads the limited speed.
void ParticleSystem::PreStepModules(ParticleArrays& p, size_t from, size_t end, float dt)
{
    m_InitialModule.Update(*m_Settings, *m_State, p, from, end, dt);
    if (m_RotationModule->GetEnabled())
        m_RotationModule->Update(*m_Settings, *m_State, p, from, end);
    if (m_VelocityModule->GetEnabled())
        m_VelocityModule->Update(*m_Settings, *m_State, p, from, end);
    if (m_ForceModule->GetEnabled())
        m_ForceModule->Update(*m_Settings, *m_State, p, from, end, dt);
    if (m_ExternalForcesModule->GetEnabled())
        m_ExternalForcesModule->Update(*m_Settings, *m_State, p, from, end, dt);
    if (m_ClampVelocityModule->GetEnabled())
        m_ClampVelocityModule->Update(*m_Settings, *m_State, p, from, end);
    if (m_RotationBySpeedModule->GetEnabled())
        m_RotationBySpeedModule->Update(*m_Settings, *m_State, p, from, end);
}

// Takes the arrays as a parameter because EmitFromEvent also steps particles that are still in a
// pending set, and from to leave older particles alone.
void ParticleSystem::UpdateStep(ParticleArrays& p, size_t from, float dt)
{
    PreStepModules(p, from, p.Count(), dt);
    AgeAndMove(p, from, dt);
    // The count is read again, since AgeAndMove may have removed particles.
    if (m_SubModule->GetEnabled())
        m_SubModule->Update(*this, *m_Settings, *m_State, p, from, p.Count(), dt);
    if (m_CollisionModule->GetEnabled())
        m_CollisionModule->Update(*this, *m_Settings, *m_State, p, from, dt);
}

void ParticleSystem::AgeAndMove(ParticleArrays& p, size_t from, float dt)
{
    for (size_t i = from; i < p.Count();)
    {
        p.lifetime[i] -= dt;
        // The negated test also removes a particle whose lifetime is not a number. A lifetime of
        // exactly 0 survives this step and dies in the next.
        if (!(p.lifetime[i] >= 0.0f))
            KillParticle(p, i); // the last particle now in slot i is aged in turn
        else
            ++i;
    }
    // Read after the removals, so that the loops below cover only the particles still alive.
    const size_t n = p.Count();
    for (size_t i = from; i < n; ++i)
        p.position[i] += (p.velocity[i] + p.moduleVelocity[i]) * dt;
    if (p.HasRotationSpeed())
        for (size_t i = from; i < n; ++i)
            p.rotation[i] += p.rotationSpeed[i] * dt;
}

// Sends the death events while the particle's position and velocity are still in slot i, then
// fills the slot with the last particle. Callers must visit slot i again.
void ParticleSystem::KillParticle(ParticleArrays& p, size_t i)
{
    ParticleSystemState& s = *m_State;
    for (int d = 0; d < s.deathSubEmitterCount; ++d)
    {
        // A fresh accumulator for each sub-emitter, so that one death does not carry a fraction
        // over into the next.
        float accumulator[2] = {0.0f, 0.0f};
        EmitSubEmitterEvent(accumulator, s.deathSubEmitters[d], 2, d, p, i, 0.0f, 0.0001f, 1.0f);
    }
    const size_t last = p.Count() - 1;
    if (i != last)
        p.MoveParticle(last, i);
    p.Resize(last);
}

void ParticleSystem::Emit(float t, float dt, int spreadCount, int count, int remaining)
{
    if (count <= 0)
        return;
    const size_t current = m_Particles.Count();
    const size_t cap = size_t(std::max(0, m_InitialModule.maxNumParticles));
    // Cuts the count to the cap: with 990 of 1000 in use, 20 asked for become 10. If the cap was
    // lowered below the current count, the test that follows starts nothing.
    const size_t newCount = std::min<size_t>(cap, current + size_t(count));
    if (newCount <= current)
        return;
    if (!m_Particles.Resize(newCount))
    {
        // Reported once per system; otherwise the error would come back with each step that tries
        // to emit.
        if (!m_ReportedCapacity)
        {
            m_ReportedCapacity = true;
            ErrorStringObject(FormatToString("Particle system cannot hold %u particles; nothing is emitted",
                                             unsigned(newCount)).c_str(), this);
        }
        return;
    }
    // Local-space particles are stored relative to the emitter, so they start from the identity.
    // World-space ones take the emitter's matrix.
    const Matrix4x4f matrix = m_Settings->moveWithTransform ? Matrix4x4f::Identity() : m_State->localToWorld;
    StartParticles(m_Particles, current, t, dt, spreadCount, remaining, matrix, m_State->emitterVelocity,
                   m_State->emissionAccumulator);
}

// Starts the particles from index from onward, which the caller has already made room for by
// resizing. It sets their initial values and then runs each through its own part of the step, so
// that one step's particles are spread out instead of appearing in one spot.
void ParticleSystem::StartParticles(ParticleArrays& p, size_t from, float t, float dt, int spreadCount, int remaining,
                                    const Matrix4x4f& matrix, const Vector3f& emitterVelocity,
                                    const float accumulator[2])
{
    s_EmissionFrames.Mark();
    m_InitialModule.Start(*m_Settings, *m_State, p, matrix, from, t);
    if (m_ShapeModule.GetEnabled())
        m_ShapeModule.Start(*m_State, p, matrix, from);
    const float tn = t / m_Settings->lengthInSec;
    for (size_t i = from; i < p.Count(); ++i)
    {
        // Drawn from the particle's own seed with the same offset as in SimulateAnalytically, so
        // both ways of simulating give it the same start speed.
        const float r = ParticleFirstFloat(p.randomSeed[i], kParticleSeedStartSpeed);
        const float speed = m_InitialModule.startSpeed.Evaluate(tn, r);
        // Up to here the velocity column holds a direction from the start and shape modules; the
        // speed scales it, and a share of the emitter's motion is added.
        p.velocity[i] = p.velocity[i] * speed + emitterVelocity * m_InitialModule.inheritVelocity;
    }
    for (size_t i = from; i < p.Count();)
    {
        const size_t k = i - from;
        float f = 0.0f;
        // The first spreadCount particles are spaced over the step. With an accumulator of {0.25,
        // 0.5} and 4 particles, f is 0.125, 0.375, 0.625 and 0.875. Particles beyond spreadCount
        // start together with f = 0.
        if (k < size_t(std::max(0, spreadCount)))
        {
            f = std::min(1.0f, (float(k) + accumulator[1]) * accumulator[0]);
            if (f < 0.0f)
                f = 0.0f;
        }
        const float a = f * dt;
        PreStepModules(p, i, i + 1, a);
        // The matrix holds the emitter's position at the end of the update. Moving back by f of
        // this step plus the steps still to come puts the particle where the emitter was at its
        // birth.
        p.position[i] -= emitterVelocity * ((f + float(remaining)) * dt);
        p.lifetime[i] -= a;
        if (p.lifetime[i] < 0.0f)
        {
            KillParticle(p, i); // the same k again for the particle moved here
            continue;
        }
        p.position[i] += (p.velocity[i] + p.moduleVelocity[i]) * a;
        if (p.HasRotationSpeed())
            p.rotation[i] += p.rotationSpeed[i] * a;
        if (m_SubModule->GetEnabled())
            m_SubModule->Update(*this, *m_Settings, *m_State, p, i, i + 1, a);
        ++i;
    }
}

void ParticleSystem::MergePendingParticles()
{
    const size_t pending = m_PendingParticles.Count();
    if (pending == 0)
        return;
    const size_t old = m_Particles.Count();
    // If the arrays cannot grow, the pending particles are dropped, since the pending set is
    // cleared either way.
    if (m_Particles.Resize(old + pending))
        m_Particles.Append(m_PendingParticles, old, m_Particles.HasRotationAxis(),
                           m_Particles.GetSubEmitterColumnCount() > 0);
    m_PendingParticles.Clear();
}

// ---------------------------------------------------------------------------
// Analytic simulation

void ParticleSystem::QueueEmissionBatch(float t, float step, int spreadCount, int count)
{
    // A batch counts in full until SimulateAnalytically removes it, even when some of its
    // particles have already died.
    int64_t held = 0;
    for (const EmissionBatch& b : m_State->emissionBatches)
        held += b.count;
    const int64_t room = std::max<int64_t>(0, int64_t(m_InitialModule.maxNumParticles) - held);
    const int n = int(std::min<int64_t>(count, room));
    if (n <= 0)
        return;
    EmissionBatch b;
    b.time = t;
    b.age = 0.0f;
    b.accumulator = m_State->emissionAccumulator[1];
    // The spacing of the particles in seconds: 0.25 of a step of 0.02 puts them 0.005 apart in
    // age.
    b.stepFraction = m_State->emissionAccumulator[0] * step;
    b.count = n;
    b.spreadCount = spreadCount;
    b.reserved = 0;
    m_State->emissionBatches.push_back(b);
    s_EmissionFrames.Mark();
}

// Rebuilds all particles from the queued batches and their ages. Nothing is carried over from the
// former particles, so the result depends only on the batches and the settings.
void ParticleSystem::SimulateAnalytically()
{
    ParticleSystemState& s = *m_State;
    m_Particles.Clear();
    const Vector3f g = m_InitialModule.GetGravity(*m_Settings, s);
    const Matrix4x4f matrix = m_Settings->moveWithTransform ? Matrix4x4f::Identity() : s.localToWorld;
    for (size_t b = 0; b < s.emissionBatches.size();)
    {
        const EmissionBatch batch = s.emissionBatches[b];
        const size_t from = m_Particles.Count();
        m_InitialModule.StartEmissionBatch(*m_Settings, s, m_Particles, batch);
        // A batch that yields no particle is spent. The last batch takes its slot, and b is not
        // advanced, so that the moved one is handled too.
        if (m_Particles.Count() == from)
        {
            s.emissionBatches[b] = s.emissionBatches.back();
            s.emissionBatches.resize_uninitialized(s.emissionBatches.size() - 1);
            continue;
        }
        if (m_ShapeModule.GetEnabled())
            m_ShapeModule.Start(s, m_Particles, matrix, from);
        const float tn = batch.time / m_Settings->lengthInSec;
        for (size_t i = from; i < m_Particles.Count(); ++i)
        {
            const size_t k = i - from;
            const float r = ParticleFirstFloat(m_Particles.randomSeed[i], kParticleSeedStartSpeed);
            m_Particles.velocity[i] *= m_InitialModule.startSpeed.Evaluate(tn, r);
            // The same spacing as in StartParticles, added to the age of the batch. Particles
            // beyond spreadCount have the age of the batch itself.
            const float age = batch.age + (int(k) < batch.spreadCount ? (float(k) + batch.accumulator) * batch.stepFraction : 0.0f);
            // The position must be computed before gravity is added to the velocity. For an age of
            // 2, a start speed of 5 upward and gravity of -10, the height changes by 10 - 20 =
            // -10, and the speed becomes -15.
            m_Particles.position[i] += m_Particles.velocity[i] * age + g * (0.5f * age * age);
            m_Particles.velocity[i] += g * age;
        }
        ++b;
    }
    if (m_RotationModule->GetEnabled())
        m_RotationModule->UpdateProcedural(s, m_Particles);
    if (m_VelocityModule->GetEnabled())
        m_VelocityModule->UpdateProcedural(*m_Settings, s, m_Particles);
    if (m_ForceModule->GetEnabled())
        m_ForceModule->UpdateProcedural(*m_Settings, s, m_Particles);
}

// ---------------------------------------------------------------------------
// Bounds and render-time modules

void ParticleSystem::UpdateBounds()
{
    ParticleSystemState& s = *m_State;
    const ParticleArrays& p = m_Particles;
    if (p.Count() == 0)
    {
        // An empty system gets a box of no size at the origin.
        s.boundsMin = s.boundsMax = Vector3f(0, 0, 0);
        return;
    }
    Vector3f lo, hi;
    if (CanUseAnalyticBounds())
    {
        // This box covers where particles can get to in the longest lifetime, not where they are
        // now, so it can be had without going through them.
        const float L = m_InitialModule.startLifetime.GetRange().y;
        const Vector2f speeds = m_InitialModule.startSpeed.GetRange();
        const float dMin = L * speeds.x, dMax = L * speeds.y;
        // Without a shape, particles fly along z. Zero is included because they start there, and
        // both distances are compared because a start speed can be negative.
        lo = Vector3f(0, 0, std::min({0.0f, dMin, dMax}));
        hi = Vector3f(0, 0, std::max({0.0f, dMin, dMax}));
        if (m_ShapeModule.GetEnabled())
            m_ShapeModule.CalculateProceduralBounds(lo, hi, s.emitterScale, dMin, dMax);
        const Vector3f g = m_InitialModule.GetGravity(*m_Settings, s) * (0.5f * L * L);
        // Gravity widens the box only on the side it pulls to. With L = 2 and -10 along y, the
        // lower y moves down by 20 and the upper one stays.
        for (int k = 0; k < 3; ++k)
            (g[k] > 0.0f ? hi[k] : lo[k]) += g[k];
        if (m_VelocityModule->GetEnabled())
        {
            Vector3f vMin, vMax;
            m_VelocityModule->CalculateProceduralBounds(vMin, vMax, s.localToWorld, L);
            lo += vMin;
            hi += vMax;
        }
        if (m_ForceModule->GetEnabled())
        {
            Vector3f fMin, fMax;
            m_ForceModule->CalculateProceduralBounds(fMin, fMax, s.localToWorld, L);
            lo += fMin;
            hi += fMax;
        }
    }
    else
    {
        lo = hi = p.position[0];
        Component* renderer = FindRenderer();
        const bool stretched = renderer != nullptr && s_RendererHooks.renderMode != nullptr &&
                               s_RendererHooks.renderMode(*renderer) == 1;
        float velocityScale = 0.0f, lengthScale = 0.0f;
        if (stretched && s_RendererHooks.stretchScales != nullptr)
            s_RendererHooks.stretchScales(*renderer, velocityScale, lengthScale);
        for (size_t i = 0; i < p.Count(); ++i)
        {
            const Vector3f& q = p.position[i];
            for (int k = 0; k < 3; ++k)
            {
                lo[k] = std::min(lo[k], q[k]);
                hi[k] = std::max(hi[k], q[k]);
            }
            if (!stretched)
                continue;
            const Vector3f v = p.velocity[i] + p.moduleVelocity[i];
            const float v2 = SqrMagnitude(v);
            // Skips particles that barely move, which have no visible direction and would make the
            // division below blow up.
            if (v2 > 0.00001f)
            {
                // The tail lies velocityScale times the speed plus lengthScale times the size
                // behind the particle. At speed 4, with scales 0.5 and 2 and size 1, that is 2 + 2
                // = 4 units.
                const Vector3f tail = q - v * (velocityScale + lengthScale * p.size[i] / std::sqrt(v2));
                for (int k = 0; k < 3; ++k)
                {
                    lo[k] = std::min(lo[k], tail[k]);
                    hi[k] = std::max(hi[k], tail[k]);
                }
            }
        }
    }
    float m = m_InitialModule.startSize.GetRange().y * 0.71f;
    if (m_SizeModule->GetEnabled())
        m *= m_SizeModule->curve.GetRange().y;
    if (m_SizeBySpeedModule->GetEnabled())
        m *= m_SizeBySpeedModule->curve.GetRange().y;
    // boundsMargin is a lower limit for the margin; it is not added to the size-based one.
    m = std::max(m, s.boundsMargin);
    s.boundsMin = lo - Vector3f(m, m, m);
    s.boundsMax = hi + Vector3f(m, m, m);
}

// Writes the final colours, sizes and UV frames of this system into arrays it may share with
// others, at [first, end). The particles' stored colour and size are only copied, so the modules
// start from the original values at each call.
void ParticleSystem::ApplyRenderModules(ColorRGBA32* colors, float* sizes, float*& frames, size_t first, size_t end,
                                        size_t total)
{
    for (size_t i = first; i < end; ++i)
    {
        colors[i] = m_Particles.color[i - first];
        sizes[i] = m_Particles.size[i - first];
    }
    // The modules read this system's own columns, placed at [first, end) of the arrays.
    ColorRGBA32* c = colors + first;
    float* z = sizes + first;
    const size_t n = end - first;
    if (m_ColorModule->GetEnabled())
        m_ColorModule->UpdateColor(m_Particles, c, 0, n);
    if (m_ColorBySpeedModule->GetEnabled())
        m_ColorBySpeedModule->UpdateColor(m_Particles, c, 0, n);
    if (m_SizeModule->GetEnabled())
        m_SizeModule->UpdateSize(m_Particles, z, 0, n);
    if (m_SizeBySpeedModule->GetEnabled())
        m_SizeBySpeedModule->UpdateSize(m_Particles, z, 0, n);
    if (m_UVModule->GetEnabled())
    {
        if (frames == nullptr)
        {
            // The frames array is made by the first system that needs it, large enough for all of
            // them, and handed back through the reference. The caller owns it then.
            frames = static_cast<float*>(LabelledAllocateAligned(sizeof(float) * std::max<size_t>(total, end), 16,
                                                                 kMemParticlesTemp, 0, __FILE__, __LINE__));
            if (frames == nullptr)
                return;
            // Systems placed before this one had no UV module on, so their slots get frame 0.
            for (size_t i = 0; i < first; ++i)
                frames[i] = 0.0f;
        }
        m_UVModule->UpdateFrames(m_Particles, frames + first, 0, n);
    }
    else if (frames != nullptr)
        for (size_t i = first; i < end; ++i)
            frames[i] = 0.0f;
}

// ---------------------------------------------------------------------------
// Sub-emitters

int ParticleSystem::PrepareSubEmitters()
{
    // Copies what the steps need from each sub-emitter into records, so that a job does not have
    // to read the other systems. The index of a record is the subEmitterIndex that
    // DispatchSubEmissions looks up.
    ParticleSystemState& s = *m_State;
    struct Kind
    {
        SubEmitterRecord* records;
        int* count;
    } kinds[3] = {{s.birthSubEmitters, &s.birthSubEmitterCount},
                  {s.collisionSubEmitters, &s.collisionSubEmitterCount},
                  {s.deathSubEmitters, &s.deathSubEmitterCount}};
    int total = 0;
    for (int type = 0; type < 3; ++type)
    {
        ParticleSystem* systems[kMaxSubEmittersPerType];
        const int n = m_SubModule->GetSubEmittersOfType(type, systems);
        for (int k = 0; k < n; ++k)
        {
            ParticleSystem& sub = *systems[k];
            SubEmitterRecord& r = kinds[type].records[k];
            r.emission = sub.m_EmissionModule.GetEmissionData();
            r.startDelay = sub.m_Settings->startDelay;
            // A looping sub-emitter has no end, which the largest float stands for.
            r.lengthInSec = sub.m_Settings->looping ? FLT_MAX : sub.m_Settings->lengthInSec;
            r.system = &sub;
            // From now on the sub-emitter starts particles only through events: its own emission
            // is off, Play ignores it, and the closed form, which knows only its own batches, is
            // suspended.
            sub.m_State->stopEmitting = true;
            sub.m_State->analyticSuspended = true;
            sub.m_State->isSubEmitter = true;
        }
        *kinds[type].count = n;
        total += n;
    }
    return total;
}

// Estimates how many events one sub-emitter may get, by running the emission ahead without
// subtracting deaths. With 10 particles and 2 steps of 3 new ones, c goes to 13 and 16 and sum to
// 29, and the result is 16 + 29 + 5 = 50.
int ParticleSystem::EstimateSubEmissionCapacity(float dt, bool fixedStep) const
{
    const float d = std::max(0.0f, m_Settings->speed) * dt;
    const float step = StepSize(fixedStep, d);
    int64_t c = int64_t(m_Particles.Count()), sum = 0;
    if (step >= 0.00001f)
    {
        // The forecast uses its own accumulator, so the real emission phase is not moved.
        float scratch[2] = {0.0f, 0.0f};
        float t = m_State->time;
        const int steps = int(std::min((m_State->accumulatedDt + d) / step, 1024.0f));
        for (int i = 0; i < steps; ++i)
        {
            float t1 = t + step;
            if (m_Settings->looping && t1 > m_Settings->lengthInSec)
                t1 -= m_Settings->lengthInSec;
            int count = 0, spread = 0;
            m_EmissionModule.ComputeEmission(scratch, m_State->emitterVelocity, t, t1, step, m_Settings->lengthInSec,
                                             count, spread);
            c = std::min<int64_t>(c + count, INT32_MAX);
            sum = std::min<int64_t>(sum + c, INT32_MAX);
            t = t1;
        }
    }
    return int(std::min<int64_t>(c + sum + 5, INT32_MAX));
}

void ParticleSystem::EmitSubEmitterEvent(float accumulator[2], const SubEmitterRecord& record, int type, int index,
                                         ParticleArrays& p, size_t particle, float start, float length, float cycle)
{
    ParticleSystemState& s = *m_State;
    Vector3f position = p.position[particle];
    Vector3f velocity = p.velocity[particle] + p.moduleVelocity[particle];
    // Events are stated in world space, because the target system may simulate in a different
    // space from this one.
    if (m_Settings->moveWithTransform)
    {
        position = s.localToWorld.MultiplyPoint3(position);
        velocity = s.localToWorld.MultiplyVector3(velocity);
    }
    int count = 0, spread = 0;
    ComputeEmissionFromData(record.emission, accumulator, velocity, start, std::min(cycle, start + length), length,
                            cycle, count, spread);
    if (count == 0)
        return;
    SubEmissionEvent e;
    e.accumulator[0] = accumulator[0];
    e.accumulator[1] = accumulator[1];
    e.position = position;
    e.velocity = velocity;
    e.type = type;
    e.subEmitterIndex = index;
    e.particleCount = count;
    e.spreadCount = spread;
    e.intervalLength = length;
    e.intervalStart = start;
    e.age = 0.0f;
    // In an immediate update, the particles go into the target's pending set, so that arrays being
    // stepped are not changed. The target merges them later.
    if (!s.frameUpdate)
    {
        if (record.system != nullptr)
            EmitFromEvent(*record.system, e, true);
        return;
    }
    // Events beyond the capacity are dropped.
    if (s.subEmissionEventCount < s.subEmissionEventCapacity)
        s.subEmissionEvents[s.subEmissionEventCount++] = e;
}

void ParticleSystem::DispatchSubEmissions()
{
    ParticleSystemState& s = *m_State;
    for (int i = 0; i < s.subEmissionEventCount; ++i)
    {
        const SubEmissionEvent& e = s.subEmissionEvents[i];
        // Types 0, 1 and 2 are birth, collision and death, the same order as in
        // PrepareSubEmitters.
        const SubEmitterRecord* records = e.type == 0 ? s.birthSubEmitters : e.type == 1 ? s.collisionSubEmitters : s.deathSubEmitters;
        const int count = e.type == 0 ? s.birthSubEmitterCount : e.type == 1 ? s.collisionSubEmitterCount : s.deathSubEmitterCount;
        if (e.subEmitterIndex < 0 || e.subEmitterIndex >= count || records[e.subEmitterIndex].system == nullptr)
            continue;
        EmitFromEvent(*records[e.subEmitterIndex].system, e, false);
    }
    s.subEmissionEventCount = 0;
}

// Turns an event into particles of the target. It aims them along the parent particle's velocity,
// starts them as an ordinary emission would, and then steps them on by the event's age.
void ParticleSystem::EmitFromEvent(ParticleSystem& target, const SubEmissionEvent& e, bool intoPending)
{
    if (e.particleCount < 1)
        return;
    const float speed = Magnitude(e.velocity);
    // A parent particle at rest has no direction, so its children are aimed along z.
    const Vector3f direction = speed > 0.00001f ? e.velocity / speed : Vector3f(0, 0, 1);
    const float d = std::fabs(Dot(direction, Vector3f(0, 0, 1)));
    // Leans to y when the direction is close to z, and to z when it is far from it. For (0,0,1), d
    // is 1 and up is (0,1,0); for (1,0,0), d is 0 and up is (0,0,1).
    const Vector3f up = Vector3f(0, 1, 0) * d + Vector3f(0, 0, 1) * (1.0f - d);
    Matrix4x4f matrix = LookRotationMatrix(direction, up);
    Vector3f position = e.position;
    // The event is in world space, so rotation and position are brought into the target's space
    // when it simulates locally.
    if (target.m_Settings->moveWithTransform)
    {
        matrix = target.m_State->worldToLocal * matrix;
        position = target.m_State->worldToLocal.MultiplyPoint3(position);
    }
    matrix.Get(0, 3) = position.x;
    matrix.Get(1, 3) = position.y;
    matrix.Get(2, 3) = position.z;
    float t = e.intervalStart;
    if (target.m_Settings->looping)
        t = std::fmod(t, target.m_Settings->lengthInSec);
    ParticleArrays& p = intoPending ? target.m_PendingParticles : target.m_Particles;
    const bool wasEmpty = p.Count() == 0;
    const size_t from = p.Count();
    const size_t cap = size_t(std::max(0, target.m_InitialModule.maxNumParticles));
    const size_t to = std::min(cap, from + size_t(e.particleCount));
    if (to <= from || !p.Resize(to))
        return;
    target.StartParticles(p, from, t, e.intervalLength, e.spreadCount, 0, matrix, e.velocity, e.accumulator);
    // The target may not be on the list yet. Playing with stopEmitting set lets these particles
    // live out their time without any emission of its own, after which FinishFrameUpdate retires
    // it.
    if (wasEmpty)
    {
        target.m_State->playing = true;
        target.m_State->stopEmitting = true;
        target.AddToActiveList();
    }
    const float fixedStep = FixedDeltaTime();
    // Runs only the new particles through the whole fixed steps they have missed: an age of 0.05
    // at a step of 0.02 gives two steps. A fixed step near zero is ruled out, since the loop would
    // hardly move.
    if (fixedStep > 0.0001f)
        for (float age = e.age; age >= fixedStep && p.Count() > from; age -= fixedStep)
            target.UpdateStep(p, from, fixedStep);
}

// May be called repeatedly: the pointer and the counts are reset, so a second call frees nothing.
// PostUpdate and the destructor both rely on this.
void ParticleSystem::ReleaseSubEmitterData()
{
    ParticleSystemState& s = *m_State;
    if (s.subEmissionEvents != nullptr)
        LabelledFree(s.subEmissionEvents, kMemParticlesTemp);
    s.subEmissionEvents = nullptr;
    s.subEmissionEventCount = s.subEmissionEventCapacity = 0;
    s.birthSubEmitterCount = s.collisionSubEmitterCount = s.deathSubEmitterCount = 0;
}
