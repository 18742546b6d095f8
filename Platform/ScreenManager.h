/*
 * Splits screen handling into a base class, many of whose virtual methods return fixed defaults or
 * do nothing, and a device class that gives several of them real behaviour. Callers either change
 * state directly or leave a request in the m_Requested fields, which ApplyPendingRequests
 * consumes. Free functions create, find and destroy the one device object, and ScreenManagerHooks,
 * set separately, links it to the outside.
 */
#pragma once
// The engine's one record of the screen: size, orientation, autorotation,
// full screen, cursor state, sleep timeout and the resolution requests made
// during a frame, applied at its end.
#include <vector>

struct QualitySettingsHooks;

// refreshRate is 0 from the base class's GetCurrentResolution and 60 from the device class's.
struct Resolution
{
    int width;
    int height;
    int refreshRate;
};

// Plain numbers, not bits. SetOrientation rejects values above kAutoRotation, so that must stay
// the largest.
enum ScreenOrientation
{
    kPortrait = 1,
    kPortraitUpsideDown = 2,
    kLandscapeLeft = 3,
    kLandscapeRight = 4,
    kAutoRotation = 5
};

// One bit per orientation so that they can be combined: portrait with landscape left is 1 | 4 = 5.
// These are not ScreenOrientation values; landscape left is 3 there and 4 here.
enum AutorotationBits
{
    kAutorotateToPortrait = 1,
    kAutorotateToPortraitUpsideDown = 2,
    kAutorotateToLandscapeLeft = 4,
    kAutorotateToLandscapeRight = 8
};

// What the screen manager needs from the graphics device, the camera manager
// and the shell; each may be null (capabilities then count as present).
struct ScreenManagerHooks
{
    bool (*supportsNPOTRenderTextures)() = nullptr;
    bool (*supportsFullScreen)() = nullptr;
    void (*setWindowRect)(float x, float y, float width, float height) = nullptr;
    void (*markAutorotationMaskChanged)() = nullptr;
};
void SetScreenManagerHooks(const ScreenManagerHooks& hooks);

class ScreenManager
{
public:
    ScreenManager();
    virtual ~ScreenManager() {}

    virtual void ApplyPendingRequests();
    virtual bool SetResolution(int width, int height, bool fullScreen, int refreshRate);
    virtual std::vector<Resolution> GetResolutions() const { return {}; }
    virtual Resolution GetCurrentResolution() const { return Resolution{m_Width, m_Height, 0}; }
    virtual bool GetShowCursor() const { return true; }
    virtual void SetShowCursor(bool) {}
    virtual bool GetLockCursor() const { return false; }
    virtual void SetLockCursor(bool) {}
    virtual int GetSleepTimeout() const { return -1; }
    virtual void SetSleepTimeout(int) {}
    virtual bool GetCursorInsideWindow() const { return m_CursorInsideWindow; }
    virtual void SetCursorInsideWindow(bool inside);
    virtual float GetDPI() const { return 0.0f; }
    // Only stores the value; the device class overrides it to resize as well.
    virtual void SetScreenOrientation(int orientation) { m_Orientation = orientation; }

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRequestedWidth() const { return m_RequestedWidth; }
    int GetRequestedHeight() const { return m_RequestedHeight; }
    int GetRequestedRefreshRate() const { return m_RequestedRefreshRate; }
    bool GetRequestedFullScreen() const { return m_RequestedFullScreen; }
    bool IsFullScreen() const { return m_FullScreen; }
    int GetScreenOrientation() const { return m_Orientation; }
    int GetAutorotationMask() const { return m_AutorotationMask; }
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    // Writes the size as given, with no capability check, no turning to the orientation and no
    // window hook, unlike the device's SetResolution.
    void SetScreenSize(int width, int height)
    {
        m_Width = width;
        m_Height = height;
    }

    void SetPendingResolution(int width, int height, bool fullScreen, int refreshRate);
    void SetAutorotationBit(int bit, bool enable);
    void SetAllowCursorLock(bool allow);
    void SetFullscreenChecked(bool want);

protected:
    // -1 in either the width or the height means no pending size; ApplyPendingRequests acts only
    // when both are set.
    int m_RequestedWidth;
    int m_RequestedHeight;
    // -1 for no request, 0 to leave full screen, anything else to enter it.
    int m_RequestedFullScreenChange;
    int m_RequestedRefreshRate;
    bool m_RequestedFullScreen;
    bool m_AllowCursorLock;
    bool m_CursorInsideWindow;
    bool m_FullScreen;
    int m_Width;
    int m_Height;
    // A combination of AutorotationBits, 0 until SetAutorotationBit adds one.
    int m_AutorotationMask;
    int m_Orientation;
};

// The device form: keeps width and height in step with the orientation.
class ScreenManagerIPhone : public ScreenManager
{
public:
    bool SetResolution(int width, int height, bool fullScreen, int refreshRate) override;
    Resolution GetCurrentResolution() const override { return Resolution{m_Width, m_Height, 60}; }
    int GetSleepTimeout() const override;
    void SetSleepTimeout(int timeout) override;
    float GetDPI() const override;
    void SetScreenOrientation(int orientation) override { SetOrientation(orientation); }

    void SetOrientation(int orientation);
    void SetNativeSize(int width, int height);
    int GetNativeWidth() const { return m_NativeWidth; }
    int GetNativeHeight() const { return m_NativeHeight; }

private:
    // Both are 0 until SetNativeSize, so before that call a real size counts as non-native in
    // SetResolution and needs the capability.
    int m_NativeWidth = 0;
    int m_NativeHeight = 0;
};

void CreateScreenManager();
void DestroyScreenManager();
ScreenManagerIPhone& ScreenManagerInstance();
// Null before creation.
ScreenManagerIPhone* ScreenManagerExists();
void SetNativeScreenSize(int width, int height);
// Fills the quality settings' two screen hooks with this manager's.
void FillScreenQualityHooks(QualitySettingsHooks& hooks);
