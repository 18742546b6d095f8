/*
 * Drives Motrix state machines built from small descriptions and checks the records that updates
 * leave behind. Free functions describe states, transitions and parameters; Machine builds the
 * constants from them, creates the memory, workspace and output through a counting allocator, and
 * frees them in its destructor. A machine test sets parameters, calls Step, then reads the
 * transition's progress from the memory and the state times and leaf lists from the output. The
 * memory carries over between steps, so an expected number depends on the steps before it. Two
 * tests go below Machine: one evaluates single transitions, the other creates and destroys records
 * directly.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Motrix/Fixtures/ConstantBuilder.h"
#include "Runtime/Motrix/StateMachine.h"
#include "Runtime/Motrix/Tests/MotrixTestUtility.h"

using namespace motrix;
using namespace motrix_test;

namespace
{
// Parameter identifiers.
const uint32_t kGo = 1, kBack = 2, kSpeedParam = 3, kCount = 4, kFlag = 5;
// Identifiers 10 to 14 are in use, because Parameters() adds five bools from here on. A test with
// more any-state transitions than that needs more parameters there.
const uint32_t kAny0 = 10; // kAny0 + i: the bool of any-state transition i

// The tree is one leaf with no parameters, so no controller value changes its duration. A state
// that plays it at speed 1 lasts as long as the clip, which the expected times below rely on.
BlendTreeDesc OneClip(int32_t clip, float duration)
{
    return BlendTreeDesc{{BlendTreeNodeDesc::Leaf(clip, duration)}, {}};
}

// A state playing one clip on motion set 0.
StateDesc ClipState(int32_t clip, float duration)
{
    StateDesc state;
    state.trees = {OneClip(clip, duration)};
    // Entry s names the tree that motion set s plays; -1 means that the set has no tree in this
    // state.
    state.motionSetTrees = {0};
    return state;
}

TransitionDesc When(uint32_t parameter, uint32_t destination, float duration = 0.25f, float offset = 0.0f)
{
    TransitionDesc t;
    // The fields are mode, parameter identifier, threshold and exit time; a bool test needs only
    // the first two.
    t.conditions = {{kConditionModeIf, parameter, 0, 0}};
    t.destination = destination;
    t.duration = duration;
    t.offset = offset;
    return t;
}

// The starting values matter to the condition table below: kCount is 3 and kFlag is true. The
// other bools start false, so a transition made by When on one of them waits until a test sets it.
std::vector<ParameterDesc> Parameters()
{
    std::vector<ParameterDesc> p = {{kGo, kBoolType, 0},
                                    {kBack, kBoolType, 0},
                                    {kSpeedParam, kFloatType, 0},
                                    {kCount, kInt32Type, 3},
                                    {kFlag, kBoolType, 1}};
    for (uint32_t i = 0; i < 5; ++i)
        p.push_back({kAny0 + i, kBoolType, 0});
    return p;
}

// One state machine with its records, stepped like the controller does.
struct Machine
{
    CountingAllocator allocator;
    ConstantBlob<StateMachineConstant> constant;
    ConstantBlob<ValueArrayConstant> parameters;
    ValueArray* values;
    StateMachineMemory* memory;
    StateMachineWorkspace* workspace;
    StateMachineOutput* output;
    // One weight per motion set, 1 by default. The input holds a pointer into this vector, so a
    // test that assigns new weights has to store the pointer again.
    std::vector<float> motionSetWeights;
    StateMachineInput input{};

    // The workspace and the output get the same maxBlend, so their leaf lists have the same
    // capacity.
    explicit Machine(const StateMachineDesc& desc, uint32_t maxBlend = 4)
        : constant(BuildStateMachine(desc)), parameters(BuildParameters(Parameters())),
          motionSetWeights(desc.motionSetCount, 1.0f)
    {
        values = CreateValueArray(parameters.Get(), allocator);
        SetParameterValues(Parameters(), parameters.Get(), values);
        memory = CreateStateMachineMemory(constant.Get(), allocator);
        workspace = CreateStateMachineWorkspace(constant.Get(), maxBlend, allocator);
        output = CreateStateMachineOutput(constant.Get(), maxBlend, allocator);
        // A new workspace has no parameter constant, so this has to be set before the first Step.
        workspace->m_ValuesConstant = parameters.Get();
        input.m_Values = values;
        input.m_MotionSetWeights = motionSetWeights.data();
    }
    // Doubles as a leak check for each test that uses a Machine: after the four records are
    // destroyed the allocator must hold no bytes and must have seen no free of a block it did not
    // hand out.
    ~Machine()
    {
        DestroyStateMachineOutput(output, allocator);
        DestroyStateMachineWorkspace(workspace, allocator);
        DestroyStateMachineMemory(memory, allocator);
        DestroyValueArray(values, allocator);
        EXPECT_EQ(allocator.bytes, 0u);
        EXPECT_FALSE(allocator.unknownFrees);
    }
    // Values are given as float whatever the parameter's type; the type is looked up by
    // identifier, so Set(kGo, 1) writes a bool. Parameters that are not named keep their values.
    void Set(uint32_t id, float value) { SetParameterValues({{id, Type(id), value}}, parameters.Get(), values); }
    // The identifier must be one from Parameters(), because the index found is used as it comes.
    uint32_t Type(uint32_t id) const
    {
        return parameters->m_ValueArray[uint32_t(FindValueIndex(parameters.Get(), id))].m_Type;
    }
    // One update of dt seconds. The other input fields stay as the test left them, so a target
    // time set once applies until it is switched off.
    void Step(float dt)
    {
        input.m_DeltaTime = dt;
        EvaluateStateMachine(constant.Get(), &input, output, memory, workspace);
    }
    // The time kept in the memory between updates. After a Step it is the normalized time that the
    // state reached, and the next update starts from it.
    float StateTime(uint32_t state) const { return memory->m_StateMemoryArray[state]->m_PreviousTime; }
    const MotionSetLeaves& Current(uint32_t set = 0) const { return output->m_Current.m_MotionSetLeaves[set]; }
    const MotionSetLeaves& Next(uint32_t set = 0) const { return output->m_Next.m_MotionSetLeaves[set]; }
};

// State 0 lasts 2 s and leaves on kGo; state 1 lasts 4 s and returns on kBack. The lengths differ
// so that a time shows which state it belongs to: 0.1 s is 0.05 of state 0 but 0.025 of state 1.
StateMachineDesc TwoStates()
{
    StateMachineDesc desc;
    desc.states = {ClipState(100, 2.0f), ClipState(200, 4.0f)};
    desc.states[0].transitions = {When(kGo, 1)};
    desc.states[1].transitions = {When(kBack, 0)};
    return desc;
}
} // namespace

TEST(StateMachine, TransitionConditions)
{
    ConstantBlob<ValueArrayConstant> parameters = BuildParameters(Parameters());
    CountingAllocator allocator;
    ValueArray* values = CreateValueArray(parameters.Get(), allocator);
    SetParameterValues(Parameters(), parameters.Get(), values);
    // Replaces one value only, so the cases run with speed 0.6, count 3, kFlag true and kGo false.
    SetParameterValues({{kSpeedParam, kFloatType, 0.6f}}, parameters.Get(), values);
    // The pair previous and time is the state's normalized time before and after an update. An
    // exit time of 0.9 recurs in each loop, so 1.8 to 1.95 meets it at 1.9. An exit time of 2.5 is
    // a single point, so 1.4 to 1.6 does not meet it at 1.5. A comparison also fails when it does
    // not suit the parameter's type: equality on a float is false even for the same 0.6.
    struct Case
    {
        const char* name;
        std::vector<ConditionDesc> conditions;
        float previous, time;
        bool fires;
    } cases[] = {
        {"no condition", {}, 0, 1, false},
        {"exit 0.9 across a wrap", {{kConditionModeExitTime, 0, 0, 0.9f}}, 1.85f, 2.05f, true},
        {"exit 0.9 not reached", {{kConditionModeExitTime, 0, 0, 0.9f}}, 1.2f, 1.3f, false},
        {"exit 0.9 inside a loop", {{kConditionModeExitTime, 0, 0, 0.9f}}, 1.8f, 1.95f, true},
        {"exit 2.5 crossed", {{kConditionModeExitTime, 0, 0, 2.5f}}, 2.4f, 2.6f, true},
        {"exit 2.5 already past", {{kConditionModeExitTime, 0, 0, 2.5f}}, 2.6f, 2.8f, false},
        {"exit 2.5 not modulo", {{kConditionModeExitTime, 0, 0, 2.5f}}, 1.4f, 1.6f, false},
        {"int equals", {{kConditionModeEquals, kCount, 3.0f, 0}}, 0, 0, true},
        {"int not equal", {{kConditionModeNotEqual, kCount, 3.0f, 0}}, 0, 0, false},
        {"int differs", {{kConditionModeNotEqual, kCount, 4.0f, 0}}, 0, 0, true},
        {"equals on a float", {{kConditionModeEquals, kSpeedParam, 0.6f, 0}}, 0, 0, false},
        {"greater on a bool", {{kConditionModeGreater, kFlag, -1.0f, 0}}, 0, 0, false},
        {"less on a bool", {{kConditionModeLess, kFlag, 5.0f, 0}}, 0, 0, false},
        {"float greater", {{kConditionModeGreater, kSpeedParam, 0.5f, 0}}, 0, 0, true},
        {"float less", {{kConditionModeLess, kSpeedParam, 0.5f, 0}}, 0, 0, false},
        {"int greater", {{kConditionModeGreater, kCount, 2.5f, 0}}, 0, 0, true},
        {"bool true", {{kConditionModeIf, kFlag, 0, 0}}, 0, 0, true},
        {"bool false", {{kConditionModeIfNot, kFlag, 0, 0}}, 0, 0, false},
        {"if on a float", {{kConditionModeIf, kSpeedParam, 0, 0}}, 0, 0, false},
        {"missing parameter", {{kConditionModeIfNot, 999, 0, 0}}, 0, 0, false},
        {"mode 0", {{0, kFlag, 0, 0}}, 0, 0, false},
        {"mode 8", {{8, kFlag, 0, 0}}, 0, 0, false},
        {"all must hold", {{kConditionModeIf, kFlag, 0, 0}, {kConditionModeIf, kGo, 0, 0}}, 0, 0, false},
        {"both hold", {{kConditionModeIf, kFlag, 0, 0}, {kConditionModeExitTime, 0, 0, 0.5f}}, 0.4f, 0.6f, true},
    };
    // Each case gets its own one-state machine, while the parameter values are shared and stay
    // unchanged throughout the loop.
    for (const Case& c : cases)
    {
        StateMachineDesc desc;
        desc.states = {ClipState(1, 1)};
        TransitionDesc t;
        t.conditions = c.conditions;
        t.duration = 0.3f;
        t.offset = 0.2f;
        desc.states[0].transitions = {t};
        ConstantBlob<StateMachineConstant> machine = BuildStateMachine(desc);
        TransitionOutput result;
        // The context takes the current time before the previous one, the reverse of the order in
        // Case. Swapping them would turn each exit-time span around.
        EvaluateTransition(machine->m_StateConstantArray[0]->m_TransitionConstantArray[0].Get(),
                           ConditionContext{values, c.time, c.previous}, result, parameters.Get());
        EXPECT_EQ(result.m_DoTransition, c.fires) << c.name;
        // The start time, progress and duration are filled in from the transition even when it
        // does not fire, so these checks hold for every case.
        EXPECT_EQ(result.m_TransitionStartTime, 0.2f) << c.name;
        EXPECT_EQ(result.m_TransitionTime, 0.0f) << c.name;
        EXPECT_EQ(result.m_TransitionDuration, 0.3f) << c.name;
    }
    DestroyValueArray(values, allocator);
}

// 0.25 of a 2 s state is 0.5 s: 0.2 per 0.1 s update, none in the update
// the transition starts in.
TEST(StateMachine, TransitionTimeAndEnd)
{
    Machine m(TwoStates());
    m.Step(0.1f);
    EXPECT_FLOAT_EQ(m.output->m_Current.m_StateTime, 0.05f);
    EXPECT_EQ(m.Current().m_Count, 1u);
    EXPECT_EQ(m.Current().m_ClipIndexArray[0], 0);
    EXPECT_FALSE(m.memory->m_InTransition);
    m.Set(kGo, 1);
    // The condition is seen in this update, which starts the transition but adds no progress to
    // it, so the blend factor is still 0.
    m.Step(0.1f);
    EXPECT_TRUE(m.memory->m_InTransition);
    EXPECT_FALSE(m.memory->m_InInterruptedTransition);
    EXPECT_EQ(m.memory->m_TransitionId, 0u);
    EXPECT_EQ(m.memory->m_NextStateIndex, 1u);
    EXPECT_EQ(m.memory->m_TransitionTime, 0.0f);
    EXPECT_EQ(m.output->m_BlendFactor, 0.0f);
    // The destination's row follows the first state's leaves.
    ASSERT_EQ(m.Next().m_Count, 1u);
    EXPECT_EQ(m.Next().m_ClipIndexArray[0], 1);
    // The destination already advances in the update that starts the transition: 0.1 s of its 4 s
    // is 0.025.
    EXPECT_FLOAT_EQ(m.output->m_Next.m_StateTime, 0.1f / 4.0f);
    // kGo stays set during these steps, and the running transition is not restarted by its own
    // condition: its progress keeps rising by 0.1 / 0.5 = 0.2.
    for (float expected : {0.2f, 0.4f, 0.6f, 0.8f})
    {
        m.Step(0.1f);
        EXPECT_NEAR(m.memory->m_TransitionTime, expected, 1e-5f);
        EXPECT_NEAR(m.output->m_BlendFactor, expected, 1e-5f);
        EXPECT_TRUE(m.memory->m_InTransition);
    }
    m.Set(kGo, 0);
    // The fifth increment brings the progress to 1. State 1 becomes the current state, the
    // transition fields return to 0 and the next list is emptied.
    m.Step(0.1f);
    EXPECT_FALSE(m.memory->m_InTransition);
    EXPECT_EQ(m.memory->m_CurrentStateIndex, 1u);
    EXPECT_EQ(m.memory->m_TransitionTime, 0.0f);
    EXPECT_EQ(m.memory->m_TransitionDuration, 0.0f);
    EXPECT_EQ(m.output->m_BlendFactor, 0.0f);
    EXPECT_EQ(m.Current().m_ClipIndexArray[0], 1);
    // State 1 has advanced in six updates by now: the one that started the transition, the four in
    // the loop and the one that ended it. That is 0.6 s of 4 s, or 0.15.
    EXPECT_FLOAT_EQ(m.output->m_Current.m_StateTime, 0.6f / 4.0f);
    EXPECT_EQ(m.Next().m_Count, 0u);
}

// Exit time 0.75 on a 2 s state at 0.5 s steps: fires in the third update;
// the 4 s destination starts at 0.1 and shows 0.225; the next update ends it.
TEST(StateMachine, ExitTimeTransition)
{
    StateMachineDesc desc = TwoStates();
    TransitionDesc exit;
    exit.conditions = {{kConditionModeExitTime, 0, 0, 0.75f}};
    exit.destination = 1;
    exit.duration = 0.25f;
    exit.offset = 0.1f;
    desc.states[0].transitions = {exit};
    Machine m(desc);
    m.Step(0.5f);
    m.Step(0.5f);
    EXPECT_FALSE(m.memory->m_InTransition);
    // State 0 goes from 0.5 to 0.75 here, and arriving exactly at the exit time is enough to fire.
    m.Step(0.5f);
    EXPECT_TRUE(m.memory->m_InTransition);
    EXPECT_FLOAT_EQ(m.output->m_Current.m_StateTime, 0.75f);
    EXPECT_FLOAT_EQ(m.output->m_Next.m_StateTime, 0.225f);
    EXPECT_FLOAT_EQ(m.output->m_Next.m_StatePreviousTime, 0.1f);
    // Progress grows by 0.5 / (0.25 * 2) = 1, which ends the transition at once. The destination
    // goes on from 0.225 by 0.5 / 4 to 0.35.
    m.Step(0.5f);
    EXPECT_FALSE(m.memory->m_InTransition);
    EXPECT_EQ(m.memory->m_CurrentStateIndex, 1u);
    EXPECT_FLOAT_EQ(m.output->m_Current.m_StateTime, 0.35f);
}

TEST(StateMachine, SearchOrderAndInterruption)
{
    StateMachineDesc desc;
    desc.states = {ClipState(100, 2), ClipState(200, 2), ClipState(300, 2)};
    // A duration of 10 on a 2 s state is 20 s, so a transition stays in progress over the 0.1 s
    // steps below unless something interrupts it.
    desc.states[0].transitions = {When(kGo, 1, 10.0f)};
    // Even entries lead to state 2 and odd ones to state 1. In the memory any-state transition i
    // has the identifier 20000 + i, while a state's own transitions count from 0.
    for (uint32_t i = 0; i < 5; ++i)
        desc.anyStateTransitions.push_back(When(kAny0 + i, i % 2 == 0 ? 2 : 1, 10.0f));
    // While 20003 runs only any-state 0 to 2 are tested.
    {
        Machine m(desc);
        m.Set(kAny0 + 3, 1);
        m.Step(0.1f);
        EXPECT_EQ(m.memory->m_TransitionId, 20003u);
        // Both conditions are now true, but any-state 4 comes after the running 3 and the state's
        // transitions come after the any-state ones, so neither takes over.
        m.Set(kAny0 + 4, 1);
        m.Set(kGo, 1);
        m.Step(0.1f);
        EXPECT_EQ(m.memory->m_TransitionId, 20003u);
        EXPECT_FALSE(m.memory->m_InInterruptedTransition);
        // An interruption gets its first increment at once.
        m.Set(kAny0 + 2, 1);
        m.Step(0.1f);
        EXPECT_EQ(m.memory->m_TransitionId, 20002u);
        EXPECT_EQ(m.memory->m_NextStateIndex, 2u);
        EXPECT_TRUE(m.memory->m_InInterruptedTransition);
        EXPECT_NEAR(m.memory->m_TransitionTime, 0.1f / (10.0f * 2.0f), 1e-6f);
        // A transition does not depend on its condition once started: with this flag cleared,
        // 20002 keeps running.
        m.Set(kAny0 + 2, 0);
        m.Set(kAny0 + 3, 0);
        m.Step(0.1f);
        EXPECT_TRUE(m.memory->m_InInterruptedTransition);
        m.input.m_DeltaTime = 100.0f;
        // 100 s is more than the 20 s the transition lasts, so it ends here. The flag of any-state
        // 4 is still set, yet the update that ends one transition does not start another.
        m.Step(100.0f);
        EXPECT_FALSE(m.memory->m_InTransition);
        EXPECT_FALSE(m.memory->m_InInterruptedTransition);
        EXPECT_EQ(m.memory->m_CurrentStateIndex, 2u);
    }
    // A running state transition: every any-state transition and the state's
    // earlier ones may interrupt it.
    {
        Machine m(desc);
        m.Set(kGo, 1);
        m.Step(0.1f);
        EXPECT_EQ(m.memory->m_TransitionId, 0u);
        EXPECT_FALSE(m.memory->m_InInterruptedTransition);
        m.Set(kAny0 + 4, 1);
        m.Step(0.1f);
        EXPECT_EQ(m.memory->m_TransitionId, 20004u);
        EXPECT_TRUE(m.memory->m_InInterruptedTransition);
    }
    // An atomic transition blocks every search.
    {
        StateMachineDesc atomic = desc;
        atomic.states[0].transitions[0].atomic = true;
        Machine m(atomic);
        m.Set(kGo, 1);
        m.Step(0.1f);
        // The check looks up the running transition in the memory, so it needs the step that
        // started it.
        EXPECT_TRUE(IsCurrentTransitionAtomic(m.constant.Get(), m.memory));
        for (uint32_t i = 0; i < 5; ++i)
            m.Set(kAny0 + i, 1);
        m.Step(0.1f);
        EXPECT_EQ(m.memory->m_TransitionId, 0u);
        EXPECT_FALSE(m.memory->m_InInterruptedTransition);
    }
    // Not in a transition: any-state transitions before the state's.
    {
        Machine m(desc);
        m.Set(kGo, 1);
        m.Set(kAny0 + 1, 1);
        // Both conditions become true in the same update, so the identifier shows which group was
        // searched first.
        m.Step(0.1f);
        EXPECT_EQ(m.memory->m_TransitionId, 20001u);
        EXPECT_FALSE(IsCurrentTransitionAtomic(m.constant.Get(), m.memory));
    }
}

TEST(StateMachine, StateSpeedMirrorAndSelfTransition)
{
    StateMachineDesc desc;
    desc.states = {ClipState(100, 2)};
    desc.states[0].speed = -1;
    desc.states[0].mirror = true;
    desc.states[0].cycleOffset = 0.5f;
    desc.states[0].trees[0].nodes[0].cycleOffset = 0.25f;
    desc.states[0].transitions = {When(kGo, 0, 0.5f, 0.1f)};
    Machine m(desc);
    m.Step(0.5f);
    // A negative speed still moves the time forward, 0.5 s of 2 s being 0.25. Playing backwards is
    // expressed by the leaf's reverse flag instead, and the duration below stays positive.
    EXPECT_FLOAT_EQ(m.output->m_Current.m_StateTime, 0.25f);
    ASSERT_EQ(m.Current().m_Count, 1u);
    EXPECT_TRUE(m.Current().m_ReverseArray[0]);
    EXPECT_TRUE(m.Current().m_MirrorArray[0]);
    // The state's cycle offset adds to the leaf's: 0.5 + 0.25.
    EXPECT_FLOAT_EQ(m.Current().m_CycleOffsetArray[0], 0.75f);
    EXPECT_FLOAT_EQ(m.memory->m_StateMemoryArray[0]->m_Duration, 2.0f);
    // A transition to itself restarts the state at the offset, then the
    // state advances twice per update, as current and as next.
    m.Set(kGo, 1);
    // As current the state moves from 0.25 to 0.5; as next it starts again at 0.1 and reaches
    // 0.35.
    m.Step(0.5f);
    EXPECT_FLOAT_EQ(m.output->m_Current.m_StateTime, 0.5f);
    EXPECT_FLOAT_EQ(m.output->m_Next.m_StateTime, 0.35f);
    m.Set(kGo, 0);
    // 0.2 s of 2 s is 0.1, applied twice in turn: the current pass goes from 0.35 to 0.45 and the
    // next pass from there to 0.55.
    m.Step(0.2f);
    EXPECT_FLOAT_EQ(m.output->m_Current.m_StateTime, 0.45f);
    EXPECT_FLOAT_EQ(m.output->m_Next.m_StateTime, 0.55f);
    // Both passes share the one memory record of state 0, so it keeps the time of the later pass.
    EXPECT_FLOAT_EQ(m.StateTime(0), 0.55f);
}

TEST(StateMachine, TargetTimeAndSpeedZero)
{
    StateMachineDesc desc;
    desc.states = {ClipState(100, 2), ClipState(200, 2)};
    desc.states[1].speed = 0;
    desc.states[0].transitions = {When(kGo, 1, 0.0f)};
    Machine m(desc);
    m.input.m_UseTargetTime = true;
    m.input.m_TargetTime = 3.0f;
    // The target time replaces the advanced time, and the previous time is worked back from it:
    // 3.0 - 1.0 / 2 = 2.5.
    m.Step(1.0f);
    EXPECT_FLOAT_EQ(m.output->m_Current.m_StateTime, 3.0f);
    EXPECT_FLOAT_EQ(m.output->m_Current.m_StatePreviousTime, 2.5f);
    m.input.m_UseTargetTime = false;
    // A zero duration ends the transition in the update after it starts.
    m.Set(kGo, 1);
    m.Step(1.0f);
    EXPECT_TRUE(m.memory->m_InTransition);
    m.Step(1.0f);
    EXPECT_FALSE(m.memory->m_InTransition);
    EXPECT_EQ(m.memory->m_CurrentStateIndex, 1u);
    // Speed 0 holds the state's time, with a finite duration.
    const float held = m.StateTime(1);
    // The duration stays at the clip's 2 s, as it is not divided by the speed of 0; the step then
    // adds nothing to the time.
    m.Step(1.0f);
    EXPECT_EQ(m.StateTime(1), held);
    EXPECT_FLOAT_EQ(m.memory->m_StateMemoryArray[1]->m_Duration, 2.0f);
}

// Two motion sets: the later set covers the earlier by its weight in the
// duration; a set without leaves in one state follows the blend; after the
// transition no set lists a next-state leaf.
TEST(StateMachine, MotionSets)
{
    StateMachineDesc desc;
    desc.motionSetCount = 2;
    StateDesc first;
    first.trees = {OneClip(100, 2.0f), OneClip(101, 4.0f)};
    first.motionSetTrees = {0, 1};
    first.transitions = {When(kGo, 1, 0.25f)};
    StateDesc second;
    second.trees = {OneClip(200, 2.0f)};
    second.motionSetTrees = {0, -1};
    StateDesc third;
    third.trees = {OneClip(300, 2.0f), OneClip(301, 2.0f)};
    // Both sets play tree 0 here, so clip 301 is not on either set.
    third.motionSetTrees = {0, 0};
    second.transitions = {When(kBack, 2, 0.25f)};
    desc.states = {first, second, third};
    Machine m(desc);
    m.motionSetWeights = {1.0f, 0.3f};
    // Assigning the vector may move its storage, so the pointer is taken again.
    m.input.m_MotionSetWeights = m.motionSetWeights.data();
    m.Step(0.26f);
    // The duration is 2.6 s, so the step of 0.26 s moves the state by exactly 0.1.
    EXPECT_FLOAT_EQ(m.memory->m_StateMemoryArray[0]->m_Duration, 0.7f * 2.0f + 0.3f * 4.0f);
    EXPECT_FLOAT_EQ(m.output->m_Current.m_StateTime, 0.1f);
    EXPECT_EQ(m.memory->m_MotionSetAutoWeightArray[0], 1.0f);
    EXPECT_EQ(m.memory->m_MotionSetAutoWeightArray[1], 1.0f);

    m.Set(kGo, 1);
    m.Step(0.26f);
    m.Step(0.26f);
    // The first of the two steps only starts the transition. The second adds 0.26 / (0.25 * 2.6) =
    // 0.4.
    EXPECT_NEAR(m.output->m_BlendFactor, 0.4f, 1e-5f);
    EXPECT_EQ(m.Next(0).m_Count, 1u);
    EXPECT_EQ(m.Next(1).m_Count, 0u);
    // State 0 has leaves on set 1 and state 1 has none, so the weight falls with the blend: 1 -
    // 0.4 = 0.6.
    EXPECT_NEAR(m.memory->m_MotionSetAutoWeightArray[1], 0.6f, 1e-5f);
    m.Set(kGo, 0);
    m.Step(2.0f);
    EXPECT_EQ(m.memory->m_CurrentStateIndex, 1u);
    // Motion set rows: state 1's leaf follows state 0's on set 0.
    EXPECT_EQ(m.Current(0).m_ClipIndexArray[0], 1);
    EXPECT_EQ(m.Current(1).m_Count, 0u);

    // To a state with leaves on both sets; when it ends, both next lists are empty.
    m.Set(kBack, 1);
    m.Step(0.1f);
    EXPECT_EQ(m.Next(0).m_Count, 1u);
    EXPECT_EQ(m.Next(1).m_Count, 1u);
    EXPECT_EQ(m.Next(0).m_ClipIndexArray[0], 2);
    // Rows are counted per motion set. On set 1 state 0 has row 0 and state 1 has none, so state
    // 2's leaf gets row 1, while on set 0 it is row 2.
    EXPECT_EQ(m.Next(1).m_ClipIndexArray[0], 1);
    m.Set(kBack, 0);
    m.Step(2.0f);
    EXPECT_FALSE(m.memory->m_InTransition);
    EXPECT_EQ(m.memory->m_CurrentStateIndex, 2u);
    EXPECT_EQ(m.Current(0).m_Count, 1u);
    EXPECT_EQ(m.Current(1).m_Count, 1u);
    EXPECT_EQ(m.Next(0).m_Count, 0u);
    EXPECT_EQ(m.Next(1).m_Count, 0u);
}

// The tree reads the controller's floats by identifier; one the controller
// lacks reads 0.
TEST(StateMachine, BlendTreeParametersFollowTheController)
{
    BlendTreeDesc tree;
    BlendTreeNodeDesc root;
    root.x = kSpeedParam;
    root.children = {1, 2};
    root.thresholds = {0, 1};
    tree.nodes = {root, BlendTreeNodeDesc::Leaf(7, 1.0f), BlendTreeNodeDesc::Leaf(8, 3.0f)};
    // The tree lists the identifiers it reads, and the root names the same identifier as its blend
    // value.
    tree.parameters = {kSpeedParam};
    StateMachineDesc desc;
    StateDesc state;
    state.trees = {tree};
    state.motionSetTrees = {0};
    desc.states = {state};
    Machine m(desc);
    m.Set(kSpeedParam, 0.25f);
    m.Step(0.1f);
    ASSERT_EQ(m.Current().m_Count, 2u);
    EXPECT_EQ(m.Current().m_ClipIndexArray[0], 0);
    EXPECT_EQ(m.Current().m_ClipIndexArray[1], 1);
    // 0.25 lies a quarter of the way between the thresholds 0 and 1, so the leaves weigh 0.75 and
    // 0.25, and the state lasts 0.75 * 1 + 0.25 * 3 = 1.5 s.
    EXPECT_FLOAT_EQ(m.Current().m_WeightArray[0], 0.75f);
    EXPECT_FLOAT_EQ(m.memory->m_StateMemoryArray[0]->m_Duration, 0.75f + 0.25f * 3.0f);

    // Both the list and the root change to an identifier that is not in Parameters().
    desc.states[0].trees[0].parameters = {0xBAD};
    desc.states[0].trees[0].nodes[0].x = 0xBAD;
    Machine absent(desc);
    absent.Set(kSpeedParam, 0.9f);
    absent.Step(0.1f);
    // A value of 0 sits on the first threshold, so only the first leaf is listed. Had the tree
    // read kSpeedParam at 0.9, both leaves would be.
    ASSERT_EQ(absent.Current().m_Count, 1u);
    EXPECT_EQ(absent.Current().m_ClipIndexArray[0], 0);
}

TEST(StateMachine, RecordsAndRefusedAllocations)
{
    StateMachineDesc desc;
    desc.motionSetCount = 2;
    desc.states = {ClipState(1, 1), ClipState(2, 1), ClipState(3, 1)};
    desc.states[0].transitions = {When(kGo, 1), When(kBack, 2)};
    desc.anyStateTransitions = {When(kGo, 0)};
    desc.defaultState = 2;
    ConstantBlob<StateMachineConstant> constant = BuildStateMachine(desc);
    {
        CountingAllocator allocator;
        StateMachineMemory* memory = CreateStateMachineMemory(constant.Get(), allocator);
        EXPECT_EQ(memory->m_CurrentStateIndex, 2u);
        EXPECT_EQ(memory->m_MotionSetCount, 2u);
        EXPECT_EQ(memory->m_StateMemoryCount, 3u);
        EXPECT_FALSE(memory->m_InTransition);
        StateMachineWorkspace* workspace = CreateStateMachineWorkspace(constant.Get(), 3, allocator);
        EXPECT_EQ(workspace->m_StateWorkspaceCount, 3u);
        EXPECT_EQ(workspace->m_AnyStateTransitionWorkspaceCount, 1u);
        EXPECT_EQ(workspace->m_StateWorkspaceArray[0]->m_TransitionWorkspaceCount, 2u);
        EXPECT_EQ(workspace->m_StateWorkspaceArray[0]->m_TransitionWorkspaceArray[1]->m_ConditionCount, 1u);
        EXPECT_NE(workspace->m_StateWorkspaceArray[0]->m_BlendTreeOutputArray[0], nullptr);
        // ClipState names a tree for set 0 only, so the slot of the second motion set stays null.
        EXPECT_EQ(workspace->m_StateWorkspaceArray[0]->m_BlendTreeOutputArray[1], nullptr);
        EXPECT_EQ(workspace->m_StateWorkspaceArray[0]->m_BlendTreeOutputArray[0]->m_MaxBlendedClip, 3u);
        EXPECT_EQ(workspace->m_ValuesConstant, nullptr);
        StateMachineOutput* output = CreateStateMachineOutput(constant.Get(), 3, allocator);
        EXPECT_EQ(output->m_MotionSetCount, 2u);
        EXPECT_EQ(output->m_Next.m_MaxBlendedClip, 3u);
        EXPECT_NE(output->m_Next.m_MotionSetLeaves[1].m_CycleOffsetArray, nullptr);
        // The allocator must have been told about as many allocations as it served.
        EXPECT_EQ(allocator.announcements, allocator.allocations);
        EXPECT_FALSE(allocator.wrongSite);
        EXPECT_FALSE(allocator.misaligned);
        DestroyStateMachineOutput(output, allocator);
        DestroyStateMachineWorkspace(workspace, allocator);
        DestroyStateMachineMemory(memory, allocator);
        EXPECT_EQ(allocator.bytes, 0u);
        EXPECT_FALSE(allocator.unknownFrees);
    }
    // Refusing each allocation in turn: null, and nothing left allocated.
    auto refuseEach = [&](const char* name, auto create, auto destroy)
    {
        // An unrestricted run counts the allocations that one create makes; the loop then repeats
        // the create that many times, refusing the k-th allocation of run k.
        CountingAllocator probe;
        destroy(create(probe), probe);
        for (size_t k = 1; k <= probe.allocations; ++k)
        {
            CountingAllocator allocator;
            allocator.refuse = k;
            auto* record = create(allocator);
            EXPECT_EQ(record, nullptr) << name << " refusing " << k;
            // The record should be null here, so this also puts destroy through a null record. The
            // zero bytes after it mean that create itself gave back what it had obtained before
            // the refusal.
            destroy(record, allocator);
            EXPECT_EQ(allocator.bytes, 0u) << name << " refusing " << k;
        }
    };
    refuseEach(
        "memory", [&](memory::Allocator& a) { return CreateStateMachineMemory(constant.Get(), a); },
        [](StateMachineMemory* r, memory::Allocator& a) { DestroyStateMachineMemory(r, a); });
    refuseEach(
        "workspace", [&](memory::Allocator& a) { return CreateStateMachineWorkspace(constant.Get(), 2, a); },
        [](StateMachineWorkspace* r, memory::Allocator& a) { DestroyStateMachineWorkspace(r, a); });
    refuseEach(
        "output", [&](memory::Allocator& a) { return CreateStateMachineOutput(constant.Get(), 2, a); },
        [](StateMachineOutput* r, memory::Allocator& a) { DestroyStateMachineOutput(r, a); });

    // No state: every auto weight 0 and nothing listed.
    StateMachineDesc empty;
    empty.motionSetCount = 1;
    Machine m(empty);
    // Set to a value other than 0 first, so that the 0 below must come from the step.
    m.memory->m_MotionSetAutoWeightArray[0] = 0.5f;
    m.Step(0.1f);
    EXPECT_EQ(m.memory->m_MotionSetAutoWeightArray[0], 0.0f);
    EXPECT_EQ(m.Current().m_Count, 0u);
}

// A memory naming states the constant lacks evaluates without touching them.
TEST(StateMachine, MemoryOutsideTheConstant)
{
    Machine m(TwoStates());
    m.memory->m_InTransition = true;
    // TwoStates has states 0 and 1, and state 0 has a single transition, so neither the next state
    // nor the transition identifier exists.
    m.memory->m_NextStateIndex = 7;
    m.memory->m_TransitionId = 5;
    m.Step(0.1f);
    // The transition is dropped, and the valid current state 0 is still evaluated and listed.
    EXPECT_FALSE(m.memory->m_InTransition);
    EXPECT_EQ(m.output->m_BlendFactor, 0.0f);
    EXPECT_EQ(m.Current().m_Count, 1u);
    EXPECT_EQ(m.Next().m_Count, 0u);
    // With the current state out of range as well there is nothing to evaluate: the lists are
    // empty and the set's weight is 0.
    m.memory->m_CurrentStateIndex = 9;
    m.Step(0.1f);
    EXPECT_EQ(m.memory->m_MotionSetAutoWeightArray[0], 0.0f);
    EXPECT_EQ(m.Current().m_Count, 0u);
    EXPECT_FALSE(IsCurrentTransitionAtomic(m.constant.Get(), m.memory));
}
