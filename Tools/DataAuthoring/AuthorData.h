#pragma once
// Writes the player's data folder with the engine's own classes and writer:
// "mainData" (the global managers at local IDs 1 to 17, then the first
// level's managers and scene), "sharedassets0.assets" (a preload list and
// the shared assets) and "level1" (the second level's scene).
#include <string>
#include <vector>

struct AuthoringOptions
{
    std::string folder;
    // Slots whose manager is left out of "mainData" (tests: the start-up
    // must fail on an early one and make a default for the others).
    std::vector<int> omittedManagerSlots;
};

// Reports what failed and returns false.
bool AuthorDataFolder(const AuthoringOptions& options);
