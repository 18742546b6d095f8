#pragma once
// Animated objects for a level: one root per wrap mode (loop, ping-pong,
// once), each with a child "Hand" and an Animation component whose default
// clip plays by itself. The clips are legacy and straight lines, so a test
// can work out every frame's pose.
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"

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
