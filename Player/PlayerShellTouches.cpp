/*
 * Turns the shell's four touch callbacks into one and the same update of the input layer's touch
 * slots.
 */
#include "Player/PlayerShellTouches.h"
#include "Runtime/Input/TouchInput.h"

namespace
{
void UpdateTouchesFromEvent(const void* touches, const void* event)
{
    // The slots follow every touch of the event, not only the changed ones.
    const HostTouchList* all = static_cast<const HostTouchList*>(event != nullptr ? event : touches);
    // A null event falls back to the changed touches; with both null the slots stay as they are.
    if (all == nullptr)
        return;
    // One list fills both pairs of arguments. Which callback ran is not passed on, so began,
    // moved, ended and cancelled are handled alike here.
    UpdateTouchSlots(all->touches, all->count, all->touches, all->count);
}
} // namespace

void PlayerShellTouches::TouchesBegan(const void* touches, const void* event)
{
    UpdateTouchesFromEvent(touches, event);
}

void PlayerShellTouches::TouchesEnded(const void* touches, const void* event)
{
    UpdateTouchesFromEvent(touches, event);
}

void PlayerShellTouches::TouchesCancelled(const void* touches, const void* event)
{
    UpdateTouchesFromEvent(touches, event);
}

void PlayerShellTouches::TouchesMoved(const void* touches, const void* event)
{
    UpdateTouchesFromEvent(touches, event);
}
