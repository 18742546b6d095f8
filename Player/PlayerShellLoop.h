#pragma once
// The player loop as the shell drives it: a frame of the player loop while
// running (a script's quit ends the run after it), the device's GPU work
// waited for, and the player's pause state.
#include "Classes/Rarod/ShellPlayerLoop.h"

class PlayerShellLoop : public ShellPlayerLoop
{
public:
    void RunFrame() override;
    void RunFirstShownFrame() override;
    void FinishGPUWork() override;
    void SetPauseState(int state) override;
    // Also writes the stored preferences out.
    void SetPaused(bool paused) override;
};
