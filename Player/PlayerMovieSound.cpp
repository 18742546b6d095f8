// Movie sound through the engine's audio output: each stream is a user
// stream of the audio kit in the group of sounds without effects that follow
// the listener's volume, so it is muted and captured like the game's own.
#include "Player/PlayerMovieSound.h"

#include <mutex>

#include "Classes/Rarod/VideoPlayer.h"
#include "Kits/SoundKit/SoundKit.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Audio/AudioManager.h"

namespace
{
using namespace SoundKit;

struct MovieStream
{
    MediaAudioOutput::PullFunction pull = nullptr;
    void* user = nullptr;
    int channels = 2;
    std::mutex lock; // held while pulling; a closed stream pulls no more
    bool closed = false;
    Sound* sound = nullptr;
    Channel channel;
};

Result ReadMovieStream(Sound* sound, void* data, unsigned length)
{
    void* user = nullptr;
    sound->getUserData(&user);
    MovieStream* stream = static_cast<MovieStream*>(user);
    int16_t* out = static_cast<int16_t*>(data);
    const size_t frames = length / (sizeof(int16_t) * stream->channels);
    size_t got = 0;
    {
        std::lock_guard<std::mutex> guard(stream->lock);
        if (!stream->closed)
            got = stream->pull(stream->user, out, frames);
    }
    // What the decoder has not delivered yet is silence.
    for (size_t i = got * stream->channels; i < frames * stream->channels; ++i)
        out[i] = 0;
    return kResultOk;
}

class EngineMovieSound : public MediaAudioOutput
{
public:
    void* OpenStream(int sampleRate, int channels, PullFunction pull, void* user) override
    {
        AudioManager* manager = GetAudioManagerIfExists();
        if (!manager || !manager->GetSystem() || channels <= 0 || channels > kMaxSoundChannels)
            return nullptr;
        MovieStream* stream = RAROD_NEW(MovieStream, kMemAudio);
        stream->pull = pull;
        stream->user = user;
        stream->channels = channels;
        CreateSoundExInfo info;
        info.numchannels = channels;
        info.defaultfrequency = sampleRate;
        info.format = kFormatPcm16;
        // An hour of sound: the stream ends with the movie, long before.
        info.length = unsigned(sampleRate) * unsigned(channels) * 2u * 3600u;
        info.decodebuffersize = unsigned(sampleRate / 20);
        info.pcmreadcallback = &ReadMovieStream;
        info.userdata = stream;
        const uint32_t mode = kModeOpenUser | kModeCreateStream | kMode2D | kModeLoopOff | kModeSoftware;
        if (manager->GetSystem()->createSound(nullptr, mode, &info, &stream->sound) != kResultOk ||
            manager->GetSystem()->playSound(-1, stream->sound, true, &stream->channel) != kResultOk)
        {
            Release(stream);
            return nullptr;
        }
        stream->channel.setChannelGroup(manager->GetGroupNoFXUseVol());
        return stream;
    }
    void SetStreamPaused(void* stream, bool paused) override
    {
        static_cast<MovieStream*>(stream)->channel.setPaused(paused);
    }
    void CloseStream(void* stream) override { Release(static_cast<MovieStream*>(stream)); }

private:
    static void Release(MovieStream* stream)
    {
        {
            std::lock_guard<std::mutex> guard(stream->lock);
            stream->closed = true;
        }
        stream->channel.stop();
        if (stream->sound)
            stream->sound->release();
        RAROD_DELETE(stream, kMemAudio);
    }
};
} // namespace

void InstallMovieSoundOutput()
{
    static EngineMovieSound output;
    SetMediaAudioOutput(&output);
}
