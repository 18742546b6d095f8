// The backend's state and every call into the managed platform: at once by
// name, or through the queue the player loop drains one entry a frame.
#include "Classes/GameCenter/GameCenter.h"

#include <memory>
#include <mutex>
#include <vector>
#include "Classes/Platform/MainQueue.h"
#include "Classes/Platform/SystemVersion.h"
#include "Platform/LocalGameCenter.h"
#include "Platform/SystemInfo.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

namespace
{
bool g_DefaultBanner = false;

struct QueuedCallback
{
    const char* name; // a constant text
    int argument;
};

// A first-in first-out queue kept in blocks of 64 entries.
class CallbackQueue
{
public:
    bool Empty() const { return m_Head == m_Tail; }
    size_t Size() const { return m_Tail - m_Head; }
    void PushBack(const QueuedCallback& entry)
    {
        if (m_Tail / kBlock >= m_Blocks.size() + m_DroppedBlocks)
            m_Blocks.push_back(std::make_unique<Block>());
        Slot(m_Tail) = entry;
        ++m_Tail;
    }
    const QueuedCallback& Front() { return Slot(m_Head); }
    void PopFront()
    {
        ++m_Head;
        if (m_Head % kBlock == 0 || m_Head == m_Tail)
        {
            // A finished block goes; an empty queue starts over.
            if (m_Head == m_Tail)
            {
                m_Blocks.clear();
                m_Head = m_Tail = 0;
                m_DroppedBlocks = 0;
            }
            else
            {
                m_Blocks.erase(m_Blocks.begin());
                ++m_DroppedBlocks;
            }
        }
    }
    void Clear()
    {
        m_Blocks.clear();
        m_Head = m_Tail = 0;
        m_DroppedBlocks = 0;
    }

private:
    static constexpr size_t kBlock = 64;
    struct Block
    {
        QueuedCallback entries[kBlock];
    };
    QueuedCallback& Slot(size_t index) { return m_Blocks[index / kBlock - m_DroppedBlocks]->entries[index % kBlock]; }

    std::vector<std::unique_ptr<Block>> m_Blocks;
    size_t m_Head = 0, m_Tail = 0, m_DroppedBlocks = 0;
};

// Made by this file's static initialisation, gone at exit.
std::recursive_mutex g_QueueMutex;
CallbackQueue g_Queue;

// The queue is a static, destroyed after the way out has released the
// memory manager's allocators, when nothing it frees is given back any more:
// callbacks still queued at the end go with the engine's shutdown callbacks,
// before that release.
void ClearCallbackQueueAtShutdown()
{
    std::lock_guard<std::recursive_mutex> lock(g_QueueMutex);
    g_Queue.Clear();
}
RegisterRuntimeInitializeAndCleanup s_ClearCallbackQueueAtShutdown(nullptr, &ClearCallbackQueueAtShutdown);

ScriptingClassPtr PlatformClass()
{
    ScriptingManager* manager = CurrentScriptingManager();
    return manager != nullptr ? manager->GetCommonClasses().Class(kCommonGameCenterPlatform) : nullptr;
}

// A call by name on this thread, attached to the runtime for its duration
// when it is not the main thread.
void CallPlatform(const char* name, void** arguments)
{
    const bool attach = !CurrentThreadIsMainThread();
    if (attach)
        AttachCurrentThreadToScripting(GameCenterInstance::Get().Domain());
    CallStaticMethodInClass(PlatformClass(), name, arguments);
    if (attach)
        DetachCurrentThreadFromScripting();
}
} // namespace

GameCenterInstance::GameCenterInstance()
{
    m_Domain = mono_domain_get();
    m_Supported = GameCenterCheckSupport();
}

GameCenterInstance& GameCenterInstance::Get()
{
    static GameCenterInstance* instance = new GameCenterInstance();
    return *instance;
}

MonoObject* GameCenterInstance::LocalPlayerImage() const
{
    return m_ImageHandle != 0 ? mono_gchandle_get_target(m_ImageHandle) : nullptr;
}

void GameCenterInstance::SetLocalPlayerImage(MonoObject* texture)
{
    if (m_ImageHandle != 0)
        mono_gchandle_free(m_ImageHandle);
    m_ImageHandle = texture != nullptr ? mono_gchandle_new(texture, false) : 0;
}

bool IsSystemVersionAtLeast(const char* version)
{
    int major = 0, minor = 0;
    ShellOSVersion(major, minor);
    const std::string system = std::to_string(major) + "." + std::to_string(minor);
    return VersionInRange(system, version, "2147483647");
}

bool GameCenterCheckSupport()
{
    const bool supported = LocalGameCenterSupported() && IsSystemVersionAtLeast("4.1");
    if (!supported)
        ConsolePrintf("Warning, GameCenter is not supported on this device\n");
    return supported;
}

bool GameCenterDefaultBanner()
{
    return g_DefaultBanner;
}

void SetGameCenterDefaultBanner(bool show)
{
    g_DefaultBanner = show;
}

void InvokeGameCenterPlatformInt(const char* name, int value)
{
    void* arguments[1] = {&value};
    CallPlatform(name, arguments);
}

void InvokeGameCenterPlatformObjectInt(const char* name, void* record, int index)
{
    void* arguments[2] = {record, &index};
    CallPlatform(name, arguments);
}

void InvokeGameCenterPlatformObject(const char* name, MonoObject* object)
{
    void* arguments[1] = {object};
    CallPlatform(name, arguments);
}

void QueueGameCenterCallback(const char* name, int value)
{
    std::lock_guard<std::recursive_mutex> lock(g_QueueMutex);
    g_Queue.PushBack(QueuedCallback{name, value});
}

void QueueGameCenterCallbackNoArgument(const char* name)
{
    QueueGameCenterCallback(name, kGameCenterNoArgument);
}

void DeliverOneGameCenterCallback()
{
    // The managed method runs under the lock; it may queue more (the mutex
    // is recursive), which wait for later frames.
    std::lock_guard<std::recursive_mutex> lock(g_QueueMutex);
    if (g_Queue.Empty())
        return;
    QueuedCallback entry = g_Queue.Front();
    if (entry.name != nullptr)
    {
        if (entry.argument == kGameCenterNoArgument)
            CallPlatform(entry.name, nullptr);
        else
        {
            void* arguments[1] = {&entry.argument};
            CallPlatform(entry.name, arguments);
        }
    }
    g_Queue.PopFront();
}

size_t GameCenterCallbackQueueLength()
{
    std::lock_guard<std::recursive_mutex> lock(g_QueueMutex);
    return g_Queue.Size();
}

void InstallGameCenterPoster()
{
    SetLocalGameCenterPoster([](std::function<void()> work) { ShellMainQueuePost(std::move(work)); });
}

void ClearGameCenterQueueForTests()
{
    std::lock_guard<std::recursive_mutex> lock(g_QueueMutex);
    g_Queue.Clear();
    g_DefaultBanner = false;
}
