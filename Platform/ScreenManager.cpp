/*
 * Holds the single screen manager and carries out its size changes. SetPendingResolution only
 * notes a size; ApplyPendingRequests later passes it to the virtual SetResolution, where the
 * device class checks it, turns it to fit the orientation and reports it to the window hook.
 * Orientation changes reach SetResolution at once. CreateScreenManager must run before
 * ScreenManagerInstance is used.
 */
#include "Platform/ScreenManager.h"
#include <algorithm>
#include "Platform/SystemInfo.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
ScreenManagerHooks g_Hooks;
ScreenManagerIPhone* g_ScreenManager = nullptr;

bool Capability(bool (*query)())
{
    return query == nullptr || query();
}
} // namespace

void SetScreenManagerHooks(const ScreenManagerHooks& hooks)
{
    g_Hooks = hooks;
}

ScreenManager::ScreenManager()
    : m_RequestedWidth(-1), m_RequestedHeight(-1), m_RequestedFullScreenChange(-1), m_RequestedRefreshRate(-1),
      m_RequestedFullScreen(false), m_AllowCursorLock(true), m_CursorInsideWindow(false), m_FullScreen(false),
      m_Width(0), m_Height(0), m_AutorotationMask(0), m_Orientation(kPortrait)
{
}

void ScreenManager::ApplyPendingRequests()
{
    // The size goes first because SetFullscreenChecked resizes with the current m_Width and
    // m_Height, so it sees the size just applied.
    if (m_RequestedWidth != -1 && m_RequestedHeight != -1)
    {
        SetResolution(m_RequestedWidth, m_RequestedHeight, m_RequestedFullScreen, m_RequestedRefreshRate);
        // Cleared whatever SetResolution returned, so a refused request is dropped and not tried
        // again.
        m_RequestedWidth = m_RequestedHeight = -1;
    }
    if (m_RequestedFullScreenChange != -1)
    {
        SetFullscreenChecked(m_RequestedFullScreenChange != 0);
        m_RequestedFullScreenChange = -1;
    }
}

bool ScreenManager::SetResolution(int, int, bool, int)
{
    return false;
}

void ScreenManager::SetCursorInsideWindow(bool inside)
{
    m_CursorInsideWindow = inside;
    // Sets the visibility to its own current value so that an override of SetShowCursor can react
    // to the new inside state.
    SetShowCursor(GetShowCursor());
}

void ScreenManager::SetPendingResolution(int width, int height, bool fullScreen, int refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullScreen = fullScreen;
    m_RequestedRefreshRate = refreshRate;
}

void ScreenManager::SetAutorotationBit(int bit, bool enable)
{
    // Called even when the bit already has the wanted value, and before the update, so a hook
    // reading the mask sees the old one.
    if (g_Hooks.markAutorotationMaskChanged != nullptr)
        g_Hooks.markAutorotationMaskChanged();
    if (enable)
        m_AutorotationMask |= bit;
    else
        m_AutorotationMask &= ~bit;
}

void ScreenManager::SetAllowCursorLock(bool allow)
{
    m_AllowCursorLock = allow;
    if (!allow)
        SetLockCursor(false);
}

void ScreenManager::SetFullscreenChecked(bool want)
{
    if (want && !Capability(g_Hooks.supportsFullScreen))
        want = false;
    if (want != IsFullScreen())
        SetResolution(m_Width, m_Height, want, 0);
}

bool ScreenManagerIPhone::SetResolution(int width, int height, bool, int)
{
    // The native size is accepted without asking; another size needs the capability, and a refusal
    // leaves size and window as they were.
    if ((width != m_NativeWidth || height != m_NativeHeight) && !Capability(g_Hooks.supportsNPOTRenderTextures))
    {
        ConsolePrintf("NPOT RTs are not supported: ignoring SetResolution\n");
        return false;
    }
    // The longer side becomes the width in landscape and the height in portrait, whichever way
    // round it came: 320 by 480 in landscape left gives 480 by 320. With kAutoRotation neither
    // branch runs and the stored size stays.
    if (m_Orientation == kLandscapeLeft || m_Orientation == kLandscapeRight)
    {
        m_Width = std::max(width, height);
        m_Height = std::min(width, height);
    }
    else if (m_Orientation == kPortrait || m_Orientation == kPortraitUpsideDown)
    {
        m_Width = std::min(width, height);
        m_Height = std::max(width, height);
    }
    if (g_Hooks.setWindowRect != nullptr)
        g_Hooks.setWindowRect(0.0f, 0.0f, float(m_Width), float(m_Height));
    return true;
}

int ScreenManagerIPhone::GetSleepTimeout() const
{
    return IsIdleTimerEnabled() ? 15 : -1;
}

void ScreenManagerIPhone::SetSleepTimeout(int timeout)
{
    // Only -1 turns the idle timer off; other values are not kept, so setting 60 reads back as 15.
    SetIdleTimerEnabled(timeout != -1);
}

float ScreenManagerIPhone::GetDPI() const
{
    return DotsPerInch();
}

void ScreenManagerIPhone::SetOrientation(int orientation)
{
    if (orientation > kAutoRotation || orientation == m_Orientation)
        return;
    // Stored before the resize because SetResolution reads it to order the sides. A pending size
    // is preferred over the current one, and stays pending for ApplyPendingRequests.
    m_Orientation = orientation;
    SetResolution(m_RequestedWidth != -1 ? m_RequestedWidth : m_Width,
                  m_RequestedHeight != -1 ? m_RequestedHeight : m_Height, true, 60);
}

void ScreenManagerIPhone::SetNativeSize(int width, int height)
{
    m_NativeWidth = m_Width = width;
    m_NativeHeight = m_Height = height;
}

void CreateScreenManager()
{
    if (g_ScreenManager == nullptr)
        g_ScreenManager = RAROD_NEW(ScreenManagerIPhone, kMemManager);
}

void DestroyScreenManager()
{
    RAROD_DELETE(g_ScreenManager, kMemManager);
    g_ScreenManager = nullptr;
}

ScreenManagerIPhone& ScreenManagerInstance()
{
    return *g_ScreenManager;
}

ScreenManagerIPhone* ScreenManagerExists()
{
    return g_ScreenManager;
}

void SetNativeScreenSize(int width, int height)
{
    if (g_ScreenManager != nullptr)
        g_ScreenManager->SetNativeSize(width, height);
}

void FillScreenQualityHooks(QualitySettingsHooks& hooks)
{
    // Both lambdas look the manager up at each call, so the hooks may be filled before it exists;
    // until then this one returns false and leaves the outputs untouched.
    hooks.getScreenState = [](int& requestedWidth, int& requestedHeight, int& currentWidth, int& currentHeight,
                              bool& fullScreen, int& refreshRate) {
        ScreenManagerIPhone* screen = ScreenManagerExists();
        if (screen == nullptr)
            return false;
        requestedWidth = screen->GetRequestedWidth();
        requestedHeight = screen->GetRequestedHeight();
        currentWidth = screen->GetWidth();
        currentHeight = screen->GetHeight();
        fullScreen = screen->IsFullScreen();
        refreshRate = screen->GetCurrentResolution().refreshRate;
        return true;
    };
    hooks.setPendingResolution = [](int width, int height, bool fullScreen, int refreshRate) {
        if (ScreenManagerIPhone* screen = ScreenManagerExists())
            screen->SetPendingResolution(width, height, fullScreen, refreshRate);
    };
}
