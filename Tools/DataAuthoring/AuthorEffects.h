#pragma once
// The play scene's effects: the bonus-target prefab (its entrance, burst and
// dismiss clips, a legacy emitter for the burst, a spinning hoop and its
// ring on the ground) with the spawner that places it, the particle effect that
// plays at the device's five places in front of the camera, and the effect
// prefabs of the developer panel's three resource folders.
#include "Tools/DataAuthoring/AuthorPlayScene.h"

struct EffectsLook
{
    // The spawner turns its place about this direction from the world
    // origin. It rises steeply towards the player's side of the marker, so
    // the target's ground distance is a quarter of its drawn distance: it
    // floats 130 to 172 units in front of the creature, on the throws' way
    // to it, and its turn moves it no more than 42 units aside.
    static constexpr float kAim[3] = {0.0f, 968.25f, -250.0f};
    static constexpr float kTargetSize = 80.0f;
    // Its face is a hoop of this many segments round a circle of this
    // radius, of a tube this thick (in the target's size): the open middle
    // is four fifths of its width.
    static constexpr int kHoopSegments = 16;
    static constexpr float kHoopRadius = 0.45f;
    static constexpr float kHoopTube = 0.05f;
    // Degrees it leans back from upright.
    static constexpr float kHoopLean = 45.0f;
    // Its trigger is the column from below the ground up to the top of its
    // face, over its part on the ground: a throw that passes under the face
    // strikes it too.
    static constexpr float kColumnDepth = 500.0f;
    static constexpr float kEntranceLength = 0.5f;
    static constexpr float kBurstLength = 0.4f;
    static constexpr float kDismissLength = 0.3f;
    // The burst's particles live up to this long: bright orange spots
    // flying out of the face and raining down in front of the creature.
    static constexpr float kBurstMaxEnergy = 0.8f;
    static constexpr unsigned char kBurstColour[3] = {255, 120, 20};
    static constexpr float kBurstDrop = 250.0f;
    static constexpr float kBurstFall = 1500.0f;
    // The shape effect, in its own time (it plays five times as fast): one
    // burst of gold spots spreading from its place in front of the camera.
    static constexpr float kShapeLength = 5.0f;
    static constexpr float kShapeLifetime = 6.0f;
    static constexpr int kShapeBurstCount = 40;
    static constexpr float kShapeSpeed = 1.5f;
    static constexpr float kShapeSize = 3.0f;
    static constexpr float kShapeRadius = 1.0f;
    static constexpr unsigned char kShapeColour[3] = {255, 215, 40};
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
