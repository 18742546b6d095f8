#pragma once
// The shell's services served by the engine, one object: the player's own
// services (PlayerShell*.h), and the engine's start, levels and shutdown,
// which go to the matching Host function. HostPreInitialize installs one
// process-wide instance as each of them.
#include "Classes/Rarod/ShellEngine.h"
#include "Player/PlayerShellDisplays.h"
#include "Player/PlayerShellGraphics.h"
#include "Player/PlayerShellLoop.h"
#include "Player/PlayerShellNotifications.h"
#include "Player/PlayerShellScreen.h"
#include "Player/PlayerShellSettings.h"
#include "Player/PlayerShellTouches.h"

class EngineShellHost : public PlayerShellSettings,
                        public PlayerShellScreen,
                        public PlayerShellLoop,
                        public PlayerShellGraphics,
                        public PlayerShellDisplays,
                        public PlayerShellTouches,
                        public ShellEngine,
                        public PlayerShellNotifications
{
  public:
    void StartEngine(const std::string& bundlePath) override;
    void LoadFirstLevel() override;
    void SetScreenScale(float scale) override;
    void UpdateInputSources() override;
    int TargetFrameRate() override;
    int TargetResolution() override;
    int DeviceGeneration() override;
    void Shutdown() override;
};

// The instance HostPreInitialize installs with SetShellServices.
EngineShellHost& GetEngineShellHost();
