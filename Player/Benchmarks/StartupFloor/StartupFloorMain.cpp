// rarod-startup-floor DATA_FOLDER [--no-gl]: the least a player start does — the
// engine's memory and start-up callbacks, the same managed runtime over the
// folder's "Managed" assemblies and the same EGL context, in the player's order — then shuts the
// runtime down. The start-up benchmark measures the player against it; the
// start-up stress test runs many at once, without the EGL context (--no-gl).
// Exit 0 and "ready" on success.
#include <cstdio>
#include <string>
#include "Player/Benchmarks/StartupFloor/FloorStart.h"

int main(int argc, char** argv)
{
    const bool gl = argc == 2;
    if (argc != 2 && !(argc == 3 && std::string(argv[2]) == "--no-gl"))
    {
        std::fprintf(stderr, "usage: %s DATA_FOLDER [--no-gl]\n", argv[0]);
        return 2;
    }
    GlContext* context = nullptr;
    if (!floorstart::Start(argv[0], argv[1], gl, context))
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    floorstart::Stop(context);
    return 0;
}
