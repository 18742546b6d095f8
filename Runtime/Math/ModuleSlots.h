#pragma once
// Process-wide module slots, written during start-up and shutdown and read without locks.

class ScreenManager;

// What the player loop knows of the navigation manager: its once-a-frame update.
class INavMeshManager
{
  public:
    virtual void Update() = 0;

  protected:
    ~INavMeshManager() = default;
};

// The navigation manager installs itself when made and clears the slot when destroyed.
void SetNavMeshModule(INavMeshManager* module);
INavMeshManager* GetNavMeshModule();

class IRaycast;

// The height provider of navigation height meshes (IRaycast::SampleHeightMesh);
// the player installs none, so it stays null there.
void SetRaycastModule(IRaycast* module);
IRaycast* GetRaycastModule();

// The physics scene's segment raycaster for callers below the physics library
// (particle collisions): null until the physics library installs its own.
void SetPhysicsRaycastModule(IRaycast* module);
IRaycast* GetPhysicsRaycastModule();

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
