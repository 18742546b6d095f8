#pragma once
// The global manager (class 71) through which the player loop drives the
// animated components: once in every fixed step for those that animate with
// physics, once per frame after the scripts' update for all others.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"

class AnimationManager : public GlobalGameManager
{
    RAROD_DECLARE_CLASS(AnimationManager, GlobalGameManager)
public:
    // What the manager updates: the Animation component links its one node
    // into one of the two lists while it is enabled and active.
    class Member
    {
    public:
        virtual void UpdateAnimation(double time) = 0;
        ListNode<Member>& GetAnimationManagerNode() { return m_AnimationManagerNode; }

    protected:
        Member() : m_AnimationManagerNode(this) {}
        ~Member() = default;

    private:
        ListNode<Member> m_AnimationManagerNode;
    };
    typedef List<Member> MemberList;

    AnimationManager(MemLabelId label, ObjectCreationMode mode);
    // Unlinks every member of both lists.
    ~AnimationManager() override;

    // Links the member at the end of a list (out of the other one).
    void AddPerFrame(Member& member) { m_PerFrame.push_back(member.GetAnimationManagerNode()); }
    void AddFixedStep(Member& member) { m_FixedStep.push_back(member.GetAnimationManagerNode()); }
    MemberList& GetPerFrameList() { return m_PerFrame; }
    MemberList& GetFixedStepList() { return m_FixedStep; }

    // Updates the fixed-step list inside a fixed step, else the per-frame
    // list, to the time manager's current time. A member that leaves during
    // the walk is not visited again; one that joins waits for the next walk.
    void Update();

private:
    MemberList m_PerFrame;
    MemberList m_FixedStep;
};

// The manager in slot 8; null while the slot holds none.
AnimationManager* GetAnimationManager();
