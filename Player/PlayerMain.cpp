// The player:
//   rarod-player --data BUNDLE/Data [--input FILE] [--camera SOURCE]... [--output DIR]
//                [--frames N] [--size WxH[@SCALE]] [--frame-every N] [--mono-lib DIR]
#include <cstdio>
#include <string>
#include "Player/PlayerRun.h"

int main(int argc, char** argv)
{
    PlayerOptions options;
    std::string error;
    if (!ParsePlayerCommandLine(argc, argv, options, error))
    {
        std::fprintf(stderr, "rarod-player: %s\n%s", error.c_str(), PlayerUsage());
        return 2;
    }
    if (options.help)
    {
        std::fputs(PlayerUsage(), stdout);
        return 0;
    }
    return RunPlayer(argc, argv, options);
}
