// Repair after load is linear in the objects: a chain of game objects stored
// in an asset file is read as the loading thread reads it and integrated one
// object at a time, as the frames integrate it. Ten times the depth should
// cost about ten times the time.
#include <benchmark/benchmark.h>
#include "Runtime/Testing/BenchmarkMain.h"
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>
#include "Runtime/BaseClasses/EngineClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/CoreClasses.h"
#include "Runtime/Misc/Tests/GameObjectChainSupport.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Threads/ThreadIdentity.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
std::string ScratchFolder()
{
    static const std::string folder = []
    {
        std::string path =
            (std::filesystem::temp_directory_path() / ("rarod-hierarchy-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

// A chain of the given depth, root first, each game object followed by its transform.
EngineString WriteChain(int depth)
{
    const EngineString path = (ScratchFolder() + "/chain" + std::to_string(depth) + ".assets").c_str();
    const std::vector<Object*> objects = MakeGameObjectChain(depth);
    PersistentManager& pm = PersistentManagerInstance();
    for (size_t i = 0; i < objects.size(); ++i)
        pm.MakeObjectPersistent(objects[i]->GetInstanceID(), path, int(i + 1));
    pm.WriteFile(path);
    for (Object* o : objects)
        DestroyObjectNowLocked(o);
    ReleasePersistentManager();
    CreatePathNamePersistentManager();
    return path;
}

void BM_IntegrateChainFromAssetFile(benchmark::State& state)
{
    const int depth = int(state.range(0));
    const EngineString path = WriteChain(depth);
    for (auto _ : state)
    {
        PersistentManager& pm = PersistentManagerInstance();
        pm.ReadWholeFile(path, nullptr, nullptr, -1, false, nullptr);
        std::vector<Object*> loaded;
        loaded.reserve(size_t(2 * depth));
        for (int local = 1; local <= 2 * depth; ++local)
            loaded.push_back(pm.LoadObjectNow(pm.InstanceIDForPathAndLocalID(path, local)));
        state.PauseTiming();
        for (auto it = loaded.rbegin(); it != loaded.rend(); ++it)
            if (*it != nullptr)
                DestroyObjectNowLocked(*it);
        ReleasePersistentManager();
        CreatePathNamePersistentManager();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * depth);
}
BENCHMARK(BM_IntegrateChainFromAssetFile)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(
        argc, argv,
        [] {
            RegisterCoreClasses();
            RegisterEngineClassCallbacks();
            RunClassRegistrations();
            CreateMessageRegistry();
            CreatePathNamePersistentManager();
        },
        [] {
            ReleasePersistentManager();
            std::filesystem::remove_all(ScratchFolder());
        });
}
