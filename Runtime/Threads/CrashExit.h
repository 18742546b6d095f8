#pragma once
// A crash on any thread ends the process with a non-zero status: the
// uncaught exception or fatal signal runs its report (the runtime's crash
// report, the library's "terminate called") and the process dies of it,
// while a way out on another thread waits rather than ending the process
// with its own, ordinary, exit code.

// From now on an exception nothing catches marks the process as crashing
// before the standard handler reports it and aborts. Call once, early.
void InstallCrashExit();
// Wraps the handlers of SIGABRT, SIGBUS and SIGILL installed since (the
// managed runtime's, which write the crash report): each marks the process
// as crashing while it runs (a handler that returns unmarks it). Call
// after the runtime has installed its own.
void WrapFatalSignalHandlersForCrashExit();
bool ProcessIsCrashing();
// Every way out calls this first: while another thread crashes, it waits
// for the crash to end the process, or after 10 seconds ends it with
// 128 + SIGABRT itself.
void WaitWhileProcessCrashes();
