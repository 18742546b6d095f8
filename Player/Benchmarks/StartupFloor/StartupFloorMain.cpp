// rarod-startup-floor DATA_FOLDER [--no-gl]: the least a player start does — the
// engine's memory and start-up callbacks, the same managed runtime over the
// folder's "Managed" assemblies and the same EGL context, in the player's order — then shuts the
// runtime down. The start-up benchmark measures the player against it; the
// start-up stress test runs many at once, without the EGL context (--no-gl).
// Exit 0 and "ready" on success.
#include <cstdio>
#include <string>
#include "Classes/Platform/GlContext.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

int main(int argc, char** argv)
{
    const bool gl = argc == 2;
    if (argc != 2 && !(argc == 3 && std::string(argv[2]) == "--no-gl"))
    {
        std::fprintf(stderr, "usage: %s DATA_FOLDER [--no-gl]\n", argv[0]);
        return 2;
    }
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();
    FolderList folders;
    folders.push_back(EngineString((AbsolutePathFromWorkingDirectory(argv[1]) + "/Managed").c_str()));
    if (!StartManagedRuntime(folders, folders[0]))
    {
        std::fprintf(stderr, "%s: the managed runtime did not start\n", argv[0]);
        return 1;
    }
    GlContext* context = gl ? GlContext::Create(2) : nullptr;
    if (gl && (context == nullptr || !GlContext::SetCurrent(context)))
    {
        std::fprintf(stderr, "%s: no ES 2 context\n", argv[0]);
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    ShutdownManagedRuntime();
    if (context != nullptr)
    {
        GlContext::SetCurrent(nullptr);
        GlContext::Destroy(context);
    }
    RunShutdownCallbacks();
    return 0;
}
