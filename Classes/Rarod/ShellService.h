#pragma once
// The shell reaches the player through one seam a service, each in a header
// of its own: ShellPlayerSettings, ShellScreenManager, ShellPlayerLoop,
// ShellGraphics, ShellDisplays, ShellTouches, ShellEngine and
// ShellNotifications. The player installs its implementation of each; until
// then, and after null is installed, the headless stand-in of ShellHost.h
// serves, so that a run without an engine can be configured.

// The installed implementation of the service.
template <class Service> Service& ShellService();
// null puts the stand-in back.
template <class Service> void SetShellService(Service* service);
