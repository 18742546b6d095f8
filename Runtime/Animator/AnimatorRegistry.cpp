// The registry's lists and batches, and the Animator's steps of each pass:
// main-thread steps here, job bodies on the "RarodWorker" threads.
#include "Runtime/Animator/AnimatorRegistry.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include "Runtime/Animator/Animator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/RootMotionData.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Motrix/AvatarIK.h"
#include "Runtime/Motrix/BlobBuilder.h"
#include "Runtime/Motrix/ControllerEvaluation.h"
#include "Runtime/Motrix/EvaluationRecords.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Null before CreateAnimatorRegistry and again after DestroyAnimatorRegistry; the free entry
// points test it, so calling them in either state does nothing.
AnimatorRegistry* g_Registry = nullptr;
// A borrowed pointer: nothing here deletes it, so whoever sets it must keep the scheduler alive or
// pass null before it goes.
JobScheduler* g_Scheduler = nullptr;

// Both message bits are tested against the game object's supported messages before sending. This
// one also decides who moves the object: with a handler present, the built-in root motion is not
// applied at all.
const uint32_t kSupportsAnimatorMove = 0x40;
const uint32_t kSupportsAnimatorIK = 0x80;
// The union of the three masks below (0x7000 | 0xF0000 | 0x700000 = 0x7F7000), so it must change
// with them. A node with none of these bits is skipped before its Transform is even looked up.
const uint32_t kStepAnimatedBits = 0x7F7000;
const uint32_t kTranslationBits = 0x7000;
const uint32_t kRotationBits = 0xF0000;
const uint32_t kScaleBits = 0x700000;
const int kChildrenChangedFlags = 11;

JobScheduler* Scheduler()
{
    return g_Scheduler != nullptr ? g_Scheduler : GetJobSchedulerInstance();
}

// Divided by its length; the identity for a zero quaternion.
motrix::float4 NormalizedRotation(const motrix::float4& q)
{
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // Written as a negated comparison so that a NaN length also ends in the identity: NaN > 0 is
    // false, whereas a test for length <= 0 would let it through to the division.
    if (!(length > 0.0f))
        return motrix::float4(0.0f, 0.0f, 0.0f, 1.0f);
    return motrix::float4(q.x / length, q.y / length, q.z / length, q.w / length);
}

motrix::float4 AvatarRotation(const motrix::AvatarMemory* memory)
{
    return memory != nullptr ? NormalizedRotation(memory->m_AvatarX.q) : motrix::float4(0.0f, 0.0f, 0.0f, 1.0f);
}

Vector3f ToVector3(const motrix::float4& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Quaternionf ToQuaternion(const motrix::float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// Zero when there is no time manager, which the four registry entry points treat like a stopped
// clock: no pass runs.
float TimeDelta(bool fixed)
{
    TimeManager* time = TimeManagerInstanceIfAny();
    if (time == nullptr)
        return 0.0f;
    return fixed ? time->GetFixedDeltaTime() : time->GetDeltaTime();
}

// Keeps a batch's temporary list known to Remove while the batch runs.
class BatchListScope
{
  public:
    // Stores the list's address, not its elements, so the list may still grow afterwards. The list
    // must be declared before its scope and outlive it, and since the destructor pops the last
    // entry, scopes must end in the reverse order of their creation.
    BatchListScope(dynamic_array<dynamic_array<Animator*>*>& lists, dynamic_array<Animator*>& list) : m_Lists(lists)
    {
        m_Lists.push_back(&list);
    }
    ~BatchListScope() { m_Lists.pop_back(); }

  private:
    dynamic_array<dynamic_array<Animator*>*>& m_Lists;
};

// Null for an Animator without a workspace, which the write jobs and NotifyPosesWritten take as
// nothing to do.
motrix::ControllerWorkspace* ControllerWorkspaceOf(const Animator& animator)
{
    motrix::AvatarWorkspace* workspace = animator.GetAvatarWorkspace();
    return workspace != nullptr ? workspace->m_ControllerWorkspace : nullptr;
}
} // namespace

// ---------------------------------------------------------------------------
// The registry

AnimatorRegistry::AnimatorRegistry()
    : m_FrameList(kMemDynamicArray), m_PhysicsList(kMemDynamicArray), m_BatchLists(kMemDynamicArray)
{
}

void AnimatorRegistry::SetJobScheduler(JobScheduler* scheduler)
{
    g_Scheduler = scheduler;
}

// The list is chosen once, from the animate-physics setting at this moment; an Animator whose
// setting changes later stays where it is until it is removed and added again. The index is stored
// before the push, so it equals the new entry's position: in a list of three, the Animator gets
// index 3.
void AnimatorRegistry::Add(Animator& animator)
{
    GameObject* go = animator.GetGameObjectPtr();
    if (!animator.GetEnabled() || go == nullptr || !go->IsActiveInHierarchy() || !animator.HasAvatarAndController())
        return;
    if (animator.IsRegistered())
        return;
    if (animator.GetAnimatePhysics())
    {
        animator.PhysicsListIndex() = int(m_PhysicsList.size());
        m_PhysicsList.push_back(&animator);
    }
    else
    {
        animator.FrameListIndex() = int(m_FrameList.size());
        m_FrameList.push_back(&animator);
    }
}

// Takes constant time in the registry's own lists by moving the last entry into the gap, so list
// order is not kept. Removing A from {A, B, C} gives {C, B}, with C's stored index changed from 2
// to 0. An Animator in neither list passes through both calls unchanged.
void AnimatorRegistry::Remove(Animator& animator)
{
    auto removeFrom = [](dynamic_array<Animator*>& list, int& index, int& (Animator::*indexOf)()) {
        if (index == -1)
            return;
        Animator* last = list.back();
        list[size_t(index)] = last;
        (last->*indexOf)() = index;
        list.pop_back();
        // Must come last: when the Animator is itself the last entry, the line that updates the
        // moved entry writes this same index, and only this reset leaves it unregistered.
        index = -1;
    };
    removeFrom(m_FrameList, animator.FrameListIndex(), &Animator::FrameListIndex);
    removeFrom(m_PhysicsList, animator.PhysicsListIndex(), &Animator::PhysicsListIndex);
    // Entries are nulled and not erased, so the sizes, raw pointers and loop positions held by a
    // running batch stay valid. For this reason each pass tests its entries for null, above all
    // after a script has run.
    for (dynamic_array<Animator*>* list : m_BatchLists)
        std::replace(list->begin(), list->end(), &animator, static_cast<Animator*>(nullptr));
}

void AnimatorRegistry::FixedUpdatePrepare()
{
    // A delta of exactly zero skips the pass, here and in the three methods below, so with time
    // stopped no job runs, no script message is sent and no frame is recorded.
    const float dt = TimeDelta(true);
    if (!m_PhysicsList.empty() && dt != 0.0f)
        UpdateAnimators(m_PhysicsList.data(), m_PhysicsList.size(), dt, true, false);
}

void AnimatorRegistry::FixedUpdateWrite()
{
    const float dt = TimeDelta(true);
    if (!m_PhysicsList.empty() && dt != 0.0f)
        UpdateAnimators(m_PhysicsList.data(), m_PhysicsList.size(), dt, false, true);
}

void AnimatorRegistry::FrameUpdatePrepare()
{
    const float dt = TimeDelta(false);
    if (!m_FrameList.empty() && dt != 0.0f)
        UpdateAnimators(m_FrameList.data(), m_FrameList.size(), dt, true, false);
}

void AnimatorRegistry::FrameUpdateWrite()
{
    const float dt = TimeDelta(false);
    if (!m_FrameList.empty() && dt != 0.0f)
        UpdateAnimators(m_FrameList.data(), m_FrameList.size(), dt, false, true);
}

void AnimatorRegistry::UpdateAnimators(Animator* const* animators, size_t count, float deltaTime, bool update,
                                       bool write)
{
    // The registry's own list may change while the batch runs (scripts):
    // the batch works on a copy.
    dynamic_array<Animator*> batch(kMemDynamicArray);
    // With both flags set, the write pass works on the same copy as the update pass, so Animators
    // removed by scripts during the update are already null when writing starts.
    batch.assign(animators, animators + count);
    BatchListScope scope(m_BatchLists, batch);
    if (update)
        UpdatePass(batch.data(), batch.size(), deltaTime);
    if (write)
        WritePass(batch.data(), batch.size(), deltaTime);
}

// Runs the job once for each non-null entry and completes the group before returning, so a
// following wave can read this one's results. Without a scheduler, without a group, or when one
// job is refused, the job runs right here on the calling thread; the result is the same, only
// slower.
void AnimatorRegistry::RunWave(dynamic_array<Animator*>& animators, Job job)
{
    JobScheduler* scheduler = Scheduler();
    const int group = scheduler != nullptr ? scheduler->OpenJobGroup(int(animators.size())) : -1;
    for (Animator* animator : animators)
        if (animator != nullptr && (group < 0 || !scheduler->AddJob(group, job, animator, nullptr)))
            job(animator);
    if (group >= 0)
        scheduler->CompleteJobGroup(group);
}

// Splits the list into groups that run one after another. With X bound to {1, 2}, Y to {2, 3} and
// Z to {3}, the first group is X alone: Y shares 2, and Z shares 3 with the waiting Y. Then Y
// runs, then Z. The first entry of each round meets an empty claim set and so always runs, which
// is what ends the loop.
void AnimatorRegistry::RunWriteWave(dynamic_array<Animator*>& animators)
{
    dynamic_array<Animator*> pending(kMemDynamicArray);
    pending.assign(animators.begin(), animators.end());
    dynamic_array<Animator*> wave(kMemDynamicArray), later(kMemDynamicArray);
    do
    {
        std::unordered_set<int> claimed;
        wave.clear();
        later.clear();
        for (Animator* animator : pending)
        {
            if (animator == nullptr)
                continue;
            const dynamic_array<PPtr<Transform>>& bound = animator->GetBoundTransforms();
            bool shares = false;
            // Starts at 1 because entry 0 is the root Transform, which WritePassJob does not
            // write; Animators that have only that one in common can run together.
            for (size_t i = 1; i < bound.size() && !shares; ++i)
                shares = claimed.count(bound[i].GetInstanceID()) != 0;
            // A deferred Animator claims its Transforms too. Without that, a later entry could
            // overtake it and the list order, which decides whose pose wins, would be lost. The
            // claim follows the check, so an Animator never collides with its own entries.
            for (size_t i = 1; i < bound.size(); ++i)
                claimed.insert(bound[i].GetInstanceID());
            (shares ? later : wave).push_back(animator);
        }
        RunWave(wave, &Animator::WritePassJob);
        pending.assign(later.begin(), later.end());
    } while (!pending.empty());
}

// Main-thread preparation, parallel evaluation, then main-thread root motion, each finished for
// the whole batch before the next begins. Root motion scripts therefore see other Animators of the
// batch fully evaluated.
void AnimatorRegistry::UpdatePass(Animator* const* animators, size_t count, float deltaTime)
{
    dynamic_array<Animator*> ready(kMemDynamicArray);
    ready.reserve(count);
    // Registered because AfterUpdatePass sends messages: a script that removes a later Animator
    // nulls its entry here before the loop gets to it.
    BatchListScope scope(m_BatchLists, ready);
    for (size_t i = 0; i < count; ++i)
        if (animators[i] != nullptr && animators[i]->IsReadyToUpdate())
            ready.push_back(animators[i]);
    for (Animator* animator : ready)
        if (animator != nullptr)
            animator->PrepareFrame(deltaTime);
    RunWave(ready, &Animator::UpdatePassJob);
    for (size_t i = 0; i < ready.size(); ++i)
        if (ready[i] != nullptr)
            ready[i]->AfterUpdatePass();
}

// Completes what WritePassJob left out, since the jobs set Transforms without notification.
// Clearing the flag afterwards marks the pose as delivered, so the next write wave skips this
// Animator unless the flag is set again.
void AnimatorRegistry::NotifyPosesWritten(dynamic_array<Animator*>& animators)
{
    for (size_t i = 0; i < animators.size(); ++i)
    {
        Animator* animator = animators[i];
        motrix::ControllerWorkspace* workspace = animator != nullptr ? ControllerWorkspaceOf(*animator) : nullptr;
        if (workspace == nullptr || !workspace->m_PoseToWrite)
            continue;
        animator->NotifyTransformsChanged();
        workspace->m_PoseToWrite = 0;
    }
}

// Humanoids get a first IK solve and write, then one more round per layer; all others are written
// once at the end. Two workspace flags steer the jobs: m_IKOn lets IKLayerJob solve, and
// m_PoseToWrite lets WritePassJob write. Both are set on the main thread between the waves.
void AnimatorRegistry::WritePass(Animator* const* animators, size_t count, float deltaTime)
{
    dynamic_array<Animator*> written(kMemDynamicArray), humanoid(kMemDynamicArray);
    written.reserve(count);
    humanoid.reserve(count);
    BatchListScope writtenScope(m_BatchLists, written);
    BatchListScope humanoidScope(m_BatchLists, humanoid);
    int layers = 0;
    for (size_t i = 0; i < count; ++i)
    {
        Animator* animator = animators[i];
        // An Animator that is not visible is left out of everything below: besides not writing its
        // pose, it records no frame and keeps its m_FirstEval.
        if (animator == nullptr || !animator->IsReadyToUpdate() || !animator->IsVisible())
            continue;
        // The layer loop runs to the largest count in the batch. With Animators of one and three
        // layers it runs for j = 0 to 2; for j = 1 and 2 the first one gets both flags 0 and its
        // jobs return at once.
        layers = std::max(layers, animator->GetLayerCount());
        written.push_back(animator);
        motrix::ControllerWorkspace* workspace = ControllerWorkspaceOf(*animator);
        if (animator->GetAvatarMemory() != nullptr && motrix::AvatarIsHuman(animator->GetAvatarConstant()))
        {
            humanoid.push_back(animator);
            workspace->m_IKOn = 1;
        }
        workspace->m_PoseToWrite = 1;
    }

    // The preparation has to finish before the first solve. This first round sends no message, so
    // the pose is already in the Transforms when "OnAnimatorIK" handlers start to read them.
    RunWave(humanoid, &Animator::IKPassJob);
    RunWave(humanoid, &Animator::IKLayerJob);
    RunWriteWave(humanoid);
    NotifyPosesWritten(humanoid);
    for (int j = 0; j < layers; ++j)
    {
        for (size_t i = 0; i < humanoid.size(); ++i)
        {
            Animator* animator = humanoid[i];
            if (animator == nullptr)
                continue;
            const motrix::ControllerConstant* controller = animator->GetControllerConstant();
            const bool ikPass = controller != nullptr && uint32_t(j) < controller->m_LayerCount &&
                                (controller->m_LayerArray[uint32_t(j)]->m_IKPass & 1) != 0;
            if (ikPass)
            {
                animator->SendAnimatorIK(j);
                // The handler may have removed this Animator, which nulls the entry; the local
                // pointer must not be used again until the entry has been checked.
                if (humanoid[i] == nullptr)
                    continue;
            }
            motrix::ControllerWorkspace* workspace = ControllerWorkspaceOf(*animator);
            workspace->m_IKOn = ikPass ? 1 : 0;
            workspace->m_PoseToWrite = ikPass ? 1 : 0;
        }
        RunWave(humanoid, &Animator::IKLayerJob);
        RunWriteWave(humanoid);
        NotifyPosesWritten(humanoid);
    }
    // Only Animators that are not humanoid still have m_PoseToWrite set here, because
    // NotifyPosesWritten cleared it for the humanoids. They are therefore written after the
    // humanoids and win on a shared Transform.
    RunWriteWave(written);
    for (size_t i = 0; i < written.size(); ++i)
    {
        Animator* animator = written[i];
        if (animator == nullptr)
            continue;
        motrix::ControllerWorkspace* workspace = ControllerWorkspaceOf(*animator);
        if (workspace != nullptr && workspace->m_PoseToWrite)
            animator->NotifyTransformsChanged();
        // Recorded before m_FirstEval is updated below, so the snapshot holds the flag as this
        // evaluation used it.
        animator->RecordFrame(deltaTime);
        if (motrix::AvatarMemory* memory = animator->GetAvatarMemory())
            memory->m_FirstEval = memory->m_FirstEval && deltaTime == 0.0f;
    }
}

// A second call keeps the existing registry and its lists.
void CreateAnimatorRegistry()
{
    if (g_Registry == nullptr)
        g_Registry = RAROD_NEW(AnimatorRegistry, kMemAnimation);
}

void DestroyAnimatorRegistry()
{
    RAROD_DELETE(g_Registry, kMemAnimation);
    g_Registry = nullptr;
}

AnimatorRegistry* GetAnimatorRegistry()
{
    return g_Registry;
}

bool AnimatorRegistryExists()
{
    return g_Registry != nullptr;
}

void AnimatorFixedUpdatePrepare()
{
    if (g_Registry != nullptr)
        g_Registry->FixedUpdatePrepare();
}

void AnimatorFixedUpdateWrite()
{
    if (g_Registry != nullptr)
        g_Registry->FixedUpdateWrite();
}

void AnimatorFrameUpdatePrepare()
{
    if (g_Registry != nullptr)
        g_Registry->FrameUpdatePrepare();
}

void AnimatorFrameUpdateWrite()
{
    if (g_Registry != nullptr)
        g_Registry->FrameUpdateWrite();
}

// ---------------------------------------------------------------------------
// The Animator's steps

void Animator::PrepareFrame(float deltaTime)
{
    if (m_AvatarInput == nullptr)
        return;
    // During playback the frame's own delta is ignored. The pending delta is used once and then
    // zeroed, so the first pass after a look-up covers the gap from the snapshot to the requested
    // time and later passes hold the pose still.
    if (m_RecorderMode == kRecorderPlayback)
    {
        m_AvatarInput->m_DeltaTime = m_PendingPlaybackDelta;
        m_PendingPlaybackDelta = 0.0f;
    }
    else
        m_AvatarInput->m_DeltaTime = deltaTime;
}

// Runs on a worker thread and touches only this Animator's data. The controller step goes first,
// since the animation step evaluates the clips for the state it leaves in the shared memory and
// workspace.
int Animator::UpdatePassJob(void* data)
{
    Animator& a = *static_cast<Animator*>(data);
    a.m_DeltaPosition = Vector3f(0.0f, 0.0f, 0.0f);
    motrix::EvaluateControllerStep(a.m_AvatarConstant, a.m_AvatarInput, a.m_AvatarOutput, a.m_AvatarMemory,
                                   a.m_AvatarWorkspace, a.m_ControllerConstant);
    motrix::EvaluateAnimationStep(a.m_AvatarConstant, a.m_AvatarInput, a.m_AvatarOutput, a.m_AvatarMemory,
                                  a.m_AvatarWorkspace, a.m_ControllerConstant, a.m_LayerClipTable,
                                  a.m_LayerClipStateTable);
    // Read before ApplyRootMotionToAvatar gets the memory, so the delta is turned by the rotation
    // that holds before this step's root motion.
    const motrix::float4 q = AvatarRotation(a.m_AvatarMemory);
    motrix::float4 delta = a.m_AvatarOutput->m_DX.t;
    if (motrix::AvatarIsHuman(a.m_AvatarConstant))
    {
        // Brings humanoid motion to this avatar's size: with a scale of 0.5, a delta of 0.2
        // becomes 0.1. The target is scaled in place, so this must happen once per evaluation,
        // while m_DX itself keeps its unscaled value and only the local copy changes.
        const float scale = a.m_AvatarConstant->m_Human->m_Scale;
        motrix::float4& target = a.m_AvatarOutput->m_TargetX.t;
        target = motrix::float4(target.x * scale, target.y * scale, target.z * scale, target.w * scale);
        delta = motrix::float4(delta.x * scale, delta.y * scale, delta.z * scale, delta.w * scale);
    }
    a.m_DeltaPosition = ToVector3(motrix::scalar::quatMulVec(q, delta));
    motrix::ApplyRootMotionToAvatar(a.m_AvatarConstant, a.m_AvatarInput, a.m_AvatarOutput, a.m_AvatarMemory,
                                    a.m_AvatarWorkspace);
    return 0;
}

// Chooses one way to move the object: the recorded placement in playback, otherwise the script's
// handler, otherwise the built-in motion if it is enabled. Playback returns early, so replaying
// sends no root motion message.
void Animator::AfterUpdatePass()
{
    Transform* transform = GetTransformPtr();
    GameObject* go = GetGameObjectPtr();
    if (m_RecorderMode == kRecorderPlayback)
    {
        if (transform != nullptr)
            transform->SetWorldPositionAndRotation(
                m_AvatarMemory != nullptr ? ToVector3(m_AvatarMemory->m_AvatarX.t) : Vector3f(0.0f, 0.0f, 0.0f),
                ToQuaternion(AvatarRotation(m_AvatarMemory)));
        return;
    }
    if (go != nullptr && (go->GetSupportedMessages() & kSupportsAnimatorMove) != 0)
    {
        // The script takes charge of the root motion; it may destroy this Animator.
        const int self = GetInstanceID();
        MessageData data;
        go->SendMessage(kAnimatorMove, data);
        // Looks the id up again and compares only the pointer, because reading a member would
        // already be an error if the handler destroyed this Animator.
        if (FindObjectByInstanceID(self) != this)
            return;
    }
    else if (m_ApplyRootMotion)
        ApplyBuiltinRootMotion();
    CopyTransformToAvatarRoot();
}

// Offers the motion to other components first and moves the Transform itself only if none of them
// set didApply. The message carries a pointer to a local struct, so a receiver may use it only
// during the call.
void Animator::ApplyBuiltinRootMotion()
{
    const motrix::float4 q = AvatarRotation(m_AvatarMemory);
    RootMotionData motion;
    motion.deltaPosition = m_DeltaPosition;
    motion.targetRotation = ToQuaternion(q);
    motion.gravityWeight = m_ControllerMemory != nullptr && m_AvatarOutput != nullptr ? m_AvatarOutput->m_GravityWeight : 0.0f;
    motion.didApply = false;
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    const int self = GetInstanceID();
    MessageData data(kMessageParameterRootMotion, reinterpret_cast<intptr_t>(&motion));
    go->SendMessage(kAnimatorMoveBuiltin, data);
    if (motion.didApply || FindObjectByInstanceID(self) != this)
        return;
    if (Transform* transform = GetTransformPtr())
        transform->SetWorldPositionAndRotation(
            m_AvatarMemory != nullptr ? ToVector3(m_AvatarMemory->m_AvatarX.t) : Vector3f(0.0f, 0.0f, 0.0f),
            motion.targetRotation);
}

// Runs once per write pass for each humanoid, before any IKLayerJob.
int Animator::IKPassJob(void* data)
{
    Animator& a = *static_cast<Animator*>(data);
    motrix::EvaluateIKPrepareStep(a.m_AvatarConstant, a.m_AvatarInput, a.m_AvatarOutput, a.m_AvatarMemory,
                                  a.m_AvatarWorkspace, a.m_ControllerConstant);
    return 0;
}

int Animator::IKLayerJob(void* data)
{
    Animator& a = *static_cast<Animator*>(data);
    motrix::ControllerWorkspace* workspace = ControllerWorkspaceOf(a);
    // The layer loop clears m_IKOn for layers without an IK pass, so the wave can be run over all
    // humanoids while only the chosen ones solve.
    if (workspace == nullptr || !workspace->m_IKOn)
        return 0;
    motrix::EvaluateIKStep(a.m_AvatarConstant, a.m_AvatarInput, a.m_AvatarOutput, a.m_AvatarMemory,
                           a.m_AvatarWorkspace, a.m_ControllerConstant);
    motrix::EvaluateIKWriteStep(a.m_AvatarConstant, a.m_AvatarInput, a.m_AvatarOutput, a.m_AvatarMemory,
                                a.m_AvatarWorkspace, a.m_ControllerConstant);
    return 0;
}

// Runs on a worker, in a group where no other job writes the same Transforms. A bound list of one
// entry holds only the root, so there is nothing to write.
int Animator::WritePassJob(void* data)
{
    Animator& a = *static_cast<Animator*>(data);
    motrix::ControllerWorkspace* workspace = ControllerWorkspaceOf(a);
    if (workspace == nullptr || !workspace->m_PoseToWrite || a.m_BoundTransforms.size() <= 1)
        return 0;
    const motrix::SkeletonPose* pose = a.m_AvatarOutput->m_SkeletonPoseOutput;
    for (size_t i = 1; i < a.m_BoundTransforms.size(); ++i)
    {
        const int node = a.m_BoundNodeIndices[i];
        // The sign is tested before the cast: -1 would otherwise turn into a huge unsigned index.
        if (node < 0 || pose == nullptr || uint32_t(node) >= pose->m_Count)
            continue;
        const uint32_t flags = a.m_AvatarWorkspace->m_SkeletonNodeFlags[node];
        if ((flags & kStepAnimatedBits) == 0)
            continue;
        // Resolved by id on each write, so a Transform destroyed since binding is passed over; the
        // type check protects the cast below.
        Object* object = FindObjectByInstanceID(a.m_BoundTransforms[i].GetInstanceID());
        if (object == nullptr || !object->IsDerivedFrom<Transform>())
            continue;
        WriteTransformFromXform(*static_cast<Transform*>(object), pose->m_X[uint32_t(node)], flags);
    }
    return 0;
}

// Writes just the parts the clips animate, so a scale set by a script survives a clip that only
// rotates. The rotation is normalized because a blended quaternion need not have unit length.
void Animator::WriteTransformFromXform(Transform& transform, const motrix::xform& x, uint32_t flags)
{
    if (flags & kTranslationBits)
        transform.SetLocalPositionWithoutNotification(ToVector3(x.t));
    if (flags & kRotationBits)
        transform.SetLocalRotationWithoutNotification(ToQuaternion(NormalizedRotation(x.q)));
    if (flags & kScaleBits)
    {
        transform.SetLocalScaleWithoutNotification(ToVector3(x.s));
        transform.UpdateScaleKind();
    }
}

void Animator::NotifyTransformsChanged()
{
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;
    // Starts at the children because pose writing leaves the root Transform itself alone.
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
        if (Transform* child = transform->GetChildPtr(i))
            child->NotifyTransformChanged(kChildrenChangedFlags);
}

void Animator::SendAnimatorIK(int layer)
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || (go->GetSupportedMessages() & kSupportsAnimatorIK) == 0)
        return;
    MessageData data(kMessageParameterInt, layer);
    go->SendMessage(kAnimatorIK, data);
}

// ---------------------------------------------------------------------------
// Recording and playback

void Animator::RecordFrame(float deltaTime)
{
    if (m_RecorderMode == kRecorderRecord)
        m_Recorder.RecordFrame(deltaTime, m_AvatarMemory);
}

// Restores the nearest snapshot at or before the time and leaves the rest of the way to the next
// update pass. The pose does not change here, only the memory from which it is evaluated.
void Animator::PlaybackRecordedFrame(float time)
{
    const AnimatorRecorder::Frame* frame = m_Recorder.FindFrame(time);
    // A snapshot of another binding has another layout: it is no data for this one.
    if (frame == nullptr || m_AvatarMemory == nullptr || int32_t(frame->size) != m_AvatarMemorySize)
    {
        ReportWarning("Can't playback from recorder, no recorded data found");
        // A failed look-up leaves the current memory as it is and clears any earlier pending
        // delta, so the next pass does not advance by a stale amount.
        m_PendingPlaybackDelta = 0.0f;
        m_PlaybackTime = 0.0f;
        return;
    }
    m_PlaybackTime = time;
    // The snapshot is rebuilt as a compact block in a temporary buffer and then copied over the
    // live memory, so the recorded frame stays intact and can be played again.
    dynamic_array<uint8_t> bytes(kMemAnimation);
    motrix::MotrixBlobBuilder builder(bytes, 0, motrix::MotrixBlobBuilder::kRunningEngine);
    builder.Write(*frame->block, "Base");
    motrix::memory::InPlaceAllocator inPlace(m_AvatarMemory, size_t(m_AvatarMemorySize));
    void* target = inPlace.Allocate(bytes.size(), 16);
    if (target != nullptr)
    {
        memcpy(target, bytes.data(), bytes.size());
        m_AvatarMemorySize = int32_t(bytes.size());
    }
    // For a requested time of 1.25 and a snapshot at 1.2, the next PrepareFrame hands on 0.05.
    m_PendingPlaybackDelta = time - frame->time;
}
