#include "Classes/Rarod/MoviePlayer.h"

#include "Classes/Rarod/DisplayManager.h"
#include "Classes/Rarod/ShellHost.h"
#include "Classes/Rarod/ShellPlayerLoop.h"
#include "Classes/Rarod/ShellService.h"
#include "Classes/UI/SystemUI.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Ticks.h"

namespace
{
bool g_IsPlaying = false;
MoviePlayerContext* g_Current = nullptr;
MovieBackend* g_Backend = nullptr;
ShellWindow* g_Window = nullptr;

ShellWindow* MovieWindow()
{
    if (g_Window)
        return g_Window;
    DisplayConnection* main = DisplayManager::Instance()->MainDisplay();
    return main ? main->window : nullptr;
}

// Seconds on the monotonic clock since its first reading.
double SecondsSinceFirstCall()
{
    static const uint64_t start = CurrentTicks();
    return (double)TicksToNanoseconds(CurrentTicks() - start) * 1e-9;
}

void ResumePlayer()
{
    ShellService<ShellPlayerLoop>().SetPauseState(0);
}
} // namespace

void SetMovieBackend(MovieBackend* backend)
{
    g_Backend = backend;
}

void SetMovieWindow(ShellWindow* window)
{
    g_Window = window;
}

bool MoviePlayerContext::IsPlaying()
{
    return g_IsPlaying;
}

MoviePlayerContext* MoviePlayerContext::CurrentPlayingContext()
{
    return g_Current;
}

MoviePlayerContext::~MoviePlayerContext()
{
    if (movieController)
        Finish();
    if (g_Current == this)
        g_Current = nullptr;
}

void MoviePlayerContext::InitAndPlay(const std::string& url, const float color[4], int controlMode, int scaling,
                                     bool cancel)
{
    g_IsPlaying = true;
    g_Current = this;
    ShellService<ShellPlayerLoop>().SetPauseState(2);
    movieController = nullptr;
    auxView = nullptr;
    for (int i = 0; i < 4; ++i)
        backgroundColor[i] = color[i];
    movieControlMode = controlMode;
    scalingMode = scaling;
    cancelOnTouch = cancel;
    ShellMainQueuePost([this, url]() {
        if (g_Current == this)
            ActuallyStartTheMovie(url);
    });
}

void MoviePlayerContext::ActuallyStartTheMovie(const std::string& url)
{
    RarodVideoViewController::Initialize();
    movieController = g_Backend ? g_Backend->CreateController(url) : nullptr;
    if (!movieController)
    {
        // Left alone the player would stay paused for good.
        WarningStringMsg("The movie %s cannot be played%s", url.c_str(),
                         g_Backend ? "" : ": full-screen movies are not available on this platform");
        Finish();
        ResumePlayer();
        return;
    }
    MoviePlayerState& player = movieController->player;
    for (int i = 0; i < 4; ++i)
        player.background[i] = backgroundColor[i];
    player.controlStyle = 1;
    player.controlStyle = movieControlMode;
    player.scalingMode = scalingMode;
    player.observed = true;
    player.playing = true;
    movieController->presented = true;
    if (cancelOnTouch)
    {
        ShellWindow* window = MovieWindow();
        ShellRect frame = window ? window->bounds : ShellRect{};
        CancelMovieView* cancel =
            RAROD_NEW(CancelMovieView, kMemDefault, frame, this, (float)SecondsSinceFirstCall());
        if (window)
            window->AddSubview(cancel);
        auxView = cancel;
    }
}

void MoviePlayerContext::MoviePlayBackDidFinish()
{
    Finish();
    const std::string* hidden = ShellInfoValue("UIStatusBarHidden");
    StatusBar().hidden = hidden ? ShellInfoBool(*hidden) : false;
    // The movie paused the player; its end gives it back.
    ResumePlayer();
}

void MoviePlayerContext::Stop()
{
    Finish();
}

void MoviePlayerContext::Finish()
{
    if (g_Current == this)
        g_Current = nullptr;
    if (auxView)
    {
        auxView->RemoveFromSuperview();
        if (ShellWindow* window = MovieWindow())
            window->RemoveSubview(auxView);
        RAROD_DELETE(auxView, kMemDefault);
        auxView = nullptr;
    }
    if (movieController)
    {
        movieController->player.playing = false;
        movieController->player.observed = false;
        movieController->presented = false;
        RAROD_DELETE(movieController, kMemDefault);
        movieController = nullptr;
    }
    g_IsPlaying = false;
}

CancelMovieView::CancelMovieView(const ShellRect& frame_, MoviePlayerContext* context, float startTime)
    : ShellView(frame_), moviePlayerContext(context), movieStartTime(startTime)
{
}

void CancelMovieView::TouchesEnded()
{
    MoviePlayerContext* context = moviePlayerContext;
    RemoveFromSuperview();
    context->Stop(); // deletes this view
    ShellService<ShellPlayerLoop>().SetPauseState(0);
}

void StopPlayingMovie()
{
    if (MoviePlayerContext* context = MoviePlayerContext::CurrentPlayingContext())
        context->Stop();
}
