/*
 * Finds the tracker's shared library at run time, keeps its handle and factory function for the
 * rest of the process, and makes trackers through that factory. Every public call takes one mutex,
 * so two threads cannot both load the module. A success is remembered; a failure is not, so the
 * next call tries again.
 */
#include <dlfcn.h>
#include <cstdlib>
#include <mutex>
#include <unistd.h>
#include "Kits/Trak/Vision/TrakVision.h"
#include "Runtime/Utilities/ProcessEnvironment.h"

namespace
{
std::mutex g_Lock;
void* g_Module = nullptr;
TrakVisionCreateFunction g_Create = nullptr;

const char kModuleName[] = "librarod-trak-vision.so";

std::string ExecutableFolder()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return std::string();
    // readlink writes no terminating zero, so the length has to come from its result.
    std::string p(path, size_t(n));
    return p.substr(0, p.rfind('/'));
}
} // namespace

namespace
{
// Loads the module once (g_Lock held); false with the reason when it cannot be.
bool LoadModuleLocked(std::string& error)
{
    if (g_Module == nullptr)
    {
        SetProcessEnvironmentDefaults();
        // Beside the executable first, then where the build put it.
        std::string tried = ExecutableFolder() + "/" + kModuleName;
        // RTLD_NOW makes a missing symbol fail here, with a reason, instead of at some later call;
        // RTLD_LOCAL keeps the module's symbols from resolving those of libraries loaded later.
        void* module = dlopen(tried.c_str(), RTLD_NOW | RTLD_LOCAL);
#ifdef RAROD_TRAK_VISION_MODULE
        if (module == nullptr)
        {
            tried = RAROD_TRAK_VISION_MODULE;
            module = dlopen(tried.c_str(), RTLD_NOW | RTLD_LOCAL);
        }
#endif
        if (module == nullptr)
        {
            // dlerror describes the latest failure, which belongs to the path now in `tried`.
            const char* why = dlerror();
            error = "cannot load the tracker module " + tried + ": " + (why ? why : "unknown reason");
            return false;
        }
        g_Create = reinterpret_cast<TrakVisionCreateFunction>(dlsym(module, "TrakVisionCreate"));
        if (g_Create == nullptr)
        {
            dlclose(module);
            error = "the tracker module " + tried + " has no TrakVisionCreate";
            return false;
        }
        // Set last, so a non-null g_Module means that g_Create is set too.
        g_Module = module;
    }
    return true;
}
} // namespace

bool LoadTrakVisionModule(std::string& error)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    return LoadModuleLocked(error);
}

TrakVision* CreateTrakVision(std::string& error)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    if (!LoadModuleLocked(error))
        return nullptr;
    TrakVision* vision = g_Create(TRAK_VISION_INTERFACE_VERSION);
    if (vision == nullptr)
        error = "the tracker module speaks another interface version";
    return vision;
}

bool IsTrakVisionLoaded()
{
    std::lock_guard<std::mutex> hold(g_Lock);
    return g_Module != nullptr;
}
