#pragma once
// The player settings as the shell reads them: the project's player
// settings object (all off, and ES 1.1 only, until one is loaded), the
// graphics device's extensions and the quality settings' multisampling.
#include "Classes/Rarod/ShellPlayerSettings.h"

class PlayerShellSettings : public ShellPlayerSettings
{
public:
    bool IsRenderingAPIAllowed(int api) override;
    bool IsGLExtensionPresent(const char* name) override;
    bool Use32BitColor() override;
    bool Use24BitDepth() override;
    bool UseOSAutorotation() override;
    // The current count until the engine is loaded, then the quality
    // setting's, 0 to 4.
    int MSAASampleCount(int current) override;
};
