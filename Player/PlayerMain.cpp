// The player:
//   rarod-player --data BUNDLE/Data [--input FILE] [--camera SOURCE]... [--output DIR]
//                [--frames N] [--size WxH[@SCALE]] [--frame-every N] [--mono-lib DIR]
#include <cstdio>
#include <string>
#include "Kits/Trak/Kit/TrakKit.h"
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
    // The tracker kit fills the shell's tracker glue; its entry points stay in
    // the executable for the managed layer's "__Internal" calls.
    int trakEntryPoints = 0;
    TrakKitEntryPoints(trakEntryPoints);
    InstallTrakKit();
    return RunPlayer(argc, argv, options);
}
