#pragma once
// Animated objects for a level: one root per wrap mode (loop, ping-pong,
// once), each with a child "Hand" and an Animation component whose default
// clip plays by itself. The clips are legacy and straight lines, so a test
// can work out every frame's pose.
#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Vector3.h"

class AnimationClip;

struct AnimatedLevelLook
{
    // Over kClipLength seconds the hand goes from 0 to kHandEnd and the root
    // turns about y from 0 to kTurnDegrees.
    static constexpr float kClipLength = 1.5f;
    static constexpr float kHandEnd[3] = {2.0f, 1.0f, 0.0f};
    static constexpr float kTurnDegrees = 90.0f;
};

struct AnimatedLevelObjects
{
    std::vector<Object*> clips;
    std::vector<GameObject*> roots; // "AnimatedLoop", "AnimatedPingPong", "AnimatedOnce"
};

// Empty (reported) when a component cannot be made.
AnimatedLevelObjects MakeAnimatedLevelObjects();

// One transform's motion in a sampled clip: its local position and its
// local rotation (Euler degrees) at a time in seconds; a missing function
// leaves that channel unanimated.
struct SampledTrack
{
    std::string path;
    std::function<Vector3f(float)> position;
    std::function<Vector3f(float)> eulerDegrees;
};

// A legacy clip of the name, length and wrap mode whose curves sample each
// track `keysPerSecond` times a second (at least at both ends), with the
// slopes of the sampled motion, so that a smooth motion stays smooth.
AnimationClip* MakeSampledClip(const char* name, float length, int wrapMode, const std::vector<SampledTrack>& tracks,
                               int keysPerSecond);
