// The audio kit on OpenAL Soft's loopback device: what it renders against
// samples computed from the test's own data.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <atomic>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "Kits/SoundKit/SoundKit.h"
#include "Runtime/Testing/SoundFiles.h"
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

// A 16-bit WAV of the given (interleaved) samples, written by libsndfile.
std::string WriteWav(const std::string& path, const std::vector<short>& samples, int rate = 44100, int channels = 1)
{
    EXPECT_TRUE(WriteSoundSamples(path, samples, channels, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate)) << path;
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

// A library of the kit's that does not load, or lacks an entry, fails what
// needed it with kResultPlugin, whose text is the reason; each case runs in
// a process of its own, since a library is opened once.
TEST(SoundKitLibrariesDeathTest, AMissingLibraryFailsWhatNeedsItWithItsReason)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        const char* what;
        const char* openAl;
        const char* sndfile;
        const char* mpg123;
        int soundType; // the sound made once the system is up; 0: none (the output fails)
        const char* reason;
        bool preparedAhead = false; // PrepareAhead before the system: its failure is kept for what needs the library
    };
    const Case cases[] = {
        {"no OpenAL", "librarod-no-such-openal.so.1", nullptr, nullptr, 0,
         "^plugin The audio kit's library librarod-no-such-openal\\.so\\.1 did not load: .*No such file"},
        {"no OpenAL, prepared ahead", "librarod-no-such-openal.so.1", nullptr, nullptr, 0,
         "^plugin The audio kit's library librarod-no-such-openal\\.so\\.1 did not load: .*No such file", true},
        {"OpenAL without its entries", "libm.so.6", nullptr, nullptr, 0,
         "^plugin The audio kit's library libm\\.so\\.6 has no alBufferData\n$"},
        {"no libsndfile", nullptr, "librarod-no-such-sndfile.so.1", nullptr, kSoundTypeWav,
         "^plugin The audio kit's library librarod-no-such-sndfile\\.so\\.1 did not load: .*No such file"},
        {"no libsndfile, prepared ahead", nullptr, "librarod-no-such-sndfile.so.1", nullptr, kSoundTypeWav,
         "^plugin The audio kit's library librarod-no-such-sndfile\\.so\\.1 did not load: .*No such file", true},
        {"libmpg123 without its entries", nullptr, nullptr, "libm.so.6", kSoundTypeMpeg,
         "^plugin The audio kit's library libm\\.so\\.6 has no mpg123_close\n$"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                TestConfiguration test;
                test.openAlLibrary = c.openAl;
                test.sndfileLibrary = c.sndfile;
                test.mpg123Library = c.mpg123;
                // The decoders' cases mix on the loopback, as the kit's tests do.
                test.manualMixing = test.overrideDrivers = c.soundType != 0;
                test.driverCount = 1;
                SetTestConfiguration(test);
                if (c.preparedAhead)
                    PrepareAhead();
                System* system = nullptr;
                if (System_Create(&system) != kResultOk)
                    std::_Exit(2);
                Result r = kResultOk;
                if (c.soundType == 0)
                {
                    int drivers = -1;
                    r = system->getNumDrivers(&drivers);
                    // The no-sound output needs OpenAL as much: nothing is left half made.
                    if (system->setOutput(kOutputNoSound) != kResultOk || system->init(16, 0, nullptr) != r ||
                        drivers != -1 || system->getMasterChannelGroup(nullptr) != kResultNotReady)
                        std::_Exit(3);
                }
                else
                {
                    if (system->init(16, 0, nullptr) != kResultOk)
                        std::_Exit(4);
                    const char bytes[64] = "RIFF";
                    CreateSoundExInfo info;
                    info.length = sizeof(bytes);
                    info.suggestedsoundtype = c.soundType;
                    Sound* sound = nullptr;
                    r = system->createSound(bytes, kModeOpenMemory, &info, &sound);
                    if (sound != nullptr)
                        std::_Exit(5);
                }
                std::fprintf(stderr, "%s %s\n", r == kResultPlugin ? "plugin" : std::to_string(r).c_str(), ResultText(r));
                system->release();
                std::exit(0);
            },
            testing::ExitedWithCode(0), c.reason);
    }
}

// The no-sound output's context is made by the mixer thread: the clock runs
// once it is there, and a context that could not be made is the answer of
// the next update, once.
TEST(SoundKit, NoSoundOutputOpensItsContextOnTheMixerThread)
{
    for (const bool fail : {false, true})
    {
        SCOPED_TRACE(fail ? "context refused" : "context made");
        if (fail)
            FailOperation("openOutputContext", 0);
        System* system = nullptr;
        ASSERT_EQ(System_Create(&system), kResultOk);
        ASSERT_EQ(system->setOutput(kOutputNoSound), kResultOk);
        ASSERT_EQ(system->init(16, 0, nullptr), kResultOk);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        if (fail)
        {
            Result r = kResultOk;
            while ((r = system->update()) == kResultOk && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(r, kResultInjected);
            EXPECT_EQ(system->update(), kResultOk);
        }
        else
        {
            unsigned hi = 0, lo = 0;
            while (system->getDSPClock(&hi, &lo) == kResultOk && hi == 0 && lo == 0 &&
                   std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_GT(lo, 0u);
            EXPECT_EQ(system->update(), kResultOk);
        }
        system->release();
        ResetTestConfiguration();
    }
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

namespace
{
// A unit that scales its block by the float its user data points at, and
// records what it was handed.
struct ScaleUnit
{
    float scale = 1.0f;
    bool write = true;
    int calls = 0;
    unsigned length = 0;
    int inChannels = 0, outChannels = 0;
    float firstIn = 0, firstOut = 0;
    static Result Read(DspState* state, float* in, float* out, unsigned length, int inChannels, int outChannels)
    {
        ScaleUnit* unit = static_cast<ScaleUnit*>(state->plugindata);
        ++unit->calls;
        unit->length = length;
        unit->inChannels = inChannels;
        unit->outChannels = outChannels;
        unit->firstIn = in[0];
        unit->firstOut = out[0];
        if (unit->write)
            for (unsigned i = 0; i < length * unsigned(inChannels); ++i)
                out[i] = in[i] * unit->scale;
        return kResultOk;
    }
    Dsp* Make(System* system)
    {
        DspDescription description;
        description.read = &ScaleUnit::Read;
        description.userdata = this;
        Dsp* dsp = nullptr;
        EXPECT_EQ(system->createDSP(&description, &dsp), kResultOk);
        return dsp;
    }
};

Channel PlayDC(LoopbackSystem& kit, ChannelGroup* group, short value = 16384)
{
    Sound* sound = nullptr;
    const std::string path = WriteWav(MakeTestFolder() + "/dc.wav", std::vector<short>(20000, value));
    EXPECT_EQ(kit.system->createSound(path.c_str(), kMode2D, nullptr, &sound), kResultOk);
    Channel channel;
    EXPECT_EQ(kit.system->playSound(-1, sound, true, &channel), kResultOk);
    channel.setChannelGroup(group);
    channel.setPaused(false);
    return channel;
}
} // namespace

TEST(SoundKit, GroupUnitsProcessTheGroupsBlockUnlessBypassedOrSilenced)
{
    LoopbackSystem kit;
    ChannelGroup *master = nullptr, *group = nullptr;
    kit.system->getMasterChannelGroup(&master);
    kit.system->createChannelGroup("effects", &group);
    PlayDC(kit, group);
    ScaleUnit halve;
    halve.scale = 0.5f;
    Dsp* dsp = halve.Make(kit.system);
    ASSERT_EQ(group->addDSP(dsp), kResultOk);
    EXPECT_EQ(group->addDSP(dsp), kResultDspConnection);
    ChannelGroup* in = nullptr;
    dsp->getGroup(&in);
    EXPECT_EQ(in, group);

    // The group's block at the output's channel count, its output holding the input.
    std::vector<float> out = kit.Mix(1);
    EXPECT_EQ(halve.calls, 1);
    EXPECT_EQ(halve.length, 256u);
    EXPECT_EQ(halve.inChannels, 2);
    EXPECT_EQ(halve.outChannels, 2);
    EXPECT_EQ(halve.firstIn, 0.5f);
    EXPECT_EQ(halve.firstOut, 0.5f);
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_EQ(out[511], 0.25f);

    halve.write = false; // writes nothing: the sound passes
    EXPECT_EQ(kit.Mix(1)[0], 0.5f);
    halve.write = true;
    dsp->setBypass(true);
    EXPECT_EQ(kit.Mix(1)[0], 0.5f);
    EXPECT_EQ(halve.calls, 2);
    dsp->setBypass(false);

    // The group's volume comes before its units; a silenced head stops both.
    group->setVolume(0.5f);
    EXPECT_EQ(kit.Mix(1)[0], 0.125f);
    Dsp* head = nullptr;
    ASSERT_EQ(group->getDSPHead(&head), kResultOk);
    ASSERT_EQ(head->disconnectAll(false, true), kResultOk);
    const int calls = halve.calls;
    EXPECT_EQ(kit.Mix(1)[0], 0.0f);
    EXPECT_EQ(halve.calls, calls);
    ASSERT_EQ(master->addGroup(group), kResultOk);
    EXPECT_EQ(kit.Mix(1)[0], 0.125f);

    EXPECT_EQ(dsp->remove(), kResultOk);
    dsp->getGroup(&in);
    EXPECT_EQ(in, nullptr);
    EXPECT_EQ(kit.Mix(1)[0], 0.25f);
    EXPECT_EQ(head->release(), kResultInvalidParam);
    EXPECT_EQ(dsp->release(), kResultOk);
}

TEST(SoundKit, AUnitPlayedAloneIsItsChannelsSound)
{
    LoopbackSystem kit;
    ScaleUnit tone;
    tone.write = false;
    struct Tone
    {
        static Result Read(DspState* state, float* in, float* out, unsigned length, int channels, int)
        {
            ScaleUnit::Read(state, in, out, length, channels, channels);
            for (unsigned i = 0; i < length * unsigned(channels); ++i)
                out[i] = i % 2 == 0 ? 0.25f : -0.25f;
            return kResultOk;
        }
    };
    DspDescription description;
    description.read = &Tone::Read;
    description.userdata = &tone;
    Dsp* dsp = nullptr;
    ASSERT_EQ(kit.system->createDSP(&description, &dsp), kResultOk);
    Channel channel;
    ASSERT_EQ(kit.system->playDSP(-1, dsp, true, &channel), kResultOk);
    Sound* sound = nullptr;
    EXPECT_EQ(channel.getCurrentSound(&sound), kResultNotFound);
    ChannelGroup* master = nullptr;
    kit.system->getMasterChannelGroup(&master);
    EXPECT_EQ(master->addDSP(dsp), kResultDspConnection);
    channel.setVolume(0.5f);
    channel.setPaused(false);
    const std::vector<float> out = kit.Mix(1);
    EXPECT_EQ(tone.firstIn, 0.0f); // a silent input
    EXPECT_EQ(tone.inChannels, 2);
    EXPECT_EQ(out[0], 0.125f);
    EXPECT_EQ(out[1], -0.125f);
    bool alone = false;
    dsp->isPlayedAlone(&alone);
    EXPECT_TRUE(alone);
    channel.stop();
    dsp->isPlayedAlone(&alone);
    EXPECT_FALSE(alone);
    EXPECT_EQ(kit.Mix(1)[0], 0.0f);
    EXPECT_EQ(master->addDSP(dsp), kResultOk);
    EXPECT_EQ(dsp->release(), kResultOk);
}

TEST(SoundKit, ReleasingAUnitWaitsForItsRunningCallback)
{
    LoopbackSystem kit;
    static std::atomic<bool> started{false}, finished{false};
    struct Slow
    {
        static Result Read(DspState*, float*, float*, unsigned, int, int)
        {
            started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
            return kResultOk;
        }
    };
    DspDescription description;
    description.read = &Slow::Read;
    Dsp* dsp = nullptr;
    ASSERT_EQ(kit.system->createDSP(&description, &dsp), kResultOk);
    ChannelGroup* master = nullptr;
    kit.system->getMasterChannelGroup(&master);
    master->addDSP(dsp);
    std::thread mixer([&] { kit.Mix(1); });
    while (!started)
        std::this_thread::yield();
    EXPECT_EQ(dsp->release(), kResultOk);
    EXPECT_TRUE(finished);
    mixer.join();
}

TEST(SoundKit, DopplerShiftFollowsTheFormula)
{
    LoopbackSystem kit;
    const std::string path = WriteWav(MakeTestFolder() + "/long.wav", Ramp(20000));
    Sound* sound = nullptr;
    ASSERT_EQ(kit.system->createSound(path.c_str(), kMode3D, nullptr, &sound), kResultOk);
    struct Case
    {
        float listenerSpeed, sourceSpeed, level, factor; // speeds along +z; the source is ahead at z = 10
    };
    const float c = 340.0f;
    const Case cases[] = {
        {0, -34, 1, c / (c - 34)},             // approaching
        {0, 34, 1, c / (c + 34)},              // leaving
        {34, 0, 1, (c + 34) / c},              // the listener approaching
        {0, -34, 0, 1.0f},                     // Doppler level 0
        {0, -1000, 1, c / (c - 0.9f * c)},     // held to 0.9c
    };
    for (const Case& k : cases)
    {
        const Vector origin{0, 0, 0}, listenerVelocity{0, 0, k.listenerSpeed}, forward{0, 0, 1}, up{0, 1, 0};
        kit.system->set3DListenerAttributes(0, &origin, &listenerVelocity, &forward, &up);
        Channel channel;
        ASSERT_EQ(kit.system->playSound(-1, sound, true, &channel), kResultOk);
        const Vector position{0, 0, 10}, velocity{0, 0, k.sourceSpeed};
        channel.set3DAttributes(&position, &velocity);
        channel.set3DDopplerLevel(k.level);
        channel.setPaused(false);
        kit.system->update();
        kit.Mix(4);
        unsigned at = 0;
        channel.getPosition(&at, kTimeUnitPcm);
        EXPECT_NEAR(double(at), 1024.0 * k.factor, 1.0) << k.listenerSpeed << " " << k.sourceSpeed;
        channel.stop();
    }
}

// Sources and listeners at places or speeds no transform should have, and
// volumes no one could hear: the mix goes on, every sample finite and within
// what the largest volume can give.
TEST(SoundKit, HostilePlacesSpeedsAndVolumesKeepTheMixFinite)
{
    LoopbackSystem kit;
    const std::string folder = MakeTestFolder();
    std::vector<short> ramp = Ramp(20000);
    const std::string wide = WriteWav(folder + "/wide.wav", ramp);
    const std::string narrow = folder + "/narrow.wav";
    ASSERT_TRUE(WriteSoundSamples(narrow, ramp, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_U8));
    Sound* sample = nullptr;
    Sound* stream = nullptr;
    ASSERT_EQ(kit.system->createSound(narrow.c_str(), kMode3D, nullptr, &sample), kResultOk);
    ASSERT_EQ(kit.system->createSound(wide.c_str(), kMode3D | kModeCreateStream, nullptr, &stream), kResultOk);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        Vector listener, listenerVelocity, source, sourceVelocity;
        float volume;
    };
    const Vector zero{0, 0, 0}, ahead{0, 0, 10};
    const Case cases[] = {
        {zero, zero, {nan, 0, 0}, zero, 1},
        {zero, zero, ahead, {0, 0, nan}, 1},
        {zero, zero, {0, 0, inf}, {0, 0, -inf}, 1},
        {zero, zero, {3e38f, -3e38f, 3e38f}, {-3e38f, 3e38f, 0}, 1},
        {{nan, nan, nan}, {inf, 0, 0}, ahead, zero, 1},
        {zero, {0, 0, 3e38f}, ahead, {0, 0, -3e38f}, 1},
        {zero, zero, ahead, zero, 3.4e38f},
        {zero, zero, ahead, zero, nan},
    };
    const Vector forward{0, 0, 1}, up{0, 1, 0};
    for (const Case& k : cases)
        for (Sound* sound : {sample, stream})
        {
            kit.system->set3DListenerAttributes(0, &k.listener, &k.listenerVelocity, &forward, &up);
            Channel channel;
            ASSERT_EQ(kit.system->playSound(-1, sound, true, &channel), kResultOk);
            channel.set3DAttributes(&k.source, &k.sourceVelocity);
            channel.set3DDopplerLevel(1.0f);
            channel.setVolume(k.volume);
            channel.setPaused(false);
            kit.system->update();
            for (float v : kit.Mix(4))
                ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 10.0f) << v << " at volume " << k.volume;
            channel.stop();
        }
    sample->release();
    stream->release();
}

TEST(SoundKit, SpreadPlacesTheSidesOfAStereoSound)
{
    LoopbackSystem kit;
    std::vector<short> leftOnly;
    for (int i = 0; i < 2000; ++i)
        leftOnly.insert(leftOnly.end(), {16384, 0});
    const std::string path = WriteWav(MakeTestFolder() + "/left.wav", leftOnly, 44100, 2);
    Sound* sound = nullptr;
    ASSERT_EQ(kit.system->createSound(path.c_str(), kMode3D, nullptr, &sound), kResultOk);
    const Vector origin{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
    kit.system->set3DListenerAttributes(0, &origin, &origin, &forward, &up);
    struct Case
    {
        float x, z, spread, level, left, right;
    };
    const Case cases[] = {
        {0, 10, 0, 1, 0.5f, 0.5f},   // one point ahead: both sides hear the left channel
        {0, 10, 180, 1, 0.5f, 0.0f}, // the sides apart
        {10, 0, 0, 1, 0.0f, 0.5f},   // one point to the right
        {10, 0, 360, 1, 0.5f, 0.0f}, // opposite: the left channel comes from the left
        {10, 0, 0, 0, 0.5f, 0.0f},   // flat: the sound's own left
    };
    for (const Case& k : cases)
    {
        Channel channel;
        ASSERT_EQ(kit.system->playSound(-1, sound, true, &channel), kResultOk);
        const Vector position{k.x, 0, k.z};
        channel.set3DAttributes(&position, nullptr);
        channel.set3DSpread(k.spread);
        channel.set3DPanLevel(k.level);
        channel.setPaused(false);
        kit.system->update();
        const std::vector<float> out = kit.Mix(1);
        EXPECT_NEAR(out[0], k.left, 1e-6) << k.x << " " << k.spread;
        EXPECT_NEAR(out[1], k.right, 1e-6) << k.x << " " << k.spread;
        channel.stop();
    }
}

TEST(SoundKit, ANegativeFrequencyPlaysASampleBackwards)
{
    LoopbackSystem kit;
    const std::vector<short> ramp = Ramp(1000);
    const std::string path = WriteWav(MakeTestFolder() + "/back.wav", ramp);
    Sound* sound = nullptr;
    ASSERT_EQ(kit.system->createSound(path.c_str(), kMode2D, nullptr, &sound), kResultOk);
    for (bool loop : {false, true})
    {
        Channel channel;
        ASSERT_EQ(kit.system->playSound(-1, sound, true, &channel), kResultOk);
        channel.setMode(loop ? kModeLoopNormal : kModeLoopOff);
        channel.setPosition(300, kTimeUnitPcm);
        channel.setFrequency(-44100.0f);
        channel.setPaused(false);
        const std::vector<float> out = kit.Mix(2);
        for (int f = 0; f < 512; ++f)
        {
            const float expected = f <= 300 ? ramp[size_t(300 - f)] / 32768.0f
                                   : loop   ? ramp[size_t(1000 + 300 - f)] / 32768.0f
                                            : 0.0f;
            ASSERT_NEAR(out[size_t(f) * 2], expected, 1e-6) << loop << " " << f;
        }
        channel.stop();
    }
}

// A WAV of no frames makes an empty sample and an empty stream, both of which
// play and end at once; a stream seeks like a sample and refuses a place past
// its end.
TEST(SoundKit, EmptySoundsEndAtOnceAndStreamsSeek)
{
    LoopbackSystem kit;
    const std::string empty = WriteWav(MakeTestFolder() + "/empty.wav", {});
    for (uint32_t mode : {uint32_t(kMode2D), uint32_t(kMode2D | kModeCreateStream)})
    {
        Sound* sound = nullptr;
        ASSERT_EQ(kit.system->createSound(empty.c_str(), mode, nullptr, &sound), kResultOk) << mode;
        Channel channel;
        ASSERT_EQ(kit.system->playSound(-1, sound, false, &channel), kResultOk);
        for (float v : kit.Mix())
            ASSERT_EQ(v, 0.0f);
        bool playing = true;
        EXPECT_EQ(channel.isPlaying(&playing), kResultInvalidHandle) << mode;
        sound->release();
    }
    const std::vector<short> ramp = Ramp(2000);
    const std::string path = WriteWav(MakeTestFolder() + "/seek.wav", ramp);
    Sound* stream = nullptr;
    ASSERT_EQ(kit.system->createSound(path.c_str(), kMode2D | kModeCreateStream, nullptr, &stream), kResultOk);
    Channel channel;
    ASSERT_EQ(kit.system->playSound(-1, stream, true, &channel), kResultOk);
    EXPECT_EQ(channel.setPosition(1500, kTimeUnitPcm), kResultOk);
    EXPECT_EQ(channel.setPosition(2000, kTimeUnitPcm), kResultInvalidPosition);
    channel.setPaused(false);
    const std::vector<float> out = kit.Mix();
    for (int f = 0; f < 256; ++f)
        ASSERT_NEAR(out[size_t(f) * 2], ramp[size_t(1500 + f)] / 32768.0f, 1e-6) << f;
    unsigned position = 0;
    channel.getPosition(&position, kTimeUnitPcm);
    EXPECT_EQ(position, 1756u);
    stream->release();
}

namespace
{
// Kit memory that counts what it holds and the most it held.
struct CountedKitMemory
{
    static inline size_t held = 0, most = 0;
    static void* Allocate(unsigned size, unsigned)
    {
        auto* block = static_cast<size_t*>(std::malloc(size + sizeof(size_t) * 2));
        if (block == nullptr)
            return nullptr;
        block[0] = size;
        held += size;
        most = std::max(most, held);
        return block + 2;
    }
    static void Free(void* pointer, unsigned)
    {
        auto* block = static_cast<size_t*>(pointer) - 2;
        held -= block[0];
        std::free(block);
    }
    CountedKitMemory()
    {
        held = most = 0;
        Memory_Initialize(nullptr, 0, &Allocate, nullptr, &Free, 0);
    }
    ~CountedKitMemory() { Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, 0); }
};

// The process's peak resident size so far, from the kernel.
size_t PeakResidentBytes()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    size_t kb = 0;
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmHWM: %zu kB", &kb) == 1)
            break;
    if (status != nullptr)
        std::fclose(status);
    return kb * 1024;
}

std::string WriteSilence(const std::string& path, int format, int channels, int frames)
{
    EXPECT_TRUE(WriteSoundSilence(path, frames, channels, format)) << path;
    return path;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb"))
    {
        uint8_t chunk[65536];
        while (size_t n = std::fread(chunk, 1, sizeof chunk, file))
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(file);
    }
    return bytes;
}

std::string WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

uint32_t OggCrc(const uint8_t* data, size_t size)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= uint32_t(data[i]) << 24;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}
} // namespace

// A FLAC of silence packs tens of megabytes into a few kilobytes. A sample is
// refused before its memory is taken when its stated length is past the
// kit's cap, or when it states none and counting its frames passes the cap;
// the kit's memory and the process stay far below the bomb's size.
TEST(SoundKitHostileData, ASampleIsBoundedByItsStatedLengthAndTheKitsCap)
{
    LoopbackSystem kit;
    CountedKitMemory memory;
    const size_t peakBefore = PeakResidentBytes();
    // 8 channels of 24 bits: 24 bytes a frame, 40 MB in all.
    const int frames = int(kMaxSampleBytes / 24) + 300000;
    const std::string stated =
        WriteSilence(MakeTestFolder() + "/bomb.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 8, frames);
    std::vector<uint8_t> bytes = ReadBytes(stated);
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_LT(bytes.size(), 200000u);
    // The stream information's total frames (36 bits from byte 21) set to 0, not known.
    bytes[21] &= 0xF0;
    std::fill(bytes.begin() + 22, bytes.begin() + 26, uint8_t(0));
    const std::string unstated = WriteBytes(MakeTestFolder() + "/unstated.flac", bytes);

    Sound* sound = nullptr;
    EXPECT_EQ(kit.system->createSound(stated.c_str(), kMode2D, nullptr, &sound), kResultMemory);
    EXPECT_LT(memory.most, size_t(1) << 20);
    EXPECT_EQ(kit.system->createSound(unstated.c_str(), kMode2D, nullptr, &sound), kResultMemory);
    EXPECT_EQ(sound, nullptr);
    EXPECT_LT(memory.most, size_t(1) << 20);
    EXPECT_EQ(memory.held, 0u);
    EXPECT_LT(PeakResidentBytes() - peakBefore, size_t(64) << 20);

    // A stream of it plays: its length found by decoding it through.
    ASSERT_EQ(kit.system->createSound(unstated.c_str(), kMode2D | kModeCreateStream, nullptr, &sound), kResultOk);
    unsigned length = 0;
    sound->getLength(&length, kTimeUnitPcm);
    EXPECT_EQ(length, unsigned(frames));
    sound->release();

    // Under the cap, a file of no stated length is decoded whole.
    const std::string small = WriteSilence(MakeTestFolder() + "/small.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 100000);
    bytes = ReadBytes(small);
    bytes[21] &= 0xF0;
    std::fill(bytes.begin() + 22, bytes.begin() + 26, uint8_t(0));
    WriteBytes(small, bytes);
    ASSERT_EQ(kit.system->createSound(small.c_str(), kMode2D, nullptr, &sound), kResultOk);
    sound->getLength(&length, kTimeUnitPcm);
    EXPECT_EQ(length, 100000u);
    sound->release();

    // A script's sample past the cap is refused before anything is taken.
    CreateSoundExInfo user;
    user.numchannels = 2;
    user.defaultfrequency = 44100;
    user.format = kFormatPcmFloat;
    user.length = unsigned(kMaxSampleBytes) + 8;
    EXPECT_EQ(kit.system->createSound(nullptr, kMode2D | kModeOpenUser, &user, &sound), kResultMemory);
    EXPECT_EQ(memory.held, 0u);
}

// An Ogg file's length is its last page's granule: a file cut short holds
// its last whole page's, one whose last granule falls below an earlier
// page's or runs past what its packets decode to, or whose headers are cut,
// is damaged.
TEST(SoundKitHostileData, OggLengthsAreCheckedAgainstTheirPages)
{
    LoopbackSystem kit;
    const std::vector<short> tone = Ramp(88200 * 2);
    const std::string whole = MakeTestFolder() + "/tone.ogg";
    ASSERT_TRUE(WriteSoundSamples(whole, tone, 2, SF_FORMAT_OGG | SF_FORMAT_VORBIS));
    const std::vector<uint8_t> bytes = ReadBytes(whole);
    ASSERT_GT(bytes.size(), 20000u);
    const std::string cut = WriteBytes(MakeTestFolder() + "/cut.ogg", {bytes.begin(), bytes.begin() + 20000});
    const std::string headless = WriteBytes(MakeTestFolder() + "/headless.ogg", {bytes.begin(), bytes.begin() + 3000});
    std::vector<uint8_t> lying = bytes;
    size_t last = 0;
    for (size_t i = 0; i + 4 <= lying.size(); ++i)
        if (std::memcmp(&lying[i], "OggS", 4) == 0)
            last = i;
    const int64_t granule = 1000;
    std::memcpy(&lying[last + 6], &granule, 8);
    std::fill(lying.begin() + long(last) + 22, lying.begin() + long(last) + 26, uint8_t(0));
    const uint32_t crc = OggCrc(&lying[last], lying.size() - last);
    std::memcpy(&lying[last + 22], &crc, 4);
    const std::string lies = WriteBytes(MakeTestFolder() + "/lies.ogg", lying);
    // A last page whose granule runs 100000 frames past its packets: each
    // Vorbis packet decodes to at most half its long block (1024 frames here).
    std::vector<uint8_t> over = bytes;
    int64_t overGranule;
    std::memcpy(&overGranule, &over[last + 6], 8);
    overGranule += 100000;
    std::memcpy(&over[last + 6], &overGranule, 8);
    int ending = 0;
    for (int i = 0; i < over[last + 26]; ++i)
        ending += over[last + 27 + size_t(i)] < 255 ? 1 : 0;
    ASSERT_LT(ending, 90);
    std::fill(over.begin() + long(last) + 22, over.begin() + long(last) + 26, uint8_t(0));
    const uint32_t overCrc = OggCrc(&over[last], over.size() - last);
    std::memcpy(&over[last + 22], &overCrc, 4);
    const std::string overshoots = WriteBytes(MakeTestFolder() + "/overshoots.ogg", over);

    for (uint32_t mode : {uint32_t(kMode2D), uint32_t(kMode2D | kModeCreateStream | kModeLoopNormal)})
    {
        Sound* sound = nullptr;
        ASSERT_EQ(kit.system->createSound(whole.c_str(), mode, nullptr, &sound), kResultOk);
        unsigned length = 0;
        sound->getLength(&length, kTimeUnitPcm);
        EXPECT_EQ(length, 88200u) << mode;
        sound->release();

        ASSERT_EQ(kit.system->createSound(cut.c_str(), mode, nullptr, &sound), kResultOk) << mode;
        sound->getLength(&length, kTimeUnitPcm);
        EXPECT_GT(length, 20000u) << mode;
        EXPECT_LT(length, 88200u) << mode;
        if (mode & kModeCreateStream)
        {
            // It plays to that length and runs round to its start.
            Channel channel;
            ASSERT_EQ(kit.system->playSound(-1, sound, false, &channel), kResultOk);
            kit.Mix(int(length / 256) + 4);
            unsigned position = 0;
            EXPECT_EQ(channel.getPosition(&position, kTimeUnitPcm), kResultOk);
            EXPECT_EQ(position, (unsigned(length / 256) + 4) * 256 - length) << length;
        }
        sound->release();

        EXPECT_EQ(kit.system->createSound(lies.c_str(), mode, nullptr, &sound), kResultFormat) << mode;
        EXPECT_EQ(kit.system->createSound(overshoots.c_str(), mode, nullptr, &sound), kResultFormat) << mode;
        EXPECT_EQ(kit.system->createSound(headless.c_str(), mode, nullptr, &sound), kResultFormat) << mode;
    }
}

namespace
{
// A FLAC file of silence built frame by frame (mono, 16 bits, 44100 Hz,
// blocks of 4096): the stream information states `stated` frames (0: not
// known), then `blocks` frames of one constant value each.
std::vector<uint8_t> FlacOfSilence(uint64_t stated, uint32_t blocks)
{
    std::vector<uint8_t> out = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34};
    const uint8_t info[34] = {0x10, 0x00, 0x10, 0x00, 0, 0, 0, 0, 0, 0,
                              0x0A, 0xC4, 0x40, uint8_t(0xF0 | (stated >> 32 & 15)), uint8_t(stated >> 24),
                              uint8_t(stated >> 16), uint8_t(stated >> 8), uint8_t(stated)};
    out.insert(out.end(), info, info + 34);
    auto crc8 = [](const uint8_t* d, size_t n) {
        uint8_t c = 0;
        for (size_t i = 0; i < n; ++i)
        {
            c ^= d[i];
            for (int b = 0; b < 8; ++b)
                c = uint8_t(c & 0x80 ? (c << 1) ^ 0x07 : c << 1);
        }
        return c;
    };
    auto crc16 = [](const uint8_t* d, size_t n) {
        uint16_t c = 0;
        for (size_t i = 0; i < n; ++i)
        {
            c ^= uint16_t(d[i] << 8);
            for (int b = 0; b < 8; ++b)
                c = uint16_t(c & 0x8000 ? (c << 1) ^ 0x8005 : c << 1);
        }
        return c;
    };
    for (uint32_t frame = 0; frame < blocks; ++frame)
    {
        // Fixed blocks of 4096, the rate and sample size of the stream information, one channel.
        std::vector<uint8_t> f = {0xFF, 0xF8, 0xC0, 0x00};
        if (frame < 0x80)
            f.push_back(uint8_t(frame));
        else if (frame < 0x800)
            f.insert(f.end(), {uint8_t(0xC0 | frame >> 6), uint8_t(0x80 | (frame & 0x3F))});
        else if (frame < 0x10000)
            f.insert(f.end(), {uint8_t(0xE0 | frame >> 12), uint8_t(0x80 | (frame >> 6 & 0x3F)), uint8_t(0x80 | (frame & 0x3F))});
        else
            f.insert(f.end(), {uint8_t(0xF0 | frame >> 18), uint8_t(0x80 | (frame >> 12 & 0x3F)),
                               uint8_t(0x80 | (frame >> 6 & 0x3F)), uint8_t(0x80 | (frame & 0x3F))});
        f.push_back(crc8(f.data(), f.size()));
        f.insert(f.end(), {0x00, 0x00, 0x00}); // a constant subframe of 0
        const uint16_t c = crc16(f.data(), f.size());
        f.insert(f.end(), {uint8_t(c >> 8), uint8_t(c)});
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

unsigned LengthOf(Sound* sound)
{
    unsigned length = 0;
    sound->getLength(&length, kTimeUnitPcm);
    return length;
}
} // namespace

// A stream's length is read from its file's frame headers, never by decoding
// it through when it is made: a FLAC of hours of silence in 2.3 MB opens at
// once with its length. A stated length its frames do not reach is not
// believed, and where the data ends short of what its headers say, the
// stream's length is corrected as it plays and its place runs round there.
TEST(SoundKitHostileData, AStreamsLengthIsWhatItsFileHolds)
{
    LoopbackSystem kit;
    const uint32_t blocks = 2300000 / 12;
    const std::string hours = WriteBytes(MakeTestFolder() + "/hours.flac", FlacOfSilence(0, blocks));
    Sound* sound = nullptr;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(kit.system->createSound(hours.c_str(), kMode2D | kModeCreateStream, nullptr, &sound), kResultOk);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    RecordProperty("open_seconds", std::to_string(seconds));
    EXPECT_EQ(LengthOf(sound), blocks * 4096u);
    Channel channel;
    ASSERT_EQ(kit.system->playSound(-1, sound, false, &channel), kResultOk);
    kit.Mix(4);
    bool playing = false;
    EXPECT_EQ(channel.isPlaying(&playing), kResultOk);
    EXPECT_TRUE(playing);
    sound->release();

    // 108 bytes that state three hours hold 6 blocks.
    const uint64_t threeHours = uint64_t(3) * 3600 * 44100;
    const std::vector<uint8_t> liar = FlacOfSilence(threeHours, 6);
    EXPECT_EQ(liar.size(), 108u);
    const std::string lies = WriteBytes(MakeTestFolder() + "/lies.flac", liar);
    for (uint32_t mode : {uint32_t(kMode2D), uint32_t(kMode2D | kModeCreateStream)})
    {
        ASSERT_EQ(kit.system->createSound(lies.c_str(), mode, nullptr, &sound), kResultOk) << mode;
        EXPECT_EQ(LengthOf(sound), 6u * 4096u) << mode;
        sound->release();
    }

    // The last frame's header names a block whose data is cut off: the
    // headers say 6 blocks, the data holds 5, found as it plays.
    const std::string cut = WriteBytes(MakeTestFolder() + "/cut.flac", {liar.begin(), liar.end() - 4});
    ASSERT_EQ(kit.system->createSound(cut.c_str(), kMode2D | kModeCreateStream | kModeLoopNormal, nullptr, &sound),
              kResultOk);
    EXPECT_EQ(LengthOf(sound), 6u * 4096u);
    ASSERT_EQ(kit.system->playSound(-1, sound, false, &channel), kResultOk);
    const int mixed = 5 * 4096 / 256 + 8;
    kit.Mix(mixed);
    EXPECT_EQ(LengthOf(sound), 5u * 4096u);
    unsigned position = 0;
    EXPECT_EQ(channel.getPosition(&position, kTimeUnitPcm), kResultOk);
    EXPECT_EQ(position, unsigned(mixed * 256 - 5 * 4096));
    sound->release();
}

// A unit whose output is not a number loses only its own values: the rest
// of the mix, and the blocks after, stay finite.
TEST(SoundKitHostileData, ANonFiniteUnitLeavesTheRestOfTheMixFinite)
{
    LoopbackSystem kit;
    ChannelGroup *master = nullptr, *group = nullptr;
    kit.system->getMasterChannelGroup(&master);
    kit.system->createChannelGroup("broken", &group);
    PlayDC(kit, group, 16384);
    PlayDC(kit, master, 8192);
    ScaleUnit broken;
    broken.scale = std::numeric_limits<float>::quiet_NaN();
    Dsp* dsp = broken.Make(kit.system);
    ASSERT_EQ(group->addDSP(dsp), kResultOk);
    ScaleUnit huge;
    huge.scale = 3e38f;
    Dsp* loud = huge.Make(kit.system);
    ASSERT_EQ(master->addDSP(loud), kResultOk);
    loud->setBypass(true);
    for (float v : kit.Mix(2))
        ASSERT_EQ(v, 0.25f);
    // Past full scale on the master: clipped, never infinite.
    loud->setBypass(false);
    for (float v : kit.Mix(1))
        ASSERT_EQ(v, kMaxMixInput);
    EXPECT_EQ(broken.calls, 3);
    dsp->release();
    loud->release();
}

// With a sound device (OpenAL's wave writer, the one device every machine
// has) the mixer follows the device's queue: the device hears a sound whose
// every frame is its own in order, none of it twice. The writer is chosen
// before OpenAL starts, so this suite runs in a process of its own.
TEST(SoundKitDevice, TheDeviceHearsEachBlockOnceInOrder)
{
    const std::string folder = MakeTestFolder();
    const std::string wav = folder + "/device.wav";
    const std::string conf = folder + "/alsoft.conf";
    if (FILE* file = std::fopen(conf.c_str(), "w"))
    {
        std::fprintf(file, "[general]\ndrivers = wave\n[wave]\nfile = %s\n", wav.c_str());
        std::fclose(file);
    }
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    ResetTestConfiguration();
    System* system = nullptr;
    ASSERT_EQ(System_Create(&system), kResultOk);
    ASSERT_EQ(system->setDSPBufferSize(256, 4), kResultOk);
    if (system->init(4, 0, nullptr) != kResultOk)
    {
        system->release();
        GTEST_SKIP() << "OpenAL had started before this suite: no wave writer";
    }
    const int frames = 16384;
    std::vector<short> ramp(frames);
    for (int i = 0; i < frames; ++i)
        ramp[size_t(i)] = short(i * 2 - frames);
    const std::string path = WriteWav(folder + "/ramp.wav", ramp);
    Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(path.c_str(), kMode2D, nullptr, &sound), kResultOk);
    Channel channel;
    ASSERT_EQ(system->playSound(-1, sound, false, &channel), kResultOk);
    // To the sound's end (however slow the machine), then the device's own buffer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool playing = true;
    while (channel.isPlaying(&playing) == kResultOk && playing && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    system->release(); // the writer completes its file as the device closes

    // The left channel, 32-bit floats after the header's chunks.
    const std::vector<uint8_t> bytes = ReadBytes(wav);
    size_t at = 12, data = 0, length = 0;
    int channels = 0, bits = 0;
    while (at + 8 <= bytes.size())
    {
        uint32_t size;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0)
        {
            channels = bytes[at + 10];
            bits = bytes[at + 22];
        }
        if (std::memcmp(&bytes[at], "data", 4) == 0)
        {
            data = at + 8;
            length = std::min<size_t>(size, bytes.size() - data);
            break;
        }
        at += 8 + size + (size & 1);
    }
    ASSERT_GT(data, 0u);
    ASSERT_EQ(bits, 32);
    ASSERT_GE(channels, 1);
    float previous = -2.0f;
    int heard = 0;
    for (size_t frame = 0; (frame + 1) * size_t(channels) * 4 <= length; ++frame)
    {
        float left;
        std::memcpy(&left, &bytes[data + frame * size_t(channels) * 4], 4);
        if (left == 0.0f)
            continue; // silence before, between (a starved device) and after
        ASSERT_GT(left, previous) << "frame " << frame << " of the device's output plays an earlier one again";
        previous = left;
        ++heard;
    }
    // All of it but what a slow machine's device may not have written at its close.
    EXPECT_GE(heard, frames - 4096);
}
