/*
 * Reads an input as up to 40 floats, sets a listener, the 3D settings, the volumes and two looping
 * sources from them, mixes three blocks and aborts on a value that is not finite or is too large.
 * Setup makes the system, the group and the sounds once and keeps them in globals that the entry
 * uses unchecked, so it must run first. The rolloff callback does not see the input, so its gain
 * passes through a global as well. Channels are stopped after an input, while the system lives on
 * and takes the next input's settings over the old ones.
 */
#include "Runtime/Audio/Fuzz/AudioPlacementFuzzEntry.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include "Kits/SoundKit/SoundKit.h"
#include "Runtime/Testing/FuzzSeeds.h"
#include "Runtime/Testing/LoopbackSound.h"

using namespace SoundKit;

namespace
{
AudioPlacementFuzzStats g_Stats;
System* g_System = nullptr;
ChannelGroup* g_Group = nullptr;
Sound* g_Sounds[2] = {};
std::vector<uint8_t> g_Files[2];
float g_Rolloff = 1.0f;

// The largest value a mix can hold: eight channels, each at the largest
// channel volume and distance gain, panned at most 1.5 to a side, under the
// largest group and master volumes.
const float kLargestMix = 8.0f * 10.0f * 10.0f * 1.5f * 10.0f * 10.0f;

// The number of floats an input gives; missing ones are 0.
const size_t kFloats = 40;

// Low byte first, as RIFF wants it: 22050 (0x5622) becomes 22 56 00 00.
void Append32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// A WAV file of a sine: 8-bit mono or 16-bit stereo.
std::vector<uint8_t> Wave(int bits, int channels, int frames)
{
    const uint32_t bytes = uint32_t(frames * channels * bits / 8);
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own 8 bytes of header: 4 for "WAVE", 24 for the format chunk
    // and 8 for the data chunk's header make the 36.
    Append32(out, 36 + bytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Append32(out, 16);
    // Two 16-bit fields in one word: format tag 1 (PCM) in the low half, which is written first,
    // and the channel count in the high half.
    Append32(out, 1u | uint32_t(channels) << 16);
    Append32(out, 22050);
    Append32(out, uint32_t(22050 * channels * bits / 8));
    Append32(out, uint32_t(channels * bits / 8) | uint32_t(bits) << 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Append32(out, bytes);
    // Counts values, not frames, so the two channels of the stereo file take alternate points of
    // one sine.
    for (int i = 0; i < frames * channels; ++i)
    {
        const float v = 0.8f * std::sin(float(i) * 0.05f);
        // 8-bit WAV samples are unsigned around 128; at a peak of 0.8 they stay within 27 to 229.
        if (bits == 8)
            out.push_back(uint8_t(128 + int(v * 127)));
        else
        {
            const int16_t s = int16_t(v * 32767);
            out.push_back(uint8_t(s));
            out.push_back(uint8_t(uint16_t(s) >> 8));
        }
    }
    return out;
}

float Rolloff(void*, float)
{
    return g_Rolloff;
}

Vector VectorAt(const float* f)
{
    return Vector{f[0], f[1], f[2]};
}
} // namespace

AudioPlacementFuzzStats& GetAudioPlacementFuzzStats()
{
    return g_Stats;
}

void SetUpAudioPlacementFuzzing()
{
    if (g_System != nullptr)
        return;
    g_Files[0] = Wave(8, 1, 3000);
    g_Files[1] = Wave(16, 2, 3000);
    g_System = StartLoopbackSoundSystem(8);
    bool made = g_System != nullptr && g_System->set3DRolloffCallback(&Rolloff) == kResultOk &&
                g_System->createChannelGroup("placed", &g_Group) == kResultOk;
    for (int i = 0; i < 2 && made; ++i)
    {
        CreateSoundExInfo info;
        info.length = unsigned(g_Files[i].size());
        const uint32_t mode = kModeOpenMemory | kMode3D | kModeLoopNormal | (i == 1 ? uint32_t(kModeCreateStream) : 0u);
        made = g_System->createSound(reinterpret_cast<const char*>(g_Files[i].data()), mode, &info, &g_Sounds[i]) ==
               kResultOk;
    }
    if (!made)
    {
        std::fprintf(stderr, "the audio kit did not start\n");
        std::abort();
    }
}

void TearDownAudioPlacementFuzzing()
{
    // The sounds go before the system that made them, and the cleared pointers let setup run
    // again.
    for (Sound*& sound : g_Sounds)
        if (sound != nullptr)
        {
            sound->release();
            sound = nullptr;
        }
    if (g_System != nullptr)
        g_System->release();
    g_System = nullptr;
    g_Group = nullptr;
    ResetTestConfiguration();
}

int FuzzAudioPlacementInput(const uint8_t* data, size_t size)
{
    float f[kFloats] = {};
    // Takes at most 160 bytes: a longer input is cut, and a shorter one leaves zeros, so 10 bytes
    // set two floats and half of a third.
    std::memcpy(f, data, std::min(size, sizeof f));
    // Listener: place, speed, forward, up (0..11); the 3D settings (12..14);
    // the rolloff's gain (15); the group's and master's volumes (16, 17).
    const Vector listener = VectorAt(f), listenerSpeed = VectorAt(f + 3), forward = VectorAt(f + 6),
                 up = VectorAt(f + 9);
    g_System->set3DListenerAttributes(0, &listener, &listenerSpeed, &forward, &up);
    g_System->set3DSettings(f[12], f[13], f[14]);
    g_Rolloff = f[15];
    g_Group->setVolume(f[16]);
    ChannelGroup* master = nullptr;
    g_System->getMasterChannelGroup(&master);
    master->setVolume(f[17]);
    // Each source (18..28, 29..39): place, speed, volume, frequency, Doppler
    // level, pan, pan level, spread.
    Channel channels[2];
    for (int i = 0; i < 2; ++i)
    {
        // Eleven floats a source: the second starts at 29 and its last is 39, the end of the
        // array.
        const float* s = f + 18 + 11 * i;
        // Starts paused so that nothing is mixed before the settings below are in place. A sound
        // that cannot play is skipped, not counted as a failure.
        if (g_System->playSound(-1, g_Sounds[i], true, &channels[i]) != kResultOk)
            continue;
        const Vector place = VectorAt(s), speed = VectorAt(s + 3);
        channels[i].setChannelGroup(g_Group);
        channels[i].set3DAttributes(&place, &speed);
        channels[i].setVolume(s[6]);
        float frequency = 0.0f;
        g_Sounds[i]->getDefaults(&frequency, nullptr, nullptr, nullptr);
        channels[i].setFrequency(frequency * s[7]);
        channels[i].set3DDopplerLevel(s[8]);
        channels[i].setPan(s[9]);
        channels[i].set3DPanLevel(s[10]);
        // Spread has no float of its own; it reuses the pan level or the pan, as degrees: 0.5
        // gives 180.
        channels[i].set3DSpread(i == 0 ? s[10] * 360.0f : s[9] * 360.0f);
        channels[i].setPaused(false);
    }
    g_System->update();
    std::vector<float> out(256 * 8);
    for (int block = 0; block < 3; ++block)
    {
        unsigned frames = 0;
        if (g_System->mixBlock(out.data(), &frames) != kResultOk)
        {
            std::fprintf(stderr, "the mix failed at block %d\n", block);
            std::abort();
        }
        // Two values a frame. The finite test is needed beside the limit of 120000, because a
        // comparison with NaN is false and would let it pass.
        for (unsigned i = 0; i < frames * 2; ++i)
            if (!std::isfinite(out[i]) || std::fabs(out[i]) > kLargestMix)
            {
                std::fprintf(stderr, "mixed value %g at %u of block %d\n", double(out[i]), i, block);
                std::abort();
            }
    }
    for (Channel& channel : channels)
        channel.stop();
    // Reached only when the three blocks passed, since a failure aborts.
    ++g_Stats.mixed;
    return 0;
}

std::vector<std::vector<uint8_t>> MakeAudioPlacementSeeds()
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // An ordinary scene: the listener at the origin facing +z, one source
    // ahead and one to the right, both moving.
    std::vector<float> scene = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0.5f, 1, 1,
                                0, 0, 10, 0, 0, -20, 1, 1, 1, 0, 1, 0,
                                5, 0, 0, 3, 0, 0, 0.5f, 2, 1, 0.5f, 0.5f};
    std::vector<std::vector<uint8_t>> seeds = {FloatSeedBytes(scene)};
    for (float hostile : {nan, inf, -inf, 3e38f, -3e38f})
    {
        std::vector<float> far = scene;
        // Replaces the floats at even places only, so a hostile number meets ordinary ones in the
        // same scene. 3e38 is finite but near the float's end, so doubling it already overflows.
        for (size_t i = 0; i < far.size(); i += 2)
            far[i] = hostile;
        seeds.push_back(FloatSeedBytes(far));
    }
    return seeds;
}
