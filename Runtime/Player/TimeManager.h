#pragma once
// The engine's clock: a frame clock that follows real time (scaled, capped
// and smoothed), a fixed clock that advances in fixed steps behind it, and
// the "active" view that the code running now should see.
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"

// 1/x when x is above 1e-5, else 1.
float SafeReciprocal(float x);

class TimeManager : public GlobalGameManager
{
    RAROD_DECLARE_CLASS(TimeManager, GlobalGameManager)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    struct TimeHolder
    {
        double currentTime;
        double previousTime;
        float deltaTime;
        float smoothDeltaTime;
        float smoothingWeight;
        float invDeltaTime;
    };

    TimeManager(MemLabelId label, ObjectCreationMode mode);
    ~TimeManager() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    // The manager's per-frame update.
    void FrameUpdateHook() override { AdvanceFrameTime(); }

    void RestartClock();
    void AdvanceFrameTime();
    bool NextFixedStep();
    // The fixed steps one frame runs at most; the fixed clock then catches up.
    static constexpr int kMaximumFixedStepsPerFrame = 10000;
    void ApplyFrameTime(double time);
    // Any argument is ignored: every pause-state change skips one real delta.
    void SkipNextRealDelta(bool = false) { m_SkipNextRealDelta = true; }
    void MarkLevelLoaded();
    double RealSecondsSinceStart() const;

    double GetCurrentTime() const { return m_ActiveTime.currentTime; }
    float GetDeltaTime() const { return m_ActiveTime.deltaTime; }
    float GetSmoothDeltaTime() const { return m_ActiveTime.smoothDeltaTime; }
    double GetFrameTime() const { return m_FrameTime.currentTime; }
    double GetFixedTime() const { return m_FixedTime.currentTime; }
    const TimeHolder& GetFrameHolder() const { return m_FrameTime; }
    const TimeHolder& GetFixedHolder() const { return m_FixedTime; }
    const TimeHolder& GetActiveHolder() const { return m_ActiveTime; }
    // Frame time plus the offset: the time since the last level load.
    double GetTimeSinceLevelLoad() const { return m_FrameTime.currentTime + m_LevelLoadOffset; }
    int GetFrameCount() const { return m_FrameCount; }
    int GetRenderFrameCount() const { return m_RenderFrameCount; }
    bool IsInFixedStep() const { return m_InFixedStep; }

    float GetTimeScale() const { return m_TimeScale; }
    void SetTimeScale(float scale) { m_TimeScale = scale; }
    float GetFixedDeltaTime() const { return m_FixedTime.deltaTime; }
    void SetFixedDeltaTime(float step);
    float GetMaximumTimestep() const { return m_MaximumTimestep; }
    void SetMaximumTimestep(float step);

private:
    TimeHolder m_FixedTime;
    TimeHolder m_FrameTime;
    TimeHolder m_ActiveTime;
    bool m_FirstFrame;
    bool m_SkipNextRealDelta;
    bool m_FirstFixedStep;
    int32_t m_FrameCount;
    int32_t m_RenderFrameCount;
    double m_ZeroTime;
    double m_RealTimeStart;
    double m_LevelLoadOffset;
    bool m_InFixedStep;
    float m_TimeScale;
    int m_FixedStepsThisFrame = 0;
    float m_MaximumTimestep;
};

// The manager in its manager-context slot.
TimeManager& TimeManagerInstance();
TimeManager* TimeManagerInstanceIfAny();

// The managed Time class's reads of the active clock.
float TimeGetTime();
float TimeGetDeltaTime();
float TimeGetRealtimeSinceStartup();
