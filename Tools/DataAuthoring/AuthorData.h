#pragma once
// Writes the player's data folder with the engine's own classes and writer:
// "mainData" (the global managers at local IDs 1 to 17, then the first
// level's managers, script assets and scene), "sharedassets0.assets" (a preload list and
// the shared assets), "level1" (the second level's scene) and the engine's
// own resources ("rarod default resources").
#include <string>
#include <vector>

struct AuthoringOptions
{
    std::string folder;
    // Slots whose manager is left out of "mainData" (tests: the start-up
    // must fail on an early one and make a default for the others).
    std::vector<int> omittedManagerSlots;
    // Scripts put on a "Probe" game object of the first level, each a class
    // of a script assembly in "Managed" (the assembly is listed with the
    // managed-runtime manager's assemblies).
    struct Script
    {
        std::string assembly; // file name, "Name.dll"
        std::string className;
    };
    std::vector<Script> scripts;
    // The game's own data instead of the engine's test scene: level 0 is the
    // start-up scene, which loads level 1 (AuthorGame.h).
    bool game = false;
    // The game's language texts ("<Language>.txt" files); empty: the
    // checkout's Game/Languages.
    std::string languagesFolder;
    // The first level gets the animated objects of AuthorAnimation.h.
    bool animatedObjects = false;
    // The engine scene's lights cast their shadows (false: none does, for
    // the frame tests' comparison).
    bool shadows = true;
    // The player settings' targetGlesGraphics (0: ES 1.1 only); -1 keeps the default.
    int targetGlesGraphics = -1;
    // Where the engine's shaders are (the lit scene's "Diffuse"): the build makes them.
    std::string shaderFolder = RAROD_BUILTIN_SHADERS_DIR;
};

// The script assemblies the managed-runtime manager lists: the engine's, the
// first-pass and the game's, then those of the options' scripts.
std::vector<std::string> AuthoredAssemblyNames(const AuthoringOptions& options);
// The editor's assembly: listed in the second slot, loaded by no player.
inline constexpr const char* kEditorAssemblyName = "Assembly-RarodEditor.dll";

// Reports what failed and returns false.
bool AuthorDataFolder(const AuthoringOptions& options);
