#pragma once
// The core library's first calls that the GUI's first pass makes (the local
// time zone's load, the string hash's seed), made ahead on a thread of their
// own once the first GUI behaviour joins its managers, while the start
// still compiles and draws. Framework code alone runs there: no script, no
// engine class and no static constructor of one, so nothing a game sees
// changes but the time its first GUI pass takes.

// Starts the thread while the managed runtime runs (once a process; later
// calls do nothing). Joined in the engine's stop order, or at exit.
void StartManagedWarmUp();
// Waits for it; nothing when it never started or was joined.
void JoinManagedWarmUp();
