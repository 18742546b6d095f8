#include "Tools/DataAuthoring/AuthorAudio.h"

#include <sndfile.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// A sndfile writer into memory.
struct MemoryFile
{
    std::vector<uint8_t> bytes;
    sf_count_t position = 0;
};
sf_count_t Length(void* user) { return sf_count_t(static_cast<MemoryFile*>(user)->bytes.size()); }
sf_count_t Seek(sf_count_t offset, int whence, void* user)
{
    MemoryFile& f = *static_cast<MemoryFile*>(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f.position : sf_count_t(f.bytes.size());
    f.position = base + offset;
    return f.position;
}
sf_count_t Read(void* out, sf_count_t count, void* user)
{
    MemoryFile& f = *static_cast<MemoryFile*>(user);
    const sf_count_t n = std::max<sf_count_t>(0, std::min<sf_count_t>(count, sf_count_t(f.bytes.size()) - f.position));
    std::memcpy(out, f.bytes.data() + f.position, size_t(n));
    f.position += n;
    return n;
}
sf_count_t Write(const void* data, sf_count_t count, void* user)
{
    MemoryFile& f = *static_cast<MemoryFile*>(user);
    if (size_t(f.position + count) > f.bytes.size())
        f.bytes.resize(size_t(f.position + count));
    std::memcpy(f.bytes.data() + f.position, data, size_t(count));
    f.position += count;
    return count;
}
sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->position; }

// A decaying tone of the given pitch, encoded in the format.
std::vector<uint8_t> EncodeTone(float hertz, float seconds, int channels, int format)
{
    const int rate = 44100;
    const int frames = int(seconds * rate);
    std::vector<float> samples(size_t(frames) * size_t(channels));
    for (int i = 0; i < frames; ++i)
    {
        const float t = float(i) / rate;
        const float v = 0.5f * std::exp(-3.0f * t / seconds) * std::sin(2.0f * float(M_PI) * hertz * t);
        for (int c = 0; c < channels; ++c)
            samples[size_t(i) * size_t(channels) + size_t(c)] = v;
    }
    MemoryFile file;
    SF_VIRTUAL_IO io = {&Length, &Seek, &Read, &Write, &Tell};
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* out = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (out == nullptr)
        return {};
    sf_writef_float(out, samples.data(), frames);
    sf_close(out);
    return file.bytes;
}

AudioClip* NewClip(const char* name, int type, int loadType)
{
    AudioClip* clip =
        static_cast<AudioClip*>(CreateObjectOfClass(CLASS_AudioClip, 0, kMemBaseObject, kCreateObjectDefault));
    if (clip == nullptr)
        return nullptr;
    clip->SetName(name);
    clip->SetStoredFormat(0, type, false, false, loadType);
    return clip;
}
} // namespace

std::vector<Object*> MakeAuthoredAudioClips(const std::string& streamedFile)
{
    const std::vector<uint8_t> click = EncodeTone(1760.0f, 0.08f, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::vector<uint8_t> music = EncodeTone(220.0f, 2.0f, 2, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    const std::vector<uint8_t> shutter = EncodeTone(880.0f, 0.25f, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    if (click.empty() || music.empty() || shutter.empty())
    {
        ErrorString("Could not encode the authored sounds");
        return {};
    }
    FILE* resS = std::fopen(streamedFile.c_str(), "wb");
    if (resS == nullptr || std::fwrite(shutter.data(), 1, shutter.size(), resS) != shutter.size())
    {
        if (resS != nullptr)
            std::fclose(resS);
        ErrorStringMsg("Could not write '%s'", streamedFile.c_str());
        return {};
    }
    std::fclose(resS);

    AudioClip* clickClip = NewClip("Click", 20, 0);          // decompressed when loaded
    AudioClip* musicClip = NewClip("Music", 14, 1);          // a stream from memory
    AudioClip* shutterClip = NewClip("Shutter", 20, 2);      // streamed from "resS"
    if (clickClip == nullptr || musicClip == nullptr || shutterClip == nullptr)
        return {};
    clickClip->SetAudioData(click.data(), click.size());
    musicClip->SetAudioData(music.data(), music.size());
    shutterClip->SetStreamedResource(streamedFile.c_str(), 0, int(shutter.size()));
    return {clickClip, musicClip, shutterClip};
}
