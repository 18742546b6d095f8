#pragma once
// The headless stand-in for the player behind the shell's seams (one
// service a header, see ShellService.h). The stand-in gives the least
// behaviour the shell needs, each value settable, so that a run without an
// engine can be configured; the player installs its own services. It sits
// above the shell's views (its screenshots are the shell's own), so the
// shell's own files include the seams and the platform headers they use,
// not this one; this header brings them all, for the player and the tests.
#include "Classes/Platform/InfoDictionary.h"
#include "Classes/Platform/MainQueue.h"
#include "Classes/Platform/NotificationCenter.h"
#include "Classes/Platform/SystemVersion.h"
#include "Classes/Rarod/ShellContainers.h"
#include "Classes/Rarod/ShellDisplays.h"
#include "Classes/Rarod/ShellEngine.h"
#include "Classes/Rarod/ShellFlags.h"
#include "Classes/Rarod/ShellGraphics.h"
#include "Classes/Rarod/ShellNotifications.h"
#include "Classes/Rarod/ShellPlayerLoop.h"
#include "Classes/Rarod/ShellPlayerSettings.h"
#include "Classes/Rarod/ShellScreenManager.h"
#include "Classes/Rarod/ShellService.h"
#include "Classes/Rarod/ShellTouches.h"

// Every service without a player, in one object.
class DefaultShellHost : public HeadlessPlayerSettings,
                         public HeadlessScreenManager,
                         public HeadlessPlayerLoop,
                         public HeadlessGraphics,
                         public HeadlessDisplays,
                         public HeadlessTouches,
                         public HeadlessEngine,
                         public HeadlessNotifications
{
};

// The process-wide stand-in.
DefaultShellHost& ShellDefaultHost();

// Installs one object as every service of the shell (null: the stand-in).
template <class Host> void SetShellServices(Host* host)
{
    SetShellService<ShellPlayerSettings>(host);
    SetShellService<ShellScreenManager>(host);
    SetShellService<ShellPlayerLoop>(host);
    SetShellService<ShellGraphics>(host);
    SetShellService<ShellDisplays>(host);
    SetShellService<ShellTouches>(host);
    SetShellService<ShellEngine>(host);
    SetShellService<ShellNotifications>(host);
}
inline void SetShellHost(DefaultShellHost* host)
{
    SetShellServices(host);
}
