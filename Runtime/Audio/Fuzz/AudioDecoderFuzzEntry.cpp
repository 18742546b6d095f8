/*
 * Feeds arbitrary bytes to the audio kit as in-memory sounds and aborts when the mixed output
 * breaks its numeric bound. Setup starts one shared loopback system, which must exist before
 * inputs are run; each input is then opened in three ways, played briefly and released. The seed
 * builder supplies small valid files in several formats, plus altered copies that reach the
 * length-handling paths.
 */
#include "Runtime/Audio/Fuzz/AudioDecoderFuzzEntry.h"
#include <sndfile.h>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "Kits/SoundKit/SoundKit.h"
#include "Runtime/Testing/LoopbackSound.h"
#include "Runtime/Testing/SoundFiles.h"

using namespace SoundKit;

namespace
{
// Runs on across inputs and is not cleared by teardown. A non-empty input that completes adds
// three in total, split between made and refused.
AudioDecoderFuzzStats g_Stats;
System* g_System = nullptr;

// Two blocks of the sound as the engine plays it; a value that is not a
// finite number within the kit's bound is a fault.
void PlayAndCheck(Sound* sound)
{
    Channel channel;
    if (g_System->playSound(-1, sound, false, &channel) != kResultOk)
        return;
    // Room for 256 stereo frames. The loop below trusts the reported frame count, so a block must
    // not exceed that.
    std::vector<float> out(256 * 2);
    for (int block = 0; block < 2; ++block)
    {
        unsigned frames = 0;
        if (g_System->mixBlock(out.data(), &frames) != kResultOk)
            break;
        // The finite test is needed beside the bound, because a NaN compares false with everything
        // and would pass the second check. The index counts interleaved values: 5 is the right
        // sample of frame 2.
        for (unsigned i = 0; i < frames * 2; ++i)
            if (!std::isfinite(out[i]) || std::fabs(out[i]) > kMaxMixInput)
            {
                std::fprintf(stderr, "mixed value %g at %u of block %d\n", double(out[i]), i, block);
                std::abort();
            }
    }
    channel.stop();
}

// Goes through a temporary file because the writer takes a path. A failed create, write or open
// gives an empty vector.
std::vector<uint8_t> Encode(int format, int channels, int rate, int frames)
{
    // Must be a writable array, since mkstemp replaces the X's in place.
    char path[] = "/tmp/audio-fuzz-seed-XXXXXX";
    const int fd = mkstemp(path);
    std::vector<uint8_t> bytes;
    if (fd < 0)
        return bytes;
    close(fd);
    std::vector<float> wave(size_t(frames) * size_t(channels));
    for (size_t i = 0; i < wave.size(); ++i)
        wave[i] = 0.5f * std::sin(float(i) * 0.07f);
    FILE* in = WriteSoundSamples(path, wave, channels, format, rate) ? std::fopen(path, "rb") : nullptr;
    if (in != nullptr)
    {
        uint8_t chunk[4096];
        while (size_t n = std::fread(chunk, 1, sizeof chunk, in))
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(in);
    }
    unlink(path);
    return bytes;
}
} // namespace

AudioDecoderFuzzStats& GetAudioDecoderFuzzStats()
{
    return g_Stats;
}

void SetUpAudioDecoderFuzzing()
{
    // A repeated call keeps the running system.
    if (g_System != nullptr)
        return;
    g_System = StartLoopbackSoundSystem(8);
    if (g_System == nullptr)
    {
        std::fprintf(stderr, "the audio kit did not start\n");
        std::abort();
    }
}

void TearDownAudioDecoderFuzzing()
{
    if (g_System != nullptr)
        g_System->release();
    // Cleared so that a later setup starts a new system.
    g_System = nullptr;
    ResetTestConfiguration();
}

int FuzzAudioDecoderInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // A clip from memory: a sample (decoded whole), a compressed sample, a looping stream.
    for (uint32_t kind : {uint32_t(0), uint32_t(kModeCreateCompressedSample), uint32_t(kModeCreateStream)})
    {
        CreateSoundExInfo info;
        // The bytes have no terminator, so the kit needs their length. They stay valid for the
        // sound's whole life, as it is released before this function returns.
        info.length = unsigned(size);
        Sound* sound = nullptr;
        const uint32_t mode = kModeOpenMemory | kMode2D | kModeLoopNormal | kind;
        if (g_System->createSound(reinterpret_cast<const char*>(data), mode, &info, &sound) != kResultOk)
        {
            // Refusal is a normal outcome for malformed bytes, and the other kinds are still
            // tried.
            ++g_Stats.refused;
            continue;
        }
        ++g_Stats.made;
        PlayAndCheck(sound);
        sound->release();
    }
    return 0;
}

// Order matters: the altered copies are made from seeds.back(), so each must directly follow the
// file it derives from.
std::vector<std::vector<uint8_t>> MakeAudioDecoderSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(Encode(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 600));
    seeds.push_back(Encode(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 44100, 300));
    seeds.push_back(Encode(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 8000, 300));
    seeds.push_back(Encode(SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 11025, 500));
    seeds.push_back(Encode(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 5000));
    // Streams whose length comes from their frame headers: a FLAC stating no
    // length, and one stating three hours (36 bits of total frames from byte 21).
    for (const uint64_t stated : {uint64_t(0), uint64_t(3) * 3600 * 44100})
    {
        std::vector<uint8_t> flac = seeds.back();
        if (flac.size() > 26)
        {
            // The upper half of byte 21 belongs to another field and is kept; the lower half takes
            // the top 4 of the 36 bits. Three hours is 476280000 frames, 0x1C6374C0, so this half
            // is 0 and bytes 22 to 25 become 1C 63 74 C0.
            flac[21] = uint8_t((flac[21] & 0xF0) | (stated >> 32 & 15));
            for (int i = 0; i < 4; ++i)
                flac[22 + size_t(i)] = uint8_t(stated >> (24 - 8 * i));
            seeds.push_back(flac);
        }
    }
    seeds.push_back(Encode(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 22050, 3000));
    // Cut short of its last page: its length is its last whole page's.
    seeds.push_back(std::vector<uint8_t>(seeds.back().begin(), seeds.back().end() - 64));
    seeds.push_back(Encode(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 22050, 3000));
    return seeds;
}
