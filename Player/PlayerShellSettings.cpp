/*
 * Reads project settings, GL extensions and the multisample count for the shell. Each answer is
 * looked up afresh, so it changes once the settings object, the graphics device or the engine
 * comes into being; before that a fallback is given.
 */
#include "Player/PlayerShellSettings.h"
#include "Classes/Platform/GlContext.h"
#include "Player/PlayerHost.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GlesExtensions.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"

bool PlayerShellSettings::IsRenderingAPIAllowed(int api)
{
    PlayerSettings* settings = PlayerSettingsInstanceIfAny();
    // Without a settings object the target passed on is 0, so the same check decides in both
    // cases.
    return RenderingAPIAllowedByTarget(api, settings != nullptr ? settings->targetGlesGraphics : 0);
}

bool PlayerShellSettings::IsGLExtensionPresent(const char* name)
{
    if (name == nullptr)
        return false;
    if (HasGfxDevice())
        return HasGLExtension(name);
    // Until a graphics device answers, the current context's own list does.
    GlContext* context = GlContext::Current();
    return context != nullptr && context->HasExtension(name);
}

bool PlayerShellSettings::Use32BitColor()
{
    PlayerSettings* settings = PlayerSettingsInstanceIfAny();
    return settings != nullptr && settings->use32BitDisplayBuffer;
}

bool PlayerShellSettings::Use24BitDepth()
{
    PlayerSettings* settings = PlayerSettingsInstanceIfAny();
    return settings != nullptr && settings->use24BitDepthBuffer;
}

bool PlayerShellSettings::UseOSAutorotation()
{
    PlayerSettings* settings = PlayerSettingsInstanceIfAny();
    return settings != nullptr && settings->useOSAutorotation;
}

int PlayerShellSettings::MSAASampleCount(int current)
{
    // Until the engine is loaded the caller's own count is returned as it is, without the limits
    // applied below.
    if (!HostEngineLoaded())
        return current;
    int samples = 0;
    // The hook, where set, takes precedence, and the quality settings object is then not
    // consulted.
    if (GetPlayerServiceHooks().qualityAntiAliasing != nullptr)
        samples = GetPlayerServiceHooks().qualityAntiAliasing();
    else
    {
        Object* quality = GetManagerSlotOrNull(kQualitySettings);
        // The slot holds a plain Object, so its class is checked before the static_cast. An empty
        // slot or another class leaves the count at 0.
        if (quality != nullptr && quality->GetClassIDOfInstance() == CLASS_QualitySettings)
            samples = static_cast<QualitySettings*>(quality)->GetCurrent().antiAliasing;
    }
    // The result is held to 0 to 4: a setting of 8 gives 4, and -1 gives 0.
    if (samples < 0)
        samples = 0;
    if (samples > 4)
        samples = 4;
    return samples;
}
