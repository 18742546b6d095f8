#pragma once
// The headless stand-in for the player behind the shell's seams (one
// service a header, see ShellService.h), and the shell-wide state the
// application controller owns. The stand-in gives the least behaviour the
// shell needs, each value settable, so that a run without an engine can be
// configured; the player installs its own services.
#include "Classes/Rarod/ShellContainers.h"
#include "Classes/Rarod/ShellDisplays.h"
#include "Classes/Rarod/ShellEngine.h"
#include "Classes/Rarod/ShellGraphics.h"
#include "Classes/Rarod/ShellNotifications.h"
#include "Classes/Rarod/ShellPlayerLoop.h"
#include "Classes/Rarod/ShellPlayerSettings.h"
#include "Classes/Rarod/ShellScreenManager.h"
#include "Classes/Rarod/ShellService.h"
#include "Classes/Rarod/ShellTouches.h"
#include <functional>
#include <map>
#include <string>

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

// Shell-wide flags owned by the application controller.
struct ShellFlags
{
    bool glesSetUp = false;
    bool engineStarted = false;
    bool presentSuppressed = false; // only while the Rarod view runs its extra frame
};
ShellFlags& ShellState();

// The system version the shell behaves as (7.0 unless set).
void ShellSetOSVersion(int major, int minor);
bool ShellIsOSVersionAtLeast(int major, int minor);
void ShellOSVersion(int& major, int& minor);
// The same version as text, "major.minor".
std::string ShellOSVersionText();

// The bundle's property list (string values; absent keys are absent).
shell_map<std::string, std::string>& ShellInfoDictionary();
const std::string* ShellInfoValue(const std::string& key);
// A property-list boolean: "YES"/"true"/a non-zero number are true.
bool ShellInfoBool(const std::string& value);

// The main run loop's deferred work (performSelector ... afterDelay 0,
// performSelectorOnMainThread without waiting): runs at a later turn.
void ShellMainQueuePost(std::function<void()> work);
int ShellMainQueueRunPending(); // runs what was queued before the call; answers how many ran

// Notifications posted for any observer.
typedef std::function<void(const std::string& name, const void* object)> ShellObserver;
int ShellAddObserver(const std::string& name, ShellObserver observer);
void ShellRemoveObserver(int token);
void ShellPostNotification(const std::string& name, const void* object);
