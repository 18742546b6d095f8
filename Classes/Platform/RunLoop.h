#pragma once
// The platform's main-thread run loop, which stands where the phone's
// application main and its run loop are: each turn runs the deferred calls
// (work posted for "the next turn"), delivers the platform's events (the
// recorded input script; SIGTERM as terminate), and fires the display link
// on the frame clock. The frame clock ticks at 60 Hz; the display link fires
// every frame-interval ticks. A run is free-running or bounded to N
// display-link fires; the clock is injectable.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "Runtime/Input/InputScript.h"

// Launch options handed to the delegate (notification payloads as JSON text).
struct ShellLaunchOptions
{
    std::string localNotification;
    std::string remoteNotification;
};

// The application delegate's life-cycle methods, as the platform calls them.
class ShellApplicationDelegate
{
public:
    virtual ~ShellApplicationDelegate() {}
    virtual bool DidFinishLaunchingWithOptions(const ShellLaunchOptions& options) = 0;
    virtual void DidBecomeActive() = 0;
    virtual void WillResignActive() = 0;
    virtual void DidEnterBackground() = 0;
    virtual void WillEnterForeground() = 0;
    virtual void DidReceiveMemoryWarning() = 0;
    virtual void WillTerminate() = 0;
    virtual void DidReceiveLocalNotification(const std::string& notification) = 0;
    virtual void DidReceiveRemoteNotification(const std::string& notification) = 0;
    virtual void DidRegisterForRemoteNotifications(const std::string& deviceToken) = 0;
    virtual void DidFailToRegisterForRemoteNotifications(const std::string& error) = 0;
};

typedef std::function<ShellApplicationDelegate*()> ShellDelegateFactory;
// Delegate classes are looked up by name, as the application main does.
void RegisterShellDelegateClass(const std::string& name, ShellDelegateFactory factory);

// Where the platform's keyboard events go ("keyboard text ..." and
// "keyboard done" of the input script): the on-screen keyboard, which sits
// above the run loop, registers itself while it exists; without one the
// events are dropped.
class ShellTextInputTarget
{
public:
    virtual ~ShellTextInputTarget() {}
    virtual void TextTyped(const std::string& text) = 0;
    virtual void TextFinished() = 0;
};
// Null takes the target away.
void SetShellTextInputTarget(ShellTextInputTarget* target);

// The time source of the frame clock.
class ShellFrameClock
{
public:
    virtual ~ShellFrameClock() {}
    virtual double Now() = 0; // seconds
    // Waits until Now() >= time; may return early (a signal), callers re-check.
    virtual void WaitUntil(double time) = 0;
};
// The machine's monotonic clock.
class ShellRealFrameClock : public ShellFrameClock
{
public:
    double Now() override;
    void WaitUntil(double time) override;
};
// A clock that only moves when waited on: runs as fast as the work allows.
class ShellManualFrameClock : public ShellFrameClock
{
public:
    double Now() override { return time; }
    void WaitUntil(double target) override
    {
        if (target > time)
            time = target;
    }
    double time = 0;
};

// The display link: calls its target every frameInterval ticks of the frame clock.
class ShellDisplayLink
{
public:
    explicit ShellDisplayLink(std::function<void()> target) : m_Target(std::move(target)) {}
    void SetFrameInterval(int interval) { m_FrameInterval = interval < 1 ? 1 : interval; }
    int FrameInterval() const { return m_FrameInterval; }
    void SetPaused(bool paused) { m_Paused = paused; }
    bool Paused() const { return m_Paused; }
    void Fire() { m_Target(); }

private:
    std::function<void()> m_Target;
    int m_FrameInterval = 1;
    bool m_Paused = false;
};

class ShellRunLoop
{
public:
    static ShellRunLoop& Main();

    // Null puts the real clock back.
    void SetClock(ShellFrameClock* clock);
    ShellFrameClock& Clock();
    // -1: free-running; else the run ends after that many display-link fires.
    void SetFireLimit(int fires) { m_FireLimit = fires; }
    int FireLimit() const { return m_FireLimit; }
    int Fires() const { return m_Fires; }
    double SecondsSinceStart();

    // The platform's events; the script must outlive the run.
    void SetInputScript(const InputScript* script, float viewWidth, float viewHeight);

    // displayLinkWithTarget + addToRunLoop; the loop owns the link.
    ShellDisplayLink* AddDisplayLink(std::function<void()> target);
    ShellDisplayLink* DisplayLink() { return m_Link ? &*m_Link : nullptr; }

    // Events pending outside the frame (the tracking mode's sources): delivers
    // those due now; false when none was.
    bool RunPendingEventSource();

    // A source the loop polls once a turn on the main thread (network
    // transfers deliver their callbacks from there).
    void AddSource(std::function<void()> poll) { m_Sources.push_back(std::move(poll)); }

    // Repeating timers on the loop's clock: each turn fires those due (once
    // a turn, the next fire one interval after the one due). Answers an id
    // above 0; RemoveTimer with it invalidates the timer.
    int AddTimer(double interval, std::function<void()> fire);
    void RemoveTimer(int id);
    bool HasTimer(int id) const;
    // Fires the due timers now; the run calls it every turn.
    void FireDueTimers();

    // Runs turns until the run ends: the fire limit, Stop, or terminate.
    void Run(ShellApplicationDelegate& delegate);
    void Stop() { m_Stopping = true; }
    bool Stopping() const { return m_Stopping; }
    // Called once when the run ends, before the delegate hears terminate.
    void SetRunEndObserver(std::function<void()> observer) { m_RunEnd = std::move(observer); }

    // Drops the link, the script and the counters (tests).
    void Reset();

private:
    void DeliverDueEvents(ShellApplicationDelegate& delegate);

    ShellFrameClock* m_Clock = nullptr;
    double m_Start = -1;
    int m_FireLimit = -1;
    int m_Fires = 0;
    uint64_t m_Ticks = 0;
    bool m_Stopping = false;
    bool m_TerminateRequested = false;
    std::optional<ShellDisplayLink> m_Link;
    std::optional<InputScriptPlayer> m_Feed;
    ShellApplicationDelegate* m_Delegate = nullptr;
    std::function<void()> m_RunEnd;
    std::vector<std::function<void()>> m_Sources;
    struct Timer
    {
        int id;
        double interval;
        double next;
        std::function<void()> fire;
    };
    std::vector<Timer> m_Timers;
    int m_NextTimerId = 1;
};

// SIGTERM (and SIGINT) ask the run loop to terminate at its next turn; when
// a frame keeps it from that turn for a second, the process ends there (exit
// code 0, with a line on stderr).
void InstallTerminateSignalHandlers();
// Tests: what ends the process when the grace runs out (null: the default).
void SetTerminateGraceEnd(void (*end)());
bool TerminateSignalReceived();

// UIApplicationMain: makes the delegate of the named class, launches it,
// makes it active and runs the main loop; after the run the delegate hears
// terminate. Answers 0, or 1 when no such delegate class exists.
int ShellApplicationMain(int argc, char** argv, const char* principalClassName, const char* delegateClassName,
                         const ShellLaunchOptions& launchOptions = ShellLaunchOptions());
