#pragma once
// The player settings the shell's surfaces and views read: the rendering API
// levels allowed, the GL extensions of the context, the display and depth
// buffers' precision, autorotation and multisampling.
class ShellPlayerSettings
{
public:
    virtual ~ShellPlayerSettings() = default;
    virtual bool IsRenderingAPIAllowed(int api) = 0;
    virtual bool IsGLExtensionPresent(const char* name) = 0;
    virtual bool Use32BitColor() = 0;
    virtual bool Use24BitDepth() = 0;
    virtual bool UseOSAutorotation() = 0;
    // The sample count to use, given the surface's current one.
    virtual int MSAASampleCount(int current) = 0;
};

// Whether the target graphics setting allows the API level: above 0 ES 2
// (level 2), 0 ES 1.1 (level 1); no other level.
bool RenderingAPIAllowedByTarget(int api, int targetGlesGraphics);

// Without a player: the settings as set here; the extensions are the current
// context's.
class HeadlessPlayerSettings : public ShellPlayerSettings
{
public:
    int targetGlesGraphics = 1; // above 0 allows ES 2, 0 allows ES 1.1
    bool use32BitDisplayBuffer = true;
    bool use24BitDepthBuffer = true;
    bool useOSAutorotation = true;
    int msaaSampleCount = -1; // below 0: leave the current count as it is

    bool IsRenderingAPIAllowed(int api) override;
    bool IsGLExtensionPresent(const char* name) override;
    bool Use32BitColor() override { return use32BitDisplayBuffer; }
    bool Use24BitDepth() override { return use24BitDepthBuffer; }
    bool UseOSAutorotation() override { return useOSAutorotation; }
    int MSAASampleCount(int current) override;
};
