// rarod-author-data OUTPUT_FOLDER [--game] [--languages FOLDER] [--target-gles-graphics N]
//                   [--animated-objects] [--no-shadows] [--omit-manager SLOT]... [--script ASSEMBLY.dll:CLASS]...
// rarod-author-data --list-classes: the classes the tool can create, one
// "ID Name" a line ("ID Name stand-in" for a stand-in manager).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Misc/EngineStartup.h"
#include "Runtime/Misc/PlaceholderManagers.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Tools/DataAuthoring/AuthorData.h"
#include "Tools/DataAuthoring/AuthorGame.h"
#include "Tools/DataAuthoring/AuthorScripts.h"
#include "Player/PlayerClasses.h"

namespace
{
// Reads the class registry, so it needs the classes registered and the engine started; main calls
// it only after RegisterPlayerClasses and a successful InitializeEngine.
void ListCreatableClasses()
{
    dynamic_array<int> ids;
    CollectAllClassIDs(ids);
    for (int id : ids)
    {
        const ClassRecord* record = FindClassRecord(id);
        // A class without a factory, or an abstract one, cannot be instantiated, so it stays out
        // of a list that promises creatable classes.
        if (record->factory == nullptr || record->isAbstract)
            continue;
        std::printf("%d %s%s\n", id, record->name, IsPlaceholderManagerClass(id) ? " stand-in" : "");
    }
}
const char* const kUsage =
    "usage: rarod-author-data OUTPUT_FOLDER [--game] [--languages FOLDER] [--target-gles-graphics N]\n"
    "                         [--animated-objects] [--no-shadows] [--omit-manager SLOT]...\n"
    "                         [--script ASSEMBLY.dll:CLASS]...\n"
    "       rarod-author-data --list-classes\n"
    "  OUTPUT_FOLDER            the data folder to write (named Data for the player); its Managed/ folder\n"
    "                           must already hold the script assemblies the scenes refer to\n"
    "  --game                   the game's data (start-up and play scenes) instead of the engine's scene\n"
    "  --languages FOLDER       with --game, the language texts to author (default: the checkout's\n"
    "                           Game/Languages)\n"
    "  --target-gles-graphics N the player setting: 0 plays on OpenGL ES 1.1 only, 1 or more allows ES 2.0\n"
    "  --animated-objects       the engine scene's first level gets the animated test objects\n"
    "  --no-shadows             the engine scene's lights cast no shadows\n"
    "  --omit-manager SLOT      leave the global manager of slot SLOT (0 to 16) out of mainData\n"
    "  --script ASSEMBLY.dll:CLASS  put a script of an assembly in Managed/ on the first level's Probe object\n"
    "  --list-classes           print the classes the tool can make, one \"ID Name\" a line\n"
    "  --help                   this text\n";

// A decimal count of the whole text from low to high.
bool ParseWholeInt(const char* text, int low, int high, int& out)
{
    const size_t length = std::strlen(text);
    // Nine digits at most keep the sum below within a 32-bit int: 999999999 fits, while ten digits
    // could overflow before the range check sees them. Leading zeros count towards the nine.
    if (length == 0 || length > 9)
        return false;
    int value = 0;
    for (size_t i = 0; i < length; ++i)
    {
        // A sign, a space or a trailing letter fails the whole text, so "-1" is refused and "12x"
        // is not read as 12.
        if (text[i] < '0' || text[i] > '9')
            return false;
        // "16" gives 1 after the first digit, then 1 * 10 + 6 = 16.
        value = value * 10 + (text[i] - '0');
    }
    if (value < low || value > high)
        return false;
    // Written only on success, so a refused text leaves the caller's value as it was.
    out = value;
    return true;
}

// Walks the arguments once from left to right and stops at the first error, with the reason in
// error. Flags and the folder may come in any order. A repeated --languages or
// --target-gles-graphics keeps the last value, while --omit-manager and --script add up. --help
// does not end the walk, so a bad argument after it still fails.
bool ParseAuthoringCommandLine(int argc, char** argv, AuthoringOptions& options, bool& listClasses, bool& help,
                               std::string& error)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string flag = argv[i];
        // Only a peek at the next argument: the branches that use it step i past it themselves,
        // otherwise the value would be parsed again as a flag or the output folder. A value may
        // start with a dash, so "--languages --game" takes "--game" as the folder.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        const bool takesValue = flag == "--target-gles-graphics" || flag == "--omit-manager" || flag == "--script" ||
                                flag == "--languages";
        if (takesValue && value == nullptr)
        {
            error = flag + " needs a value";
            return false;
        }
        if (flag == "--help" || flag == "-h")
            help = true;
        else if (flag == "--list-classes")
            listClasses = true;
        else if (flag == "--animated-objects")
            options.animatedObjects = true;
        else if (flag == "--no-shadows")
            options.shadows = false;
        else if (flag == "--game")
            options.game = true;
        else if (flag == "--languages")
        {
            // An empty languagesFolder means the default texts, so an empty value is refused here
            // instead of silently choosing them.
            if (*value == '\0')
            {
                error = "--languages needs a folder";
                return false;
            }
            options.languagesFolder = value;
            ++i;
        }
        else if (flag == "--target-gles-graphics")
        {
            if (!ParseWholeInt(value, 0, 1000000, options.targetGlesGraphics))
            {
                error = "--target-gles-graphics takes a whole number from 0 (0: OpenGL ES 1.1 only)";
                return false;
            }
            ++i;
        }
        else if (flag == "--omit-manager")
        {
            int slot = 0;
            // The upper bound matches the slots AuthorDataFolder walks. Naming a slot twice does
            // no harm, as the list is only searched for a match.
            if (!ParseWholeInt(value, 0, kGlobalManagerCount - 1, slot))
            {
                error = "--omit-manager takes a manager slot from 0 to " + std::to_string(kGlobalManagerCount - 1);
                return false;
            }
            options.omittedManagerSlots.push_back(slot);
            ++i;
        }
        else if (flag == "--script")
        {
            const std::string script = value;
            const size_t colon = script.find(':');
            // Both sides of the first colon must be non-empty, and a slash is refused because the
            // assembly is a file name directly under Managed/. "Game.dll:Player" has its colon at
            // 8 and splits into "Game.dll" and "Player".
            if (colon == std::string::npos || colon == 0 || colon + 1 == script.size() ||
                script.find('/') != std::string::npos)
            {
                error = "--script takes ASSEMBLY.dll:CLASS";
                return false;
            }
            options.scripts.push_back({script.substr(0, colon), script.substr(colon + 1)});
            ++i;
        }
        else if (!flag.empty() && flag[0] == '-')
        {
            error = "unknown option " + flag;
            return false;
        }
        else if (options.folder.empty())
            options.folder = flag;
        else
        {
            error = "unexpected argument " + flag + " (one output folder only)";
            return false;
        }
    }
    // Checked after the whole walk because the folder may come last; help and the class list work
    // without one.
    if (!help && !listClasses && options.folder.empty())
    {
        error = "the output folder is missing";
        return false;
    }
    return true;
}

// The scenes refer to script classes by assembly: without the assemblies in
// the output's Managed/ folder every script reference would be written empty.
bool CheckAssembliesPresent(const AuthoringOptions& options, std::string& error)
{
    // The names include the assemblies given with --script, so the options must be fully parsed
    // before this check.
    for (const std::string& name : AuthoredAssemblyNames(options))
    {
        if (name == kEditorAssemblyName)
            continue;
        const std::string path = options.folder + "/Managed/" + name;
        if (!IsFileAtPath(path))
        {
            error = "no script assembly " + path + ": the tool writes its scenes against the assemblies in the "
                    "output folder's Managed/ (the build copies them there first)";
            return false;
        }
    }
    return true;
}
} // namespace

// Exits with 2 for a bad command line, 1 when a later step fails and 0 on success. The paths are
// resolved and checked before any engine start-up, so those mistakes are reported early.
int main(int argc, char** argv)
{
    AuthoringOptions options;
    bool listClasses = false;
    std::string error;
    bool help = false;
    if (!ParseAuthoringCommandLine(argc, argv, options, listClasses, help, error))
    {
        std::fprintf(stderr, "rarod-author-data: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    if (help)
    {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!listClasses)
    {
        // AuthorDataFolder takes the bundle folder as everything before the last slash:
        // "/tmp/out/Data" gives "/tmp/out", whereas a bare "Data" has no slash and would give
        // itself.
        options.folder = AbsolutePathFromWorkingDirectory(options.folder);
        if (!options.languagesFolder.empty())
        {
            options.languagesFolder = AbsolutePathFromWorkingDirectory(options.languagesFolder);
            if (!IsDirectoryAtPath(options.languagesFolder))
            {
                std::fprintf(stderr, "rarod-author-data: the languages folder '%s' is no folder\n",
                             options.languagesFolder.c_str());
                return 1;
            }
            // AuthorDataFolder does not pass this option on to AuthorLanguageFolders, so the
            // choice has to be set before authoring begins.
            SetGameLanguageFolder(options.languagesFolder);
        }
        if (!CheckAssembliesPresent(options, error))
        {
            std::fprintf(stderr, "rarod-author-data: %s\n", error.c_str());
            return 1;
        }
    }


    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    RunStartupCallbacks();
    // Relative engine paths ("Managed/...") are the data folder's, as in the player.
    SetBaseFolderPath(options.folder);
    // Has to come before AuthorDataFolder, which fetches the persistent manager first to redirect
    // its file names.
    CreatePathNamePersistentManager();
    RegisterPlayerClasses();
    if (listClasses)
    {
        // The listing starts the engine without the managed runtime, so it needs neither an output
        // folder nor script assemblies.
        const bool started = InitializeEngine();
        if (started)
            ListCreatableClasses();
        // _Exit does not flush the standard streams, so buffered lines would be lost without this,
        // for example when the output goes to a pipe.
        std::fflush(stdout);
        std::_Exit(started ? 0 : 1);
    }
    if (!StartAuthoringRuntime(options.folder))
    {
        std::fprintf(stderr, "%s: the managed runtime did not start\n", argv[0]);
        return 1;
    }
    InitializeEngine();
    // Failures are reported where they happen, so only success is printed here and the result
    // decides the exit code.
    const bool ok = AuthorDataFolder(options);
    if (ok)
        std::printf("Authored data folder %s\n", options.folder.c_str());
    std::fflush(stdout);
    // The authored objects are simply dropped with the process.
    std::_Exit(ok ? 0 : 1);
}
