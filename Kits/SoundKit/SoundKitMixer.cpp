// The audio kit's mixing step and its OpenAL output; the stream thread.
#include <AL/alext.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Kits/SoundKit/SoundKitLibraries.h"
#include "Kits/SoundKit/SoundKitState.h"

namespace SoundKit
{
namespace
{
ALenum BufferFormat(int channels)
{
    switch (channels)
    {
    case 1: return Al().alGetEnumValue("AL_FORMAT_MONO_FLOAT32");
    case 2: return Al().alGetEnumValue("AL_FORMAT_STEREO_FLOAT32");
    case 4: return Al().alGetEnumValue("AL_FORMAT_QUAD32");
    case 6: return Al().alGetEnumValue("AL_FORMAT_51CHN32");
    case 8: return Al().alGetEnumValue("AL_FORMAT_71CHN32");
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

struct StreamThreadAccess
{
    static void Run(SystemState& s);
};

// The most sound frames a channel moves per output frame (pitch 3 times the
// largest Doppler factor, with room), and the largest volume of a channel or
// group: what is not a number or beyond them cannot reach the buffers.
const double kMaxChannelStep = 64.0;
const float kMaxMixVolume = 10.0f;

float MixVolume(float volume)
{
    return std::isnan(volume) ? 0.0f : std::clamp(volume, -kMaxMixVolume, kMaxMixVolume);
}

// Sound frames per output frame: a frequency or Doppler factor that is not a
// number holds the channel in place.
double ChannelStep(const ChannelState& c, double sampleRate)
{
    const double step = double(c.frequency) * ((c.mode & kMode3D) != 0 ? double(c.doppler3D) : 1.0) / sampleRate;
    return std::isnan(step) ? 0.0 : std::clamp(step, -kMaxChannelStep, kMaxChannelStep);
}

float PanOf(float pan)
{
    return std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f);
}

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
    if (Result r = OpenOutputDevice(s))
        return r;
    return OpenOutputContext(s);
}

Result OpenOutputDevice(SystemState& s)
{
    s.renderLoopback = s.manualMixing || s.output == kOutputNoSound;
    if (s.renderLoopback)
    {
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(Al().alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        if (open == nullptr)
            return kResultOutputInit;
        s.device = open(nullptr);
    }
    else
        s.device = Al().alcOpenDevice(nullptr);
    return s.device != nullptr ? kResultOk : kResultOutputInit;
}

Result OpenOutputContext(SystemState& s)
{
    const int channels = s.OutputChannels();
    const ALCint loopback[] = {ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FORMAT_CHANNELS_SOFT,
                               LoopbackChannels(channels), ALC_FREQUENCY, s.sampleRate, 0};
    const ALCint device[] = {ALC_FREQUENCY, s.sampleRate, 0};
    Result injected = kResultOk;
    if (TakeInjectedFailure("openOutputContext", injected) ||
        (s.context = Al().alcCreateContext(s.device, s.renderLoopback ? loopback : device)) == nullptr)
    {
        CloseOutput(s);
        return injected != kResultOk ? injected : kResultOutputInit;
    }
    Al().alcMakeContextCurrent(s.context);
    if (BufferFormat(channels) == 0)
    {
        CloseOutput(s);
        return kResultOutputFormat;
    }
    Al().alGenSources(1, &s.source);
    Al().alSourcei(s.source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    Al().alSourcei(s.source, AL_SOURCE_RELATIVE, AL_TRUE);
    s.mixBuffer.assign(size_t(s.dspLength) * channels, 0.0f);
    return Al().alGetError() == AL_NO_ERROR ? kResultOk : kResultOutputInit;
}

void CloseOutput(SystemState& s)
{
    if (s.context != nullptr)
    {
        Al().alcMakeContextCurrent(s.context);
        if (s.source != 0)
        {
            Al().alSourceStop(s.source);
            ALint queued = 0;
            Al().alGetSourcei(s.source, AL_BUFFERS_QUEUED, &queued);
            while (queued-- > 0)
            {
                ALuint buffer;
                Al().alSourceUnqueueBuffers(s.source, 1, &buffer);
                Al().alDeleteBuffers(1, &buffer);
            }
            Al().alDeleteSources(1, &s.source);
            s.source = 0;
        }
        Al().alcMakeContextCurrent(nullptr);
        Al().alcDestroyContext(s.context);
        s.context = nullptr;
    }
    if (s.device != nullptr)
        Al().alcCloseDevice(s.device);
    s.device = nullptr;
}

namespace
{
float LawGain(float pan, int side)
{
    // The linear law: the far side falls to 0, the near side stays 1.
    return side == 0 ? (pan > 0 ? 1.0f - pan : 1.0f) : (pan < 0 ? 1.0f + pan : 1.0f);
}

// How much of each of the sound's channels goes to each output channel.
void ChannelRoute(const ChannelState& c, int soundChannels, int outChannels, std::vector<float>& route)
{
    route.assign(size_t(soundChannels) * outChannels, 0.0f);
    const bool placed = (c.mode & kMode3D) != 0;
    if (outChannels != 2)
    {
        for (int ch = 0; ch < soundChannels; ++ch)
            if (soundChannels == 1)
                for (int o = 0; o < outChannels; ++o)
                    route[o] = 1.0f;
            else
                route[ch * outChannels + ch % outChannels] += 1.0f;
        return;
    }
    const float level = placed ? (std::isnan(c.panLevel) ? 0.0f : std::clamp(c.panLevel, 0.0f, 1.0f)) : 0.0f;
    if (soundChannels == 1)
    {
        // A mono sound: its 2D pan and the placed pan blended by the pan level.
        const float pan = PanOf(c.pan) * (1.0f - level) + PanOf(c.pan3D) * level;
        route[0] = LawGain(pan, 0);
        route[1] = LawGain(pan, 1);
        return;
    }
    for (int ch = 0; ch < soundChannels; ++ch)
    {
        if (ch >= 2)
        {
            route[ch * 2 + ch % 2] += 1.0f;
            continue;
        }
        for (int o = 0; o < 2; ++o)
        {
            const float flat = ch == o ? LawGain(PanOf(c.pan), o) : 0.0f;
            route[ch * 2 + o] = flat * (1.0f - level) + LawGain(PanOf(c.spreadPan3D[ch]), o) * level;
        }
    }
}

// Runs a unit over a block in place: its input is a copy, its output the block.
void RunUnit(DspUnit& unit, float* block, unsigned frames, int channels, std::vector<float>& scratch)
{
    if (unit.read == nullptr || unit.bypass || unit.released)
        return;
    scratch.assign(block, block + size_t(frames) * channels);
    unit.read(&unit.callbackState, scratch.data(), block, frames, channels, channels);
    // A unit's output is the next one's input: what it got wrong stays in its own values.
    for (size_t i = 0; i < size_t(frames) * channels; ++i)
        block[i] = ContainMixInput(block[i]);
}

struct AloneBlock
{
    DspUnit* unit;
    uint32_t index, generation;
    int channels;
    std::vector<float> samples;
};

struct GroupPlan
{
    int parent;
    float volume;
    std::vector<DspUnit*> units;
};

// The heard groups from the master down, parents before children.
void PlanGroups(SystemState& s, std::vector<GroupPlan>& plan)
{
    s.master.planIndex = -1;
    for (GroupState* group : s.groups)
        group->planIndex = -1;
    std::vector<GroupState*> stack{&s.master};
    std::vector<int> parents{-1};
    while (!stack.empty())
    {
        GroupState* group = stack.back();
        const int parent = parents.back();
        stack.pop_back();
        parents.pop_back();
        group->planIndex = int(plan.size());
        plan.push_back(GroupPlan{parent, std::isfinite(group->volume) ? MixVolume(group->volume) : 0.0f, group->units});
        for (size_t i = group->children.size(); i-- > 0;)
            if (group->children[i]->connected)
            {
                stack.push_back(group->children[i]);
                parents.push_back(group->planIndex);
            }
    }
}
} // namespace

void MixOneBlock(SystemState& s, float* rendered)
{
    const int outChannels = s.OutputChannels();
    const unsigned frames = s.dspLength;
    const size_t blockFloats = size_t(frames) * outChannels;
    // Streams are topped up first, without the system lock: their callbacks
    // may call back into the kit.
    std::vector<SoundState*> streams;
    std::vector<size_t> wanted;
    {
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        for (ChannelState& c : s.channels)
            if (c.active && !c.paused && c.sound != nullptr && c.sound->stream)
            {
                c.sound->loop = (c.mode & (kModeLoopNormal | kModeLoopBidi)) != 0;
                streams.push_back(c.sound);
                // As many frames as the channel's rate takes in a block.
                const double rate = std::fabs(ChannelStep(c, s.sampleRate));
                wanted.push_back(size_t(std::ceil(double(frames) * rate)) + 1);
            }
    }
    if (!streams.empty())
    {
        {
            std::lock_guard<std::mutex> guard(s.streamMutex);
            for (size_t i = 0; i < streams.size(); ++i)
                streams[i]->wanted = wanted[i];
        }
        TopUpStreams(s, streams);
    }

    // DSPs played alone make their block first, without the lock.
    std::vector<AloneBlock> alone;
    std::vector<DspUnit*> held;
    {
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        for (size_t i = 0; i < s.channels.size(); ++i)
        {
            ChannelState& c = s.channels[i];
            if (!c.active || c.paused || c.dsp == nullptr || c.delayStart >= s.dspClock + frames)
                continue;
            const int channels = c.dsp->channels > 0 ? c.dsp->channels : outChannels;
            alone.push_back(AloneBlock{c.dsp, uint32_t(i), c.generation, channels, {}});
            held.push_back(c.dsp);
        }
        HoldUnits(s, held);
    }
    std::vector<float> scratch;
    for (AloneBlock& a : alone)
    {
        a.samples.assign(size_t(frames) * a.channels, 0.0f);
        RunUnit(*a.unit, a.samples.data(), frames, a.channels, scratch);
    }

    std::vector<GroupPlan> plan;
    {
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        PlanGroups(s, plan);
        s.groupMix.resize(plan.size());
        for (std::vector<float>& mix : s.groupMix)
            mix.assign(blockFloats, 0.0f);
        const uint64_t blockStart = s.dspClock;
        std::vector<float> frame(16);
        std::vector<float> streamed;
        std::vector<float> route;
        for (size_t index = 0; index < s.channels.size(); ++index)
        {
            ChannelState& c = s.channels[index];
            if (!c.active || c.paused)
                continue;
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
            // A channel below a silenced group still advances, unheard.
            float* target = c.group != nullptr && c.group->planIndex >= 0 ? s.groupMix[c.group->planIndex].data()
                                                                            : nullptr;
            const bool placed = (c.mode & kMode3D) != 0;
            // A rolloff callback's gain is the caller's: one that is not a number silences the channel.
            float gain = c.mute ? 0.0f : MixVolume(c.volume) * (placed ? MixVolume(c.gain3D) : 1.0f);
            if (!std::isfinite(gain))
                gain = 0.0f;
            const bool loop = (c.mode & (kModeLoopNormal | kModeLoopBidi)) != 0;
            const double step = ChannelStep(c, s.sampleRate);
            bool ended = false;
            auto emit = [&](unsigned f, const float* values, int sc) {
                if (target == nullptr)
                    return;
                float* out = target + size_t(f) * outChannels;
                for (int ch = 0; ch < sc; ++ch)
                    for (int o = 0; o < outChannels; ++o)
                        out[o] += values[ch] * gain * route[size_t(ch) * outChannels + o];
            };
            if (c.dsp != nullptr)
            {
                const AloneBlock* block = nullptr;
                for (const AloneBlock& a : alone)
                    if (a.index == index && a.generation == c.generation && a.unit == c.dsp)
                        block = &a;
                if (block == nullptr)
                    continue; // started after its unit's turn: heard from the next block
                ChannelRoute(c, block->channels, outChannels, route);
                for (unsigned f = first; f < last; ++f)
                    emit(f, block->samples.data() + size_t(f) * block->channels, block->channels);
                c.position += last - first;
            }
            else if (c.sound->stream)
            {
                SoundState& sound = *c.sound;
                const int sc = sound.channels;
                ChannelRoute(c, sc, outChannels, route);
                // Whole stream frames: the channel takes ceil(step) per output frame at most.
                const double forward = std::fabs(step);
                // At pitch 0 the channel holds its place, as a sample does:
                // its next frame sounds on and is not taken.
                const bool hold = forward == 0.0;
                const size_t want = hold ? 1 : size_t(std::ceil((last - first) * forward));
                streamed.assign(want * sc, 0.0f);
                bool finished = false;
                const size_t got = TakeStreamFrames(s, sound, streamed.data(), want, hold, finished);
                for (unsigned f = first; f < last; ++f)
                {
                    const size_t i = size_t(double(f - first) * forward);
                    if (i >= got)
                    {
                        // Short of its end (a seek made since the top-up), the rest of the block is silent.
                        ended = finished;
                        break;
                    }
                    emit(f, streamed.data() + i * sc, sc);
                }
                c.position += got == want || hold ? (last - first) * forward : double(got);
                // A looping stream's place runs round with its data.
                if (loop && sound.frames != 0 && c.position >= double(sound.frames))
                    c.position = std::fmod(c.position, double(sound.frames));
            }
            else
            {
                SoundState& sound = *c.sound;
                const int sc = sound.channels;
                ChannelRoute(c, sc, outChannels, route);
                frame.resize(size_t(sc));
                const double length = double(sound.frames);
                // A place set from outside that is not a number starts over.
                if (!std::isfinite(c.position))
                    c.position = 0.0;
                for (unsigned f = first; f < last; ++f)
                {
                    if (c.position >= length || c.position < 0.0)
                    {
                        if (!loop || sound.frames == 0)
                        {
                            ended = true;
                            break;
                        }
                        c.position = std::fmod(c.position, length);
                        if (c.position < 0.0)
                            c.position += length;
                        if (c.position >= length)
                            c.position = 0.0;
                    }
                    SampleFrame(sound, uint64_t(c.position), frame.data());
                    emit(f, frame.data(), sc);
                    c.position += step;
                }
            }
            if (ended || last < frames)
            {
                c.active = false;
                c.dsp = nullptr;
            }
        }
        s.dspClock += frames;
        std::vector<DspUnit*> units;
        for (const GroupPlan& group : plan)
            units.insert(units.end(), group.units.begin(), group.units.end());
        HoldUnits(s, units);
        held.insert(held.end(), units.begin(), units.end());
    }

    // Groups from the leaves up, without the lock: volume, units, into the parent.
    for (size_t i = plan.size(); i-- > 0;)
    {
        std::vector<float>& mix = s.groupMix[i];
        if (plan[i].volume != 1.0f)
            for (float& v : mix)
                v *= plan[i].volume;
        for (DspUnit* unit : plan[i].units)
            RunUnit(*unit, mix.data(), frames, outChannels, scratch);
        if (plan[i].parent >= 0)
        {
            std::vector<float>& parent = s.groupMix[size_t(plan[i].parent)];
            for (size_t k = 0; k < blockFloats; ++k)
                parent[k] += mix[k];
        }
    }
    LetGoUnits(s, held);
    s.mixBuffer = s.groupMix[0];

    // Through OpenAL: one buffer a block on the streaming source. Its state
    // is read first: a source found stopped has starved, having played every
    // buffer it held, and all of them count as processed below. Read the
    // other way round, a buffer that ends between the two reads would stay
    // queued on the stopped source, and playing it again would replay it.
    Al().alcMakeContextCurrent(s.context);
    ALint state = 0;
    Al().alGetSourcei(s.source, AL_SOURCE_STATE, &state);
    ALint processed = 0;
    Al().alGetSourcei(s.source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0)
    {
        ALuint buffer;
        Al().alSourceUnqueueBuffers(s.source, 1, &buffer);
        Al().alDeleteBuffers(1, &buffer);
    }
    ALuint buffer = 0;
    Al().alGenBuffers(1, &buffer);
    Al().alBufferData(buffer, BufferFormat(outChannels), s.mixBuffer.data(),
                 ALsizei(s.mixBuffer.size() * sizeof(float)), s.sampleRate);
    Al().alSourceQueueBuffers(s.source, 1, &buffer);
    if (state != AL_PLAYING)
        Al().alSourcePlay(s.source);
    if (s.renderLoopback)
    {
        static thread_local std::vector<float> discard;
        float* out = rendered;
        if (out == nullptr)
        {
            discard.resize(size_t(frames) * outChannels);
            out = discard.data();
        }
        auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(Al().alcGetProcAddress(s.device, "alcRenderSamplesSOFT"));
        render(s.device, out, ALCsizei(frames));
    }
}

int OutputBlocksWaiting(SystemState& s)
{
    Al().alcMakeContextCurrent(s.context);
    ALint queued = 0, processed = 0;
    Al().alGetSourcei(s.source, AL_BUFFERS_QUEUED, &queued);
    Al().alGetSourcei(s.source, AL_BUFFERS_PROCESSED, &processed);
    return Al().alGetError() == AL_NO_ERROR ? int(queued - processed) : -1;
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
    if (sound.seekRequested)
    {
        sound.seekRequested = false;
        const uint64_t frame = sound.seekFrame;
        sound.fifo.clear();
        sound.fifoRead = 0;
        sound.endOfData = false;
        sound.busy = true;
        held.unlock();
        bool reached = true;
        if (sound.decoder != nullptr)
            reached = frame == 0 ? sound.decoder->Rewind() : sound.decoder->Seek(frame);
        if (sound.setPositionCallback != nullptr)
            sound.setPositionCallback(&sound.handle, 0, unsigned(std::min<uint64_t>(frame, UINT32_MAX)),
                                      kTimeUnitPcm);
        held.lock();
        sound.busy = false;
        sound.decodedTo = reached ? frame : 0;
        // Past the data's end: the channel ends at its next block.
        if (!reached)
            sound.endOfData = true;
    }
    while (!sound.endOfData && sound.fifo.size() / sc - sound.fifoRead < sound.wanted)
    {
        // At most 16384 bytes a read.
        const size_t chunkFrames = std::max<size_t>(1, 16384 / (size_t(sc) * 4));
        std::vector<float> chunk(chunkFrames * sc);
        size_t got = 0;
        uint64_t place = sound.decodedTo, end = 0;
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
            // Short of the chunk, the data ends here, whatever its headers said.
            if (got < chunkFrames)
                end = place + got;
            place += got;
            if (got < chunkFrames && sound.loop && sound.decoder->Rewind())
            {
                const size_t more = size_t(sound.decoder->ReadFloat(chunk.data() + got * sc, chunkFrames - got));
                got += more;
                place = more;
            }
        }
        held.lock();
        sound.busy = false;
        sound.decodedTo = place;
        if (end != 0)
            sound.dataEnd = end;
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

void SeekStream(SoundState& sound, uint64_t frame)
{
    // Applied by the stream thread before its next read, which the mixer
    // waits for: the caller may hold the system lock.
    std::lock_guard<std::mutex> guard(sound.system->streamMutex);
    sound.seekRequested = true;
    sound.seekFrame = frame;
}

size_t TakeStreamFrames(SystemState& s, SoundState& sound, float* out, size_t frames, bool peek, bool& finished)
{
    std::lock_guard<std::mutex> guard(s.streamMutex);
    const int sc = sound.channels;
    finished = false;
    // The mixer holds the system lock: the length changes under both.
    if (sound.dataEnd != 0 && sound.dataEnd != sound.frames)
        sound.frames = sound.dataEnd;
    if (sound.seekRequested)
        return 0;
    const size_t available = sound.fifo.size() / sc - sound.fifoRead;
    const size_t n = std::min(frames, available);
    finished = sound.endOfData && n == available;
    if (n == 0)
        return 0;
    std::memcpy(out, sound.fifo.data() + sound.fifoRead * sc, n * sc * sizeof(float));
    if (!peek)
        sound.fifoRead += n;
    return n;
}

void ForgetStreamSound(SystemState& s, SoundState& sound)
{
    std::unique_lock<std::mutex> held(s.streamMutex);
    // A mixer waiting for the requests to drain must hear that this one is
    // gone: the stream thread may never see it, and then never says so.
    if (std::erase(s.streamRequests, &sound) > 0)
        s.streamDone.notify_all();
    s.streamDone.wait(held, [&] { return !sound.busy; });
}
} // namespace SoundKit
