/*
 * Runs the application from one loop. A turn runs queued work, polls and due timers, waits for the
 * next of 60 ticks a second, then delivers scripted events and fires the display link.
 * ShellApplicationMain finds the delegate's factory by name, so that class must be registered
 * beforehand, then launches the delegate and enters the loop. A terminate signal sets a flag the
 * loop reads and wakes a watch thread, which ends the process if the loop has not left in time.
 */
#include "Classes/Platform/RunLoop.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <map>
#include <atomic>
#include <semaphore.h>
#include <unistd.h>
#include "Classes/Platform/MainQueue.h"
#include "Classes/UI/AlertView.h"
#include "Runtime/Input/InputScript.h"
#include "Runtime/Threads/CrashExit.h"
#include "Runtime/Threads/EngineThreads.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const double kTickSeconds = 1.0 / 60.0;
// This type lets the handler write the flag while the loop reads it, without a torn value.
volatile std::sig_atomic_t g_TerminateSignal = 0;
// Set once a run loop has left its turns, so the watch stands down.
std::atomic<bool> g_RunLoopLeft{false};
// The terminate watch: the signal wakes it (sem_post may be called from a
// handler); a frame that keeps the run loop from the signal for longer than
// the grace ends the process.
sem_t g_TerminateWake;
// Non-null also tells the signal handler that the semaphore may be posted.
Thread* g_TerminateWatch = nullptr;
const double kTerminateGraceSeconds = 1.0;
// Not owned; while it is null, scripted keyboard events are dropped.
ShellTextInputTarget* g_TextInput = nullptr;

// A static inside the function is built on first call, so registrations made during static
// initialisation work too.
std::map<std::string, ShellDelegateFactory>& DelegateClasses()
{
    static std::map<std::string, ShellDelegateFactory> classes;
    return classes;
}

void OnTerminateSignal(int)
{
    // Set whether or not a watch exists, so the loop still learns of the signal when the watch
    // could not be started.
    g_TerminateSignal = 1;
    if (g_TerminateWatch != nullptr)
        sem_post(&g_TerminateWake);
}

void EndAfterTerminateGrace()
{
    static const char line[] = "rarod-player: the frame did not end within a second of the terminate signal; the "
                               "process ends now\n";
    WaitWhileProcessCrashes();
    // Plain write and _exit avoid stdio locks, exit handlers and static destructors, any of which
    // a stuck frame could block. A failed write changes nothing, hence the empty body.
    if (::write(2, line, sizeof(line) - 1) < 0)
    {
    }
    ::_exit(0);
}
void (*g_TerminateGraceEnd)() = &EndAfterTerminateGrace;

double MonotonicNow()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

int WatchTerminate(void*)
{
    for (;;)
    {
        // A signal handled on this thread interrupts sem_wait with EINTR, which is no wake-up, so
        // it waits again.
        while (sem_wait(&g_TerminateWake) != 0 && errno == EINTR)
        {
        }
        if (g_TerminateWatch->IsQuitSignaled())
            return 0;
        // Uses the system's monotonic clock, not the loop's, which SetClock can replace. A signal
        // at 10.0 gives a deadline of 11.0; a loop that leaves at 10.4 is noticed at the next 5 ms
        // check.
        const double deadline = MonotonicNow() + kTerminateGraceSeconds;
        while (!g_TerminateWatch->IsQuitSignaled() && !g_RunLoopLeft.load() && MonotonicNow() < deadline)
            SleepSeconds(0.005);
        if (g_TerminateWatch->IsQuitSignaled())
            return 0;
        // If the loop left in time, the watch goes back to waiting for another signal.
        if (!g_RunLoopLeft.load())
            g_TerminateGraceEnd();
    }
}

void StopTerminateWatch(void*)
{
    if (g_TerminateWatch == nullptr)
        return;
    // The quit flag goes up before the post, so the woken thread sees it. The thread must finish
    // before its object and the semaphore go, as it uses both until it returns.
    g_TerminateWatch->SignalQuit();
    sem_post(&g_TerminateWake);
    g_TerminateWatch->WaitUntilFinished(false);
    Thread* watch = g_TerminateWatch;
    g_TerminateWatch = nullptr;
    delete watch;
    sem_destroy(&g_TerminateWake);
}

std::string JoinArgs(const std::vector<std::string>& args)
{
    std::string text;
    for (size_t i = 0; i < args.size(); ++i)
    {
        if (i)
            text += ' ';
        text += args[i];
    }
    return text;
}
} // namespace

void SetShellTextInputTarget(ShellTextInputTarget* target)
{
    g_TextInput = target;
}

void RegisterShellDelegateClass(const std::string& name, ShellDelegateFactory factory)
{
    // A second registration under the same name replaces the first.
    DelegateClasses()[name] = std::move(factory);
}

double ShellRealFrameClock::Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void ShellRealFrameClock::WaitUntil(double time)
{
    const double wait = time - Now();
    if (wait <= 0)
        return;
    timespec span;
    // Splits the wait into whole seconds and nanoseconds: 1.25 becomes 1 and 250000000.
    span.tv_sec = time_t(wait);
    span.tv_nsec = long((wait - double(span.tv_sec)) * 1e9);
    // A signal cuts the wait short; the caller looks at its flags and waits again.
    nanosleep(&span, nullptr);
}

ShellRunLoop& ShellRunLoop::Main()
{
    static ShellRunLoop loop;
    return loop;
}

void ShellRunLoop::SetClock(ShellFrameClock* clock)
{
    m_Clock = clock;
    // Times from two clocks cannot be compared, so the start is taken afresh from the new one.
    m_Start = -1;
}

ShellFrameClock& ShellRunLoop::Clock()
{
    static ShellRealFrameClock real;
    return m_Clock ? *m_Clock : real;
}

double ShellRunLoop::SecondsSinceStart()
{
    // A negative start means "not yet taken"; the first call fixes it and answers about zero.
    if (m_Start < 0)
        m_Start = Clock().Now();
    return Clock().Now() - m_Start;
}

void ShellRunLoop::SetInputScript(const InputScript* script, float viewWidth, float viewHeight)
{
    // The old feed goes in any case, so a null script just switches scripted input off.
    m_Feed.reset();
    if (script)
        m_Feed.emplace(*script, PlatformView{viewWidth, viewHeight});
}

ShellDisplayLink* ShellRunLoop::AddDisplayLink(std::function<void()> target)
{
    // There is one link at a time: adding another destroys the earlier one and leaves pointers to
    // it dangling.
    m_Link.emplace(std::move(target));
    return &*m_Link;
}

void ShellRunLoop::Reset()
{
    // The clock and the timer id counter are kept, so an id from before a reset cannot match a
    // later timer.
    m_Link.reset();
    m_Feed.reset();
    m_Fires = 0;
    m_Ticks = 0;
    m_FireLimit = -1;
    m_Stopping = false;
    m_TerminateRequested = false;
    g_RunLoopLeft = false;
    m_Start = -1;
    m_Delegate = nullptr;
    m_RunEnd = nullptr;
    m_Sources.clear();
    m_Timers.clear();
    g_TerminateSignal = 0;
}

int ShellRunLoop::AddTimer(double interval, std::function<void()> fire)
{
    // A timer never fires more often than once a turn.
    const double seconds = interval > 0.0001 ? interval : 0.0001;
    const int id = m_NextTimerId++;
    // The interval must stay above zero, because FireDueTimers adds it repeatedly until the next
    // time has passed.
    m_Timers.push_back(Timer{id, seconds, Clock().Now() + seconds, std::move(fire)});
    return id;
}

void ShellRunLoop::RemoveTimer(int id)
{
    for (size_t i = 0; i < m_Timers.size(); ++i)
        if (m_Timers[i].id == id)
        {
            m_Timers.erase(m_Timers.begin() + long(i));
            return;
        }
}

bool ShellRunLoop::HasTimer(int id) const
{
    for (const Timer& timer : m_Timers)
        if (timer.id == id)
            return true;
    return false;
}

void ShellRunLoop::FireDueTimers()
{
    const double now = Clock().Now();
    // Ids, not positions: a timer's call may add or remove timers.
    std::vector<int> due;
    for (const Timer& timer : m_Timers)
        if (timer.next <= now)
            due.push_back(timer.id);
    // Each id is looked up again, so a timer removed by an earlier call in this round is not
    // fired.
    for (int id : due)
    {
        for (size_t i = 0; i < m_Timers.size(); ++i)
        {
            if (m_Timers[i].id != id)
                continue;
            // With interval 0.5, next 1.0 and now 2.2, next moves to 2.5 and the timer fires once.
            Timer& timer = m_Timers[i];
            // Missed fires are skipped, as a repeating timer does.
            while (timer.next <= now)
                timer.next += timer.interval;
            // The call goes through a copy, since a timer that removes itself would otherwise
            // destroy the function while it runs.
            std::function<void()> fire = timer.fire;
            fire();
            break;
        }
    }
}

bool ShellRunLoop::RunPendingEventSource()
{
    // The turn delivered what was due before the link fired; events timed
    // in seconds may have come due since.
    if (!m_Feed || !m_Delegate)
        return false;
    // The feed's count before and after shows whether anything was delivered. Outside Run there is
    // no delegate, so the answer is false.
    const size_t before = m_Feed->Delivered();
    DeliverDueEvents(*m_Delegate);
    return m_Feed->Delivered() != before;
}

void ShellRunLoop::DeliverDueEvents(ShellApplicationDelegate& delegate)
{
    if (!m_Feed)
        return;
    // An event can be timed by display link fires or by seconds since the start, so the feed gets
    // both.
    m_Feed->DeliverDue(uint32_t(m_Fires), SecondsSinceStart(), [&](const InputScriptEvent& e) {
        // Once terminate is requested, the remaining events of the batch do not reach the
        // delegate.
        if (m_TerminateRequested)
            return;
        switch (e.kind)
        {
        case kInputResign:
            delegate.WillResignActive();
            break;
        case kInputActive:
            delegate.DidBecomeActive();
            break;
        case kInputBackground:
            delegate.DidEnterBackground();
            break;
        case kInputForeground:
            delegate.WillEnterForeground();
            break;
        case kInputMemoryWarning:
            delegate.DidReceiveMemoryWarning();
            break;
        case kInputTerminate:
            // Only a request: Run calls WillTerminate after it has left its loop.
            m_TerminateRequested = true;
            break;
        case kInputLocalNotification:
            delegate.DidReceiveLocalNotification(JoinArgs(e.args));
            break;
        case kInputRemoteNotification:
            delegate.DidReceiveRemoteNotification(JoinArgs(e.args));
            break;
        case kInputRegistered:
            delegate.DidRegisterForRemoteNotifications(JoinArgs(e.args));
            break;
        case kInputRegisterFailed:
            delegate.DidFailToRegisterForRemoteNotifications(JoinArgs(e.args));
            break;
        case kInputAlert:
            PressShellAlertButton(std::atoi(e.args[0].c_str()));
            break;
        case kInputKeyboard:
            if (g_TextInput == nullptr)
                break;
            // The first argument picks the action: "done" finishes, and anything else is dropped
            // while the rest is joined, so a word followed by "hello" and "world" types "hello
            // world".
            if (e.args[0] == "done")
                g_TextInput->TextFinished();
            else
                g_TextInput->TextTyped(JoinArgs(std::vector<std::string>(e.args.begin() + 1, e.args.end())));
            break;
        default: // touches and sensor readings went to the input paths
            break;
        }
    });
}

void ShellRunLoop::Run(ShellApplicationDelegate& delegate)
{
    m_Delegate = &delegate;
    // Called for its effect: it fixes the start, so script seconds count from here and not from
    // the first delivery.
    SecondsSinceStart();
    double nextTick = Clock().Now() + kTickSeconds;
    while (!m_Stopping)
    {
        ShellMainQueueRunPending();
        for (const std::function<void()>& poll : m_Sources)
            poll();
        FireDueTimers();
        if (g_TerminateSignal)
            m_TerminateRequested = true;
        // A negative limit means none; a limit of 0 leaves before the first fire.
        if (m_TerminateRequested || (m_FireLimit >= 0 && m_Fires >= m_FireLimit))
            break;

        Clock().WaitUntil(nextTick);
        // An early wake repeats the queue, polls and timers but counts no tick, and the target
        // time stays the same.
        if (Clock().Now() < nextTick)
            continue; // woken early: look at the flags again
        nextTick += kTickSeconds;
        ++m_Ticks;
        // With a frame interval of 2 the link fires on even ticks, 30 times a second. Paused or
        // skipped ticks still count, but they also hold back the event delivery below. The
        // interval is a divisor and must not be 0.
        if (!m_Link || m_Link->Paused() || m_Ticks % uint64_t(m_Link->FrameInterval()) != 0)
            continue;

        DeliverDueEvents(delegate);
        if (g_TerminateSignal)
            m_TerminateRequested = true;
        // A terminate that arrived during the wait or with the events ends the run before another
        // frame starts.
        if (m_TerminateRequested || m_Stopping)
            break;
        m_Link->Fire();
        ++m_Fires;
        // A slow frame does not make the clock run to catch up.
        const double now = Clock().Now();
        // A tick due at 1.0 when the frame ends at 1.3 moves to 1.3: one tick follows at once and
        // the rhythm goes on from there.
        if (nextTick < now)
            nextTick = now;
    }
    // Set before the closing calls, so saving and shutdown in them are not cut off by the watch's
    // grace period.
    g_RunLoopLeft = true;
    if (m_RunEnd)
        m_RunEnd();
    delegate.WillTerminate();
    m_Delegate = nullptr;
}

void InstallTerminateSignalHandlers()
{
    // Cleared on each call, so a later run is watched again; the thread itself is created only if
    // there is none.
    g_RunLoopLeft = false;
    if (g_TerminateWatch == nullptr && sem_init(&g_TerminateWake, 0, 0) == 0)
    {
        Thread* watch = new Thread;
        watch->SetName("RarodTerminateWatch");
        // Assigned before the start because the new thread reads this pointer. A failed start
        // undoes everything, and signals then only set the flag.
        g_TerminateWatch = watch;
        if (watch->Start(&WatchTerminate, nullptr, 64 * 1024))
            AddEngineThreadOwner(kStopOtherThreads, "RarodTerminateWatch", &StopTerminateWatch, &g_TerminateWatch);
        else
        {
            g_TerminateWatch = nullptr;
            delete watch;
            sem_destroy(&g_TerminateWake);
        }
    }
    // Installed after the watch, so on first use a signal finds the semaphore ready.
    struct sigaction action = {};
    action.sa_handler = &OnTerminateSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // A closed terminal ends the run as a terminate would, its preferences kept.
    sigaction(SIGHUP, &action, nullptr);
}

void SetTerminateGraceEnd(void (*end)())
{
    // Null restores the default. The function runs on the watch thread; if it returns, the watch
    // waits for the next signal.
    g_TerminateGraceEnd = end != nullptr ? end : &EndAfterTerminateGrace;
}

bool TerminateSignalReceived()
{
    return g_TerminateSignal != 0;
}

int ShellApplicationMain(int, char**, const char*, const char* delegateClassName, const ShellLaunchOptions& options)
{
    auto& classes = DelegateClasses();
    auto it = classes.find(delegateClassName ? delegateClassName : "");
    if (it == classes.end())
    {
        ConsolePrintf("Unable to instantiate the application delegate: no class named '%s'\n",
                      delegateClassName ? delegateClassName : "");
        return 1;
    }
    // Installed before launch, so a signal during launch is remembered and ends the run on the
    // loop's first turn. The grace period already applies, so a launch that goes on too long after
    // the signal is cut off.
    InstallTerminateSignalHandlers();
    ShellApplicationDelegate* delegate = it->second();
    delegate->DidFinishLaunchingWithOptions(options);
    delegate->DidBecomeActive();
    ShellRunLoop::Main().Run(*delegate);
    // The process ends after terminate; the delegate is not torn down.
    return 0;
}
