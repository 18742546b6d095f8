#pragma once
// The view's touches as the player's input takes them: every touch of the
// event moves the input layer's touch slots.
#include <cstddef>
#include "Classes/Rarod/ShellTouches.h"

struct PlatformTouch;

// Touches as the shell hands them over: the touches that changed and the
// event (all of its touches), each a list of the platform's touch records.
struct HostTouchList
{
    const PlatformTouch* const* touches;
    size_t count;
};

class PlayerShellTouches : public ShellTouches
{
public:
    // The touches and the event are HostTouchList records.
    void TouchesBegan(const void* touches, const void* event) override;
    void TouchesEnded(const void* touches, const void* event) override;
    void TouchesCancelled(const void* touches, const void* event) override;
    void TouchesMoved(const void* touches, const void* event) override;
};
