#pragma once
// The one order in which the engine's threads are stopped on every way out
// of the process (shutdown, a refused start, a script's quit, a terminate
// signal), before the memory manager releases its allocators. An owner that
// starts a thread enters its stop here; the stop signals and joins.

enum EngineThreadStage
{
    // Threads that hand work to the others or to the main thread go first.
    kStopLoadingThreads = 0,
    kStopWriterThreads,
    kStopTrackerThreads,
    // Movie decoders and loaders; a movie's sound decoder fills what the mixer pulls.
    kStopMediaThreads,
    kStopAudioThreads,
    kStopFontThreads,
    kStopOtherThreads,
    // The job workers serve the rest: last.
    kStopWorkerThreads,
    kEngineThreadStageCount
};

typedef void (*EngineThreadStop)(void* owner);

// How long the way out waits for a thread that has no stop of its own.
constexpr double kEngineThreadStopSeconds = 2.0;
// How long one entered stop may take before the way out gives up on it.
constexpr double kEngineThreadStopDeadlineSeconds = 10.0;

// Enters (or, for an owner already entered, updates) an owner's stop. Not
// copied: the name must outlive the entry.
void AddEngineThreadOwner(EngineThreadStage stage, const char* name, EngineThreadStop stop, void* owner);
// The owner stopped its threads itself (or is going away).
void RemoveEngineThreadOwner(void* owner);

// Runs every entered stop, stage by stage (each entry is removed before its
// stop runs), then waits up to the given seconds for every engine `Thread`
// still inside its function. False, with a report naming each, when one is
// still running then: the caller must not release what it uses (see
// LeaveWithEngineThreadsRunning). A stop still running after stopSeconds is
// reported by its name and the process leaves there, through
// LeaveWithEngineThreadsRunning: the stop's thread is never raced.
bool StopEngineThreads(double seconds, double stopSeconds = kEngineThreadStopDeadlineSeconds);

// The exit code the process leaves with when a thread cannot be stopped:
// the one of the way out in progress (0 for a run that ended, 1 for a
// refused start).
void SetEngineWayOutExitCode(int code);
int EngineWayOutExitCode();
// Ends the process at once with the way out's exit code (a run that ended:
// kEngineThreadsLeftRunningExitCode), standard output flushed, nothing
// released: a thread that did not stop may still use it.
inline constexpr int kEngineThreadsLeftRunningExitCode = 4;
[[noreturn]] void LeaveWithEngineThreadsRunning();

// Engine `Thread`s started and not yet out of their thread entry.
int RunningEngineThreadCount();

