/*
 * Synthesizes three sounds, encodes them with libsndfile into memory and wraps them in audio
 * clips. Notes are mixed into float samples, and Encode passes these through callbacks that treat
 * a byte vector as a file. Two clips receive their encoded bytes directly; the third refers to a
 * file written here. An empty vector means failure throughout, both for encoded bytes and for the
 * list of clips.
 */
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
    // The vector's size is the file length. The position moves separately, so the encoder can go
    // back and overwrite a header it wrote earlier.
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
    // A position at or past the end makes the difference zero or negative; clamping to 0 reports
    // end of file instead of a huge size_t.
    const sf_count_t n = std::max<sf_count_t>(0, std::min<sf_count_t>(count, sf_count_t(f.bytes.size()) - f.position));
    std::memcpy(out, f.bytes.data() + f.position, size_t(n));
    f.position += n;
    return n;
}
sf_count_t Write(const void* data, sf_count_t count, void* user)
{
    MemoryFile& f = *static_cast<MemoryFile*>(user);
    // Grows only when the write passes the end, so rewriting earlier bytes keeps what follows
    // them. A gap left by seeking past the end is filled with zeros by resize.
    if (size_t(f.position + count) > f.bytes.size())
        f.bytes.resize(size_t(f.position + count));
    std::memcpy(f.bytes.data() + f.position, data, size_t(count));
    f.position += count;
    return count;
}
sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->position; }

const int kRate = 44100;

// Frames of interleaved samples in the format.
std::vector<uint8_t> Encode(const std::vector<float>& samples, int channels, int format)
{
    const int frames = int(samples.size() / size_t(channels));
    MemoryFile file;
    // SF_VIRTUAL_IO is filled by position: length, seek, read, write, tell.
    SF_VIRTUAL_IO io = {&Length, &Seek, &Read, &Write, &Tell};
    SF_INFO info = {};
    info.samplerate = kRate;
    info.channels = channels;
    info.format = format;
    SNDFILE* out = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (out == nullptr)
        return {};
    sf_writef_float(out, samples.data(), frames);
    // Closing completes the header and flushes the encoder through the callbacks, so the bytes are
    // whole only after it, and the MemoryFile must outlive it.
    sf_close(out);
    return file.bytes;
}

// A note of the pitch decaying over its length, added at the frame.
void AddNote(std::vector<float>& samples, int channels, int at, float hertz, float seconds)
{
    const int frames = int(seconds * kRate);
    // A note reaching past the buffer is cut off there. Samples are added to, not replaced, so
    // overlapping notes mix.
    for (int i = 0; i < frames && size_t(at + i) * size_t(channels) < samples.size(); ++i)
    {
        const float t = float(i) / kRate;
        // The envelope falls from 0.5 to 0.5 * exp(-3), about 0.025, whatever the note's length,
        // so the end is nearly silent.
        const float v = 0.5f * std::exp(-3.0f * t / seconds) * std::sin(2.0f * float(M_PI) * hertz * t);
        for (int c = 0; c < channels; ++c)
            samples[size_t(at + i) * size_t(channels) + size_t(c)] += v;
    }
}

// A decaying tone of the given pitch, encoded in the format.
std::vector<uint8_t> EncodeTone(float hertz, float seconds, int channels, int format)
{
    // The vector starts at zero, which AddNote needs as it adds. A quarter second in mono is 11025
    // samples.
    std::vector<float> samples(size_t(seconds * kRate) * size_t(channels));
    AddNote(samples, channels, 0, hertz, seconds);
    return Encode(samples, channels, format);
}

// The music: a tune of half-second notes, no two of one pitch, so every
// moment of it sounds unlike every other.
std::vector<uint8_t> EncodeTune(int notes, int channels, int format)
{
    const float noteSeconds = 0.5f;
    const int noteFrames = int(noteSeconds * kRate);
    std::vector<float> samples(size_t(notes) * size_t(noteFrames) * size_t(channels));
    for (int n = 0; n < notes; ++n)
    {
        // Semitones above 220 Hz in a shuffled order (7 and 32 share no factor).
        const int semitone = (n * 7) % notes;
        // Note 1 is 7 semitones up, about 329.6 Hz; note 5 is 35 % 32 = 3 up, about 261.6 Hz. A
        // count divisible by 7 would repeat pitches: 14 notes would use only semitones 0 and 7.
        AddNote(samples, channels, n * noteFrames, 220.0f * std::pow(2.0f, float(semitone) / 12.0f), noteSeconds);
    }
    return Encode(samples, channels, format);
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
    const std::vector<uint8_t> music = EncodeTune(32, 2, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    const std::vector<uint8_t> shutter = EncodeTone(880.0f, 0.25f, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Checked before the file is opened, so a failed encoding leaves an existing file as it was.
    if (click.empty() || music.empty() || shutter.empty())
    {
        ErrorString("Could not encode the authored sounds");
        return {};
    }
    FILE* resS = std::fopen(streamedFile.c_str(), "wb");
    // The null test comes first, so fwrite gets only an open file; the branch then closes the file
    // if a short write led here.
    if (resS == nullptr || std::fwrite(shutter.data(), 1, shutter.size(), resS) != shutter.size())
    {
        if (resS != nullptr)
            std::fclose(resS);
        ErrorStringMsg("Could not write '%s'", streamedFile.c_str());
        return {};
    }
    std::fclose(resS);

    // Both WAV sounds carry type 20 and the Ogg sound 14, so a change of encoding above needs the
    // matching number here.
    AudioClip* clickClip = NewClip("Click", 20, 0);          // decompressed when loaded
    AudioClip* musicClip = NewClip("Music", 14, 1);          // a stream from memory
    AudioClip* shutterClip = NewClip("Shutter", 20, 2);      // streamed from "resS"
    if (clickClip == nullptr || musicClip == nullptr || shutterClip == nullptr)
        return {};
    clickClip->SetAudioData(click.data(), click.size());
    musicClip->SetAudioData(music.data(), music.size());
    // The file holds the shutter's bytes and nothing else, so its range is offset 0 and the full
    // encoded size.
    shutterClip->SetStreamedResource(streamedFile.c_str(), 0, int(shutter.size()));
    return {clickClip, musicClip, shutterClip};
}
