// rarod-author-data OUTPUT_FOLDER [--omit-manager SLOT]... [--script ASSEMBLY.dll:CLASS]... [--animated-objects] [--game] [--target-gles-graphics N]
// rarod-author-data --list-classes: the classes the tool can create, one
// "ID Name" a line ("ID Name stand-in" for a stand-in manager).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Misc/EngineStartup.h"
#include "Runtime/Misc/PlaceholderManagers.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Tools/DataAuthoring/AuthorData.h"
#include "Tools/DataAuthoring/AuthorScripts.h"
#include "Player/PlayerClasses.h"

namespace
{
void ListCreatableClasses()
{
    dynamic_array<int> ids;
    CollectAllClassIDs(ids);
    for (int id : ids)
    {
        const ClassRecord* record = FindClassRecord(id);
        if (record->factory == nullptr || record->isAbstract)
            continue;
        std::printf("%d %s%s\n", id, record->name, IsPlaceholderManagerClass(id) ? " stand-in" : "");
    }
}
} // namespace

int main(int argc, char** argv)
{
    AuthoringOptions options;
    bool listClasses = false;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--list-classes") == 0)
            listClasses = true;
        else if (std::strcmp(argv[i], "--animated-objects") == 0)
            options.animatedObjects = true;
        else if (std::strcmp(argv[i], "--game") == 0)
            options.game = true;
        else if (std::strcmp(argv[i], "--target-gles-graphics") == 0 && i + 1 < argc)
            options.targetGlesGraphics = std::max(0, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--omit-manager") == 0 && i + 1 < argc)
            options.omittedManagerSlots.push_back(std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc)
        {
            const std::string value = argv[++i];
            const size_t colon = value.find(':');
            if (colon == std::string::npos || colon == 0 || colon + 1 == value.size() ||
                value.find('/') != std::string::npos)
            {
                std::fprintf(stderr, "%s: --script takes ASSEMBLY.dll:CLASS\n", argv[0]);
                return 2;
            }
            options.scripts.push_back({value.substr(0, colon), value.substr(colon + 1)});
        }
        else if (options.folder.empty() && argv[i][0] != '-')
            options.folder = argv[i];
        else
        {
            std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [--omit-manager SLOT]... [--script ASSEMBLY.dll:CLASS]... [--animated-objects] [--game] [--target-gles-graphics N]\n", argv[0]);
            return 2;
        }
    }
    if (options.folder.empty() && !listClasses)
    {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [--omit-manager SLOT]... [--script ASSEMBLY.dll:CLASS]... [--animated-objects] [--game] [--target-gles-graphics N]\n", argv[0]);
        return 2;
    }

    options.folder = AbsolutePathFromWorkingDirectory(options.folder);

    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();
    // Relative engine paths ("Managed/...") are the data folder's, as in the player.
    SetBaseFolderPath(options.folder);
    CreatePathNamePersistentManager();
    RegisterPlayerClasses();
    if (listClasses)
    {
        const bool started = InitializeEngine();
        if (started)
            ListCreatableClasses();
        std::fflush(stdout);
        std::_Exit(started ? 0 : 1);
    }
    if (!StartAuthoringRuntime(options.folder))
    {
        std::fprintf(stderr, "%s: the managed runtime did not start\n", argv[0]);
        return 1;
    }
    InitializeEngine();
    const bool ok = AuthorDataFolder(options);
    if (ok)
        std::printf("Authored data folder %s\n", options.folder.c_str());
    std::fflush(stdout);
    // The authored objects are simply dropped with the process.
    std::_Exit(ok ? 0 : 1);
}
