/*
 * Keeps a frame clock and a fixed clock, plus an active holder that copies the one the running
 * code should see. AdvanceFrameTime moves the frame clock once per frame by a limited and scaled
 * real delta. NextFixedStep is then repeated until it returns false, which lets the fixed clock
 * catch up and hands the active view back to the frame clock. Restarts, level loads and pauses set
 * flags that make the next frames ignore real time.
 */
#include "Runtime/Player/TimeManager.h"
#include <cmath>
#include "Runtime/Utilities/SystemClock.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const float kDefaultFixedTimestep = 0.02f;
const float kDefaultMaximumTimestep = 1.0f / 3.0f;
const float kMinimumTimestep = 0.00001f;
const float kMinimumFixedTimestep = 0.0001f;
const float kMaximumFixedTimestep = 10.0f;
const float kMaximumTimeScale = 100.0f;
// A step of this length stands in for the real delta after a pause or load.
const float kSkippedFrameStep = 0.02f;
const float kSmoothing = 0.2f;

void ZeroHolder(TimeManager::TimeHolder& holder)
{
    holder = TimeManager::TimeHolder{0.0, 0.0, 0.0f, 0.0f, 0.0f, 0.0f};
}

// A running average whose weight climbs from 0 towards 1. From 0 the weight becomes 0.2 and the
// share 1, so the first delta is taken whole; then the weight is 0.36 and the share about 0.56,
// which falls towards 0.2.
void UpdateSmoothing(TimeManager::TimeHolder& holder)
{
    holder.invDeltaTime = SafeReciprocal(holder.deltaTime);
    holder.smoothingWeight = holder.smoothingWeight * (1.0f - kSmoothing) + kSmoothing;
    float share = kSmoothing / holder.smoothingWeight;
    holder.smoothDeltaTime = holder.deltaTime * share + (1.0f - share) * holder.smoothDeltaTime;
}
} // namespace

// The delta of a frozen clock is 0 and gives 1 here, not infinity. So does a NaN, because the
// comparison is false.
float SafeReciprocal(float x)
{
    return x > 0.00001f ? 1.0f / x : 1.0f;
}

RAROD_IMPLEMENT_CLASS(TimeManager, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(TimeManager)

void TimeManager::DeclareClass()
{
    SetClassCallbacks(kClassID, &RegisterClass, nullptr, nullptr, nullptr);
}

TimeManager::TimeManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_FirstFrame(false), m_SkipNextRealDelta(false), m_FirstFixedStep(false),
      m_FrameCount(0), m_RenderFrameCount(0), m_ZeroTime(0.0), m_RealTimeStart(0.0), m_LevelLoadOffset(0.0),
      m_InFixedStep(false), m_TimeScale(1.0f), m_MaximumTimestep(kDefaultMaximumTimestep)
{
    ZeroHolder(m_FixedTime);
    ZeroHolder(m_FrameTime);
    ZeroHolder(m_ActiveTime);
    // Must be set before RestartClock, which divides by it.
    m_FixedTime.deltaTime = kDefaultFixedTimestep;
    RestartClock();
}

TimeManager::~TimeManager() {}

template <class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FixedTime.deltaTime, "Fixed Timestep");
    transfer.Transfer(m_MaximumTimestep, "Maximum Allowed Timestep");
    transfer.Transfer(m_TimeScale, "m_TimeScale");
}

// Rebuilds the fixed-clock values that are not stored. CheckConsistency must have run first, since
// a step of 0 would make the inverse infinite.
void TimeManager::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    m_FixedTime.invDeltaTime = 1.0f / m_FixedTime.deltaTime;
    m_FixedTime.smoothDeltaTime = m_FixedTime.deltaTime;
}

// The fixed step is clamped first because the maximum may not be below it. The inverse is not
// updated here, so code that changes the step recomputes it afterwards.
void TimeManager::CheckConsistency()
{
    Super::CheckConsistency();
    // The negated test also catches a NaN read from a damaged file.
    if (!(m_FixedTime.deltaTime >= kMinimumFixedTimestep))
        m_FixedTime.deltaTime = kMinimumFixedTimestep;
    if (m_FixedTime.deltaTime > kMaximumFixedTimestep)
        m_FixedTime.deltaTime = kMaximumFixedTimestep;
    if (!(m_MaximumTimestep >= m_FixedTime.deltaTime))
        m_MaximumTimestep = m_FixedTime.deltaTime;
    // A scale outside the range (a NaN too) is damaged data: the clocks
    // built on it would never again agree.
    if (!(m_TimeScale >= 0.0f && m_TimeScale <= kMaximumTimeScale))
    {
        const EngineString message =
            FormatToString("The time manager's time scale (%g) is corrupted: it must be from 0 to %g. Using 1.",
                           double(m_TimeScale), double(kMaximumTimeScale))
                .c_str();
        RAROD_REPORT(message.c_str(), kLogModeError, GetInstanceID());
        m_TimeScale = 1.0f;
    }
}

// The check covers the other settings too: a longer step can raise the maximum, and a run-time
// scale above 100 goes back to 1.
void TimeManager::SetFixedDeltaTime(float step)
{
    m_FixedTime.deltaTime = step;
    CheckConsistency();
    m_FixedTime.invDeltaTime = 1.0f / m_FixedTime.deltaTime;
    m_FixedTime.smoothDeltaTime = m_FixedTime.deltaTime;
}

void TimeManager::SetMaximumTimestep(float step)
{
    m_MaximumTimestep = step;
    CheckConsistency();
}

// Puts both clocks at 0 but keeps the scale, the maximum and the fixed step.
void TimeManager::RestartClock()
{
    const bool running = IsGameRunning();
    m_FrameTime.currentTime = 0.0;
    m_FrameTime.previousTime = 0.0;
    m_FrameTime.deltaTime = running ? kSkippedFrameStep : 0.0f;
    m_FrameTime.invDeltaTime = running ? 1.0f / kSkippedFrameStep : 0.0f;
    m_FrameTime.smoothDeltaTime = 0.0f;
    m_FrameTime.smoothingWeight = 0.0f;

    m_FixedTime.currentTime = 0.0;
    m_FixedTime.previousTime = 0.0;
    m_FixedTime.invDeltaTime = 1.0f / m_FixedTime.deltaTime;

    m_ActiveTime = m_FrameTime;
    m_ActiveTime.smoothDeltaTime = 0.0f;
    m_ActiveTime.smoothingWeight = 0.0f;

    m_FirstFrame = true;
    m_SkipNextRealDelta = true;
    m_FirstFixedStep = true;
    m_FrameCount = 0;
    m_RenderFrameCount = 0;

    // m_ZeroTime later moves so that the clock minus it matches the frame time, while
    // m_RealTimeStart stays put until the next restart.
    m_ZeroTime = m_RealTimeStart = SecondsSinceStartup();
    m_LevelLoadOffset = 0.0;
}

void TimeManager::ApplyFrameTime(double time)
{
    m_FrameTime.previousTime = m_FrameTime.currentTime;
    m_FrameTime.currentTime = time;
    m_FrameTime.deltaTime = float(time - m_FrameTime.previousTime);
    UpdateSmoothing(m_FrameTime);
    m_ActiveTime = m_FrameTime;
    // Later real-time deltas continue from this time.
    m_ZeroTime = SecondsSinceStartup() - time;
}

// The flags are tested in this order so that a restart or level load gives a held frame and then a
// skip frame, while SkipNextRealDelta alone gives just the skip.
void TimeManager::AdvanceFrameTime()
{
    ++m_FrameCount;
    ++m_RenderFrameCount;
    if (m_FirstFrame)
    {
        m_FirstFrame = false;
    }
    else if (m_SkipNextRealDelta)
    {
        m_SkipNextRealDelta = false;
        ApplyFrameTime(m_FrameTime.currentTime + kSkippedFrameStep * m_TimeScale);
        m_FrameTime.smoothingWeight = 0.0f;
        m_ActiveTime.smoothingWeight = 0.0f;
    }
    else
    {
        const double real = SecondsSinceStartup() - m_ZeroTime;
        const double delta = real - m_FrameTime.currentTime;
        // The limits apply before the scale: a 5 second stall at scale 2 moves time by 2/3 second.
        // A clock that stood still or went back gives the minimum step.
        if (delta > m_MaximumTimestep)
            ApplyFrameTime(m_FrameTime.currentTime + m_MaximumTimestep * m_TimeScale);
        else if (delta < kMinimumTimestep)
            ApplyFrameTime(m_FrameTime.currentTime + kMinimumTimestep * m_TimeScale);
        else if (std::fabs(m_TimeScale - 1.0f) < 1e-6f)
        {
            // At scale 1 the frame time is the real time itself, so m_ZeroTime can stay and
            // rounding does not add up.
            m_FrameTime.previousTime = m_FrameTime.currentTime;
            m_FrameTime.currentTime = real;
            m_FrameTime.deltaTime = float(delta);
            UpdateSmoothing(m_FrameTime);
            m_ActiveTime = m_FrameTime;
        }
        else
            ApplyFrameTime(m_FrameTime.currentTime + delta * m_TimeScale);
    }

    DelayedCallClock& clock = GetDelayedCallClock();
    clock.currentTime = m_FrameTime.currentTime;
    clock.frameCount = m_FrameCount;
}

// After a restart, a frame time of 0.05 and a step of 0.02 give steps at 0, 0.02 and 0.04. The
// fourth call finds 0.06 past the frame time and returns false.
bool TimeManager::NextFixedStep()
{
    const double next = m_FixedTime.currentTime + m_FixedTime.deltaTime;
    // Past the bound the fixed clock gives up the steps it owes: no clock
    // value ends a frame's loop late or never.
    const bool bounded = m_FixedStepsThisFrame >= kMaximumFixedStepsPerFrame;
    if (bounded)
        m_FixedTime.currentTime = m_FrameTime.currentTime;
    if (bounded || (next > m_FrameTime.currentTime && !m_FirstFixedStep))
    {
        m_ActiveTime = m_FrameTime;
        m_InFixedStep = false;
        m_FixedStepsThisFrame = 0;
        return false;
    }
    ++m_FixedStepsThisFrame;
    m_FixedTime.previousTime = m_FixedTime.currentTime;
    if (!m_FirstFixedStep)
        m_FixedTime.currentTime = next;
    m_ActiveTime = m_FixedTime;
    m_InFixedStep = true;
    m_FirstFixedStep = false;
    return true;
}

void TimeManager::MarkLevelLoaded()
{
    // Cancels the present frame time, so the time since load starts at 0 while the frame clock
    // runs on.
    m_LevelLoadOffset = -m_FrameTime.currentTime;
    m_FirstFrame = true;
    m_SkipNextRealDelta = true;
}

double TimeManager::RealSecondsSinceStart() const
{
    return SecondsSinceStartup() - m_RealTimeStart;
}

TimeManager& TimeManagerInstance()
{
    // The cast is unchecked, so the slot must hold a TimeManager; the function below returns null
    // for an empty slot or another type.
    return *static_cast<TimeManager*>(GetManagerSlot(kTimeManager));
}

TimeManager* TimeManagerInstanceIfAny()
{
    return dynamic_cast<TimeManager*>(GetManagerSlotOrNull(kTimeManager));
}

float TimeGetTime()
{
    return float(TimeManagerInstance().GetCurrentTime());
}

float TimeGetDeltaTime()
{
    return TimeManagerInstance().GetDeltaTime();
}

float TimeGetRealtimeSinceStartup()
{
    return float(TimeManagerInstance().RealSecondsSinceStart());
}
