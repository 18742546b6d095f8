/*
 * Shows one web page at a time on a window, with a Close button below it, and leaves loading and
 * drawing to the backend that has been set. OpenWebPage replaces the kept controller and calls its
 * Load, which puts the views up and installs a touch overlay. Touches then come in through g_Shown
 * to Touch, which ends them as a Tap for the backend or as Action. g_Shown is the controller on
 * screen and g_Owned the one to delete, so after the Close button g_Owned stays set while g_Shown
 * is null.
 */
#include "Classes/Rarod/WebView.h"

#include "Classes/Rarod/DisplayManager.h"
#include "Classes/Rarod/ShellPlayerLoop.h"
#include "Classes/Rarod/ShellService.h"
#include "Classes/UI/SystemUI.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
WebViewBackend* g_Backend = nullptr;
ShellWindow* g_Window = nullptr;
WebViewController* g_Shown = nullptr; // the controller whose views are on the window
WebViewController* g_Owned = nullptr;

ShellWindow* KeyWindow()
{
    if (g_Window)
        return g_Window;
    DisplayConnection* main = DisplayManager::Instance()->MainDisplay();
    return main ? main->window : nullptr;
}

bool Inside(const ShellRect& r, float x, float y)
{
    // The right and bottom edges count as outside, so the web view (y 16 to 448) and the button
    // (448 to 480) share no point: y = 448 is on the button.
    return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

bool WebViewTouch(const PlatformTouch& touch)
{
    return g_Shown && g_Shown->Touch(touch.phase, touch.location[0], touch.location[1], &touch);
}
} // namespace

void SetWebViewBackend(WebViewBackend* backend)
{
    g_Backend = backend;
}

void SetWebViewWindow(ShellWindow* window)
{
    g_Window = window;
}

WebViewController::WebViewController()
{
    webView = RAROD_NEW(WebViewModel, kMemDefault, ShellRect{0, 16, 320, 432});
    webView->backgroundColor = "white";
    webView->scalesPageToFit = true;
    closeButton = RAROD_NEW(CloseButton, kMemDefault, ShellRect{0, 448, 320, 32});
    closeButton->title = "Close";
}

WebViewController::~WebViewController()
{
    RemoveViews();
    RAROD_DELETE(webView, kMemDefault);
    RAROD_DELETE(closeButton, kMemDefault);
}

void WebViewController::RemoveViews()
{
    if (ShellWindow* window = KeyWindow())
    {
        window->RemoveSubview(webView);
        window->RemoveSubview(closeButton);
    }
    // m_Shown guards Close, so a controller already closed by its button does not close its page
    // again when the destructor runs this.
    if (m_Shown && g_Backend)
        g_Backend->Close(*this);
    m_Shown = false;
    m_Touch = nullptr;
    if (g_Shown == this)
    {
        g_Shown = nullptr;
        SetTouchOverlay(nullptr);
    }
}

void WebViewController::Load(const std::string& url)
{
    if (ShellWindow* window = KeyWindow())
    {
        window->AddSubview(webView);
        window->AddSubview(closeButton);
    }
    // The other controller's RemoveViews clears g_Shown and the touch overlay, so it has to run
    // before both are set for this one.
    if (g_Shown && g_Shown != this)
        g_Shown->RemoveViews();
    m_Shown = true;
    g_Shown = this;
    SetTouchOverlay(&WebViewTouch);
    StatusBar().hidden = false;
    webView->requestedURL = url;
    WebViewDidStartLoad();
    if (g_Backend)
        g_Backend->Load(*this, url);
    else
        WebViewDidFailLoadWithError("Web pages are not available on this platform.");
}

void WebViewController::Action()
{
    RemoveViews();
    StatusBar().hidden = true;
    ShellService<ShellPlayerLoop>().SetPauseState(0);
}

void WebViewController::WebViewDidFailLoadWithError(const std::string& localizedDescription)
{
    webView->loadedHTML = FormatToString(
        "<html><center><font size=+5 color='red'>An error occurred:<br>%s</font></center></html>",
        localizedDescription.c_str());
    if (g_Backend && m_Shown)
        g_Backend->LoadHTML(*this, webView->loadedHTML);
}

bool WebViewController::Touch(int phase, float x, float y, const void* touch)
{
    if (phase == kTouchBegan)
    {
        const bool onButton = Inside(closeButton->frame, x, y);
        if (!onButton && !Inside(webView->frame, x, y))
            return false;
        m_Touch = touch;
        m_TouchOnButton = onButton;
        return true;
    }
    // A touch that did not begin on one of the views is refused, even when it later passes over
    // them.
    if (touch != m_Touch)
        return false;
    if (phase == kTouchEnded || phase == kTouchCancelled)
    {
        m_Touch = nullptr;
        if (phase == kTouchCancelled)
            return true;
        // Touch up inside: the Close button's action, or a tap on the page.
        if (m_TouchOnButton && Inside(closeButton->frame, x, y))
            Action();
        else if (!m_TouchOnButton && Inside(webView->frame, x, y) && g_Backend)
            g_Backend->Tap(*this, x - webView->frame.x, y - webView->frame.y);
    }
    return true;
}

void OpenWebPage(const std::string& url)
{
    // The old controller goes first: its destructor takes its views down and closes its page
    // before the new load starts.
    ReleaseWebPage();
    g_Owned = RAROD_NEW(WebViewController, kMemDefault);
    g_Owned->Load(url);
}

void ReleaseWebPage()
{
    if (g_Owned)
    {
        RAROD_DELETE(g_Owned, kMemDefault);
        g_Owned = nullptr;
    }
}
