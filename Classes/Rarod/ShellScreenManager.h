#pragma once
// The player's screen manager as the shell sees it: the screen's size once
// it is known, the resolution asked for, its dots per inch, and the
// orientation the scripts ask for and allow.
class ShellScreenManager
{
public:
    virtual ~ShellScreenManager() = default;
    virtual void ScreenSizeIfReady(int& width, int& height) = 0;
    virtual void RequestResolution(int width, int height) = 0;
    virtual float DotsPerInch() = 0;
    virtual int RequestedOrientation() = 0; // 1..4, 5 automatic rotation
    virtual bool OrientationAllowed(int orientationBit) = 0;
    virtual void SetScreenOrientation(int orientation) = 0;
};

// Without a player: the values set here (size 0 x 0 until one is set).
class HeadlessScreenManager : public ShellScreenManager
{
public:
    int screenWidth = 0, screenHeight = 0;
    float dotsPerInch = 163;
    int requestedOrientation = 1;
    int autorotationMask = 0xF;
    int screenOrientation = 1;

    void ScreenSizeIfReady(int& width, int& height) override;
    void RequestResolution(int width, int height) override;
    float DotsPerInch() override { return dotsPerInch; }
    int RequestedOrientation() override { return requestedOrientation; }
    bool OrientationAllowed(int bit) override { return (autorotationMask & bit) != 0; }
    // Turning between portrait and landscape swaps a set screen size.
    void SetScreenOrientation(int orientation) override;
};
