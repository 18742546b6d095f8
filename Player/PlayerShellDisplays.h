#pragma once
// The player's displays as the shell's display manager tells them apart: the
// managed display list made again from the available screens, and the
// cameras that rendered into a disconnected display's buffers reset.
#include "Classes/Rarod/ShellDisplays.h"

class PlayerShellDisplays : public ShellDisplays
{
public:
    // On the main thread, attached to the managed runtime (nothing before it runs).
    void RecreateDisplays() override;
    void DisplayDisconnected(void* colorBuffer, void* depthBuffer) override;
};
