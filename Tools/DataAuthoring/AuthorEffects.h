#pragma once
// The play scene's effects: the bonus-target prefab (its entrance, burst and
// dismiss clips, a legacy emitter for the burst, a spinning face and a part
// on the ground) with the spawner that places it, the particle effect that
// plays at the device's five places in front of the camera, and the effect
// prefabs of the developer panel's three resource folders.
#include "Tools/DataAuthoring/AuthorPlayScene.h"

struct EffectsLook
{
    // The spawner turns its place about this direction from the world
    // origin: behind the creature as the camera sees it and to its right,
    // so the target stands off the camera's line to the creature.
    static constexpr float kAim[3] = {470.0f, 0.0f, 883.0f};
    static constexpr float kTargetSize = 80.0f;
    static constexpr float kEntranceLength = 0.5f;
    static constexpr float kBurstLength = 0.4f;
    static constexpr float kDismissLength = 0.3f;
    // The burst's particles live up to this long.
    static constexpr float kBurstMaxEnergy = 0.8f;
    // The resource folders of the panel (keys are lower case), with their prefabs.
    static constexpr const char* kOneShotFolder = "effects/bursts";
    static constexpr const char* kLoopFolderA = "effects/loops";
    static constexpr const char* kLoopFolderB = "effects/ambient";
};

// Adds the effects to the scene being made: scripts, clips, prefabs,
// roots and resources into out, the spawner among the bus's listeners.
// False, with an error, when a script or a component cannot be made.
bool AddPlaySceneEffects(const PlaySceneInputs& inputs, Object& broadcaster, GameObject& camera,
                         PlaySceneObjects& out);
