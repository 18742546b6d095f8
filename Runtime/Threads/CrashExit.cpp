/*
 * Counts the threads that are handling a crash, so that an ordinary exit on another thread can
 * hold back. OnTerminate and OnFatalSignal raise g_Crashing, then pass control to the handler that
 * was installed before them. WaitWhileProcessCrashes polls that count.
 */
#include "Runtime/Threads/CrashExit.h"
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <time.h>
#include <unistd.h>

namespace
{
// How many threads are inside a crash's handling now.
std::atomic<int> g_Crashing{0};
std::terminate_handler g_StandardTerminate = nullptr;

// Not SIGSEGV and SIGFPE: the managed runtime turns those into managed
// exceptions, and may leave its handler without returning.
constexpr int kFatalSignals[] = {SIGABRT, SIGBUS, SIGILL};
struct sigaction g_Wrapped[sizeof(kFatalSignals) / sizeof(kFatalSignals[0])];

[[noreturn]] void OnTerminate()
{
    // Not lowered again, since this function does not return: the count stays above zero until the
    // process ends.
    g_Crashing.fetch_add(1);
    if (g_StandardTerminate != nullptr)
        g_StandardTerminate();
    std::abort();
}

void OnFatalSignal(int signal, siginfo_t* info, void* context)
{
    g_Crashing.fetch_add(1);
    for (size_t i = 0; i < sizeof(kFatalSignals) / sizeof(kFatalSignals[0]); ++i)
    {
        if (kFatalSignals[i] != signal)
            continue;
        const struct sigaction& next = g_Wrapped[i];
        if (next.sa_flags & SA_SIGINFO)
        {
            if (next.sa_sigaction != nullptr)
                next.sa_sigaction(signal, info, context);
        }
        else if (next.sa_handler != SIG_DFL && next.sa_handler != SIG_IGN)
            next.sa_handler(signal);
        else
        {
            // No handler of its own: the signal's own end, 128 + signal.
            ::signal(signal, SIG_DFL);
            ::raise(signal);
        }
        break;
    }
    g_Crashing.fetch_sub(1);
}
} // namespace

void InstallCrashExit()
{
    std::terminate_handler previous = std::set_terminate(&OnTerminate);
    // On a second call the previous handler is OnTerminate itself; saving it would make
    // OnTerminate call itself without end.
    if (previous != &OnTerminate)
        g_StandardTerminate = previous;
}

void WrapFatalSignalHandlersForCrashExit()
{
    for (size_t i = 0; i < sizeof(kFatalSignals) / sizeof(kFatalSignals[0]); ++i)
    {
        struct sigaction current = {};
        // A signal already wrapped is skipped, otherwise g_Wrapped would hold OnFatalSignal and it
        // would call itself.
        if (sigaction(kFatalSignals[i], nullptr, &current) != 0 ||
            ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == &OnFatalSignal))
            continue;
        // Saved before the wrapper goes in, so a signal that arrives at once finds its handler.
        g_Wrapped[i] = current;
        struct sigaction wrapper = current;
        wrapper.sa_sigaction = &OnFatalSignal;
        // SA_SIGINFO selects the three-argument handler form. With SA_RESETHAND cleared the
        // wrapper stays installed after a delivery.
        wrapper.sa_flags = (current.sa_flags | SA_SIGINFO) & ~SA_RESETHAND;
        sigaction(kFatalSignals[i], &wrapper, nullptr);
    }
}

bool ProcessIsCrashing()
{
    return g_Crashing.load() > 0;
}

void WaitWhileProcessCrashes()
{
    for (int waited = 0; ProcessIsCrashing(); ++waited)
    {
        // 1000 ticks of 10 ms make 10 seconds.
        if (waited == 1000)
            ::_exit(128 + SIGABRT);
        const timespec tick = {0, 10 * 1000 * 1000};
        nanosleep(&tick, nullptr);
    }
}
