// The web view's engine process when it is missing or cannot run (the web
// engine's libraries not installed): the view shows the error page's text,
// the Close button still closes it and resumes the player.
#include "Classes/Rarod/WebEngine.h"
#include "Classes/Rarod/WebView.h"
#include "Classes/Tests/ShellTestSupport.h"
#include <unistd.h>

namespace
{
class WebEngineTest : public ShellGLTest
{
protected:
    void SetUp() override
    {
        ShellGLTest::SetUp();
        ASSERT_TRUE(BringUpMainDisplay());
    }
    void TearDown() override
    {
        SetWebViewBackend(nullptr);
        ShellGLTest::TearDown();
    }
};
} // namespace

TEST_F(WebEngineTest, AnEngineThatIsMissingOrCannotRunShowsTheErrorPage)
{
    struct Case
    {
        const char* engine;
        const char* reason;
    } cases[] = {
        {"/nonexistent/rarod-web-engine", "The web engine is not installed."},
        // Starts, then ends at once, as it does when the loader misses its libraries.
        {"/bin/false", "The web engine stopped."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.engine);
        SetWebViewBackend(WebEngineViewBackend(c.engine));
        WebViewController controller;
        host.pauseState = 2;
        controller.Load("file:///page.html");
        // The engine's hang-up is read at the next present.
        for (int i = 0; i < 200 && controller.webView->loadedHTML.empty(); ++i)
        {
            Main()->Present();
            usleep(5000);
        }
        EXPECT_NE(controller.webView->loadedHTML.find(c.reason), std::string::npos) << controller.webView->loadedHTML;
        controller.Action();
        EXPECT_FALSE(controller.Shown());
        EXPECT_EQ(host.pauseState, 0);
    }
}
