#pragma once
// Shell-wide flags owned by the application controller.

struct ShellFlags
{
    bool glesSetUp = false;
    bool engineStarted = false;
    bool presentSuppressed = false; // only while the Rarod view runs its extra frame
};
ShellFlags& ShellState();
