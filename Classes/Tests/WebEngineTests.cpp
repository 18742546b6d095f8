// The web view's engine process when it is missing, cannot run, dies
// mid-page or tampers with the shared pixels: the player draws the error
// page and the Close button itself, read back from the presented frames;
// the Close button closes the view, resumes the player and gives the
// touches back to the game.
#include "Classes/Rarod/WebEngine.h"
#include "Classes/Rarod/WebView.h"
#include "Classes/Platform/PngFile.h"
#include "Classes/Tests/ShellTestSupport.h"
#include "Runtime/Input/TouchInput.h"
#include <GLES2/gl2.h>
#include <cstdlib>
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
        ResetTouchSlots();
    }
    void TearDown() override
    {
        SetWebViewBackend(nullptr);
        DefaultFrameWriter().Configure("", 0);
        ResetTouchSlots();
        ShellGLTest::TearDown();
    }
    // Presents until `done`, or 200 times; answers the last frame written.
    template <class Done>
    PngImage PresentUntil(const std::string& folder, Done done)
    {
        for (int i = 0; i < 200 && !done(); ++i)
        {
            Main()->Present();
            usleep(5000);
        }
        return PresentOnce(folder);
    }
    PngImage PresentOnce(const std::string& folder)
    {
        DefaultFrameWriter().Configure(folder, 1);
        const int before = DefaultFrameWriter().FramesWritten();
        // The game's frame: black.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        Main()->Present();
        PngImage png;
        char name[32];
        snprintf(name, sizeof(name), "/frame_%06d.png", DefaultFrameWriter().FramesWritten() - 1);
        EXPECT_GT(DefaultFrameWriter().FramesWritten(), before);
        EXPECT_TRUE(ReadPngFile(folder + name, png));
        DefaultFrameWriter().Configure("", 0);
        return png;
    }
    // Pixels of the rectangle (points = pixels here) within 48 of the colour in each channel.
    static int Count(const PngImage& png, int x, int y, int w, int h, int r, int g, int b)
    {
        int n = 0;
        for (int row = std::max(0, y); row < std::min(png.height, y + h); ++row)
            for (int column = std::max(0, x); column < std::min(png.width, x + w); ++column)
            {
                const unsigned char* p = &png.pixels[((size_t)row * png.width + column) * png.channels];
                n += std::abs(p[0] - r) <= 48 && std::abs(p[1] - g) <= 48 && std::abs(p[2] - b) <= 48;
            }
        return n;
    }
    static void Touch(int phase, float x, float y)
    {
        static PlatformTouch touch{};
        touch.phase = phase;
        touch.location[0] = x;
        touch.location[1] = y;
        const PlatformTouch* changed[1] = {&touch};
        UpdateTouchSlots(changed, 1, changed, 1);
    }
    // The Part's Close button: white inside its edge, its title in blue.
    static void ExpectCloseButton(const PngImage& png)
    {
        EXPECT_GT(Count(png, 2, 450, 316, 28, 255, 255, 255), 5000);
        EXPECT_GT(Count(png, 130, 450, 60, 28, 50, 79, 133), 40); // "Close"
        EXPECT_EQ(Count(png, 2, 450, 100, 28, 50, 79, 133), 0);   // centred
    }
    // The error page: white with red words across its top.
    static void ExpectErrorPage(const PngImage& png)
    {
        EXPECT_GT(Count(png, 0, 16, 320, 432, 255, 255, 255), 320 * 432 / 2);
        EXPECT_GT(Count(png, 0, 16, 320, 120, 255, 0, 0), 1000);
    }
};
} // namespace

TEST_F(WebEngineTest, AnEngineThatIsMissingOrCannotRunShowsTheErrorPageAndItsCloseButton)
{
    const std::string folder = ShellTestFolder("web-engine-missing");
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
        const PngImage png = PresentUntil(folder, [&] { return !controller.webView->loadedHTML.empty(); });
        EXPECT_NE(controller.webView->loadedHTML.find(c.reason), std::string::npos) << controller.webView->loadedHTML;
        ExpectErrorPage(png);
        ExpectCloseButton(png);
        // A touch on the page is the view's; lifted on the Close button, it closes the view.
        Touch(kTouchBegan, 160, 200);
        Touch(kTouchEnded, 160, 200);
        EXPECT_EQ(CountHeldTouches(), 0u);
        EXPECT_TRUE(controller.Shown());
        Touch(kTouchBegan, 160, 464);
        Touch(kTouchEnded, 160, 464);
        EXPECT_FALSE(controller.Shown());
        EXPECT_EQ(host.pauseState, 0);
        // Nothing of the view is drawn, and the game's touches are its own again.
        const PngImage closed = PresentOnce(folder);
        EXPECT_LT(Count(closed, 0, 16, 320, 120, 255, 0, 0), 10);
        EXPECT_EQ(Count(closed, 130, 450, 60, 28, 50, 79, 133), 0);
        Touch(kTouchBegan, 160, 464);
        EXPECT_EQ(CountHeldTouches(), 1u);
        ResetTouchSlots();
    }
}

TEST_F(WebEngineTest, AnEngineThatDiesMidPageOrShrinksTheSharedPixelsLeavesTheErrorPage)
{
    const std::string folder = ShellTestFolder("web-engine-dies");
    SetWebViewBackend(WebEngineViewBackend(RAROD_SHELL_FIXTURES "/fake-web-engine.sh"));
    WebViewController controller;
    controller.Load("http://127.0.0.1:1/page.html");
    // Its white page, read after it tried to shrink the memory under the player's mapping.
    int white = 0;
    PngImage png;
    for (int i = 0; i < 100 && white < 1000; ++i)
    {
        png = PresentOnce(folder);
        white = Count(png, 0, 16, 320, 432, 255, 255, 255);
        usleep(5000);
    }
    EXPECT_GT(white, 320 * 400);
    ExpectCloseButton(png);
    EXPECT_TRUE(controller.webView->loadedHTML.empty());
    // A tap on the page: the engine dies on it, and the player draws the error page.
    Touch(kTouchBegan, 160, 200);
    Touch(kTouchEnded, 160, 200);
    png = PresentUntil(folder, [&] { return !controller.webView->loadedHTML.empty(); });
    EXPECT_NE(controller.webView->loadedHTML.find("The web engine stopped."), std::string::npos);
    ExpectErrorPage(png);
    ExpectCloseButton(png);
    controller.Action();
    EXPECT_FALSE(controller.Shown());
}
