/*
 * Registers the manager class and advances the linked members, one list per update. Members are
 * held through their own list nodes, so joining, leaving and walking only relink nodes.
 */
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Player/TimeManager.h"

RAROD_IMPLEMENT_CLASS(AnimationManager, false)

void AnimationManager::DeclareClass()
{
    // Takes over from the stand-in manager of the class table.
    ReplaceClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

AnimationManager::AnimationManager(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

AnimationManager::~AnimationManager()
{
    m_PerFrame.clear();
    m_FixedStep.clear();
}

void AnimationManager::Update()
{
    TimeManager* time = TimeManagerInstanceIfAny();
    const double now = time != nullptr ? time->GetCurrentTime() : 0.0;
    MemberList& list = time != nullptr && time->IsInFixedStep() ? m_FixedStep : m_PerFrame;
    MemberList walk;
    // All nodes move to a local list and each returns just before its call. A member unlinked by a
    // handler therefore drops out of the walk, and a new one lands in the list that is not being
    // walked.
    walk.append(list);
    while (!walk.empty())
    {
        ListNode<Member>* node = walk.first();
        list.push_back(*node);
        node->GetOwner()->UpdateAnimation(now);
    }
}

AnimationManager* GetAnimationManager()
{
    return dynamic_cast<AnimationManager*>(GetManagerSlotOrNull(kAnimationManager));
}
