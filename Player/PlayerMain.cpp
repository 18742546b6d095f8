// The headless player: starts the engine on a data folder, plays the first
// level, loads the next one in the background and shuts down.
//   rarod-player --data DIR [--frames N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "Player/PlayerRun.h"

int main(int argc, char** argv)
{
    PlayerOptions options;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc)
            options.dataFolder = argv[++i];
        else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
        {
            char* end = nullptr;
            long frames = std::strtol(argv[++i], &end, 10);
            if (end == nullptr || *end != '\0' || frames < 0 || frames > 1000000)
            {
                std::fprintf(stderr, "rarod-player: --frames takes a count from 0 to 1000000\n");
                return 2;
            }
            options.frames = int(frames);
        }
        else
        {
            std::fprintf(stderr, "usage: rarod-player --data DIR [--frames N]\n");
            return 2;
        }
    }
    if (options.dataFolder.empty())
    {
        std::fprintf(stderr, "usage: rarod-player --data DIR [--frames N]\n");
        return 2;
    }
    return RunPlayer(options);
}
