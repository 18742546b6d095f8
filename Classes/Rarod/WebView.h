#pragma once
// The in-app web view with its Close button. Pages are drawn by a web
// engine (WebViewBackend); without one a load fails and the view shows the
// error page, as for any failed load.
#include <string>
#include "Classes/Rarod/GLView.h"

class WebViewModel : public ShellView
{
public:
    explicit WebViewModel(const ShellRect& frame) : ShellView(frame) {}
    std::string backgroundColor = "white";
    bool scalesPageToFit = false;
    std::string requestedURL;
    std::string loadedHTML; // the last HTML text loaded (no base URL)
};

class CloseButton : public ShellView
{
public:
    explicit CloseButton(const ShellRect& frame) : ShellView(frame) {}
    int buttonType = 1; // rounded rectangle
    std::string title;  // for the normal state
};

class WebViewController;

// A web engine. Loads end later, on the main thread, in the controller's
// WebViewDidFinishLoad or WebViewDidFailLoadWithError.
class WebViewBackend
{
public:
    virtual ~WebViewBackend() {}
    virtual void Load(WebViewController& controller, const std::string& url) = 0;
    // An HTML text with no base URL.
    virtual void LoadHTML(WebViewController& controller, const std::string& html) = 0;
    // A tap at (x, y), in points in the web view.
    virtual void Tap(WebViewController& controller, float x, float y) = 0;
    // The controller's views left the window (or the controller goes).
    virtual void Close(WebViewController& controller) = 0;
};
void SetWebViewBackend(WebViewBackend* backend);

class WebViewController
{
public:
    WebViewController();  // init
    ~WebViewController(); // dealloc
    void Load(const std::string& url);
    void Action(); // the Close button
    void WebViewDidStartLoad() {}
    void WebViewDidFinishLoad() {}
    void WebViewDidFailLoadWithError(const std::string& localizedDescription);
    // A touch on the window, in its points: true when the web view or the
    // Close button takes it.
    bool Touch(int phase, float x, float y, const void* touch);
    bool Shown() const { return m_Shown; }

    WebViewModel* webView;
    CloseButton* closeButton;

private:
    void RemoveViews();
    bool m_Shown = false;
    const void* m_Touch = nullptr; // the touch that began on one of the views
    bool m_TouchOnButton = false;
};

// The window pages are shown in: the main display's window unless set.
void SetWebViewWindow(ShellWindow* window);
// Opens a page the way a script would ask for one: the process keeps the
// controller until the next page or ReleaseWebPage (at terminate).
void OpenWebPage(const std::string& url);
void ReleaseWebPage();
