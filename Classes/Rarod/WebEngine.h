#pragma once
// The web view's backend over the web engine's own process (rarod-web-engine):
// started when the first page is opened, ended when the views close and on
// every way out of the player. The page it draws is shown over the main
// display's frames at the web view's rectangle.
#include <string>

class WebViewBackend;

// The backend whose engine is the executable at `enginePath`.
WebViewBackend* WebEngineViewBackend(const std::string& enginePath);
// With waiting on, a present holds until the page being loaded has ended
// (or a tap on it has been handled) and its drawing has settled (a pinned run then repeats however fast the
// machine is).
void SetWebPagesLoadInFrame(bool wait);
