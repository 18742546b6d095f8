/*
 * Plays a URL through the video player and draws it with GL as a full-screen movie with optional
 * control bars. The backend hands out a controller only once its load has been accepted. DrawFrame
 * then starts playback on the first draw that finds the player ready, advances it by the elapsed
 * time and paints background, picture and bars. The player's end and failure callbacks both go
 * through FinishLater, which reaches didFinish from the main queue. Layout is in points from the
 * top left, shared by the drawing and the Done button's hit test, and is turned to GL's
 * bottom-left origin only when drawn.
 */
#include "Classes/Rarod/MovieView.h"

#include <GLES2/gl2.h>
#include <algorithm>
#include <cmath>

#include "Classes/Platform/GlContext.h"
#include "Classes/Rarod/ShellGraphics.h"
#include "Classes/Platform/MainQueue.h"
#include "Classes/Rarod/ShellText.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GlesCalls.h"

MovieRect MovieFrameRect(int scalingMode, float videoWidth, float videoHeight, int screenWidth, int screenHeight,
                         float pixelsPerPoint)
{
    if (videoWidth <= 0 || videoHeight <= 0 || screenWidth <= 0 || screenHeight <= 0)
        return MovieRect{0, 0, 0, 0};
    double w = screenWidth, h = screenHeight;
    // A 1280x720 video on 1024x768 has ratios 0.8 and about 1.067. Fit takes 0.8 and gives
    // 1024x576 with 96 rows above; fill takes the larger and gives 1365x768, whose x is negative
    // so both sides are cropped.
    const double fit = std::min(screenWidth / videoWidth, screenHeight / videoHeight);
    const double fill = std::max(screenWidth / videoWidth, screenHeight / videoHeight);
    switch (scalingMode)
    {
    case 0:
        // One video pixel per point, so the picture may be smaller or larger than the screen.
        w = videoWidth * pixelsPerPoint;
        h = videoHeight * pixelsPerPoint;
        break;
    case 1:
        w = videoWidth * fit;
        h = videoHeight * fit;
        break;
    case 2:
        w = videoWidth * fill;
        h = videoHeight * fill;
        break;
    default: // fill: the screen, whatever the aspect
        break;
    }
    const int width = (int)std::lround(w), height = (int)std::lround(h);
    // Centred; an odd leftover pixel goes to the right and the bottom.
    return MovieRect{(screenWidth - width) / 2, (screenHeight - height) / 2, width, height};
}

// Rectangles a style does not use stay zero, and callers read a zero width as "not there". Styles
// other than 1 and 2 get no bars at all.
MovieControlBars MovieControlLayout(int controlStyle, float w, float h)
{
    constexpr float kBar = 44, kInset = 12;
    MovieControlBars bars = {};
    if (controlStyle == 2)
    {
        bars.top = ShellRect{0, 0, w, kBar};
        bars.bottom = ShellRect{0, h - kBar, w, kBar};
        bars.done = ShellRect{6, 8, 60, 28};
        // On a 1024 point width the track is 1024 - 76 - 12 = 936 long; the max stops a narrow
        // window from giving a negative length.
        bars.track = ShellRect{76, kBar / 2 - 2, std::max(0.0f, w - 76 - kInset), 4};
        bars.playPause = ShellRect{w / 2 - 9, h - kBar / 2 - 10, 18, 20};
    }
    else if (controlStyle == 1)
    {
        bars.bottom = ShellRect{0, h - kBar, w, kBar};
        bars.playPause = ShellRect{kInset, h - kBar / 2 - 10, 18, 20};
        bars.track = ShellRect{52, h - kBar / 2 - 2, std::max(0.0f, w - 52 - kInset), 4};
    }
    return bars;
}

bool MovieDoneButtonContains(int controlStyle, float w, float h, float x, float y)
{
    const ShellRect done = MovieControlLayout(controlStyle, w, h).done;
    // The right and bottom edges are outside: with the button at x 6 and 60 wide, 65.9 hits and 66
    // misses.
    return done.width > 0 && x >= done.x && y >= done.y && x < done.x + done.width && y < done.y + done.height;
}

namespace
{
// A flat rectangle in points from the top left, into a framebuffer of the given height in pixels.
void FillRect(const ShellRect& r, float pixelsPerPoint, int height, float grey)
{
    if (r.width <= 0 || r.height <= 0)
        return;
    const int x = (int)std::lround(r.x * pixelsPerPoint), w = (int)std::lround(r.width * pixelsPerPoint);
    const int top = (int)std::lround(r.y * pixelsPerPoint), h = (int)std::lround(r.height * pixelsPerPoint);
    // Scissor counts from the bottom: at scale 1 in 768 rows, a box at top 8 and 28 high starts at
    // 768 - 8 - 28 = 732. The clear stays inside the box only while the caller has the scissor
    // test enabled.
    GLES_CALL(Scissor, x, height - top - h, w, h);
    GLES_CALL(ClearColor, grey, grey, grey, 1);
    GLES_CALL(Clear, GL_COLOR_BUFFER_BIT);
}

void DrawControlBars(int controlStyle, float played, int width, int height, float pixelsPerPoint,
                     ShellTextPicture& doneTitle)
{
    // Keeps the divisions below from dividing by zero.
    if (pixelsPerPoint <= 0)
        return;
    const MovieControlBars bars = MovieControlLayout(controlStyle, width / pixelsPerPoint, height / pixelsPerPoint);
    // True for styles without bars, and also for windows too narrow for a track, where no bar is
    // drawn either.
    if (bars.track.width <= 0)
        return;
    GLES_CALL(Enable, GL_SCISSOR_TEST);
    FillRect(bars.top, pixelsPerPoint, height, 0.12f);
    FillRect(bars.bottom, pixelsPerPoint, height, 0.12f);
    FillRect(bars.done, pixelsPerPoint, height, 0.35f);
    if (bars.done.width > 0)
    {
        // Its title in bold white on the button's grey.
        ShellTextStyle style;
        style.pixelSize = 13 * pixelsPerPoint;
        style.bold = true;
        style.centreVertically = true;
        style.colour[0] = style.colour[1] = style.colour[2] = 255;
        // Must match the grey the button was filled with above, or the title's box would show;
        // 0.35 becomes 89.
        style.background[0] = style.background[1] = style.background[2] = (uint8_t)std::lround(0.35f * 255);
        const int x = (int)std::lround(bars.done.x * pixelsPerPoint), top = (int)std::lround(bars.done.y * pixelsPerPoint);
        const int w = (int)std::lround(bars.done.width * pixelsPerPoint);
        const int h = (int)std::lround(bars.done.height * pixelsPerPoint);
        GLES_CALL(Disable, GL_SCISSOR_TEST);
        doneTitle.Draw("Done", x, top, w, h, style, height);
        // The fills that follow need it back, or each clear would cover the whole framebuffer.
        GLES_CALL(Enable, GL_SCISSOR_TEST);
    }
    // The time bar: the part played white.
    FillRect(bars.track, pixelsPerPoint, height, 0.45f);
    ShellRect elapsed = bars.track;
    // The clamp keeps the white part inside the track when the time runs past the duration.
    elapsed.width *= std::clamp(played, 0.0f, 1.0f);
    FillRect(elapsed, pixelsPerPoint, height, 1.0f);
    // Playing: the pause mark, two upright strokes.
    ShellRect stroke = bars.playPause;
    // Two 6 point strokes, 12 apart, span the mark's 18 points exactly.
    stroke.width = 6;
    FillRect(stroke, pixelsPerPoint, height, 1.0f);
    stroke.x += 12;
    FillRect(stroke, pixelsPerPoint, height, 1.0f);
    GLES_CALL(Disable, GL_SCISSOR_TEST);
}
} // namespace

VideoMovieController::VideoMovieController(const std::string& url) : m_URL(url)
{
    videoPlayer.delegate = this;
}

VideoMovieController::~VideoMovieController()
{
    // Cleared before the unload, so the player cannot call into a controller that is being
    // destroyed.
    videoPlayer.delegate = nullptr;
    videoPlayer.UnloadPlayer();
}

bool VideoMovieController::Load()
{
    return videoPlayer.LoadVideo(m_URL);
}

void VideoMovieController::OnPlayerReady()
{
    // The first frame draw starts it, with the main context current.
}

void VideoMovieController::FinishLater()
{
    // The end and a failure may both be reported, but didFinish is posted once. The flag also
    // stops DrawFrame from advancing the player.
    if (m_Finishing)
        return;
    m_Finishing = true;
    player.playing = false;
    // As a notification: after the frame that found it, never inside the player.
    std::weak_ptr<bool> alive = m_Alive;
    // The movie may be stopped and this controller deleted while the call is queued, so `alive` is
    // tested before any member is read. didFinish is looked up only then, and a cleared one is
    // skipped.
    ShellMainQueuePost([this, alive]() {
        if (!alive.expired() && didFinish)
            didFinish();
    });
}

void VideoMovieController::OnPlayerDidFinishPlayingVideo()
{
    FinishLater();
}

// A failure ends the movie just as its natural end does, so the player is not left paused.
void VideoMovieController::OnPlayerFailed()
{
    FinishLater();
}


void VideoMovieController::DrawFrame(double seconds, int width, int height, float pixelsPerPoint)
{
    // Until the player is ready, draws show just the background and the bars.
    if (!m_Started && videoPlayer.ReadyToPlay() && !m_Finishing)
    {
        m_Started = true;
        if (!videoPlayer.PlayToTexture())
            FinishLater();
        // A texture is the first frame later than the time: just before 0, the first frame shows now.
        videoPlayer.SeekToTimestamp(MediaTime{-1, 600});
        // The time spent opening is not counted as playing time.
        seconds = 0;
    }
    GLuint texture = 0;
    // m_Finishing is tested again because PlayToTexture may have failed just above.
    if (m_Started && !m_Finishing)
    {
        videoPlayer.AdvancePlayback(seconds);
        texture = videoPlayer.CurFrameTexture();
    }
    ShellOverlayDrawState state;
    GLint viewport[4] = {0, 0, 0, 0};
    // Saved for the last line of this method, which puts the caller's viewport back.
    GLES_CALL(GetIntegerv, GL_VIEWPORT, viewport);
    GLES_CALL(Viewport, 0, 0, width, height);
    GLES_CALL(ClearColor, player.background[0], player.background[1], player.background[2], player.background[3]);
    GLES_CALL(Clear, GL_COLOR_BUFFER_BIT);
    if (texture)
    {
        const MovieRect r = MovieFrameRect(player.scalingMode, videoPlayer.VideoWidth(), videoPlayer.VideoHeight(),
                                           width, height, pixelsPerPoint);
        // Turns the top-based y into GL's bottom-based one: 576 rows at y 96 in a height of 769
        // start at 769 - 96 - 576 = 97.
        ShellDrawTextureInRect(texture, (int)videoPlayer.VideoWidth(), (int)videoPlayer.VideoHeight(), r.x,
                               height - r.y - r.height, r.width, r.height, true);
    }
    const double duration = videoPlayer.Duration().Seconds();
    // A duration of 0 gives an empty time bar instead of a division by zero.
    const float played = duration > 0 ? float(videoPlayer.PlayerCurrentTime().Seconds() / duration) : 0.0f;
    DrawControlBars(player.controlStyle, played, width, height, pixelsPerPoint, m_DoneTitle);
    GLES_CALL(Viewport, viewport[0], viewport[1], viewport[2], viewport[3]);
}

namespace
{
class VideoMovies : public MovieBackend
{
public:
    // The caller owns the result and must delete it under kMemDefault, as
    // MoviePlayerContext::Finish does.
    MovieController* CreateController(const std::string& url) override
    {
        VideoMovieController* controller = RAROD_NEW(VideoMovieController, kMemDefault, url);
        if (!controller->Load())
        {
            RAROD_DELETE(controller, kMemDefault);
            return nullptr;
        }
        return controller;
    }
};
} // namespace

MovieBackend* VideoMovieBackend()
{
    // Made on the first call and shared by all callers, who must not delete it.
    static VideoMovies backend;
    return &backend;
}
