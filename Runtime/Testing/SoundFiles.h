#pragma once
// Sound files made through libsndfile for tests and fuzz seeds.
#include <sndfile.h>
#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

// A sound file of the given format (SF_FORMAT_*) opened for writing, or null.
inline SNDFILE* OpenSoundFileToWrite(const std::string& path, int channels, int format, int rate)
{
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    return sf_open(path.c_str(), SFM_WRITE, &info);
}

// Interleaved samples (short, int or float in [-1, 1]) written as a file of
// the given format; false when it cannot be written.
template <class Sample>
inline bool WriteSoundSamples(const std::string& path, const std::vector<Sample>& samples, int channels, int format,
                              int rate = 44100)
{
    SNDFILE* file = OpenSoundFileToWrite(path, channels, format, rate);
    if (file == nullptr)
        return false;
    const sf_count_t frames = sf_count_t(samples.size() / size_t(channels));
    sf_count_t written;
    if constexpr (std::is_same_v<Sample, short>)
        written = sf_writef_short(file, samples.data(), frames);
    else if constexpr (std::is_same_v<Sample, int>)
        written = sf_writef_int(file, samples.data(), frames);
    else
    {
        sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        written = sf_writef_float(file, samples.data(), frames);
    }
    return sf_close(file) == 0 && written == frames;
}

// That many frames of silence, written a block at a time.
inline bool WriteSoundSilence(const std::string& path, int64_t frames, int channels, int format, int rate = 44100)
{
    SNDFILE* file = OpenSoundFileToWrite(path, channels, format, rate);
    if (file == nullptr)
        return false;
    const std::vector<int> block(size_t(4096) * size_t(channels), 0);
    bool whole = true;
    for (int64_t done = 0; done < frames && whole; done += 4096)
    {
        const sf_count_t count = sf_count_t(std::min<int64_t>(4096, frames - done));
        whole = sf_writef_int(file, block.data(), count) == count;
    }
    return sf_close(file) == 0 && whole;
}
