// rarod-author-data OUTPUT_FOLDER [--omit-manager SLOT]...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Misc/EngineStartup.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Tools/DataAuthoring/AuthorData.h"

int main(int argc, char** argv)
{
    AuthoringOptions options;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--omit-manager") == 0 && i + 1 < argc)
            options.omittedManagerSlots.push_back(std::atoi(argv[++i]));
        else if (options.folder.empty() && argv[i][0] != '-')
            options.folder = argv[i];
        else
        {
            std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [--omit-manager SLOT]...\n", argv[0]);
            return 2;
        }
    }
    if (options.folder.empty())
    {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [--omit-manager SLOT]...\n", argv[0]);
        return 2;
    }

    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();
    CreatePathNamePersistentManager();
    InitializeEngine();
    const bool ok = AuthorDataFolder(options);
    if (ok)
        std::printf("Authored data folder %s\n", options.folder.c_str());
    std::fflush(stdout);
    // The authored objects are simply dropped with the process.
    std::_Exit(ok ? 0 : 1);
}
