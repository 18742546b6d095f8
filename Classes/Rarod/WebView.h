#pragma once
// The in-app web view with its Close button. Showing pages needs a web
// engine (WebViewBackend); this machine has none, so a load fails and the
// view shows the error page, as for any failed load.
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

// Loads a request into a web view; answers an error text on failure
// (empty on success).
class WebViewBackend
{
public:
    virtual ~WebViewBackend() {}
    virtual std::string Load(WebViewModel& view, const std::string& url) = 0;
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

    WebViewModel* webView;
    CloseButton* closeButton;
};

// The window pages are shown in: the main display's window unless set.
void SetWebViewWindow(ShellWindow* window);
