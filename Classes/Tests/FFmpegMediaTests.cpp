// The video player over FFmpeg's backend, on movies the tests write: frames
// read back from the GL textures, the sound pulled as the audio output does,
// and bad files reported without a crash.
#include <GLES2/gl2.h>
#include "Runtime/GfxDevice/GlesCalls.h"
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>
#include "Classes/Rarod/FFmpegMedia.h"
#include "Classes/Rarod/VideoPlayer.h"
#include "Classes/Tests/ShellTestSupport.h"
#include "Classes/Tests/TestMovie.h"
#include "Runtime/Threads/EngineThreads.h"

namespace
{
struct CountingDelegate : VideoPlayerDelegate
{
    int ready = 0, finished = 0;
    void OnPlayerReady() override { ++ready; }
    void OnPlayerDidFinishPlayingVideo() override { ++finished; }
};

// The audio output's side of a stream: what the mixer would pull, on demand.
class PullingOutput : public MediaAudioOutput
{
public:
    struct Stream
    {
        int rate, channels;
        PullFunction pull;
        void* user;
        bool paused = true;
    };
    void* OpenStream(int rate, int channels, PullFunction pull, void* user) override
    {
        std::lock_guard<std::mutex> lock(m);
        streams.push_back(new Stream{rate, channels, pull, user});
        return streams.back();
    }
    void SetStreamPaused(void* stream, bool paused) override { static_cast<Stream*>(stream)->paused = paused; }
    void CloseStream(void* stream) override
    {
        std::lock_guard<std::mutex> lock(m);
        streams.erase(std::find(streams.begin(), streams.end(), stream));
        delete static_cast<Stream*>(stream);
    }
    // The loudest sample of the next `frames` frames heard (0 when paused or none).
    int PeakOf(size_t frames)
    {
        std::lock_guard<std::mutex> lock(m);
        if (streams.empty() || streams.back()->paused)
            return 0;
        Stream* s = streams.back();
        std::vector<int16_t> pcm(frames * s->channels, 0);
        size_t got = 0;
        // The decoder may be a moment behind: a short wait, as the mixer's next block would.
        for (int tries = 0; tries < 200 && got < frames; ++tries)
        {
            got += s->pull(s->user, pcm.data() + got * s->channels, frames - got);
            if (got < frames)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        int peak = 0;
        for (int16_t v : pcm)
            peak = std::max(peak, std::abs((int)v));
        return peak;
    }
    std::mutex m;
    std::vector<Stream*> streams;
};

std::string MovieFolder()
{
    static const std::string folder = ShellTestFolder("movies");
    return folder;
}

// The tests' movie: 40 frames at 10 per second, 64 x 48, a 440 Hz tone.
const std::string& Movie()
{
    static const std::string path = [] {
        const std::string p = MovieFolder() + "/count.mp4";
        EXPECT_TRUE(WriteTestMovie(p, TestMovieSpec{.frames = 40}));
        return p;
    }();
    return path;
}

std::string FileURL(const std::string& path)
{
    return "file://" + path;
}

class FFmpegMediaTest : public ShellGLTest
{
protected:
    void SetUp() override
    {
        ShellGLTest::SetUp();
        SetMediaBackend(nullptr);
        SetMediaAudioOutput(&output);
        player.delegate = &delegate;
    }
    void TearDown() override
    {
        player.UnloadPlayer();
        ShellMainQueueRunPending();
        SetMediaAudioOutput(nullptr);
        ShellGLTest::TearDown();
    }
    // Runs the main queue until the player is ready or `console` shows an error.
    bool PumpUntilReady(ConsoleCapture& console)
    {
        for (int i = 0; i < 2000 && !player.ReadyToPlay() && !console.Contains("Error"); ++i)
        {
            if (ShellMainQueueRunPending() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return player.ReadyToPlay();
    }
    int FrameInTexture(GLuint texture)
    {
        const GlesCalls& fb = Gles();
        GLuint name = 0;
        fb.GenFramebuffers(1, &name);
        fb.BindFramebuffer(kGL_FRAMEBUFFER, name);
        fb.FramebufferTexture2D(kGL_FRAMEBUFFER, kGL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        const std::vector<unsigned char> rgba = ReadPixel(32, 24);
        fb.BindFramebuffer(kGL_FRAMEBUFFER, 0);
        fb.DeleteFramebuffers(1, &name);
        const uint8_t rgb[3] = {rgba[0], rgba[1], rgba[2]};
        return FrameOfColour(rgb);
    }

    PullingOutput output;
    CountingDelegate delegate;
    VideoPlayer player;
};

// The process's peak resident size since the last reset, in bytes.
long PeakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6) * 1024;
    return 0;
}
void ResetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}
} // namespace

TEST_F(FFmpegMediaTest, FramesComeOnceEachAtThePlaybackTimeAndTheEndIsReported)
{
    ASSERT_TRUE(BringUpMainDisplay());
    ConsoleCapture console;
    ASSERT_TRUE(player.LoadVideo(FileURL(Movie())));
    ASSERT_TRUE(PumpUntilReady(console)) << console.Text();
    for (int i = 0; i < 5; ++i)
        ShellMainQueueRunPending();
    EXPECT_EQ(delegate.ready, 1);
    EXPECT_FLOAT_EQ(player.VideoWidth(), 64);
    EXPECT_FLOAT_EQ(player.VideoHeight(), 48);
    EXPECT_NEAR(player.DurationSeconds(), 4.0, 0.05);

    ASSERT_TRUE(player.PlayToTexture());
    player.AdvancePlayback(0.05);
    const GLuint first = player.CurFrameTexture();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(FrameInTexture(first), 1); // the first frame later than 0.05 s
    EXPECT_EQ(player.CurFrameTexture(), first); // the time did not move
    player.AdvancePlayback(0.2);
    const GLuint second = player.CurFrameTexture();
    EXPECT_NE(second, first); // the two upload textures alternate
    EXPECT_EQ(FrameInTexture(second), 3);
    player.AdvancePlayback(0.1);
    const GLuint third = player.CurFrameTexture();
    EXPECT_EQ(third, first);
    EXPECT_EQ(FrameInTexture(third), 4);

    player.SeekTo(2.6f); // the whole second it is in: 2 s
    EXPECT_EQ(player.PlayerCurrentTime().Seconds(), 2.0);
    EXPECT_EQ(FrameInTexture(player.CurFrameTexture()), 21);

    player.AdvancePlayback(1.85); // 3.85 s: the last frame, 3.9 s
    EXPECT_EQ(FrameInTexture(player.CurFrameTexture()), 39);
    EXPECT_EQ(delegate.finished, 0);
    player.AdvancePlayback(0.5);
    EXPECT_EQ(delegate.finished, 1);
    EXPECT_EQ(FrameInTexture(player.CurFrameTexture()), 39); // the last frame stays
    EXPECT_FALSE(console.Contains("Error")) << console.Text();
}

TEST_F(FFmpegMediaTest, TheVolumeReachesTheSoundHeard)
{
    ConsoleCapture console;
    ASSERT_TRUE(player.LoadVideo(FileURL(Movie())));
    ASSERT_TRUE(PumpUntilReady(console)) << console.Text();
    EXPECT_EQ(output.PeakOf(1024), 0); // nothing heard before it plays
    VideoPlayerView view(ShellRect{0, 0, 64, 48});
    ASSERT_TRUE(player.PlayToView(&view));
    const int loud = output.PeakOf(4096);
    EXPECT_GT(loud, 10000); // the 0.5 sine tone
    ASSERT_TRUE(player.SetAudioVolume(0));
    EXPECT_EQ(output.PeakOf(4096), 0);
    ASSERT_TRUE(player.SetAudioVolume(1));
    EXPECT_NEAR(output.PeakOf(4096), loud, loud / 10);
    player.Pause();
    EXPECT_EQ(output.PeakOf(1024), 0);
    player.Resume();
    EXPECT_GT(output.PeakOf(1024), 10000);
    player.UnloadPlayer();
    EXPECT_TRUE(output.streams.empty());
}

TEST_F(FFmpegMediaTest, BadFilesAreReportedAndNothingGrows)
{
    const std::string folder = MovieFolder();
    std::ofstream(folder + "/notes.mp4") << "These are not the frames of a movie.\n";
    {
        std::ifstream in(Movie(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(folder + "/cut.mp4", std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    }
    {
        // A header naming frames of 30000 x 30000: the track's pixel width and height.
        const std::string path = folder + "/huge.mkv";
        ASSERT_TRUE(WriteTestMovie(path, TestMovieSpec{.width = 320, .height = 256, .frames = 1, .audio = false,
                                                       .container = "matroska"}));
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const char* element : {"\xB0\x82\x01\x40", "\xBA\x82\x01\x00"})
        {
            const size_t at = bytes.find(std::string(element, 4));
            ASSERT_NE(at, std::string::npos);
            bytes[at + 2] = (char)(30000 >> 8);
            bytes[at + 3] = (char)(30000 & 0xff);
        }
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Frames a little larger than the budget in an MP4, whose MPEG-4 track leaves its size to the decoder.
    ASSERT_TRUE(WriteTestMovie(folder + "/large.mp4",
                               TestMovieSpec{.width = 2048, .height = 1104, .frames = 1, .audio = false}));
    ASSERT_TRUE(WriteTestMovie(folder + "/tone.mp4", TestMovieSpec{.frames = 10, .video = false}));
    // A video track and not one frame.
    ASSERT_TRUE(WriteTestMovie(folder + "/empty.mkv",
                               TestMovieSpec{.frames = 0, .audio = false, .container = "matroska"}));
    ASSERT_TRUE(WriteTestMovie(folder + "/empty.mp4", TestMovieSpec{.frames = 0, .audio = false}));
    ASSERT_TRUE(BringUpMainDisplay());

    struct Case
    {
        const char* file;
        const char* report;
    } cases[] = {
        {"missing.mp4", "[prepareAsset]Error: The movie cannot be opened: No such file or directory"},
        {"notes.mp4", "[prepareAsset]Error: The movie cannot be opened: Invalid data found"},
        {"huge.mkv", "[prepareAsset]Error: The movie's frames of 30000 x 30000 pixels are larger than this screen plays"},
        {"large.mp4", "[prepareAsset]Error: The movie's frames of 2048 x 1104 pixels are larger than this screen plays"},
        {"tone.mp4", "[prepareReader]Error: The movie has no video track"},
        {"empty.mkv", "[prepareAsset]Error: The movie cannot be opened: End of file"},
        {"empty.mp4", "[prepareAsset]Error: The movie has no frames"},
        {"cut.mp4", "[curFrameTexture]Error: The movie is cut short"},
        // A box of a few bytes whose header asks the demuxer for a gigabyte.
        {RAROD_SHELL_FIXTURES "/gigabyte-box.mp4", "[prepareAsset]Error: The movie cannot be opened: Cannot allocate memory"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        ConsoleCapture console;
        ResetPeakResident();
        const long before = PeakResidentBytes();
        const std::string path = c.file[0] == '/' ? c.file : folder + "/" + c.file;
        ASSERT_TRUE(player.LoadVideo(FileURL(path)));
        if (PumpUntilReady(console))
        {
            player.PlayToTexture();
            for (int i = 0; i < 60 && player.CurFrameTexture() != 0; ++i)
                player.AdvancePlayback(0.1);
        }
        EXPECT_TRUE(console.Contains(c.report)) << console.Text();
        EXPECT_LT(PeakResidentBytes() - before, 64l << 20);
        player.UnloadPlayer();
    }
}

// Its own suite: the way out stops every engine thread of the process.
class FFmpegMediaWayOut : public FFmpegMediaTest
{
};

TEST_F(FFmpegMediaWayOut, StopsAPlayingMoviesDecodersInTheEnginesOrder)
{
    ConsoleCapture console;
    ASSERT_TRUE(player.LoadVideo(FileURL(Movie())));
    ASSERT_TRUE(PumpUntilReady(console)) << console.Text();
    VideoPlayerView view(ShellRect{0, 0, 64, 48});
    ASSERT_TRUE(player.PlayToView(&view));
    EXPECT_GT(output.PeakOf(1024), 10000); // both decoders run, waiting for room ahead
    // Neither decoder looks at the generic quit signal: each is stopped by its own stop.
    EXPECT_TRUE(StopEngineThreads(0.5));
    EXPECT_EQ(RunningEngineThreadCount(), 0);
    EXPECT_FALSE(console.Contains("did not stop in time")) << console.Text();
    player.UnloadPlayer();
    EXPECT_TRUE(output.streams.empty());
}

TEST(FilePathOfURL, TakesOnlyThisMachinesFiles)
{
    EXPECT_EQ(FilePathOfURL("file:///a/b%20c.mp4"), "/a/b c.mp4");
    EXPECT_EQ(FilePathOfURL("file://localhost/m.mp4"), "/m.mp4");
    EXPECT_EQ(FilePathOfURL("FILE:/m.mp4?x=1"), "/m.mp4");
    EXPECT_EQ(FilePathOfURL("file://server/m.mp4"), "");
    EXPECT_EQ(FilePathOfURL("file:///m%00.mp4"), "");
    EXPECT_EQ(FilePathOfURL("http://host/m.mp4"), "");
    EXPECT_EQ(FilePathOfURL("m.mp4"), "");
    for (const char* path : {"/a b/100%/#1?.mp4", "/plain/movie.mp4", "/\xc3\xa9t\xc3\xa9.mp4"})
        EXPECT_EQ(FilePathOfURL(FileURLOfPath(path)), path);
}
