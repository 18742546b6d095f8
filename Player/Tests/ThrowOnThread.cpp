// Loaded before the player (LD_PRELOAD) by its crash test: the thread named
// by THROW_ON_THREAD ("*": any but the main thread) throws a C++ exception
// nothing catches when it first waits on a semaphore (one thread, once),
// THROW_AFTER_MS after the process started (default 0), as a library's bug
// would on an engine thread.
#include <dlfcn.h>
#include <semaphore.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace
{
double Now()
{
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
const double g_Start = Now();

bool ThrowsHere()
{
    const char* wanted = std::getenv("THROW_ON_THREAD");
    if (wanted == nullptr)
        return false;
    const char* after = std::getenv("THROW_AFTER_MS");
    if (after != nullptr && Now() - g_Start < std::atof(after) / 1000)
        return false;
    if (std::strcmp(wanted, "*") == 0)
        return gettid() != getpid();
    char name[17] = {};
    prctl(PR_GET_NAME, name, 0, 0, 0);
    return std::strncmp(name, wanted, 15) == 0;
}

std::atomic<bool> g_Thrown{false};
} // namespace

extern "C" int sem_wait(sem_t* semaphore)
{
    // Once: the first thread that matches.
    if (ThrowsHere() && !g_Thrown.exchange(true))
        throw std::runtime_error("thrown on purpose on an engine thread");
    using Wait = int (*)(sem_t*);
    static const Wait next = reinterpret_cast<Wait>(dlsym(RTLD_NEXT, "sem_wait"));
    return next(semaphore);
}
