#pragma once
// The engine's start-up, first level and shutdown as the application
// controller drives them, with what it reads to set up the display link and
// the rendering size.
#include <string>

// The display link's frame rate for a script's target: 30 for a target of 0
// or less, at most 60.
inline int DisplayFrameRateForTarget(int target)
{
    if (target <= 0)
        return 30;
    return target > 60 ? 60 : target;
}

class ShellEngine
{
public:
    virtual ~ShellEngine() = default;
    // Returns only on success (a failure ends the process with exit code 1).
    virtual void StartEngine(const std::string& bundlePath) = 0;
    virtual void LoadFirstLevel() = 0;
    virtual void SetScreenScale(float scale) = 0;
    virtual void UpdateInputSources() = 0;
    virtual int TargetFrameRate() = 0;  // DisplayFrameRateForTarget of the scripts' target
    virtual int TargetResolution() = 0; // player setting targetResolution
    virtual int DeviceGeneration() = 0;
    virtual void Shutdown() = 0;
};

// Without an engine: start-up, levels and shutdown only count.
class HeadlessEngine : public ShellEngine
{
public:
    int targetFrameRate = 0;
    int targetResolution = 0;
    int deviceGeneration = 0;
    float screenScale = 1.0f;
    int engineStarts = 0, firstLevelLoads = 0, inputUpdates = 0, shutdowns = 0;

    void StartEngine(const std::string&) override { ++engineStarts; }
    void LoadFirstLevel() override { ++firstLevelLoads; }
    void SetScreenScale(float scale) override { screenScale = scale; }
    void UpdateInputSources() override { ++inputUpdates; }
    int TargetFrameRate() override { return DisplayFrameRateForTarget(targetFrameRate); }
    int TargetResolution() override { return targetResolution; }
    int DeviceGeneration() override { return deviceGeneration; }
    void Shutdown() override { ++shutdowns; }
};
