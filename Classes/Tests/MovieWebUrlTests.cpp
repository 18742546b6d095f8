// Full-screen movies, the web view and opening URLs.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Classes/Rarod/MoviePlayer.h"
#include "Classes/Rarod/OpenURL.h"
#include "Classes/Rarod/WebView.h"
#include "Classes/Tests/ShellTestSupport.h"
#include "Classes/UI/SystemUI.h"

namespace
{
// Plays movies through a fake backend, loads a page in the web view and hands URLs to the system.
// InitAndPlay pauses the player at once but presents its controller on a later turn of the main
// queue, so tests drain the queue between starting and checking. The backend set at that time
// decides the outcome: this one refuses URLs containing "missing" and otherwise returns a plain
// controller. Pause state is read from the shared host, where 2 is paused and 0 is running. The
// URL tests work on process-wide settings and a list of opened URLs.
class FakeMovies : public MovieBackend
{
public:
    std::string lastURL;
    MovieController* CreateController(const std::string& url) override
    {
        // Recorded before the refusal, so a test can see that the backend was asked even when it
        // returned null.
        lastURL = url;
        if (url.find("missing") != std::string::npos)
            return nullptr;
        return RAROD_NEW(MovieController, kMemDefault);
    }
};

class MovieTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = DefaultShellHost();
        ShellMainQueueRunPending();
        DisplayManager::Initialize();
        DisplayManager::Instance()->MainDisplay()->CreateView(true);
        StatusBar() = ShellStatusBar();
    }
    void TearDown() override
    {
        // The fakes are locals of the test bodies and are gone by now, so the pointer is cleared
        // before the queue runs once more.
        SetMovieBackend(nullptr);
        ShellInfoDictionary().clear();
        ShellMainQueueRunPending();
        DisplayManager::Destroy();
    }
    ShellWindow* Window() { return DisplayManager::Instance()->MainDisplay()->window; }
    // A reference to the shared host, so the tests see pause changes made by the player, and
    // assigning to it in SetUp resets the shared state.
    DefaultShellHost& host = ShellDefaultHost();
    const float black[4] = {0, 0, 0, 1};
};
} // namespace

TEST_F(MovieTest, UnplayableMovieResumesThePlayer)
{
    ConsoleCapture console;
    MoviePlayerContext context;
    // No backend is set here, so the failure arrives some time later through the main queue.
    context.InitAndPlay("file:///movie.mp4", black, 2, 1, true);
    EXPECT_TRUE(MoviePlayerContext::IsPlaying());
    EXPECT_EQ(MoviePlayerContext::CurrentPlayingContext(), &context);
    EXPECT_EQ(host.pauseState, 2);
    // Opening fails asynchronously, so the queue is polled, 500 times at 2 ms or about one second
    // at most, and the loop ends as soon as playback stops.
    for (int i = 0; i < 500 && MoviePlayerContext::IsPlaying(); ++i)
    {
        ShellMainQueueRunPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(console.Contains("[prepareAsset]Error: The movie cannot be opened")) << console.Text();
    EXPECT_FALSE(MoviePlayerContext::IsPlaying());
    EXPECT_EQ(MoviePlayerContext::CurrentPlayingContext(), nullptr);
    EXPECT_EQ(host.pauseState, 0);

    FakeMovies movies;
    SetMovieBackend(&movies);
    // The same context can be started again after a failure. This time the backend returns null,
    // and one run of the queue is enough to resume the player.
    context.InitAndPlay("file:///missing.mp4", black, 0, 0, false);
    ShellMainQueueRunPending();
    EXPECT_EQ(movies.lastURL, "file:///missing.mp4");
    EXPECT_EQ(host.pauseState, 0);
    EXPECT_EQ(context.movieController, nullptr);
}

TEST_F(MovieTest, CancelOnTouchStopsAtTheFirstTouchAndResumes)
{
    FakeMovies movies;
    SetMovieBackend(&movies);
    MoviePlayerContext context;
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    context.InitAndPlay("file:///intro.mp4", grey, 3, 2, true);
    EXPECT_EQ(context.movieController, nullptr); // scheduled, not yet presented
    ShellMainQueueRunPending();
    ASSERT_NE(context.movieController, nullptr);
    EXPECT_TRUE(context.movieController->presented);
    EXPECT_EQ(context.movieController->player.controlStyle, 3);
    EXPECT_EQ(context.movieController->player.scalingMode, 2);
    EXPECT_FLOAT_EQ(context.movieController->player.background[0], 0.5f);
    EXPECT_TRUE(RarodVideoViewControllerClass().RespondsTo("supportedInterfaceOrientations"));
    // The last argument of InitAndPlay asks for this view; with false, as in the next test,
    // auxView stays null.
    CancelMovieView* cancel = dynamic_cast<CancelMovieView*>(context.auxView);
    ASSERT_NE(cancel, nullptr);
    // The last subview lies on top, which is what lets it receive the touch ahead of the movie.
    EXPECT_EQ(Window()->Subviews().back(), cancel);
    EXPECT_FLOAT_EQ(cancel->frame.width, Window()->bounds.width);
    EXPECT_EQ(host.pauseState, 2);

    cancel->TouchesEnded();
    EXPECT_FALSE(MoviePlayerContext::IsPlaying());
    EXPECT_EQ(context.movieController, nullptr);
    EXPECT_EQ(context.auxView, nullptr);
    EXPECT_EQ(Window()->Subviews().size(), 1u); // only the Rarod view is left
    EXPECT_EQ(host.pauseState, 0);
}

TEST_F(MovieTest, EndOfMovieRestoresStatusBarAndResumes)
{
    FakeMovies movies;
    SetMovieBackend(&movies);
    // The setting and the current state are made to disagree, so a hidden bar at the end shows
    // that finishing applies the setting.
    ShellInfoDictionary()["UIStatusBarHidden"] = "YES";
    StatusBar().hidden = false;
    MoviePlayerContext context;
    context.InitAndPlay("file:///intro.mp4", black, 0, 0, false);
    ShellMainQueueRunPending();
    EXPECT_EQ(context.auxView, nullptr);
    context.MoviePlayBackDidFinish();
    EXPECT_TRUE(StatusBar().hidden);
    EXPECT_FALSE(MoviePlayerContext::IsPlaying());
    EXPECT_EQ(host.pauseState, 0);
}

TEST_F(MovieTest, StopWhenResigningLeavesThePauseToTheApplication)
{
    FakeMovies movies;
    SetMovieBackend(&movies);
    MoviePlayerContext context;
    context.InitAndPlay("file:///intro.mp4", black, 0, 0, false);
    ShellMainQueueRunPending();
    // Unlike the end of a movie, this stop does not resume the player, so the pause state stays at
    // 2.
    StopPlayingMovie();
    EXPECT_FALSE(MoviePlayerContext::IsPlaying());
    EXPECT_EQ(context.movieController, nullptr);
    EXPECT_EQ(host.pauseState, 2); // becoming active again resumes the player
    StopPlayingMovie();            // nothing playing: nothing happens
}

TEST_F(MovieTest, WebViewShowsTheErrorPageAndCloseResumes)
{
    WebViewController controller;
    EXPECT_FLOAT_EQ(controller.webView->frame.y, 16);
    // The page covers 16 to 448, and the close button starts exactly where it ends.
    EXPECT_FLOAT_EQ(controller.webView->frame.height, 432);
    EXPECT_TRUE(controller.webView->scalesPageToFit);
    EXPECT_EQ(controller.closeButton->title, "Close");
    EXPECT_FLOAT_EQ(controller.closeButton->frame.y, 448);

    // Paused by hand, because loading a page is not what pauses the player here; without it the
    // final check for 0 would prove nothing.
    host.pauseState = 2;
    controller.Load("http://example.invalid/page");
    EXPECT_FALSE(StatusBar().hidden);
    EXPECT_EQ(controller.webView->requestedURL, "http://example.invalid/page");
    EXPECT_EQ(controller.webView->loadedHTML,
              "<html><center><font size=+5 color='red'>An error occurred:<br>Web pages are not available on this "
              "platform.</font></center></html>");
    ASSERT_EQ(Window()->Subviews().size(), 3u);
    EXPECT_EQ(Window()->Subviews()[1], controller.webView);
    // The order matters: the button comes after the page and so lies above it.
    EXPECT_EQ(Window()->Subviews()[2], controller.closeButton);

    // Closing removes both views, leaving the Rarod view, then hides the status bar and resumes.
    controller.Action();
    EXPECT_EQ(Window()->Subviews().size(), 1u);
    EXPECT_TRUE(StatusBar().hidden);
    EXPECT_EQ(host.pauseState, 0);
}

TEST(OpenURLTest, UrlsAreRecordedAndBadOnesRefused)
{
    // The list is shared by the process, so entries from earlier tests would upset the count
    // below.
    ClearOpenedURLs();
    ConsoleCapture console;
    OpenURLInSystem("https://example.org/marker.pdf");
    // Refused in turn: empty text, no scheme, a leading dash that a command could read as an
    // option, a space, a scheme starting with a digit, and null.
    for (const char* bad : std::initializer_list<const char*>{"", "no scheme", "-oProxy=evil:x", "http://a b", "1http://x", nullptr})
        OpenURLInSystem(bad);
    ASSERT_EQ(OpenedURLs().size(), 1u);
    EXPECT_EQ(OpenedURLs()[0], "https://example.org/marker.pdf");
    EXPECT_TRUE(console.Contains("is not a valid URL"));
    // A scheme without slashes after it is still well formed.
    EXPECT_TRUE(IsWellFormedURL("mailto:someone@example.org"));
}

TEST(OpenURLTest, SystemHandlerGetsTheUrlAsOneArgument)
{
    namespace fs = std::filesystem;
    const std::string folder = ShellTestFolder("open-url");
    const std::string handler = folder + "/handler.sh";
    const std::string out = folder + "/argument";
    {
        std::ofstream script(handler);
        // The script writes its first argument and the argument count to a temporary name and then
        // renames it, so the polling below cannot read a half-written file.
        script << "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$#\" > '" << out << ".tmp' && mv '" << out << ".tmp' '" << out
               << "'\n";
    }
    fs::permissions(handler, fs::perms::owner_all);
    SetSystemURLHandler(handler);
    SetOpenURLWithSystemHandler(true);
    // The URL is full of shell syntax. Run through a shell it would be split and could create the
    // file "pwned"; passed directly it comes back whole, followed by "|1" for one argument.
    const std::string url = "http://example.org/?a=1;touch${IFS}" + folder + "/pwned&b=$(id)";
    OpenURLInSystem(url.c_str());
    SetOpenURLWithSystemHandler(false);
    SetSystemURLHandler("");

    std::string got;
    // The handler is a separate process, so its output is awaited for up to 500 times 10 ms, about
    // five seconds. A file that does not exist yet reads as empty text.
    for (int i = 0; i < 500 && got.empty(); ++i)
    {
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        got = text.str();
        if (got.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(got, url + "|1");
    EXPECT_FALSE(fs::exists(folder + "/pwned"));
}
