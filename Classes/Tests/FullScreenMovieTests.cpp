// Full-screen movies through the video player's backend, into the frame
// writer's PNG files: the movie's frames in order, placed by each scaling
// mode on two screens, the background colour around them; cancel on touch
// ends the movie at the first touch, and the player is resumed.
#include <GLES2/gl2.h>
#include <chrono>
#include <filesystem>
#include <thread>
#include "Classes/Platform/PngFile.h"
#include "Classes/Platform/Screens.h"
#include "Classes/Rarod/MoviePlayer.h"
#include "Classes/Rarod/MovieView.h"
#include "Classes/Tests/ShellTestSupport.h"
#include "Classes/Tests/TestMovie.h"
#include "Runtime/Input/TouchInput.h"

namespace
{
struct Screen
{
    const char* name;
    int width, height;
};

// 8 frames at 10 a second, 160 x 120, the top quarter white: the natural
// size fits inside both screens.
const std::string& ShortMovie()
{
    static const std::string path = [] {
        const std::string p = ShellTestFolder("fullscreen-movie") + "/count.mp4";
        EXPECT_TRUE(WriteTestMovie(p, TestMovieSpec{.width = 160, .height = 120, .frames = 8, .audio = false, .whiteTop = true}));
        return p;
    }();
    return path;
}

class FullScreenMovieTest : public ShellGLTest, public ::testing::WithParamInterface<Screen>
{
protected:
    void SetUp() override
    {
        ShellGLTest::SetUp();
        SetMainScreenSize(float(GetParam().width), float(GetParam().height), 1);
        ASSERT_TRUE(BringUpMainDisplay());
        ShortMovie();
    }
    void TearDown() override
    {
        ReleaseFullScreenMovie();
        ShellMainQueueRunPending();
        DefaultFrameWriter().Configure("", 0);
        ShellGLTest::TearDown();
    }
    // Display-link ticks at 10 a second until the movie is gone: the main
    // queue's turn, then the movie's present. Answers the ticks run.
    int PlayTicks(int limit)
    {
        int ticks = 0;
        for (; ticks < limit && MoviePlayerContext::IsPlaying(); ++ticks)
        {
            ShellMainQueueRunPending();
            MoviePlayerContext* context = MoviePlayerContext::CurrentPlayingContext();
            VideoMovieController* controller =
                context ? dynamic_cast<VideoMovieController*>(context->movieController) : nullptr;
            // The movie is not timed until it is ready: wait for its header.
            for (int i = 0; i < 1000 && controller && !controller->videoPlayer.ReadyToPlay(); ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                ShellMainQueueRunPending();
            }
            PresentPlayingMovie(ticks * 0.1);
        }
        ShellMainQueueRunPending();
        return ticks;
    }
    static const unsigned char* Pixel(const PngImage& png, int x, int y)
    {
        return &png.pixels[((size_t)y * png.width + x) * 3];
    }
};

const float kBlue[4] = {0, 0, 1, 1};
} // namespace

TEST_P(FullScreenMovieTest, FramesShowInOrderPlacedByEachScalingMode)
{
    const Screen screen = GetParam();
    for (int mode = 0; mode < 4; ++mode)
    {
        SCOPED_TRACE("scaling mode " + std::to_string(mode));
        const std::string folder = ShellTestFolder(std::string("movie-frames-") + screen.name + std::to_string(mode));
        DefaultFrameWriter().Configure(folder, 1);
        const int before = DefaultFrameWriter().FramesWritten();
        PlayFullScreenMovie("file://" + ShortMovie(), kBlue, 0, mode, false);
        EXPECT_EQ(host.pauseState, 2);
        PlayTicks(40);
        EXPECT_FALSE(MoviePlayerContext::IsPlaying());
        EXPECT_EQ(host.pauseState, 0); // the end resumes the player

        const MovieRect r = MovieFrameRect(mode, 160, 120, screen.width, screen.height, 1);
        std::vector<int> seen;
        for (int i = 0; i < DefaultFrameWriter().FramesWritten() - before; ++i)
        {
            char name[32];
            snprintf(name, sizeof(name), "/frame_%06d.png", i);
            PngImage png;
            ASSERT_TRUE(ReadPngFile(folder + name, png)) << name;
            ASSERT_EQ(png.width, screen.width);
            const unsigned char* centre = Pixel(png, screen.width / 2, screen.height / 2);
            const int frame = FrameOfColour(centre);
            if (frame < 0)
                continue; // the background of the frames after the last
            if (seen.empty() || seen.back() != frame)
                seen.push_back(frame);
            // Upright: white at the rectangle's top; just inside its lower left the
            // movie, just outside it the background.
            const unsigned char* top = Pixel(png, screen.width / 2, std::max(r.y, 0) + 2);
            EXPECT_GT(std::min({top[0], top[1], top[2]}), 220) << name;
            const int inX = std::max(r.x, 0) + 2, inY = std::min(r.y + r.height, screen.height) - 3;
            EXPECT_EQ(FrameOfColour(Pixel(png, inX, inY)), frame) << name;
            if (r.x > 2)
            {
                EXPECT_EQ(std::vector<int>(Pixel(png, r.x - 2, inY), Pixel(png, r.x - 2, inY) + 3),
                          (std::vector<int>{0, 0, 255}))
                    << name;
            }
            if (r.y + r.height + 2 < screen.height)
            {
                EXPECT_EQ(std::vector<int>(Pixel(png, inX, r.y + r.height + 1), Pixel(png, inX, r.y + r.height + 1) + 3),
                          (std::vector<int>{0, 0, 255}))
                    << name;
            }
        }
        EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    }
}

TEST_P(FullScreenMovieTest, CancelOnTouchEndsItAtTheFirstTouchWhichTheGameNeverSees)
{
    PlayFullScreenMovie("file://" + ShortMovie(), kBlue, 2, 1, true);
    PlayTicks(2);
    ASSERT_TRUE(MoviePlayerContext::IsPlaying());
    ResetTouchSlots();
    PlatformTouch touch{};
    touch.phase = kTouchBegan;
    const PlatformTouch* changed[1] = {&touch};
    UpdateTouchSlots(changed, 1, changed, 1);
    EXPECT_TRUE(MoviePlayerContext::IsPlaying()); // a touch ends when it is lifted
    touch.phase = kTouchEnded;
    UpdateTouchSlots(changed, 1, changed, 1);
    EXPECT_FALSE(MoviePlayerContext::IsPlaying());
    EXPECT_EQ(host.pauseState, 0);
    EXPECT_EQ(CountHeldTouches(), 0u);
    // The game's touches are its own again.
    touch.phase = kTouchBegan;
    UpdateTouchSlots(changed, 1, changed, 1);
    EXPECT_EQ(CountHeldTouches(), 1u);
    ResetTouchSlots();
}

TEST_P(FullScreenMovieTest, ControlStylesDrawTheirBarsAndDoneLeavesTheMovie)
{
    const Screen screen = GetParam();
    // The bars' dark grey, the Done button's lighter grey; the background is blue.
    const auto grey = [](const unsigned char* p) { return p[0] == p[1] && p[1] == p[2] ? int(p[0]) : -1; };
    for (int style = 0; style < 3; ++style)
    {
        SCOPED_TRACE("control style " + std::to_string(style));
        const std::string folder = ShellTestFolder(std::string("movie-controls-") + screen.name + std::to_string(style));
        DefaultFrameWriter().Configure(folder, 1);
        PlayFullScreenMovie("file://" + ShortMovie(), kBlue, style, 1, false);
        PlayTicks(3);
        ASSERT_TRUE(MoviePlayerContext::IsPlaying());
        PngImage png;
        ASSERT_TRUE(ReadPngFile(folder + "/frame_000002.png", png));
        const int top = grey(Pixel(png, screen.width - 4, 2));
        const int bottom = grey(Pixel(png, screen.width - 4, screen.height - 3));
        EXPECT_EQ(top >= 0 && top < 48, style == 2) << top;
        EXPECT_EQ(bottom >= 0 && bottom < 48, style >= 1) << bottom;
        if (style == 2)
        {
            EXPECT_GT(grey(Pixel(png, 36, 22)), 64); // Done
        }

        // A lifted touch on Done ends the full-screen style's movie and resumes the player; elsewhere nothing.
        PlatformTouch touch{};
        const PlatformTouch* changed[1] = {&touch};
        for (const float at : {200.0f, 22.0f})
        {
            touch.location[0] = 36;
            touch.location[1] = at;
            touch.phase = kTouchBegan;
            UpdateTouchSlots(changed, 1, changed, 1);
            touch.phase = kTouchEnded;
            UpdateTouchSlots(changed, 1, changed, 1);
        }
        EXPECT_EQ(MoviePlayerContext::IsPlaying(), style != 2);
        if (style == 2)
        {
            EXPECT_EQ(host.pauseState, 0);
        }
        ReleaseFullScreenMovie();
        ResetTouchSlots();
    }
}

TEST_P(FullScreenMovieTest, AMissingMovieFinishesAndResumesThePlayer)
{
    ConsoleCapture console;
    PlayFullScreenMovie("file:///no/such/movie.mp4", kBlue, 0, 1, false);
    EXPECT_EQ(host.pauseState, 2);
    for (int i = 0; i < 500 && MoviePlayerContext::IsPlaying(); ++i)
    {
        ShellMainQueueRunPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(MoviePlayerContext::IsPlaying());
    EXPECT_EQ(host.pauseState, 0);
    EXPECT_TRUE(console.Contains("[prepareAsset]Error: The movie cannot be opened: No such file or directory"))
        << console.Text();
}

INSTANTIATE_TEST_SUITE_P(Screens, FullScreenMovieTest,
                         ::testing::Values(Screen{"phone", 320, 480}, Screen{"tablet", 768, 1024}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MovieFrameRect, EachScalingModePlacesTheFrame)
{
    struct Case
    {
        int mode;
        float scale;
        MovieRect expected;
    } cases[] = {
        {0, 1, {80, 180, 160, 120}},  // the natural size, centred
        {0, 2, {0, 120, 320, 240}},   // in points: twice the pixels on a screen of two pixels a point
        {1, 1, {0, 120, 320, 240}},   // aspect fit: bars above and below
        {2, 1, {-160, 0, 640, 480}},  // aspect fill: the sides cut
        {3, 1, {0, 0, 320, 480}},     // fill: stretched
    };
    for (const Case& c : cases)
    {
        const MovieRect r = MovieFrameRect(c.mode, 160, 120, 320, 480, c.scale);
        EXPECT_EQ(std::vector<int>({r.x, r.y, r.width, r.height}),
                  std::vector<int>({c.expected.x, c.expected.y, c.expected.width, c.expected.height}))
            << "mode " << c.mode << " scale " << c.scale;
    }
    const MovieRect none = MovieFrameRect(1, 0, 0, 320, 480, 1);
    EXPECT_EQ(none.width, 0); // no video track: nothing to place
}
