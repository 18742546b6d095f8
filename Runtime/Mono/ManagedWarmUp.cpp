#include "Runtime/Mono/ManagedWarmUp.h"
#include <pthread.h>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>
#include <mono/metadata/threads.h>
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Threads/EngineThreads.h"

namespace
{
struct WarmUp
{
    std::mutex lock;
    std::thread* thread = nullptr; // never destroyed: a joinable thread left to a destructor ends the process
    bool started = false;
} g_WarmUp;

void CallCoreMethod(const char* nameSpace, const char* className, const char* method, void* target)
{
    MonoClass* klass = mono_class_from_name(mono_get_corlib(), nameSpace, className);
    MonoMethod* entry = klass != nullptr ? mono_class_get_method_from_name(klass, method, 0) : nullptr;
    if (entry == nullptr)
        return;
    // What it throws is the framework's to throw again at the real call.
    MonoObject* thrown = nullptr;
    mono_runtime_invoke(entry, target, nullptr, &thrown);
}

void WarmUpCoreLibrary()
{
    pthread_setname_np(pthread_self(), "RarodWarmUp");
    // Attached by the runtime alone: the engine's four attachment slots stay
    // for the threads that run its work (the loading thread, log callers).
    MonoThread* self = mono_thread_attach(mono_get_root_domain());
    if (self == nullptr)
        return;
    // The first local time loads the machine's time zone: its file is read
    // through the framework's file layer, each piece compiled at its first
    // call (about 16 ms; the GUI's static state reads the clock).
    CallCoreMethod("System", "DateTime", "get_Now", nullptr);
    // The first string hash seeds the hashing of every later one.
    CallCoreMethod("System", "String", "GetHashCode", mono_string_new(mono_domain_get(), "warm-up"));
    mono_thread_detach(self);
}

void JoinFromStopOrder(void*)
{
    JoinManagedWarmUp();
}
} // namespace

void StartManagedWarmUp()
{
    std::lock_guard<std::mutex> hold(g_WarmUp.lock);
    if (g_WarmUp.started || !ManagedRuntimeIsRunning())
        return;
    g_WarmUp.started = true;
    g_WarmUp.thread = new std::thread(&WarmUpCoreLibrary);
    AddEngineThreadOwner(kStopOtherThreads, "the managed warm-up", &JoinFromStopOrder, &g_WarmUp);
    // A process that never runs the stop order (a test executable) joins
    // it before the runtime's shutdown, which the exit handlers run later.
    std::atexit(&JoinManagedWarmUp);
}

void JoinManagedWarmUp()
{
    std::lock_guard<std::mutex> hold(g_WarmUp.lock);
    if (g_WarmUp.thread == nullptr || !g_WarmUp.thread->joinable())
        return;
    g_WarmUp.thread->join();
    RemoveEngineThreadOwner(&g_WarmUp);
}
