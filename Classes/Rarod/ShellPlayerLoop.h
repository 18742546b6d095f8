#pragma once
// The player loop as the shell drives it: one frame, the GPU's work
// finished, and the pause state (0 running, 1 without focus, 2 paused).
#include <functional>

class ShellPlayerLoop
{
public:
    virtual ~ShellPlayerLoop() = default;
    virtual void RunFrame() = 0;
    // The frame that takes the launch screen's place: drawn before anything
    // a background load has read is taken in.
    virtual void RunFirstShownFrame() { RunFrame(); }
    virtual void FinishGPUWork() = 0;
    virtual void SetPauseState(int state) = 0;
    // Paused or running, as the application's activity changes it.
    virtual void SetPaused(bool paused) { SetPauseState(paused ? 2 : 0); }
};

// Without a player: frames are counted (and onRunFrame called), the state kept.
class HeadlessPlayerLoop : public ShellPlayerLoop
{
public:
    int pauseState = 0;
    int framesRun = 0;
    std::function<void()> onRunFrame;

    void RunFrame() override;
    void FinishGPUWork() override;
    void SetPauseState(int state) override { pauseState = state; }
};
