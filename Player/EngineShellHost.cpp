/*
 * Each override passes straight to a Host function and keeps no state here, so call order and
 * results rest with those functions.
 */
#include "Player/EngineShellHost.h"
#include "Player/PlayerHost.h"

void EngineShellHost::StartEngine(const std::string& bundlePath)
{
    HostStartEngine(EngineString(bundlePath.c_str()));
}

void EngineShellHost::LoadFirstLevel()
{
    HostLoadFirstLevel();
}

void EngineShellHost::SetScreenScale(float scale)
{
    HostSetScreenScale(scale);
}

void EngineShellHost::UpdateInputSources()
{
    HostUpdateInputSources();
}

int EngineShellHost::TargetFrameRate()
{
    return HostTargetFrameRate();
}

int EngineShellHost::TargetResolution()
{
    return HostTargetResolution();
}

int EngineShellHost::DeviceGeneration()
{
    return HostDeviceGeneration();
}

void EngineShellHost::Shutdown()
{
    HostShutdown();
}

EngineShellHost& GetEngineShellHost()
{
    // Built on the first call, once even if threads race, and destroyed at normal exit; references
    // must not be used after that.
    static EngineShellHost host;
    return host;
}
