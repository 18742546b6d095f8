// Full-screen movies through the video player's backend, into the frame
// writer's PNG files: the movie's frames in order, placed by each scaling
// mode on two screens, the background colour around them; cancel on touch
// ends the movie at the first touch, and the player is resumed.
#include <GLES2/gl2.h>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>
#include "Classes/Platform/PngFile.h"
#include "Classes/Platform/Screens.h"
#include "Classes/Rarod/MoviePlayer.h"
#include "Classes/Rarod/MovieView.h"
#include "Classes/Tests/ShellTestSupport.h"
#include "Classes/Tests/TestMovie.h"
#include "Runtime/Images/ImageFiles.h"
#include "Runtime/Images/TextureFormat.h"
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
            // Its title: white strokes in the middle of the button (6, 8, 60 x 28), none at its ends.
            int white = 0, atEnds = 0;
            for (int y = 8; y < 36; ++y)
                for (int x = 6; x < 66; ++x)
                {
                    const bool w = grey(Pixel(png, x, y)) > 200;
                    white += w;
                    atEnds += w && (x < 14 || x >= 58);
                }
            EXPECT_GT(white, 40);
            EXPECT_EQ(atEnds, 0);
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

namespace
{
// The 8-frame movie as Matroska with its segment's Duration (in milliseconds)
// made `duration`, or taken out (a Void element of the same size) when null.
std::string MatroskaSaying(const char* name, const double* duration)
{
    const std::string path = ShellTestFolder("movie-headers") + "/" + name;
    EXPECT_TRUE(WriteTestMovie(path, TestMovieSpec{.width = 160, .height = 120, .frames = 8, .audio = false,
                                                   .container = "matroska", .whiteTop = true}));
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = bytes.find("\x44\x89\x88");
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos)
        return path;
    if (duration)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, duration, 8);
        for (int i = 0; i < 8; ++i)
            bytes[at + 3 + i] = char(bits >> (56 - 8 * i));
    }
    else
    {
        bytes[at] = '\xEC'; // Void, of 9 bytes
        bytes[at + 1] = '\x89';
    }
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}
} // namespace

TEST_P(FullScreenMovieTest, EndsWithItsFramesWhateverItsHeaderSays)
{
    const std::string folder = ShellTestFolder("movie-headers");
    const std::string still = folder + "/still.png";
    {
        // One picture of frame 5's colour.
        std::vector<uint8_t> rgba(160 * 120 * 4, 255);
        uint8_t rgb[3];
        FrameColour(5, rgb);
        for (size_t i = 0; i < rgba.size(); i += 4)
            std::memcpy(&rgba[i], rgb, 3);
        ASSERT_TRUE(WriteImageAsPNGFile(ImageView(kTexFormatRGBA32, 160, 120, 160 * 4, rgba.data()), still));
    }
    const double zero = 0, nan = std::numeric_limits<double>::quiet_NaN(), minute = 60000;
    struct Case
    {
        std::string path;
        int lastFrame;
        const char* report; // expected on the console, or null for none
    } cases[] = {
        {still, 5, nullptr},
        {MatroskaSaying("zero.mkv", &zero), 7, nullptr},
        {MatroskaSaying("nan.mkv", &nan), 7, nullptr},
        {MatroskaSaying("none.mkv", nullptr), 7, nullptr},
        // It says a minute: the frames end at 0.7 s.
        {MatroskaSaying("minute.mkv", &minute), 7, "[curFrameTexture]Error: The movie is cut short"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        ConsoleCapture console;
        const std::string frames = ShellTestFolder("movie-headers-frames");
        DefaultFrameWriter().Configure(frames, 1);
        const int before = DefaultFrameWriter().FramesWritten();
        PlayFullScreenMovie("file://" + c.path, kBlue, 0, 1, false);
        const int ticks = PlayTicks(60);
        EXPECT_LT(ticks, 20); // 0.8 s of frames at 10 ticks a second
        EXPECT_FALSE(MoviePlayerContext::IsPlaying());
        EXPECT_EQ(host.pauseState, 0);
        // The movie's last frame shows in the last frame presented: no black, no background.
        const int written = DefaultFrameWriter().FramesWritten() - before;
        ASSERT_GT(written, 0);
        char name[32];
        snprintf(name, sizeof(name), "/frame_%06d.png", written - 1);
        PngImage png;
        ASSERT_TRUE(ReadPngFile(frames + name, png));
        EXPECT_EQ(FrameOfColour(Pixel(png, GetParam().width / 2, GetParam().height / 2)), c.lastFrame);
        if (c.report)
        {
            EXPECT_TRUE(console.Contains(c.report)) << console.Text();
        }
        else
        {
            EXPECT_FALSE(console.Contains("Error")) << console.Text();
        }
    }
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
