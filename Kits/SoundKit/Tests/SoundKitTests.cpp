// The audio kit on OpenAL Soft's loopback device: what it renders against
// samples computed from the test's own data.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "Kits/SoundKit/SoundKit.h"
#include "Runtime/Testing/TestFolder.h"

using namespace SoundKit;

namespace
{
struct LoopbackSystem
{
    explicit LoopbackSystem(unsigned block = 256)
    {
        TestConfiguration test;
        test.manualMixing = true;
        test.overrideDrivers = true;
        test.driverCount = 1;
        SetTestConfiguration(test);
        EXPECT_EQ(System_Create(&system), kResultOk);
        EXPECT_EQ(system->setDSPBufferSize(block, 4), kResultOk);
        EXPECT_EQ(system->init(16, 0, nullptr), kResultOk);
    }
    ~LoopbackSystem()
    {
        system->release();
        ResetTestConfiguration();
    }
    std::vector<float> Mix(int blocks = 1)
    {
        std::vector<float> all;
        for (int b = 0; b < blocks; ++b)
        {
            std::vector<float> out(1024 * 8);
            unsigned frames = 0;
            EXPECT_EQ(system->mixBlock(out.data(), &frames), kResultOk);
            all.insert(all.end(), out.begin(), out.begin() + frames * 2);
        }
        return all;
    }
    System* system = nullptr;
};

// A mono 16-bit WAV of the given samples, written by libsndfile.
std::string WriteWav(const std::string& path, const std::vector<short>& samples, int rate = 44100)
{
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr);
    sf_write_short(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
    return path;
}

std::vector<short> Ramp(int n)
{
    std::vector<short> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = short((i % 200) * 100 - 10000);
    return v;
}
} // namespace

TEST(SoundKit, ResultTextsAndSpeakerModes)
{
    EXPECT_STREQ(ResultText(0), "No errors.");
    EXPECT_STREQ(ResultText(-1), "Unknown error.");
    EXPECT_STREQ(ResultText(kResultCount), "Unknown error.");
    EXPECT_EQ(ChannelsOfSpeakerMode(2), 2);
    EXPECT_EQ(ChannelsOfSpeakerMode(5), 6);
}

TEST(SoundKit, SampleThroughGroupsRendersScaledOnTheLoopback)
{
    LoopbackSystem kit;
    const std::string folder = MakeTestFolder();
    const std::vector<short> ramp = Ramp(600);
    const std::string path = WriteWav(folder + "/ramp.wav", ramp);
    Sound* sound = nullptr;
    ASSERT_EQ(kit.system->createSound(path.c_str(), kMode2D | kModeLoopOff, nullptr, &sound), kResultOk);
    int type = 0, format = 0, channels = 0, bits = 0;
    sound->getFormat(&type, &format, &channels, &bits);
    EXPECT_EQ(type, kSoundTypeWav);
    EXPECT_EQ(format, kFormatPcm16);
    EXPECT_EQ(channels, 1);
    unsigned length = 0;
    sound->getLength(&length, kTimeUnitPcm);
    EXPECT_EQ(length, 600u);

    ChannelGroup *master = nullptr, *outer = nullptr, *inner = nullptr;
    kit.system->getMasterChannelGroup(&master);
    kit.system->createChannelGroup("outer", &outer);
    kit.system->createChannelGroup("inner", &inner);
    ASSERT_EQ(outer->addGroup(inner), kResultOk);
    ChannelGroup* parent = nullptr;
    inner->getParentGroup(&parent);
    EXPECT_EQ(parent, outer);
    outer->setVolume(0.5f);
    inner->setVolume(0.5f);

    Channel channel;
    ASSERT_EQ(kit.system->playSound(-1, sound, true, &channel), kResultOk);
    channel.setChannelGroup(inner);
    channel.setPaused(false);
    const std::vector<float> out = kit.Mix(3); // 768 frames: the sound and silence after it
    for (int i = 0; i < 768; ++i)
    {
        const float expected = i < 600 ? ramp[size_t(i)] / 32768.0f * 0.25f : 0.0f;
        ASSERT_NEAR(out[size_t(i) * 2], expected, 1e-6) << i;
        ASSERT_NEAR(out[size_t(i) * 2 + 1], expected, 1e-6) << i;
    }
    // The sound ended: its channel answers the invalid-handle code, and a new
    // channel on the same slot does not alias it.
    bool playing = true;
    EXPECT_EQ(channel.isPlaying(&playing), kResultInvalidHandle);
    EXPECT_FALSE(playing);
    Channel again;
    ASSERT_EQ(kit.system->playSound(-1, sound, true, &again), kResultOk);
    EXPECT_EQ(again.Index(), channel.Index());
    EXPECT_EQ(channel.setVolume(1.0f), kResultInvalidHandle);
    EXPECT_EQ(again.setVolume(1.0f), kResultOk);
    EXPECT_EQ(sound->release(), kResultOk);
    EXPECT_EQ(again.isPlaying(&playing), kResultInvalidHandle);
}

TEST(SoundKit, ClockDelayStartsAChannelInsideABlock)
{
    LoopbackSystem kit(256);
    std::vector<short> ones(1000, 16384);
    const std::string path = WriteWav(MakeTestFolder() + "/dc.wav", ones);
    Sound* sound = nullptr;
    ASSERT_EQ(kit.system->createSound(path.c_str(), kMode2D, nullptr, &sound), kResultOk);
    Channel channel;
    kit.system->playSound(-1, sound, true, &channel);
    channel.setDelay(kDelayDspClockStart, 0, 300);
    channel.setPaused(false);
    const std::vector<float> out = kit.Mix(2);
    unsigned hi = 0, lo = 0;
    kit.system->getDSPClock(&hi, &lo);
    EXPECT_EQ(lo, 512u);
    for (int i = 0; i < 512; ++i)
        ASSERT_FLOAT_EQ(out[size_t(i) * 2], i < 300 ? 0.0f : 0.5f) << i;
}

TEST(SoundKit, LockSpansWrapPastTheEndAndRefuseOutsideOffsets)
{
    LoopbackSystem kit;
    const std::string path = WriteWav(MakeTestFolder() + "/ten.wav", Ramp(10));
    Sound* sound = nullptr;
    ASSERT_EQ(kit.system->createSound(path.c_str(), kMode2D, nullptr, &sound), kResultOk);
    void *p1, *p2;
    unsigned l1, l2;
    ASSERT_EQ(sound->lock(12, 10, &p1, &p2, &l1, &l2), kResultOk);
    EXPECT_EQ(l1, 8u);
    EXPECT_EQ(l2, 2u);
    EXPECT_EQ(static_cast<char*>(p1) - static_cast<char*>(p2), 12);
    EXPECT_EQ(sound->lock(20, 2, &p1, &p2, &l1, &l2), kResultInvalidPosition);
}

TEST(SoundKit, UserStreamCallbacksRunOnTheStreamThread)
{
    LoopbackSystem kit;
    static std::thread::id callbackThread;
    static int reads = 0;
    static unsigned largest = 0;
    struct Reader
    {
        static Result Read(Sound*, void* data, unsigned length)
        {
            callbackThread = std::this_thread::get_id();
            ++reads;
            largest = std::max(largest, length);
            float* f = static_cast<float*>(data);
            for (unsigned i = 0; i < length / 4; ++i)
                f[i] = 0.25f;
            return kResultOk;
        }
    };
    CreateSoundExInfo info;
    info.numchannels = 2;
    info.defaultfrequency = 44100;
    info.format = kFormatPcmFloat;
    info.length = 2 * 44100 * 4;
    info.pcmreadcallback = &Reader::Read;
    Sound* sound = nullptr;
    ASSERT_EQ(kit.system->createSound("user", kModeOpenUser | kModeCreateStream | kMode2D, &info, &sound), kResultOk);
    Channel channel;
    ASSERT_EQ(kit.system->playSound(-1, sound, false, &channel), kResultOk);
    const std::vector<float> out = kit.Mix(2);
    EXPECT_GT(reads, 0);
    EXPECT_LE(largest, 16384u);
    EXPECT_NE(callbackThread, std::this_thread::get_id());
    for (float v : out)
        ASSERT_FLOAT_EQ(v, 0.25f);
}

TEST(SoundKit, InjectedFailureAnswersOnItsCall)
{
    System* system = nullptr;
    ASSERT_EQ(System_Create(&system), kResultOk);
    FailOperation("setOutput", 1);
    EXPECT_EQ(system->setOutput(kOutputNoSound), kResultOk);
    EXPECT_EQ(system->setOutput(kOutputNoSound), kResultInjected);
    EXPECT_EQ(system->setOutput(kOutputNoSound), kResultOk);
    system->release();
    ResetTestConfiguration();
}

TEST(SoundKit, ReleasingAStreamWaitsForItsRunningCallback)
{
    LoopbackSystem kit;
    static std::atomic<bool> started{false}, finished{false};
    struct SlowReader
    {
        static Result Read(Sound*, void* data, unsigned length)
        {
            started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::memset(data, 0, length);
            finished = true;
            return kResultOk;
        }
    };
    CreateSoundExInfo info;
    info.numchannels = 1;
    info.defaultfrequency = 44100;
    info.format = kFormatPcmFloat;
    info.length = 4 * 44100;
    info.pcmreadcallback = &SlowReader::Read;
    Sound* sound = nullptr;
    ASSERT_EQ(kit.system->createSound("slow", kModeOpenUser | kModeCreateStream, &info, &sound), kResultOk);
    Channel channel;
    ASSERT_EQ(kit.system->playSound(-1, sound, false, &channel), kResultOk);
    std::thread mixer([&] { kit.Mix(1); });
    while (!started)
        std::this_thread::yield();
    EXPECT_EQ(sound->release(), kResultOk);
    EXPECT_TRUE(finished);
    mixer.join();
    bool playing = true;
    EXPECT_EQ(channel.isPlaying(&playing), kResultInvalidHandle);
}
