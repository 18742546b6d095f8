#pragma once
// The start both start-up floors make, in the player's order: the engine's
// memory and start-up callbacks, the managed runtime over the data folder's
// "Managed" assemblies, then (for GL) the ES 2 context, made current; and
// their shutdown. Header-only: each floor is one file.
#include <cstdio>
#include <string>
#include "Classes/Platform/GlContext.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace floorstart
{
// False, having said why, when the runtime or the context does not start.
inline bool Start(const char* program, const char* dataFolder, bool gl, GlContext*& context)
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();
    FolderList folders;
    folders.push_back(EngineString((AbsolutePathFromWorkingDirectory(dataFolder) + "/Managed").c_str()));
    if (!StartManagedRuntime(folders, folders[0]))
    {
        std::fprintf(stderr, "%s: the managed runtime did not start\n", program);
        return false;
    }
    context = gl ? GlContext::Create(2) : nullptr;
    if (gl && (context == nullptr || !GlContext::SetCurrent(context)))
    {
        std::fprintf(stderr, "%s: no ES 2 context\n", program);
        return false;
    }
    return true;
}

inline void Stop(GlContext* context)
{
    ShutdownManagedRuntime();
    if (context != nullptr)
    {
        GlContext::SetCurrent(nullptr);
        GlContext::Destroy(context);
    }
    RunShutdownCallbacks();
}
} // namespace floorstart
