// The audio kit's mixing step and its OpenAL output; the stream thread.
#include <AL/alext.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Kits/SoundKit/SoundKitState.h"

namespace SoundKit
{
namespace
{
ALenum BufferFormat(int channels)
{
    switch (channels)
    {
    case 1: return alGetEnumValue("AL_FORMAT_MONO_FLOAT32");
    case 2: return alGetEnumValue("AL_FORMAT_STEREO_FLOAT32");
    case 4: return alGetEnumValue("AL_FORMAT_QUAD32");
    case 6: return alGetEnumValue("AL_FORMAT_51CHN32");
    case 8: return alGetEnumValue("AL_FORMAT_71CHN32");
    default: return 0;
    }
}

ALCint LoopbackChannels(int channels)
{
    switch (channels)
    {
    case 1: return ALC_MONO_SOFT;
    case 4: return ALC_QUAD_SOFT;
    case 6: return ALC_5POINT1_SOFT;
    case 8: return ALC_7POINT1_SOFT;
    default: return ALC_STEREO_SOFT;
    }
}

float GroupGain(const GroupState* group)
{
    float gain = 1.0f;
    for (; group != nullptr; group = group->parent)
        gain *= group->volume;
    return gain;
}

struct StreamThreadAccess
{
    static void Run(SystemState& s);
};

// One frame of a sample as floats.
void SampleFrame(const SoundState& sound, uint64_t frame, float* out)
{
    const int width = sound.bits / 8;
    const uint8_t* p = sound.pcm + size_t(frame) * sound.channels * width;
    for (int c = 0; c < sound.channels; ++c)
        out[c] = PcmToFloat(p + c * width, sound.format);
}
} // namespace

Result OpenOutput(SystemState& s)
{
    const int channels = s.OutputChannels();
    s.renderLoopback = s.manualMixing || s.output == kOutputNoSound;
    if (s.renderLoopback)
    {
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        if (open == nullptr)
            return kResultOutputInit;
        s.device = open(nullptr);
        const ALCint attributes[] = {ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FORMAT_CHANNELS_SOFT,
                                     LoopbackChannels(channels), ALC_FREQUENCY, s.sampleRate, 0};
        if (s.device == nullptr || (s.context = alcCreateContext(s.device, attributes)) == nullptr)
        {
            CloseOutput(s);
            return kResultOutputInit;
        }
    }
    else
    {
        s.device = alcOpenDevice(nullptr);
        const ALCint attributes[] = {ALC_FREQUENCY, s.sampleRate, 0};
        if (s.device == nullptr || (s.context = alcCreateContext(s.device, attributes)) == nullptr)
        {
            CloseOutput(s);
            return kResultOutputInit;
        }
    }
    alcMakeContextCurrent(s.context);
    if (BufferFormat(channels) == 0)
    {
        CloseOutput(s);
        return kResultOutputFormat;
    }
    alGenSources(1, &s.source);
    alSourcei(s.source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    alSourcei(s.source, AL_SOURCE_RELATIVE, AL_TRUE);
    s.mixBuffer.assign(size_t(s.dspLength) * channels, 0.0f);
    return alGetError() == AL_NO_ERROR ? kResultOk : kResultOutputInit;
}

void CloseOutput(SystemState& s)
{
    if (s.context != nullptr)
    {
        alcMakeContextCurrent(s.context);
        if (s.source != 0)
        {
            alSourceStop(s.source);
            ALint queued = 0;
            alGetSourcei(s.source, AL_BUFFERS_QUEUED, &queued);
            while (queued-- > 0)
            {
                ALuint buffer;
                alSourceUnqueueBuffers(s.source, 1, &buffer);
                alDeleteBuffers(1, &buffer);
            }
            alDeleteSources(1, &s.source);
            s.source = 0;
        }
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(s.context);
        s.context = nullptr;
    }
    if (s.device != nullptr)
        alcCloseDevice(s.device);
    s.device = nullptr;
}

void MixOneBlock(SystemState& s, float* rendered)
{
    const int outChannels = s.OutputChannels();
    const unsigned frames = s.dspLength;
    // Streams are topped up first, without the system lock: their callbacks
    // may call back into the kit.
    std::vector<SoundState*> streams;
    {
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        for (ChannelState& c : s.channels)
            if (c.active && !c.paused && c.sound->stream)
            {
                c.sound->loop = (c.mode & (kModeLoopNormal | kModeLoopBidi)) != 0;
                streams.push_back(c.sound);
            }
    }
    if (!streams.empty())
    {
        {
            std::lock_guard<std::mutex> guard(s.streamMutex);
            for (SoundState* sound : streams)
                sound->wanted = size_t(std::ceil(double(frames) * sound->frequency / s.sampleRate)) + 1;
        }
        TopUpStreams(s, streams);
    }

    std::lock_guard<std::recursive_mutex> guard(s.lock);
    std::fill(s.mixBuffer.begin(), s.mixBuffer.end(), 0.0f);
    const uint64_t blockStart = s.dspClock;
    std::vector<float> frame(16);
    std::vector<float> streamed;
    for (ChannelState& c : s.channels)
    {
        if (!c.active || c.paused)
            continue;
        SoundState& sound = *c.sound;
        unsigned first = 0;
        if (c.delayStart > blockStart)
        {
            if (c.delayStart >= blockStart + frames)
                continue;
            first = unsigned(c.delayStart - blockStart);
        }
        unsigned last = frames;
        if (c.delayEnd != 0 && c.delayEnd < blockStart + frames)
            last = c.delayEnd > blockStart ? unsigned(c.delayEnd - blockStart) : 0;
        const bool placed = (c.mode & kMode3D) != 0;
        const float gain = c.mute ? 0.0f : c.volume * GroupGain(c.group) * (placed ? c.gain3D : 1.0f);
        const bool loop = (c.mode & (kModeLoopNormal | kModeLoopBidi)) != 0;
        const double step = double(c.frequency) / s.sampleRate;
        float panGain[2] = {1.0f, 1.0f};
        if (outChannels == 2)
        {
            // A linear pan law: the far side falls to 0, the near side stays 1;
            // a 3D channel blends its 2D pan with the listener's by its pan level.
            const float pan = placed ? c.pan * (1.0f - c.panLevel) + c.pan3D * c.panLevel : c.pan;
            panGain[0] = pan > 0 ? 1.0f - pan : 1.0f;
            panGain[1] = pan < 0 ? 1.0f + pan : 1.0f;
        }
        const int sc = sound.channels;
        frame.resize(size_t(sc));
        bool ended = false;
        if (sound.stream)
        {
            // Whole stream frames: the channel takes ceil(step) per output frame at most.
            const size_t want = size_t(std::ceil((last - first) * step));
            streamed.assign(want * sc, 0.0f);
            const size_t got = TakeStreamFrames(s, sound, streamed.data(), want);
            for (unsigned f = first; f < last; ++f)
            {
                const size_t i = size_t(double(f - first) * step);
                if (i >= got)
                {
                    ended = true;
                    break;
                }
                for (int ch = 0; ch < sc; ++ch)
                {
                    const float v = streamed[i * sc + ch] * gain;
                    if (sc == 1)
                        for (int o = 0; o < outChannels; ++o)
                            s.mixBuffer[f * outChannels + o] += v * (o < 2 ? panGain[o] : 1.0f);
                    else
                        s.mixBuffer[f * outChannels + ch % outChannels] += v * (ch < 2 ? panGain[ch % 2] : 1.0f);
                }
            }
            c.position += (last - first) * step;
        }
        else
        {
            for (unsigned f = first; f < last; ++f)
            {
                if (c.position >= double(sound.frames))
                {
                    if (!loop || sound.frames == 0)
                    {
                        ended = true;
                        break;
                    }
                    c.position = std::fmod(c.position, double(sound.frames));
                }
                SampleFrame(sound, uint64_t(c.position), frame.data());
                for (int ch = 0; ch < sc; ++ch)
                {
                    const float v = frame[ch] * gain;
                    if (sc == 1)
                        for (int o = 0; o < outChannels; ++o)
                            s.mixBuffer[f * outChannels + o] += v * (o < 2 ? panGain[o] : 1.0f);
                    else
                        s.mixBuffer[f * outChannels + ch % outChannels] += v * (ch < 2 ? panGain[ch % 2] : 1.0f);
                }
                c.position += step;
            }
        }
        if (ended || last < frames)
            c.active = false;
    }
    s.dspClock += frames;

    // Through OpenAL: one buffer a block on the streaming source.
    alcMakeContextCurrent(s.context);
    ALint processed = 0;
    alGetSourcei(s.source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0)
    {
        ALuint buffer;
        alSourceUnqueueBuffers(s.source, 1, &buffer);
        alDeleteBuffers(1, &buffer);
    }
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, BufferFormat(outChannels), s.mixBuffer.data(),
                 ALsizei(s.mixBuffer.size() * sizeof(float)), s.sampleRate);
    alSourceQueueBuffers(s.source, 1, &buffer);
    ALint state = 0;
    alGetSourcei(s.source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING)
        alSourcePlay(s.source);
    if (s.renderLoopback)
    {
        static thread_local std::vector<float> discard;
        float* out = rendered;
        if (out == nullptr)
        {
            discard.resize(size_t(frames) * outChannels);
            out = discard.data();
        }
        auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(s.device, "alcRenderSamplesSOFT"));
        render(s.device, out, ALCsizei(frames));
    }
}

// ---------------------------------------------------------------------------
// The stream thread

void StartStreamThread(SystemState& s)
{
    s.stopStreams = false;
    s.streamThread = std::thread([&s] { StreamThreadAccess::Run(s); });
}

void StopStreamThread(SystemState& s)
{
    {
        std::lock_guard<std::mutex> guard(s.streamMutex);
        s.stopStreams = true;
    }
    s.streamWake.notify_all();
    if (s.streamThread.joinable())
        s.streamThread.join();
}

namespace
{
// Reads up to wanted frames into the stream's FIFO; called on the stream
// thread with the stream mutex released around the decoder or callback.
void FillStream(SoundState& sound, std::unique_lock<std::mutex>& held)
{
    const int sc = sound.channels;
    if (sound.rewindRequested)
    {
        sound.rewindRequested = false;
        sound.fifo.clear();
        sound.fifoRead = 0;
        sound.endOfData = false;
        sound.busy = true;
        held.unlock();
        if (sound.decoder != nullptr)
            sound.decoder->Rewind();
        if (sound.setPositionCallback != nullptr)
            sound.setPositionCallback(&sound.handle, 0, 0, kTimeUnitPcm);
        held.lock();
        sound.busy = false;
    }
    while (!sound.endOfData && sound.fifo.size() / sc - sound.fifoRead < sound.wanted)
    {
        // At most 16384 bytes a read.
        const size_t chunkFrames = std::max<size_t>(1, 16384 / (size_t(sc) * 4));
        std::vector<float> chunk(chunkFrames * sc);
        size_t got = 0;
        sound.busy = true;
        held.unlock();
        if (sound.readCallback != nullptr)
        {
            std::vector<uint8_t> pcm(chunkFrames * sc * (sound.bits / 8));
            sound.readCallback(&sound.handle, pcm.data(), unsigned(pcm.size()));
            const int width = sound.bits / 8;
            for (size_t i = 0; i < chunkFrames * sc; ++i)
                chunk[i] = PcmToFloat(pcm.data() + i * width, sound.format);
            got = chunkFrames; // a user stream never ends
        }
        else if (sound.decoder != nullptr)
        {
            got = size_t(sound.decoder->ReadFloat(chunk.data(), chunkFrames));
            if (got < chunkFrames && sound.loop && sound.decoder->Rewind())
                got += size_t(sound.decoder->ReadFloat(chunk.data() + got * sc, chunkFrames - got));
        }
        held.lock();
        sound.busy = false;
        if (sound.fifoRead > 0 && sound.fifoRead * 2 > sound.fifo.size() / sc)
        {
            sound.fifo.erase(sound.fifo.begin(), sound.fifo.begin() + sound.fifoRead * sc);
            sound.fifoRead = 0;
        }
        sound.fifo.insert(sound.fifo.end(), chunk.begin(), chunk.begin() + got * sc);
        if (got == 0)
            sound.endOfData = true;
    }
}
} // namespace

void StreamThreadAccess::Run(SystemState& s)
{
    std::unique_lock<std::mutex> held(s.streamMutex);
    for (;;)
    {
        s.streamWake.wait(held, [&] { return s.stopStreams || !s.streamRequests.empty() || !s.sampleRequests.empty(); });
        if (s.stopStreams)
            break;
        s.streamWorking = true;
        while (!s.sampleRequests.empty())
        {
            auto [sound, done] = s.sampleRequests.back();
            s.sampleRequests.pop_back();
            sound->busy = true;
            held.unlock();
            size_t offset = 0;
            const size_t chunk = 16384 - 16384 % (size_t(sound->channels) * (sound->bits / 8));
            while (offset < sound->pcmBytes)
            {
                const size_t n = std::min(chunk, sound->pcmBytes - offset);
                sound->readCallback(&sound->handle, sound->pcm + offset, unsigned(n));
                offset += n;
            }
            held.lock();
            sound->busy = false;
            done->push_back(1);
        }
        while (!s.streamRequests.empty())
        {
            SoundState* sound = s.streamRequests.back();
            s.streamRequests.pop_back();
            FillStream(*sound, held);
        }
        s.streamWorking = false;
        s.streamDone.notify_all();
    }
    s.streamWorking = false;
    s.streamDone.notify_all();
}

Result FillUserSample(SystemState& s, SoundState& sound)
{
    if (sound.readCallback == nullptr)
        return kResultOk;
    std::vector<uint8_t> done;
    std::unique_lock<std::mutex> held(s.streamMutex);
    s.sampleRequests.push_back({&sound, &done});
    s.streamWake.notify_all();
    s.streamDone.wait(held, [&] { return !done.empty() || s.stopStreams; });
    return done.empty() ? kResultNotReady : kResultOk;
}

void TopUpStreams(SystemState& s, const std::vector<SoundState*>& streams)
{
    std::unique_lock<std::mutex> held(s.streamMutex);
    for (SoundState* sound : streams)
        if (std::find(s.streamRequests.begin(), s.streamRequests.end(), sound) == s.streamRequests.end())
            s.streamRequests.push_back(sound);
    s.streamWake.notify_all();
    s.streamDone.wait(held, [&] { return s.stopStreams || (s.streamRequests.empty() && !s.streamWorking); });
}

void RewindStream(SoundState& sound)
{
    // Applied by the stream thread before its next read, which the mixer
    // waits for: the caller may hold the system lock.
    std::lock_guard<std::mutex> guard(sound.system->streamMutex);
    sound.rewindRequested = true;
}

size_t TakeStreamFrames(SystemState& s, SoundState& sound, float* out, size_t frames)
{
    std::lock_guard<std::mutex> guard(s.streamMutex);
    const int sc = sound.channels;
    if (sound.rewindRequested)
        return 0;
    const size_t available = sound.fifo.size() / sc - sound.fifoRead;
    const size_t n = std::min(frames, available);
    std::memcpy(out, sound.fifo.data() + sound.fifoRead * sc, n * sc * sizeof(float));
    sound.fifoRead += n;
    return n;
}

void ForgetStreamSound(SystemState& s, SoundState& sound)
{
    std::unique_lock<std::mutex> held(s.streamMutex);
    std::erase(s.streamRequests, &sound);
    s.streamDone.wait(held, [&] { return !sound.busy; });
}
} // namespace SoundKit
