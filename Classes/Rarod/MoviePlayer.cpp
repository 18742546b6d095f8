/*
 * Plays one full-screen movie at a time while the engine's loop is paused. A request records its
 * context in g_Current and posts the real start to the main queue, where the backend makes the
 * controller and the touch overlay goes in. From then on each display tick draws the controller
 * into the main surface and presents it. The ways a movie ends meet in Finish, which takes down
 * the view, the overlay and the controller. Finish does not resume the loop, so a caller that
 * wants the game to go on must do that itself.
 */
#include "Classes/Rarod/MoviePlayer.h"

#include "Classes/Rarod/DisplayManager.h"
#include "Classes/Rarod/GlesHelper.h"
#include "Classes/Rarod/MovieView.h"
#include "Runtime/GfxDevice/GlesCalls.h"
#include "Runtime/Input/TouchInput.h"
#include <algorithm>
#include <chrono>
#include <thread>
#include "Classes/Platform/InfoDictionary.h"
#include "Classes/Platform/MainQueue.h"
#include "Classes/Rarod/ShellFlags.h"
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
    // A window that was set wins; otherwise the main display's is used, and null comes back when
    // there is no display either.
    if (g_Window)
        return g_Window;
    DisplayConnection* main = DisplayManager::Instance()->MainDisplay();
    return main ? main->window : nullptr;
}

// Seconds on the monotonic clock since its first reading.
double SecondsSinceFirstCall()
{
    // Set by the first call, which therefore answers about 0.
    static const uint64_t start = CurrentTicks();
    return (double)TicksToNanoseconds(CurrentTicks() - start) * 1e-9;
}

void ResumePlayer()
{
    ShellService<ShellPlayerLoop>().SetPauseState(0);
}

MovieBackend* MovieBackendInUse()
{
    return g_Backend ? g_Backend : VideoMovieBackend();
}

// While a movie is presented every touch is the movie view's: an ended one
// is the cancel view's, when there is one; none reaches the game.
bool MovieViewTouch(const PlatformTouch& touch)
{
    MoviePlayerContext* context = g_Current;
    if (!context || (touch.phase != kTouchEnded && touch.phase != kTouchCancelled))
        return true;
    // The cast gives null for a null auxView too. TouchesEnded deletes the cancel view, so
    // `cancel` must not be used after it.
    if (CancelMovieView* cancel = dynamic_cast<CancelMovieView*>(context->auxView))
        cancel->TouchesEnded();
    else if (touch.phase == kTouchEnded && context->movieController)
    {
        // The full-screen style's Done button leaves full screen: the exit notification.
        ShellWindow* window = MovieWindow();
        // Only control style 2 lays out a Done button; for other styles the test fails and the
        // touch is merely swallowed.
        if (window && MovieDoneButtonContains(context->movieController->player.controlStyle, window->bounds.width,
                                              window->bounds.height, touch.location[0], touch.location[1]))
            context->MoviePlayBackDidFinish();
    }
    return true;
}

// The context PlayFullScreenMovie allocated. It outlives the movie: Finish clears g_Current but
// leaves this one to ReleaseFullScreenMovie.
MoviePlayerContext* g_Owned = nullptr;
// The time of the last drawn frame; negative until the present movie has drawn one.
double g_LastDraw = -1;
bool g_OpensInFrame = false;
// How long a tick waits for a movie to open at most.
constexpr int kOpenWaitMilliseconds = 10000;
} // namespace

void SetMovieBackend(MovieBackend* backend)
{
    // Only the pointer is kept and nothing here deletes it, so the backend must outlive its use.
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

// Finish needs running only while a controller exists; after it movieController is null.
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
    // Set at the request, so IsPlaying answers true before there is a controller.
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
    // A Stop before the queue turns clears g_Current, and the comparison then drops the start
    // before any member is touched.
    ShellMainQueuePost([this, url]() {
        if (g_Current == this)
            ActuallyStartTheMovie(url);
    });
}

void MoviePlayerContext::ActuallyStartTheMovie(const std::string& url)
{
    RarodVideoViewController::Initialize();
    movieController = MovieBackendInUse()->CreateController(url);
    if (!movieController)
    {
        // Left alone the player would stay paused for good.
        WarningStringMsg("The movie %s cannot be played", url.c_str());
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
    // The callback holds a bare `this`; Finish clears it before the controller goes.
    movieController->didFinish = [this]() { MoviePlayBackDidFinish(); };
    movieController->presented = true;
    // Makes the first draw advance by 0 instead of by the gap since an earlier movie.
    g_LastDraw = -1;
    SetTouchOverlay(&MovieViewTouch);
    if (cancelOnTouch)
    {
        ShellWindow* window = MovieWindow();
        // Without a window the view gets an empty frame and no parent, yet it still works:
        // MovieViewTouch looks at auxView and not at the view's bounds.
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
    // A missing UIStatusBarHidden entry counts as false, so the status bar comes back.
    const std::string* hidden = ShellInfoValue("UIStatusBarHidden");
    StatusBar().hidden = hidden ? ShellInfoBool(*hidden) : false;
    // The movie paused the player; its end gives it back.
    ResumePlayer();
}

// Leaves the loop paused; CancelMovieView::TouchesEnded, for one, resumes it after this call.
void MoviePlayerContext::Stop()
{
    Finish();
}

// May run again on a finished context: the pointers are tested and nulled, and the rest is only
// cleared once more.
void MoviePlayerContext::Finish()
{
    if (g_Current == this)
        g_Current = nullptr;
    if (auxView)
    {
        // Detached from its parent and the window before the delete, so neither keeps a pointer to
        // freed memory.
        auxView->RemoveFromSuperview();
        if (ShellWindow* window = MovieWindow())
            window->RemoveSubview(auxView);
        RAROD_DELETE(auxView, kMemDefault);
        auxView = nullptr;
    }
    SetTouchOverlay(nullptr);
    if (movieController)
    {
        // Cleared before the delete, so the teardown cannot call back into this context.
        movieController->didFinish = nullptr;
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
    // Copied to a local because Stop deletes this view; no member may be read after that call.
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

bool PresentPlayingMovie(double now)
{
    MoviePlayerContext* context = g_Current;
    MovieController* controller = context ? context->movieController : nullptr;
    // Its opening is finished on the main queue, which this tick turns meanwhile.
    for (int waited = 0; g_OpensInFrame && controller && controller->IsLoading() && waited < kOpenWaitMilliseconds;
         ++waited)
    {
        // Sleeps only when the queue had nothing to run. The limit counts rounds, so 10000 idle
        // rounds take at least ten seconds.
        if (ShellMainQueueRunPending() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Read afresh each round, as the queued work may have finished the movie and deleted the
        // controller.
        context = g_Current;
        controller = context ? context->movieController : nullptr;
    }
    DisplayConnection* main = DisplayManager::Instance()->MainDisplay();
    if (!controller || !controller->presented || !main || !main->surface.context)
        return false;
    RarodRenderingSurface& surface = main->surface;
    // Draws at 2.00 and 2.04 pass 0.04 s; a clock that stepped back passes 0 rather than a
    // negative time.
    const double seconds = g_LastDraw < 0 ? 0 : std::max(0.0, now - g_LastDraw);
    g_LastDraw = now;
    {
        // Into the surface the engine draws into; the present scales it to the screen.
        ScopedCurrentContext scope(surface.context);
        const bool target = surface.targetFB != 0;
        const int w = int(target ? surface.targetW : surface.systemW);
        const int h = int(target ? surface.targetH : surface.systemH);
        GLES_CALL(BindFramebuffer, kGL_FRAMEBUFFER, target ? surface.targetFB : surface.systemFB);
        ShellWindow* window = MovieWindow();
        // A 2048 pixel wide surface under a 1024 point window gives a scale of 2. With no usable
        // window width the scale is 1.
        const float points = window && window->bounds.width > 0 ? window->bounds.width : float(w);
        controller->DrawFrame(seconds, w, h, float(w) / points);
    }
    // Runs after the scope has put the previous context back. A suppressed present still counts as
    // a handled tick.
    if (!ShellState().presentSuppressed)
        main->Present();
    return true;
}

void SetMovieOpensInFrame(bool wait)
{
    g_OpensInFrame = wait;
}

void PlayFullScreenMovie(const std::string& url, const float backgroundColor[4], int controlMode, int scalingMode,
                         bool cancelOnTouch)
{
    // Must come first: Finish clears the shared overlay and playing flag, which would undo the new
    // movie's state.
    ReleaseFullScreenMovie();
    g_Owned = RAROD_NEW(MoviePlayerContext, kMemDefault);
    g_Owned->InitAndPlay(url, backgroundColor, controlMode, scalingMode, cancelOnTouch);
}

void ReleaseFullScreenMovie()
{
    if (g_Owned)
    {
        // Stop is needed besides the delete: with the start still queued there is no controller,
        // so the destructor would skip Finish and leave IsPlaying true.
        g_Owned->Stop();
        RAROD_DELETE(g_Owned, kMemDefault);
        g_Owned = nullptr;
    }
}
