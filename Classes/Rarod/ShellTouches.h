#pragma once
// The view's touches, passed on unchanged to the player's input.
class ShellTouches
{
public:
    virtual ~ShellTouches() = default;
    virtual void TouchesBegan(const void* touches, const void* event) = 0;
    virtual void TouchesEnded(const void* touches, const void* event) = 0;
    virtual void TouchesCancelled(const void* touches, const void* event) = 0;
    virtual void TouchesMoved(const void* touches, const void* event) = 0;
};

// Without a player the touches go nowhere.
class HeadlessTouches : public ShellTouches
{
public:
    void TouchesBegan(const void*, const void*) override {}
    void TouchesEnded(const void*, const void*) override {}
    void TouchesCancelled(const void*, const void*) override {}
    void TouchesMoved(const void*, const void*) override {}
};
