#pragma once
// The identity of the main thread: stored by a static initialiser, and again
// by process start-up.
#include <pthread.h>

typedef pthread_t ThreadHandle;

ThreadHandle CurrentThreadHandle();
bool IsCurrentThread(ThreadHandle handle);
void SetCurrentThreadAsMain();
ThreadHandle GetMainThreadHandle();
// IsCurrentThread with the main-thread identity.
bool CurrentThreadIsMainThread();
