// The animation manager's two lists and its walk, with test members in place
// of the Animation component.
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Misc/PlaceholderManagers.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// Shared by all test members so that it records their order across both lists; SetUp clears it for
// each test.
std::string g_Log;

// Stands in for an animated component. It logs before running its action, so a member that unlinks
// itself or others still shows that it was reached. The logged number is the time in tenths, cut
// to an integer: 0.25 would read as 2.
struct TestMember : AnimationManager::Member
{
    explicit TestMember(const char* name_) : name(name_) {}
    void UpdateAnimation(double time) override
    {
        g_Log += name + "@" + std::to_string(int(time * 10)) + " ";
        if (action)
            action();
    }
    std::string name;
    std::function<void()> action;
};

// Runs each test on a fresh time manager and animation manager, placed in the global slots because
// engine code finds them there. The previous occupants are saved and put back, so other tests in
// the process keep theirs.
class AnimationManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Log.clear();
        EnsureEngineClassesRegistered();
        m_SavedTime = GetManagerSlotOrNull(kTimeManager);
        m_SavedManager = GetManagerSlotOrNull(kAnimationManager);
        m_Time = static_cast<TimeManager*>(CreateObjectOfClass(CLASS_TimeManager, 0, kMemBaseObject, kCreateObjectDefault));
        m_Manager = static_cast<AnimationManager*>(
            CreateObjectOfClass(CLASS_AnimationManager, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerSlot(kTimeManager, m_Time);
        SetManagerSlot(kAnimationManager, m_Manager);
    }
    void TearDown() override
    {
        // Both pointers must refer to live objects here, so a test that destroys a manager itself
        // has to replace it first. Restoring the slots afterwards removes the pointers to the
        // destroyed objects.
        DestroyObjectNow(m_Manager);
        DestroyObjectNow(m_Time);
        SetManagerSlot(kTimeManager, m_SavedTime);
        SetManagerSlot(kAnimationManager, m_SavedManager);
    }

    TimeManager* m_Time = nullptr;
    AnimationManager* m_Manager = nullptr;
    Object* m_SavedTime = nullptr;
    Object* m_SavedManager = nullptr;
};
} // namespace

TEST_F(AnimationManagerTest, IsTheRealClassInSlotEight)
{
    EXPECT_EQ(GetAnimationManager(), m_Manager);
    EXPECT_FALSE(IsPlaceholderManagerClass(CLASS_AnimationManager));
    EXPECT_EQ(m_Manager->GetClassIDOfInstance(), 71);
    EXPECT_STREQ(m_Manager->GetRegisteredClassName(), "AnimationManager");
}

TEST_F(AnimationManagerTest, AFixedStepUpdatesOnlyTheFixedStepList)
{
    TestMember frame("frame"), fixed("fixed");
    m_Manager->AddPerFrame(frame);
    m_Manager->AddFixedStep(fixed);
    // Update picks its list by whether the time manager is inside a fixed step, so the step has to
    // be entered first.
    ASSERT_TRUE(m_Time->NextFixedStep());
    ASSERT_TRUE(m_Time->IsInFixedStep());
    m_Manager->Update();
    EXPECT_EQ(g_Log, "fixed@0 ");
    // Asks for steps until none is left, which also ends the fixed step; the next Update then
    // walks the per-frame list.
    while (m_Time->NextFixedStep())
    {
    }
    g_Log.clear();
    m_Manager->Update();
    EXPECT_EQ(g_Log, "frame@0 ");
    // Moving to the other list leaves the first.
    m_Manager->AddFixedStep(frame);
    EXPECT_TRUE(m_Manager->GetPerFrameList().empty());
    EXPECT_EQ(m_Manager->GetFixedStepList().size_slow(), 2u);
}

TEST_F(AnimationManagerTest, MembersThatLeaveOrJoinDuringTheWalk)
{
    TestMember a("a"), b("b"), c("c"), late("late");
    m_Manager->AddPerFrame(a);
    m_Manager->AddPerFrame(b);
    m_Manager->AddPerFrame(c);
    // b leaves by itself, and takes c out; a brings a late member in.
    a.action = [&] { m_Manager->AddPerFrame(late); };
    // Takes out both the node the walk stands on and the one it would visit next. The walk has to
    // go on without following either, so c is never called, and late, which joined during the
    // walk, waits for the next one.
    b.action = [&] {
        b.GetAnimationManagerNode().RemoveFromList();
        c.GetAnimationManagerNode().RemoveFromList();
    };
    m_Manager->Update();
    EXPECT_EQ(g_Log, "a@0 b@0 ");
    g_Log.clear();
    // Without this, the second walk would add late again while walking; now it only shows who
    // stayed, a and late.
    a.action = nullptr;
    m_Manager->Update();
    EXPECT_EQ(g_Log, "a@0 late@0 ");
}

TEST_F(AnimationManagerTest, DestructionUnlinksEveryMember)
{
    TestMember a("a"), b("b");
    m_Manager->AddPerFrame(a);
    m_Manager->AddFixedStep(b);
    // Emptied first, so that the slot does not point to a destroyed manager.
    SetManagerSlot(kAnimationManager, nullptr);
    DestroyObjectNow(m_Manager);
    // Made only so that TearDown has a manager to destroy; it is not put in the slot. The members
    // outlive the first manager, and their nodes must no longer refer to its lists.
    m_Manager = static_cast<AnimationManager*>(
        CreateObjectOfClass(CLASS_AnimationManager, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_FALSE(a.GetAnimationManagerNode().IsInList());
    EXPECT_FALSE(b.GetAnimationManagerNode().IsInList());
}
