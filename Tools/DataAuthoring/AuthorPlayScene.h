#pragma once
// The play scene (the game's level 1): the AR camera, the game session, the
// message bus with its listeners, the heads-up displays' objects, the Game
// Center and sound managers, the sun, and the creature on the marker's
// origin: a skinned figure (AuthorCreature.h) in a box collider with an
// Animation holding every clip the creature's script plays by name, moving
// its bones; with a stroke-effect prefab, a sparkle that plays
// its clip fast and goes, and the too-far picture among the resources. In
// front of the camera the launcher with its held object, anchor, pull guide,
// mode object, variant indicator and hand, and the drag surface; a pool of
// three projectiles with their shadows, and the ground. The flick objects'
// looks are those of AuthorFlickObjects.h.
#include <string>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"

class MonoScript;
class AnimationClip;

struct PlaySceneLook
{
    // The camera stands this far from the creature on the ground plane.
    static constexpr float kCameraDistance = 700.0f;
    static constexpr float kCameraHeight = 400.0f;
    // The box the creature stands in: its collider.
    static constexpr float kBodySize[3] = {120.0f, 160.0f, 120.0f};
    // The sun: pitched down, from the player's left; the ambient is the level's own.
    static constexpr float kSunEulerDegrees[3] = {50.0f, 35.0f, 0.0f};
    static constexpr float kSunIntensity = 0.45f;
    // The walk clip's length sets the glide (its length less 0.3 s).
    static constexpr float kWalkLength = 0.9f;
    static constexpr float kIdleLength = 2.0f;
    static constexpr float kReactionLength = 1.0f;
    // The sparkle's one clip; its speed setter plays it at 1.5.
    static constexpr float kSparkleLength = 1.0f;
    // The resource path of the too-far picture (keys are lower case).
    static constexpr const char* kTooFarResource = "textures/toofar";
    static constexpr int kTooFarSize[2] = {172, 104};

    // The launcher's mount in the camera's space, tilted up from the view.
    static constexpr float kMountOffset[3] = {0.0f, -40.0f, 120.0f};
    static constexpr float kMountTilt = 7.0f;
    // The projectiles: light balls slowed a little by the air; with the
    // scene's gravity a sample swipe reaches the creature from 300 to 1300.
    static constexpr float kProjectileMass = 0.14f;
    static constexpr float kProjectileDrag = 0.1f;
    static constexpr float kProjectileRadius = 15.0f;
    static constexpr float kGravity = -981.0f;
    static constexpr int kProjectileCount = 3;
    // Where the pool rests, out of sight below the ground behind the camera.
    static constexpr float kPoolPlace[3] = {-200.0f, -1000.0f, -3000.0f};
    static constexpr float kPoolSpacing = 200.0f;
    // The held object's grab target is larger than its look.
    static constexpr float kHeldSize = 30.0f;
    static constexpr float kHeldGrabRadius = 30.0f;
    static constexpr const char* kGroundName = "Ground";
    static constexpr float kHandClipLength = 0.5f;
    // The hand in the launcher's space: right of the throw, low enough that
    // only its fingers and palm come up into the view's bottom edge, clear
    // of the corner buttons and of the creature.
    static constexpr float kHandPlace[3] = {14.0f, -36.0f, 0.0f};
    static constexpr float kHandSize = 20.0f;
    static constexpr int kProjectileLayer = 8;
    static constexpr int kLauncherLayer = 9;
    static constexpr int kSurfaceLayer = 10;
};

struct PlaySceneInputs
{
    Object* monoManager = nullptr;
    std::string dataFolder;
    // Sounds the creature and the sound manager play.
    Object* click = nullptr;
    Object* shutter = nullptr;
    // The launcher's stretch sound, a long loop.
    Object* stretch = nullptr;
    // The sound manager's music, looped on its own source.
    Object* music = nullptr;
    // The body's look.
    Object* mesh = nullptr;
    Object* material = nullptr;
    // The level's language selector, which the pages read their texts through.
    Object* language = nullptr;
};

struct PlaySceneObjects
{
    std::vector<Object*> scripts;      // script assets, with the managers
    std::vector<Object*> assets;       // clips, the too-far picture (shared assets)
    std::vector<GameObject*> prefabs;  // the stroke effect (shared assets, never in a scene)
    std::vector<GameObject*> roots;    // the level's objects
    std::vector<std::pair<std::string, Object*>> resources;
    Object* arSession = nullptr;       // the AR camera's session behaviour
};

// Empty roots (reported) when a script class or a component cannot be made.
PlaySceneObjects MakePlayScene(const PlaySceneInputs& inputs);

class Animation;

// Gives the animation these clips, the first as its default, played only
// when asked unless `playAutomatically`, and animated whether seen or not
// (the scripts wait for their clips to end).
void SetAuthoredClips(Animation& animation, const std::vector<AnimationClip*>& clips, bool playAutomatically);

// A legacy clip of the name and length that bobs the child at the path up
// from its rest height by a tenth of the creature's height.
AnimationClip* MakeBobClip(const char* name, float length, int wrapMode, const char* path, float restY);
