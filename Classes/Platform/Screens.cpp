/*
 * Keeps one process-wide list of screens whose front entry is the main screen. The list is never
 * seen empty, because each access goes through List(), which adds a default screen first if there
 * is none. Connecting and disconnecting change the list before they post their notification, and a
 * disconnected screen is deleted only after the post.
 */
#include "Classes/Platform/Screens.h"

#include "Classes/Rarod/ShellContainers.h"

#include <algorithm>
#include "Classes/Platform/NotificationCenter.h"
#include "Runtime/Allocator/MemoryManager.h"

namespace
{
// Owns the screens for the life of the process and frees them at exit.
struct ScreenList
{
    shell_vector<ShellScreen*> screens;
    ~ScreenList()
    {
        for (ShellScreen* screen : screens)
            RAROD_DELETE(screen, kMemDefault);
    }
};

shell_vector<ShellScreen*>& List()
{
    static ScreenList list;
    if (list.screens.empty())
        list.screens.push_back(RAROD_NEW(ShellScreen, kMemDefault));
    return list.screens;
}

void SetSize(ShellScreen* screen, float width, float height, float scale)
{
    screen->boundsWidth = width;
    screen->boundsHeight = height;
    screen->scale = scale;
    // The mode is points times scale, cut to whole pixels: 320 x 480 at scale 2 gives 640 x 960.
    screen->preferredModeWidth = screen->currentModeWidth = (int)(width * scale);
    screen->preferredModeHeight = screen->currentModeHeight = (int)(height * scale);
}
} // namespace

ShellScreen* MainScreen()
{
    return List().front();
}

const shell_vector<ShellScreen*>& ConnectedScreens()
{
    return List();
}

void SetMainScreenSize(float width, float height, float scale)
{
    SetSize(MainScreen(), width, height, scale);
}

ShellScreen* ConnectScreen(float width, float height, float scale)
{
    ShellScreen* screen = RAROD_NEW(ShellScreen, kMemDefault);
    SetSize(screen, width, height, scale);
    List().push_back(screen);
    ShellPostNotification("UIScreenDidConnectNotification", screen);
    return screen;
}

void DisconnectScreen(ShellScreen* screen)
{
    auto& screens = List();
    // The search starts behind the front entry, so the main screen can't be disconnected; an
    // unknown screen returns without a notification.
    auto it = std::find(screens.begin() + 1, screens.end(), screen);
    if (it == screens.end())
        return;
    screens.erase(it);
    ShellPostNotification("UIScreenDidDisconnectNotification", screen);
    RAROD_DELETE(screen, kMemDefault);
}
