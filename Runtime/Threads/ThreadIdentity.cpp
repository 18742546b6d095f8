#include "Runtime/Threads/ThreadIdentity.h"

namespace
{
ThreadHandle g_MainThread;

// Whichever thread performs static initialisation is the main thread until
// start-up says otherwise.
struct MainThreadInitializer
{
    MainThreadInitializer() { SetCurrentThreadAsMain(); }
} g_MainThreadInitializer;
} // namespace

ThreadHandle CurrentThreadHandle()
{
    return pthread_self();
}

bool IsCurrentThread(ThreadHandle handle)
{
    return pthread_equal(handle, pthread_self()) != 0;
}

void SetCurrentThreadAsMain()
{
    g_MainThread = pthread_self();
}

ThreadHandle GetMainThreadHandle()
{
    return g_MainThread;
}

bool CurrentThreadIsMainThread()
{
    return IsCurrentThread(g_MainThread);
}
