#pragma once
// Process-wide module slots, written during start-up and shutdown and read without locks.

class INavMeshManager;
class IRaycast;
class ScreenManager;

// The navigation manager installs itself when made and clears the slot when destroyed.
void SetNavMeshModule(INavMeshManager* module);
INavMeshManager* GetNavMeshModule();

// Used by navigation height queries; nothing installs one, so it stays null.
IRaycast* GetRaycastModule();

// The physics scene's gravity for callers below the physics library
// (particles): (0, -9.81, 0) until the physics library installs its reader.
typedef void (*GravityReader)(float out[3]);
void SetGravityReader(GravityReader reader);
void GetPhysicsGravity(float out[3]);

enum ColorSpace
{
    kUninitializedColorSpace = -1,
    kGammaColorSpace = 0,
    kLinearColorSpace = 1,
};
// -1 until graphics start-up or the player settings decide.
void SetCurrentColorSpace(int colorSpace);
int GetCurrentColorSpace();

// Hook kept for the engine start sequence; stores nothing and returns its argument.
ScreenManager* RegisterScreenManagerModule(ScreenManager* screenManager);
