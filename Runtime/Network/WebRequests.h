#pragma once
// What the player calls of the web requests: start-up of the scripting side,
// the once-a-frame pump, the hardware-statistics report and shutdown. Main
// thread.

class WWW;

// Registers the managed WWW class's internal calls and lets coroutines wait
// on downloads. After the managed runtime has started; once is enough.
void InitializeWebRequests();
// The internal calls of the managed WWW (InitializeWebRequests registers them too).
void RegisterWWWInternalCalls();

// Runs every transfer as far as it can go without blocking and delivers
// their callbacks; once a frame. A wait above 0 lets it sleep up to that
// many milliseconds for network activity first (tests use it).
void PumpWebRequests(int waitMilliseconds = 0);
// Transfers still running.
int ActiveWebRequestCount();
// Stops every transfer; downloads still referenced stay readable as they are.
void ShutdownWebRequests();

// Drops the references that managed WWW objects gave up on other threads
// (their finalizers); the pump calls it.
void ProcessPendingWWWReleases();

// During graphics start-up: sends the hardware report once per
// installation when allowed, storing the download in *download.
void SendHardwareStatistics(WWW** download);
// At shutdown: drops the stored download and clears it.
void ReleaseHardwareStatisticsDownload(WWW** download);
