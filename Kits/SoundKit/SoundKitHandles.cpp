// The audio kit's handles: channel groups, channels and sounds.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Kits/SoundKit/SoundKitState.h"

namespace SoundKit
{
// ---------------------------------------------------------------------------
// Channel groups

Result ChannelGroup::release()
{
    // Everything that points at the group is redirected before the delete: child groups, the
    // parent's list, its DSP units and the channels that play in it.
    SystemState* s = m_State->system;
    // The master group is a member of the system state, not a separate allocation, and is where
    // orphans go, so it cannot be released.
    if (m_State == &s->master)
        return kResultInvalidParam;
    std::lock_guard<std::recursive_mutex> guard(s->lock);
    GroupState* group = m_State;
    // Children outlive their parent: they move up to the master, whatever the released group's own
    // parent was.
    for (GroupState* child : group->children)
    {
        child->parent = &s->master;
        s->master.children.push_back(child);
    }
    if (group->parent != nullptr)
        std::erase(group->parent->children, group);
    // Loops over a copy because DetachUnit erases from group->units, which would invalidate
    // iterators into the original. The units themselves survive and can be added elsewhere.
    for (DspUnit* unit : std::vector<DspUnit*>(group->units))
        DetachUnit(*s, *unit);
    for (ChannelState& c : s->channels)
        if (c.group == group)
            c.group = &s->master;
    s->groups.erase(group);
    // The public handle is part of the group state, so the caller's ChannelGroup pointer ends here
    // too, and no member may be touched afterwards.
    delete group;
    return kResultOk;
}

Result ChannelGroup::setVolume(float volume)
{
    std::lock_guard<std::recursive_mutex> guard(m_State->system->lock);
    m_State->volume = volume;
    return kResultOk;
}

Result ChannelGroup::getVolume(float* volume)
{
    *volume = m_State->volume;
    return kResultOk;
}

Result ChannelGroup::addGroup(ChannelGroup* child)
{
    if (child == nullptr || child == this)
        return kResultInvalidParam;
    Result injected;
    if (TakeInjectedFailure("addGroup", injected))
        return injected;
    std::lock_guard<std::recursive_mutex> guard(m_State->system->lock);
    GroupState* c = child->m_State;
    // Walks from this group up to the root looking for the child. If A is the parent of B,
    // B.addGroup(A) visits B, then A, and is refused. Without this the parent links would form a
    // ring and such walks would not end.
    for (GroupState* p = m_State; p != nullptr; p = p->parent)
        if (p == c)
            return kResultInvalidParam; // a cycle
    // A group has one parent, so adding it here moves it out of the old parent's list first.
    if (c->parent != nullptr)
        std::erase(c->parent->children, c);
    c->parent = m_State;
    // Undoes an earlier disconnectAll on the child's head, which had cleared this flag.
    c->connected = true;
    m_State->children.push_back(c);
    return kResultOk;
}

Result ChannelGroup::getParentGroup(ChannelGroup** parent)
{
    *parent = m_State->parent != nullptr ? &m_State->parent->handle : nullptr;
    return kResultOk;
}

Result ChannelGroup::getName(char* name, int length)
{
    if (name == nullptr || length <= 0)
        return kResultInvalidParam;
    // strncpy does not terminate a name that fills the space, hence the explicit zero below. With
    // length 4, "Music" comes back as "Mus".
    std::strncpy(name, m_State->name.c_str(), size_t(length) - 1);
    name[length - 1] = 0;
    return kResultOk;
}

// ---------------------------------------------------------------------------
// Channels

#define RAROD_CHANNEL_OP(body)                                                                                         \
    SystemState* s = m_System != nullptr ? m_System->State() : nullptr;                                               \
    if (s == nullptr)                                                                                                  \
        return kResultInvalidHandle;                                                                                   \
    std::lock_guard<std::recursive_mutex> guard(s->lock);                                                              \
    ChannelState* c = LiveChannel(s, m_Index, m_Generation);                                                                  \
    if (c == nullptr)                                                                                                  \
        return kResultInvalidHandle;                                                                                   \
    body;                                                                                                              \
    return kResultOk;

// Like the methods below, this runs its body under the system lock, with s and c naming the system
// and the live channel. A handle whose channel is gone gets kResultInvalidHandle and the body does
// not run, so getters leave their outputs untouched. Stopping only clears the active flag.
Result Channel::stop() { RAROD_CHANNEL_OP(c->active = false) }
Result Channel::setPaused(bool paused) { RAROD_CHANNEL_OP(c->paused = paused) }
Result Channel::getPaused(bool* paused) { RAROD_CHANNEL_OP(*paused = c->paused) }
Result Channel::setVolume(float volume) { RAROD_CHANNEL_OP(c->volume = volume) }
Result Channel::getVolume(float* volume) { RAROD_CHANNEL_OP(*volume = c->volume) }
Result Channel::setFrequency(float frequency) { RAROD_CHANNEL_OP(c->frequency = frequency) }
Result Channel::getFrequency(float* frequency) { RAROD_CHANNEL_OP(*frequency = c->frequency) }
// Out-of-range values are limited, not refused: 1.5 is stored as 1.0.
Result Channel::setPan(float pan) { RAROD_CHANNEL_OP(c->pan = std::clamp(pan, -1.0f, 1.0f)) }
Result Channel::setMute(bool mute) { RAROD_CHANNEL_OP(c->mute = mute) }
// The priority is ignored, but a dead handle is still reported.
Result Channel::setPriority(int) { RAROD_CHANNEL_OP((void)c) }
Result Channel::set3DAttributes(const Vector* position, const Vector* velocity)
{
    // A null pointer leaves that attribute as it was. When editing such a block, keep commas
    // inside parentheses: braces do not protect them, and a bare one would split the macro's
    // argument.
    RAROD_CHANNEL_OP({
        if (position != nullptr)
            c->position3D = *position;
        if (velocity != nullptr)
            c->velocity3D = *velocity;
    })
}
Result Channel::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    RAROD_CHANNEL_OP({
        c->minDistance = minDistance;
        c->maxDistance = maxDistance;
    })
}
Result Channel::set3DPanLevel(float level) { RAROD_CHANNEL_OP(c->panLevel = std::clamp(level, 0.0f, 1.0f)) }
Result Channel::set3DDopplerLevel(float level) { RAROD_CHANNEL_OP(c->dopplerLevel = level) }
Result Channel::set3DSpread(float angle) { RAROD_CHANNEL_OP(c->spread = angle) }
Result Channel::set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume)
{
    RAROD_CHANNEL_OP({
        c->coneInside = insideAngle;
        c->coneOutside = outsideAngle;
        c->coneOutsideVolume = outsideVolume;
    })
}
Result Channel::set3DConeOrientation(const Vector* orientation) { RAROD_CHANNEL_OP(c->coneOrientation = *orientation) }
Result Channel::get3DAttributes(Vector* position, Vector* velocity)
{
    RAROD_CHANNEL_OP({
        if (position != nullptr)
            *position = c->position3D;
        if (velocity != nullptr)
            *velocity = c->velocity3D;
    })
}
Result Channel::get3DMinMaxDistance(float* minDistance, float* maxDistance)
{
    RAROD_CHANNEL_OP({
        *minDistance = c->minDistance;
        *maxDistance = c->maxDistance;
    })
}
Result Channel::get3DPanLevel(float* level) { RAROD_CHANNEL_OP(*level = c->panLevel) }
Result Channel::get3DSpread(float* angle) { RAROD_CHANNEL_OP(*angle = c->spread) }
Result Channel::get3DDopplerLevel(float* level) { RAROD_CHANNEL_OP(*level = c->dopplerLevel) }
Result Channel::setReverbProperties(const ReverbChannelProperties* properties) { RAROD_CHANNEL_OP(c->reverb = *properties) }
Result Channel::getReverbProperties(ReverbChannelProperties* properties) { RAROD_CHANNEL_OP(*properties = c->reverb) }
Result Channel::setUserData(void* data) { RAROD_CHANNEL_OP(c->userData = data) }
Result Channel::getUserData(void** data) { RAROD_CHANNEL_OP(*data = c->userData) }
Result Channel::getMode(uint32_t* mode) { RAROD_CHANNEL_OP(*mode = c->mode) }
Result Channel::getCurrentSound(Sound** sound)
{
    // A return inside the body leaves the whole method, and the lock guard still unlocks.
    RAROD_CHANNEL_OP({
        if (c->sound == nullptr)
            return kResultNotFound; // it plays a DSP
        *sound = &c->sound->handle;
    })
}
Result Channel::getChannelGroup(ChannelGroup** group) { RAROD_CHANNEL_OP(*group = &c->group->handle) }

Result Channel::setChannelGroup(ChannelGroup* group)
{
    // Null means the master group. The channel thus keeps a real group, which getChannelGroup
    // relies on when it takes the address of its handle.
    RAROD_CHANNEL_OP(c->group = group != nullptr ? group->m_State : &s->master)
}

Result Channel::isPlaying(bool* playing)
{
    *playing = false;
    // Reaching the body is the answer, since the macro has already found the channel live. For a
    // dead handle the result is kResultInvalidHandle, with playing left false from the line above.
    RAROD_CHANNEL_OP(*playing = true)
}

// Loop bits and 2D/3D bits each replace their own kind.
Result Channel::setMode(uint32_t mode)
{
    // Kinds missing from the argument stay as they are: a channel at kMode2D | kModeLoopOff given
    // only kModeLoopNormal ends up at kMode2D | kModeLoopNormal.
    RAROD_CHANNEL_OP({
        if ((mode & (kModeLoopOff | kModeLoopNormal | kModeLoopBidi)) != 0)
            c->mode = (c->mode & ~uint32_t(kModeLoopOff | kModeLoopNormal | kModeLoopBidi)) |
                      (mode & (kModeLoopOff | kModeLoopNormal | kModeLoopBidi));
        if ((mode & (kMode2D | kMode3D)) != 0)
            c->mode = (c->mode & ~uint32_t(kMode2D | kMode3D)) | (mode & (kMode2D | kMode3D));
    })
}

Result Channel::setDelay(int kind, unsigned hi, unsigned lo)
{
    // The clock comes in two 32-bit halves: hi 1 and lo 5 make 4294967301. The cast has to come
    // before the shift, as shifting a 32-bit value by 32 is undefined.
    RAROD_CHANNEL_OP({
        const uint64_t clock = uint64_t(hi) << 32 | lo;
        if (kind == kDelayDspClockStart)
            c->delayStart = clock;
        else if (kind == kDelayDspClockEnd)
            c->delayEnd = clock;
        else
            return kResultInvalidParam;
    })
}

Result Channel::getDelay(int kind, unsigned* hi, unsigned* lo)
{
    // Splits the clock the way setDelay joined it; the cast to unsigned keeps the low 32 bits.
    RAROD_CHANNEL_OP({
        const uint64_t clock = kind == kDelayDspClockStart ? c->delayStart : c->delayEnd;
        *hi = unsigned(clock >> 32);
        *lo = unsigned(clock);
    })
}

Result Channel::setPosition(unsigned position, unsigned unit)
{
    // Milliseconds become frames at the sound's own rate: 1500 ms at 44100 Hz is frame 66150. The
    // position must lie below the length, so a sound of 1000 frames takes 0 to 999; a length of 0
    // means unknown and skips that check.
    RAROD_CHANNEL_OP({
        if (c->sound == nullptr)
            return kResultOk; // a DSP has no position of its own
        if (unit != kTimeUnitMs && unit != kTimeUnitPcm)
            return kResultInvalidParam;
        double frames = unit == kTimeUnitMs ? double(position) * c->sound->frequency / 1000.0 : double(position);
        if (c->sound->frames != 0 && frames >= double(c->sound->frames))
            return kResultInvalidPosition;
        // A stream decodes from the new place before its next block.
        if (c->sound->stream)
        {
            // A stream can only start on a whole frame, so 1 ms at 44100 Hz (44.1) becomes 44, and
            // the channel's position matches the place sought. Sounds that are not streams keep
            // the fraction.
            frames = std::floor(frames);
            SeekStream(*c->sound, uint64_t(frames));
        }
        c->position = frames;
    })
}

Result Channel::getPosition(unsigned* position, unsigned unit)
{
    // The reverse of setPosition: frame 66150 at 44100 Hz reads as 1500 ms. A channel that plays a
    // DSP has no sound, so its time is counted at the system's sample rate. Fractions are cut off.
    RAROD_CHANNEL_OP({
        const double frequency = c->sound != nullptr ? c->sound->frequency : s->sampleRate;
        *position = unit == kTimeUnitMs ? unsigned(c->position * 1000.0 / frequency) : unsigned(c->position);
    })
}
#undef RAROD_CHANNEL_OP

// ---------------------------------------------------------------------------
// Sounds

Result Sound::release()
{
    // Fetched first because both are still needed after the sound has left the system's set.
    SystemState& s = *m_State->system;
    SoundState* sound = m_State;
    {
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        if (s.sounds.erase(sound) == 0)
            return kResultInvalidHandle;
        // Channels are stopped under the lock and before the sound is freed, so none is left
        // playing from its data.
        StopChannelsOf(s, sound);
    }
    // Runs after the lock's scope has closed, and before FreeSound, so that the streaming side has
    // dropped the sound by the time its memory goes.
    ForgetStreamSound(s, *sound);
    FreeSound(sound);
    return kResultOk;
}

// Gives direct pointers into the sound's PCM, treated as a ring: a range that runs past the end
// continues at the start as a second piece. With 1000 bytes, offset 900 and length 300, the first
// piece is 100 bytes at 900 and the second 200 bytes at 0. The second is capped at the buffer's
// size, so a longer request is cut short.
Result Sound::lock(unsigned offset, unsigned length, void** ptr1, void** ptr2, unsigned* len1, unsigned* len2)
{
    if (ptr1 == nullptr || ptr2 == nullptr || len1 == nullptr || len2 == nullptr)
        return kResultInvalidParam;
    *ptr1 = *ptr2 = nullptr;
    *len1 = *len2 = 0;
    SoundState& sound = *m_State;
    // Streams, and sounds without PCM in memory, have nothing to point into.
    if (sound.stream || sound.pcm == nullptr)
        return kResultBadCommand;
    if (offset >= sound.pcmBytes)
        return kResultInvalidPosition;
    *ptr1 = sound.pcm + offset;
    *len1 = unsigned(std::min<size_t>(length, sound.pcmBytes - offset));
    if (length > *len1)
    {
        *ptr2 = sound.pcm;
        *len2 = unsigned(std::min<size_t>(length - *len1, sound.pcmBytes));
    }
    return kResultOk;
}

Result Sound::unlock(void*, void*, unsigned, unsigned)
{
    // The pointers from lock lead to the data itself, so there is nothing to copy back.
    return m_State->stream ? kResultBadCommand : kResultOk;
}

// Only the frequency comes from the sound; volume, pan and priority are fixed values. Null outputs
// are skipped.
Result Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    if (frequency != nullptr)
        *frequency = float(m_State->frequency);
    if (volume != nullptr)
        *volume = 1.0f;
    if (pan != nullptr)
        *pan = 0.0f;
    if (priority != nullptr)
        *priority = 128;
    return kResultOk;
}

Result Sound::getLength(unsigned* length, unsigned unit)
{
    const SoundState& s = *m_State;
    // A stream's length is corrected by the mixer where its data ends.
    std::lock_guard<std::recursive_mutex> guard(s.system->lock);
    // For 66150 stereo 16-bit frames at 44100 Hz the answers are 1500 ms, 66150 frames and 264600
    // bytes (66150 * 2 * 2). A frequency of 0 gives 0 ms instead of a division by zero.
    switch (unit)
    {
    case kTimeUnitMs: *length = s.frequency > 0 ? unsigned(s.frames * 1000 / unsigned(s.frequency)) : 0; break;
    case kTimeUnitPcm: *length = unsigned(s.frames); break;
    case kTimeUnitPcmBytes: *length = unsigned(s.frames * s.channels * (s.bits / 8)); break;
    default: return kResultInvalidParam;
    }
    return kResultOk;
}

Result Sound::getFormat(int* type, int* format, int* channels, int* bits)
{
    if (type != nullptr)
        *type = m_State->type;
    if (format != nullptr)
        *format = m_State->format;
    if (channels != nullptr)
        *channels = m_State->channels;
    if (bits != nullptr)
        *bits = m_State->bits;
    return kResultOk;
}

Result Sound::setMode(uint32_t mode)
{
    // Unlike Channel::setMode, this takes the loop bits only. Other bits are ignored, and the call
    // still succeeds.
    const uint32_t loopBits = kModeLoopOff | kModeLoopNormal | kModeLoopBidi;
    if ((mode & loopBits) != 0)
        m_State->mode = (m_State->mode & ~loopBits) | (mode & loopBits);
    return kResultOk;
}

Result Sound::getMode(uint32_t* mode)
{
    *mode = m_State->mode;
    return kResultOk;
}

Result Sound::getUserData(void** data)
{
    *data = m_State->userData;
    return kResultOk;
}

Result Sound::setUserData(void* data)
{
    m_State->userData = data;
    return kResultOk;
}

Result Sound::getNonFiniteSampleCount(unsigned* count)
{
    if (count == nullptr)
        return kResultInvalidParam;
    *count = m_State->nonFiniteSamples;
    return kResultOk;
}

Result Sound::getMemoryInfo(unsigned, unsigned, unsigned* used)
{
    const SoundState& s = *m_State;
    // The memory copy is added only for streams. The fifo below counts by capacity, not size,
    // because that is what it has allocated.
    size_t total = sizeof(SoundState) + s.pcmBytes + s.encodedBytes + s.memoryCopy.size() * (s.stream ? 1 : 0);
    if (s.stream)
        total += s.fifo.capacity() * sizeof(float);
    *used = unsigned(total);
    return kResultOk;
}
} // namespace SoundKit
