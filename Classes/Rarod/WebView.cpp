#include "Classes/Rarod/WebView.h"

#include "Classes/Rarod/DisplayManager.h"
#include "Classes/Rarod/ShellPlayerLoop.h"
#include "Classes/Rarod/ShellService.h"
#include "Classes/UI/SystemUI.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
WebViewBackend* g_Backend = nullptr;
ShellWindow* g_Window = nullptr;

ShellWindow* KeyWindow()
{
    if (g_Window)
        return g_Window;
    DisplayConnection* main = DisplayManager::Instance()->MainDisplay();
    return main ? main->window : nullptr;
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
    if (ShellWindow* window = KeyWindow())
    {
        window->RemoveSubview(webView);
        window->RemoveSubview(closeButton);
    }
    RAROD_DELETE(webView, kMemDefault);
    RAROD_DELETE(closeButton, kMemDefault);
}

void WebViewController::Load(const std::string& url)
{
    if (ShellWindow* window = KeyWindow())
    {
        window->AddSubview(webView);
        window->AddSubview(closeButton);
    }
    StatusBar().hidden = false;
    webView->requestedURL = url;
    WebViewDidStartLoad();
    std::string error = g_Backend ? g_Backend->Load(*webView, url) : "Web pages are not available on this platform.";
    if (error.empty())
        WebViewDidFinishLoad();
    else
        WebViewDidFailLoadWithError(error);
}

void WebViewController::Action()
{
    if (ShellWindow* window = KeyWindow())
    {
        window->RemoveSubview(webView);
        window->RemoveSubview(closeButton);
    }
    StatusBar().hidden = true;
    ShellService<ShellPlayerLoop>().SetPauseState(0);
}

void WebViewController::WebViewDidFailLoadWithError(const std::string& localizedDescription)
{
    webView->loadedHTML = FormatToString(
        "<html><center><font size=+5 color='red'>An error occurred:<br>%s</font></center></html>",
        localizedDescription.c_str());
}
