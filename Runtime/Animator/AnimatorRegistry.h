#pragma once
// Every Animator of the process in one of two lists (per frame, or in the
// fixed step when it animates physics), and the batches that evaluate them:
// an update pass (prepare, one update job per Animator on the worker
// threads, root motion and "OnAnimatorMove" on the main thread) and a write
// pass (IK waves for humanoid Animators with "OnAnimatorIK" between them,
// then the pose written into the bound Transforms by jobs and notified on
// the main thread). Scripts run only between the job groups.
#include <cstddef>
#include "Runtime/Utilities/dynamic_array.h"

class Animator;
class JobScheduler;

class AnimatorRegistry
{
  public:
    AnimatorRegistry();
    AnimatorRegistry(const AnimatorRegistry&) = delete;
    AnimatorRegistry& operator=(const AnimatorRegistry&) = delete;

    // Only an enabled Animator of an active game object with both references set.
    void Add(Animator& animator);
    // Also takes the Animator out of a batch that is running.
    void Remove(Animator& animator);

    void FixedUpdatePrepare();
    void FixedUpdateWrite();
    void FrameUpdatePrepare();
    void FrameUpdateWrite();
    void UpdateAnimators(Animator* const* animators, size_t count, float deltaTime, bool update, bool write);

    const dynamic_array<Animator*>& GetFrameList() const { return m_FrameList; }
    const dynamic_array<Animator*>& GetPhysicsList() const { return m_PhysicsList; }

    // The scheduler the jobs run on; null: the engine's.
    static void SetJobScheduler(JobScheduler* scheduler);

  private:
    typedef int (*Job)(void* animator);
    void UpdatePass(Animator* const* animators, size_t count, float deltaTime);
    void WritePass(Animator* const* animators, size_t count, float deltaTime);
    void RunWave(dynamic_array<Animator*>& animators, Job job);
    // Write jobs of one wave never share a Transform: an Animator whose bound
    // Transforms an earlier one of the list also writes waits for a later
    // group, so the later Animator's pose wins.
    void RunWriteWave(dynamic_array<Animator*>& animators);
    void NotifyPosesWritten(dynamic_array<Animator*>& animators);

    dynamic_array<Animator*> m_FrameList;
    dynamic_array<Animator*> m_PhysicsList;
    // The temporary lists of the batches running now; removal nulls entries.
    dynamic_array<dynamic_array<Animator*>*> m_BatchLists;
};

void CreateAnimatorRegistry();
void DestroyAnimatorRegistry();
AnimatorRegistry* GetAnimatorRegistry();
bool AnimatorRegistryExists();

// The player loop's four entry points (each only while the registry exists).
void AnimatorFixedUpdatePrepare();
void AnimatorFixedUpdateWrite();
void AnimatorFrameUpdatePrepare();
void AnimatorFrameUpdateWrite();
