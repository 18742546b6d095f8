/*
 * Keeps one pointer per service type and resolves each lookup through it, falling back to the
 * shared headless host while the pointer is null. The host is built on first use. Installed
 * objects are not owned here, so they must stay alive while installed.
 */
#include "Classes/Rarod/ShellHost.h"

DefaultShellHost& ShellDefaultHost()
{
    static DefaultShellHost host;
    return host;
}

// One slot a service; empty is the stand-in.
template <class Service> Service*& ShellServiceSlot()
{
    static Service* installed = nullptr;
    return installed;
}

template <class Service> Service& ShellService()
{
    Service* installed = ShellServiceSlot<Service>();
    return installed != nullptr ? *installed : ShellDefaultHost();
}

template <class Service> void SetShellService(Service* service)
{
    ShellServiceSlot<Service>() = service;
}

// The templates are defined only in this source file, so a service missing from the list below
// fails to link.
#define RAROD_SHELL_SERVICE(Service)                                                                                   \
    template Service& ShellService<Service>();                                                                         \
    template void SetShellService<Service>(Service*);
RAROD_SHELL_SERVICE(ShellPlayerSettings)
RAROD_SHELL_SERVICE(ShellScreenManager)
RAROD_SHELL_SERVICE(ShellPlayerLoop)
RAROD_SHELL_SERVICE(ShellGraphics)
RAROD_SHELL_SERVICE(ShellDisplays)
RAROD_SHELL_SERVICE(ShellTouches)
RAROD_SHELL_SERVICE(ShellEngine)
RAROD_SHELL_SERVICE(ShellNotifications)
#undef RAROD_SHELL_SERVICE
