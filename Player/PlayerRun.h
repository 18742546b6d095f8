#pragma once
#include <string>

struct PlayerOptions
{
    std::string dataFolder;
    int frames = 120;
    int nextLevelFrame = -1; // the frame that starts loading "level1"; -1: half way
};

// The whole run; the process exit code (0 on success, 1 when start-up fails).
int RunPlayer(const PlayerOptions& options);
